/*
 * Checks how scenes are loaded, unloaded and switched, and which objects go with them. Two build
 * scenes are registered with callbacks that create a root holding a Recorder, and listeners on the
 * scene events write to the same Journal, so one list shows the order of building, lifecycle calls
 * and events. Load requests take effect at the end of a frame, which is why a Step() follows them
 * before the results are read.
 */
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "support/Recorder.h"
#include "support/RuntimeTest.h"

using namespace engine;
using Lines = std::vector<std::string>;

namespace {

class SceneTest : public RuntimeTest {
protected:
    // The base SetUp comes first, as the registrations below need the runtime. Their order sets
    // the build indices: Menu is 0 and Game is 1.
    void SetUp() override {
        RuntimeTest::SetUp();
        Journal::Clear();
        // The callback fills the scene while it loads, so the root it creates belongs to that
        // scene.
        SceneManager::AddBuildScene("Scenes/Menu.json", [](Scene s) {
            Journal::Add("build " + s.name());
            GameObject::Create("MenuRoot")->AddComponent<Recorder>();
        });
        SceneManager::AddBuildScene("Scenes/Game.json", [](Scene s) {
            Journal::Add("build " + s.name());
            GameObject::Create("GameRoot")->AddComponent<Recorder>();
        });
        SceneManager::sceneLoaded().Add([](Scene s, LoadSceneMode m) {
            Journal::Add("loaded " + s.name() + (m == LoadSceneMode::Single ? " single" : " additive"));
        });
        SceneManager::sceneUnloaded().Add([](Scene s) { Journal::Add("unloaded " + s.name()); });
    }
};

TEST_F(SceneTest, SingleLoadReplacesScenesAtTheFrameEnd) {
    // The short name is enough to find the scene registered as "Scenes/Menu.json".
    SceneManager::LoadScene("Menu");
    EXPECT_TRUE(Journal::lines().empty()) << "loads wait for the end of the frame";
    Step();
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "Menu");
    EXPECT_EQ(SceneManager::GetActiveScene().buildIndex(), 0);
    // Drops the lines from loading Menu, so the list below covers one frame and the switch at its
    // end.
    Journal::Clear();

    SceneManager::LoadScene(1);
    Step();
    // Menu's root still gets its full first frame, because the load waits for the frame's end. The
    // old scene is then torn down and reported before the new one is built, and the loaded event
    // comes after the new root is awake.
    EXPECT_EQ(Journal::lines(), (Lines{"MenuRoot.Start", "MenuRoot.FixedUpdate", "MenuRoot.Update",
                                       "MenuRoot.LateUpdate", "MenuRoot.OnDisable", "MenuRoot.OnDestroy", "unloaded Menu", "build Game",
                                       "GameRoot.Awake", "GameRoot.OnEnable", "loaded Game single"}));
    EXPECT_EQ(SceneManager::sceneCount(), 1);
    EXPECT_EQ(GameObject::Find("MenuRoot"), nullptr);
    EXPECT_FALSE(SceneManager::GetSceneByName("Menu").IsValid());
}

TEST_F(SceneTest, DontDestroyOnLoadSurvivesAndFollowsItsRoot) {
    SceneManager::LoadScene("Menu");
    Step();
    GameObject* boot = GameObject::Create("Boot");
    GameObject* child = GameObject::Create("Child");
    child->transform()->SetParent(boot->transform());
    Object::DontDestroyOnLoad(child);  // the whole tree moves with its root
    EXPECT_EQ(boot->scene().name(), "DontDestroyOnLoad");
    EXPECT_EQ(child->scene().name(), "DontDestroyOnLoad");

    SceneManager::LoadScene("Game");
    Step();
    // Child is still found under Boot, so the move kept the hierarchy intact.
    EXPECT_EQ(GameObject::Find("Boot/Child"), child);
    EXPECT_EQ(GameObject::Find("MenuRoot"), nullptr);
    EXPECT_EQ(SceneManager::sceneCount(), 1) << "the persistent scene is not counted";
}

TEST_F(SceneTest, AdditiveAsyncLoadAndUnload) {
    SceneManager::LoadScene("Menu");
    Step();
    auto op = SceneManager::LoadSceneAsync("Game", LoadSceneMode::Additive);
    ASSERT_TRUE(op);
    // Holds the load just short of completion: progress stays at 0.9 and the scene cannot be
    // looked up until activation is allowed again.
    op->set_allowSceneActivation(false);
    Step(2);
    EXPECT_FLOAT_EQ(op->progress(), 0.9f);
    EXPECT_FALSE(op->isDone());
    EXPECT_FALSE(SceneManager::GetSceneByName("Game").IsValid());
    op->set_allowSceneActivation(true);
    Step();
    EXPECT_TRUE(op->isDone());
    EXPECT_EQ(SceneManager::sceneCount(), 2);
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "Menu") << "additive loads keep the active scene";
    Scene game = SceneManager::GetSceneByName("Game");
    ASSERT_EQ(game.rootCount(), 1);
    EXPECT_EQ(game.GetRootGameObjects()[0]->name(), "GameRoot");

    // Game is made active before Menu goes, so the active scene is one that remains after the
    // unload.
    EXPECT_TRUE(SceneManager::SetActiveScene(game));
    auto unload = SceneManager::UnloadSceneAsync("Menu");
    Step();
    EXPECT_TRUE(unload->isDone());
    EXPECT_EQ(SceneManager::sceneCount(), 1);
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "Game");
}

TEST_F(SceneTest, UnknownSceneAndLastSceneUnload) {
    // An unknown scene gives a null operation and a log line with its name, so callers have to
    // test the result before using it.
    EXPECT_EQ(SceneManager::LoadSceneAsync("Nope"), nullptr);
    EXPECT_TRUE(log().Contains("Nope"));
    SceneManager::LoadScene("Menu");
    Step();
    // Menu is the one scene left, and unloading it is refused with a null operation.
    EXPECT_EQ(SceneManager::UnloadSceneAsync(SceneManager::GetActiveScene()), nullptr);
}

TEST_F(SceneTest, ActiveSceneChangeEventAndCreatedObjectsLandInTheActiveScene) {
    std::vector<std::string> changes;
    SceneManager::activeSceneChanged().Add(
        [&](Scene from, Scene to) { changes.push_back(from.name() + "->" + to.name()); });
    Scene a = SceneManager::CreateScene("A");
    Scene b = SceneManager::CreateScene("B");
    SceneManager::SetActiveScene(b);
    GameObject* go = GameObject::Create("X");
    EXPECT_EQ(go->scene(), b);
    SceneManager::MoveGameObjectToScene(go, a);
    EXPECT_EQ(go->scene(), a);
    EXPECT_EQ(a.rootCount(), 1);
    // A single entry means that A was already active when B was chosen, and that neither creating
    // scenes nor moving an object raised the event.
    EXPECT_EQ(changes, (std::vector<std::string>{"A->B"}));
}

TEST_F(SceneTest, RootOrderFollowsSiblingIndex) {
    GameObject* a = GameObject::Create("a");
    GameObject* b = GameObject::Create("b");
    GameObject* c = GameObject::Create("c");
    // Root objects have sibling positions too: c moves to the front while a and b keep their
    // order.
    c->transform()->SetAsFirstSibling();
    auto roots = SceneManager::GetActiveScene().GetRootGameObjects();
    EXPECT_EQ(roots, (std::vector<GameObject*>{c, a, b}));
}

}  // namespace

namespace {

class Spawner : public Behaviour {
public:
    void OnDestroy() override {
        // The name check ends the chain: "Spawned" carries a Spawner as well, but creates nothing
        // when it is destroyed in turn.
        if (gameObject()->name() == "Spawner") GameObject::Create("Spawned")->AddComponent<Spawner>();
    }
};

TEST_F(SceneTest, ObjectsCreatedWhileASceneUnloadsGoWithIt) {
    SceneManager::LoadScene("Menu");
    Step();
    GameObject::Create("Spawner")->AddComponent<Spawner>();
    // Tearing down Menu destroys Spawner, whose OnDestroy creates a new object in the middle of
    // the unload. That object must neither survive nor slip into Game.
    SceneManager::LoadScene("Game");
    Step();
    EXPECT_EQ(GameObject::Find("Spawned"), nullptr);
    EXPECT_EQ(GameObject::Find("Spawner"), nullptr);
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "Game");
}

}  // namespace
