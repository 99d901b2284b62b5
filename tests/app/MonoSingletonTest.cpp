#include <gtest/gtest.h>

#include "app/MonoSingleton.h"
#include "app/Singleton.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "support/RuntimeTest.h"

using namespace engine;

namespace {

class Manager : public MonoSingleton<Manager> {
public:
    static inline int inits = 0;
    static inline int disposes = 0;
    void Init() override { ++inits; }
    void Dispose() override { ++disposes; }
};

class Other : public MonoSingleton<Other> {};

class Plain : public Singleton<Plain> {
public:
    static inline int inits = 0;
    static inline int disposes = 0;
    void Init() override { ++inits; }
    void Dispose() override { ++disposes; }
};

class MonoSingletonTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        Manager::inits = Manager::disposes = 0;
        Plain::inits = Plain::disposes = 0;
    }
};

TEST_F(MonoSingletonTest, CreatesUnderBootOnce) {
    Manager* m = Manager::Instance();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(Manager::Instance(), m);
    EXPECT_EQ(Manager::inits, 1);
    EXPECT_EQ(m->gameObject()->name(), "Manager");
    Transform* boot = m->transform()->parent();
    ASSERT_NE(boot, nullptr);
    EXPECT_EQ(boot->gameObject()->name(), "Boot");
    EXPECT_EQ(boot->gameObject()->scene().name(), "DontDestroyOnLoad");

    // A second manager type shares the same Boot.
    EXPECT_EQ(Other::Instance()->transform()->parent(), boot);

    SceneManager::AddBuildScene("Scenes/Next.json", [](Scene) {});
    SceneManager::LoadScene("Next");
    Step();
    EXPECT_EQ(Manager::Instance(), m) << "managers survive scene loads";
}

TEST_F(MonoSingletonTest, FindsAnInstancePlacedInAScene) {
    GameObject* go = GameObject::Create("Placed");
    Manager* placed = go->AddComponent<Manager>();
    EXPECT_EQ(Manager::Instance(), placed);
    EXPECT_EQ(GameObject::Find("Boot"), nullptr);
}

TEST_F(MonoSingletonTest, DuplicateIsDestroyedWithAWarningAndNotInitialised) {
    Manager* first = Manager::Instance();
    GameObject* dup = GameObject::Create("Dup");
    dup->AddComponent<Manager>();
    EXPECT_EQ(Manager::inits, 1);
    EXPECT_TRUE(log().Contains(LogType::Warning, "Destroy unused instances of ")) << log().Dump();
    EXPECT_TRUE(log().Contains(LogType::Warning, "Manager   Boot has/have 0 child(ren)")) << log().Dump();
    Handle<GameObject> h = dup;
    Step();
    EXPECT_TRUE(h.IsNull());
    EXPECT_EQ(Manager::Instance(), first) << "a removed duplicate does not close the type";
    EXPECT_FALSE(Manager::IsApplicationQuitting());
}

TEST_F(MonoSingletonTest, AfterTheInstanceDiesNoOtherIsMade) {
    Manager* m = Manager::Instance();
    Object::Destroy(m->gameObject());
    Step();
    EXPECT_EQ(Manager::Instance(), nullptr);
    EXPECT_EQ(GameObject::FindObjectOfType<Manager>(), nullptr);
    EXPECT_TRUE(Manager::IsApplicationQuitting());
}

TEST_F(MonoSingletonTest, DestroySelfDisposesAndNoOtherIsMade) {
    Manager* m = Manager::Instance();
    Handle<GameObject> object = m->gameObject();
    m->DestroySelf();
    EXPECT_EQ(Manager::disposes, 1);
    EXPECT_EQ(Manager::Instance(), nullptr) << "forgotten at once, before its object goes";
    Step();
    EXPECT_TRUE(object.IsNull());
    EXPECT_EQ(Manager::Instance(), nullptr);
    EXPECT_EQ(GameObject::FindObjectOfType<Manager>(), nullptr);
    EXPECT_EQ(Manager::inits, 1);
    EXPECT_TRUE(Manager::IsApplicationQuitting());

    Restart();
    EXPECT_FALSE(Manager::IsApplicationQuitting());
    EXPECT_NE(Manager::Instance(), nullptr) << "a new run starts with the type open";
    EXPECT_EQ(Manager::inits, 2);
}

TEST_F(MonoSingletonTest, StaticsStartFreshWithEachRuntime) {
    Object::Destroy(Manager::Instance()->gameObject());
    Step();
    EXPECT_EQ(Manager::Instance(), nullptr);
    Restart();
    EXPECT_NE(Manager::Instance(), nullptr);
}

TEST_F(MonoSingletonTest, PlainSingletonReleaseDoesNotDispose) {
    Plain* p = Plain::Instance();
    EXPECT_EQ(Plain::Instance(), p);
    EXPECT_EQ(Plain::inits, 1);
    auto held = Plain::SharedInstance();
    Plain::Release();
    EXPECT_EQ(Plain::disposes, 0);
    EXPECT_NE(Plain::Instance(), held.get());
    EXPECT_EQ(Plain::inits, 2);
}

}  // namespace
