// KQUtils' scene-graph helpers: child lookups and template copies on a real
// package, hit tests against real 3D colliders at known depths, screen
// units, the vector texts, date stamps, random integers and the throttle.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "engine/app/Screen.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/host/TestRuntime.h"
#include "engine/log/LogCapture.h"
#include "engine/lua/LuaState.h"
#include "engine/math/Random.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/time/Time.h"
#include "native/KQUtils.h"
#include "support/LuaScripts.h"
#include "support/PackageFolder.h"
#include "support/RuntimeTest.h"

using namespace engine;

namespace {

void ExpectVec(const Vector3& actual, const Vector3& expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// ---- lookups and templates on a real package ------------------------------------

// A package whose built-in resources hold two templates:
//   "Prefabs/Tree": P > [A > [A1 > [Q], X named "N"], B named "N", C > [Q]]
//   "Prefabs/Ball": a ball at local (1, 2, 3), scale 2, with a child "Inner"
// and a text resource "Notes/readme" that is not a template.
class SceneLookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        package.Write("Resources/Prefabs/Tree.prefab", R"({"objects": [{"name": "P", "children": [
            {"name": "A", "children": [
                {"name": "A1", "children": [{"name": "Q", "components": [{"type": "BoxCollider"}]}]},
                {"name": "N", "layer": 4}]},
            {"name": "B"},
            {"name": "N"},
            {"name": "C", "children": [{"name": "Q"}]}]}]})");
        package.Write("Resources/Prefabs/Ball.prefab", R"({"objects": [{"name": "Ball",
            "transform": {"position": [1, 2, 3], "euler": [0, 90, 0], "scale": [2, 2, 2]},
            "children": [{"name": "Inner"}]}]})");
        package.Write("Resources/Notes/readme.txt", "not a template");
        rt = std::make_unique<TestRuntime>(package.root());
        log = std::make_unique<LogCapture>();
    }
    void TearDown() override {
        log.reset();
        rt.reset();
    }
    static int RootCount() {
        int n = 0;
        GameObject::ForEachObject([&](GameObject* go) {
            if (!go->transform()->parent()) ++n;
        });
        return n;
    }

    PackageFolder package;
    std::unique_ptr<TestRuntime> rt;
    std::unique_ptr<LogCapture> log;
};

TEST_F(SceneLookupTest, OneLevelAndSubtreeLookupsKeepTheirOrder) {
    GameObject* p = KQUtils::InstantiatePrefab("Prefabs/Tree");
    ASSERT_NE(p, nullptr);
    Transform* t = p->transform();
    GameObject* a = t->GetChild(0)->gameObject();
    GameObject* directN = t->GetChild(2)->gameObject();
    GameObject* deepQ = a->transform()->GetChild(0)->GetChild(0)->gameObject();

    // One level: a direct child only.
    EXPECT_EQ(KQUtils::FindGameObjectByName(p, "N"), directN);
    EXPECT_EQ(KQUtils::FindGameObjectByName(p, "A1"), nullptr);
    EXPECT_EQ(KQUtils::FindGameObjectByName(p, "n"), nullptr);  // case-sensitive
    // Subtree: a level's direct children before going down (A's "N" comes
    // first depth-first, the direct "N" wins) ...
    EXPECT_EQ(KQUtils::FindGameObjectByNameInAllChildren(p, "N"), directN);
    // ... then depth-first in child order: A's deep "Q" before C's shallower one.
    EXPECT_EQ(KQUtils::FindGameObjectByNameInAllChildren(p, "Q"), deepQ);
    EXPECT_EQ(KQUtils::FindGameObjectByNameInAllChildren(p, "A1"), a->transform()->GetChild(0)->gameObject());
    // The parent itself is never an answer; nor is anything for a null parent.
    EXPECT_EQ(KQUtils::FindGameObjectByNameInAllChildren(p, "P(Clone)"), nullptr);
    EXPECT_EQ(KQUtils::FindGameObjectByNameInAllChildren(a, "A"), nullptr);
    EXPECT_EQ(KQUtils::FindGameObjectByName(nullptr, "A"), nullptr);
    EXPECT_EQ(KQUtils::FindGameObjectByNameInAllChildren(nullptr, "A"), nullptr);
    EXPECT_EQ(KQUtils::FindGameObjectByNameInAllChildren(p, "missing"), nullptr);

    // FindComponent: the component on the object the subtree search finds.
    EXPECT_EQ(KQUtils::FindComponent<BoxCollider>(p, "Q"), deepQ->GetComponent<BoxCollider>());
    EXPECT_EQ(KQUtils::FindComponent<BoxCollider>(p, "B"), nullptr);
    EXPECT_EQ(KQUtils::FindComponent<BoxCollider>(p, "missing"), nullptr);
}

TEST_F(SceneLookupTest, TemplatesAreCopiedAtTheRootUnderAParentOrAtAPose) {
    GameObject* holder = GameObject::Create("Holder");
    holder->transform()->set_position({10, 0, 0});

    GameObject* atRoot = KQUtils::InstantiatePrefab("Prefabs/Ball");
    ASSERT_NE(atRoot, nullptr);
    EXPECT_EQ(atRoot->name(), "Ball(Clone)");
    EXPECT_EQ(atRoot->transform()->parent(), nullptr);
    ExpectVec(atRoot->transform()->position(), {1, 2, 3});
    EXPECT_NE(KQUtils::FindGameObjectByName(atRoot, "Inner"), nullptr);

    // Under a parent the template's own local pose stays.
    GameObject* under = KQUtils::InstantiatePrefab("Prefabs/Ball", holder);
    ASSERT_NE(under, nullptr);
    EXPECT_EQ(under->transform()->parent(), holder->transform());
    ExpectVec(under->transform()->localPosition(), {1, 2, 3});
    ExpectVec(under->transform()->position(), {11, 2, 3});

    // At a world pose under a parent.
    const Quaternion turn = Quaternion::Euler(0, 0, 45);
    GameObject* placed = KQUtils::InstantiatePrefab("Prefabs/Ball", Vector3(5, 6, 7), turn, holder);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->transform()->parent(), holder->transform());
    ExpectVec(placed->transform()->position(), {5, 6, 7});
    EXPECT_NEAR(Quaternion::Angle(placed->transform()->rotation(), turn), 0.0f, 0.01f);
    EXPECT_TRUE(log->empty()) << log->Dump();
}

TEST_F(SceneLookupTest, AMissingTemplateOrParentCreatesNothing) {
    GameObject* holder = GameObject::Create("Holder");
    const int before = RootCount();
    const struct {
        const char* name;
        GameObject* (*call)(GameObject* holder);
        const char* logged;
    } cases[] = {
        {"no such resource", [](GameObject*) { return KQUtils::InstantiatePrefab("Prefabs/Nope"); },
         "no built-in template \"Prefabs/Nope\""},
        {"a resource that is no template", [](GameObject*) { return KQUtils::InstantiatePrefab("Notes/readme"); },
         "no built-in template \"Notes/readme\""},
        {"no such resource, with a parent",
         [](GameObject* h) { return KQUtils::InstantiatePrefab("Prefabs/Nope", h); }, "Prefabs/Nope"},
        {"a null parent", [](GameObject*) { return KQUtils::InstantiatePrefab("Prefabs/Ball", nullptr); },
         "the parent of \"Prefabs/Ball\" is null"},
        {"a null parent, at a pose",
         [](GameObject*) {
             return KQUtils::InstantiatePrefab("Prefabs/Ball", Vector3::zero(), Quaternion::identity(), nullptr);
         },
         "the parent of \"Prefabs/Ball\" is null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log->Clear();
        EXPECT_EQ(c.call(holder), nullptr);
        EXPECT_TRUE(log->Contains(LogType::Error, c.logged)) << log->Dump();
        EXPECT_EQ(RootCount(), before);
        EXPECT_EQ(holder->transform()->childCount(), 0);
    }
}

TEST_F(SceneLookupTest, AddChildResetsTheLocalPoseAndCanTakeTheParentsLayer) {
    GameObject* parent = GameObject::Create("Parent");
    parent->transform()->set_position({3, 0, 0});
    parent->set_layer(5);
    GameObject* child = KQUtils::InstantiatePrefab("Prefabs/Ball");
    GameObject* inner = KQUtils::FindGameObjectByName(child, "Inner");
    inner->set_layer(4);

    EXPECT_EQ(KQUtils::AddChild(parent, child, true), child);
    EXPECT_EQ(child->transform()->parent(), parent->transform());
    ExpectVec(child->transform()->localPosition(), Vector3::zero());
    ExpectVec(child->transform()->localScale(), Vector3::one());
    EXPECT_NEAR(Quaternion::Angle(child->transform()->localRotation(), Quaternion::identity()), 0.0f, 0.01f);
    EXPECT_EQ(child->layer(), 5);
    EXPECT_EQ(inner->layer(), 4);  // descendants keep theirs

    // Without a parent: the scene root, local values reset all the same;
    // the layer stays when it is not to follow.
    child->transform()->set_localPosition({9, 9, 9});
    child->transform()->set_localScale({3, 3, 3});
    EXPECT_EQ(KQUtils::AddChild(nullptr, child, true), child);
    EXPECT_EQ(child->transform()->parent(), nullptr);
    ExpectVec(child->transform()->position(), Vector3::zero());
    ExpectVec(child->transform()->localScale(), Vector3::one());
    EXPECT_EQ(child->layer(), 5);
    KQUtils::AddChild(parent, inner, false);
    EXPECT_EQ(inner->layer(), 4);
    EXPECT_EQ(KQUtils::AddChild(parent, nullptr, true), nullptr);
}

// ---- hit tests against real 3D colliders --------------------------------------------

// A perspective camera at z = -10 looking along +z over a 200 x 100 screen
// (screen rays start on its near plane, 0.3 further on),
// and unit boxes: "Front" at z 0, a wider "Back" at z 5, "Side" at x 4, and
// "Parent" at x -4 whose only collider is on its child "Part". A trigger-free
// "Glass" box on the Ignore Raycast layer sits in front of everything.
class HitTestFixture : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        screen.SetResolution(200, 100, false);
        Screen::Install(&screen);
        GameObject* cameraObject = GameObject::Create("Camera");
        cameraObject->transform()->set_position({0, 0, -10});
        camera = cameraObject->AddComponent<Camera>();
        camera->set_orthographic(false);
        camera->set_fieldOfView(60);
        front = Box("Front", {0, 0, 0});
        back = Box("Back", {0, 0, 5}, {3, 3, 1});
        side = Box("Side", {4, 0, 0});
        parent = GameObject::Create("Parent");
        parent->transform()->set_position({-4, 0, 0});
        part = Box("Part", {-4, 0, 0});
        part->transform()->SetParent(parent->transform(), true);
        GameObject* glass = Box("Glass", {0, 0, -5}, {20, 20, 0.1f});
        glass->set_layer(2);
    }
    void TearDown() override {
        RuntimeTest::TearDown();
        Screen::Install(nullptr);
    }
    static GameObject* Box(const std::string& name, Vector3 position, Vector3 size = {1, 1, 1}) {
        GameObject* go = GameObject::Create(name);
        go->transform()->set_position(position);
        go->AddComponent<BoxCollider>()->set_size(size);
        return go;
    }
    Vector3 ScreenOf(Vector3 world) const {
        Vector3 s = camera->WorldToScreenPoint(world);
        s.z = 0;
        return s;
    }
    void MakeMain() { camera->gameObject()->set_tag("MainCamera"); }
    static const char* NameOf(const RaycastHit& hit) {
        return hit.collider.get() ? hit.collider->gameObject()->name().c_str() : "-";
    }

public:
    ScreenState screen;
    Camera* camera = nullptr;
    GameObject *front = nullptr, *back = nullptr, *side = nullptr, *parent = nullptr, *part = nullptr;
};

TEST_F(HitTestFixture, AScreenPointHitsTheNearestColliderOrWithRayCastAllAnyOnTheObject) {
    const struct Case {
        const char* name;
        Vector3 aim;  // a world point under the pointer
        GameObject* HitTestFixture::*go;
        bool rayCastAll;
        bool want;
        const char* hitName;  // the record's collider, "-" when cleared
        float distance;
    } cases[] = {
        {"the front box", {0, 0, -0.5f}, &HitTestFixture::front, false, true, "Front", 9.2f},
        {"the back box behind the front one", {0, 0, -0.5f}, &HitTestFixture::back, false, false, "Front", 9.2f},
        {"the back box behind the front one, all hits", {0, 0, -0.5f}, &HitTestFixture::back, true, true, "Back", 14.2f},
        {"the back box past the front one's edge", {0.8f, 0.8f, 4.5f}, &HitTestFixture::back, false, true, "Back", -1},
        {"a box that is not under the point", {0, 0, -0.5f}, &HitTestFixture::side, true, false, "-", 0},
        {"nothing there", {0, 4, 0}, &HitTestFixture::front, false, false, "-", 0},
        {"a collider on the object's child is not the object's", {-4, 0, -0.5f}, &HitTestFixture::parent, true,
         false, "-", 0},
        {"the child itself", {-4, 0, -0.5f}, &HitTestFixture::part, false, true, "Part", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaycastHit hit;
        hit.distance = 123;  // stale: the test clears it
        EXPECT_EQ(KQUtils::IsScreenPointHitGameObject(ScreenOf(c.aim), this->*c.go, camera, hit, c.rayCastAll), c.want);
        EXPECT_STREQ(NameOf(hit), c.hitName);
        if (c.distance >= 0) {
            EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
        }
        // The short forms agree.
        EXPECT_EQ(KQUtils::IsScreenPointHitGameObject(ScreenOf(c.aim), this->*c.go, camera, c.rayCastAll), c.want);
        if (!c.rayCastAll) {
            EXPECT_EQ(KQUtils::IsScreenPointHitGameObject(ScreenOf(c.aim), this->*c.go, camera), c.want);
        }
    }
}

TEST_F(HitTestFixture, WithoutACameraThereIsNoHit) {
    RaycastHit hit;
    hit.distance = 5;
    EXPECT_FALSE(KQUtils::IsScreenPointHitGameObject(ScreenOf({0, 0, 0}), front, nullptr, hit, true));
    EXPECT_EQ(hit.distance, 0.0f);
    // The main-camera forms: no camera is tagged yet.
    EXPECT_FALSE(KQUtils::IsScreenPointHitGameObject(ScreenOf({0, 0, 0}), front, false));
    EXPECT_FALSE(KQUtils::IsWorldPointHitGameObject({0, 0, 0}, front, hit, false));
    MakeMain();
    EXPECT_TRUE(KQUtils::IsScreenPointHitGameObject(ScreenOf({0, 0, 0}), front, false));
    EXPECT_TRUE(KQUtils::IsScreenPointHitGameObject(ScreenOf({0, 0, 0}), front, hit, false));
    EXPECT_STREQ(NameOf(hit), "Front");
}

TEST_F(HitTestFixture, AWorldPointIsAimedAtFromTheCamerasPosition) {
    RaycastHit hit;
    EXPECT_FALSE(KQUtils::IsWorldPointHitGameObject({0, 0, 5}, back, camera, hit, false));
    EXPECT_STREQ(NameOf(hit), "Front");
    EXPECT_TRUE(KQUtils::IsWorldPointHitGameObject({0, 0, 5}, back, camera, hit, true));
    EXPECT_STREQ(NameOf(hit), "Back");
    EXPECT_NEAR(hit.distance, 14.5f, 1e-3f);
    EXPECT_TRUE(KQUtils::IsWorldPointHitGameObject({4, 0, 0}, side, camera));
    EXPECT_TRUE(KQUtils::IsWorldPointHitGameObject({4, 0, 0}, side, camera, false));
    // A point at the camera gives no direction: no hit, no failure.
    EXPECT_FALSE(KQUtils::IsWorldPointHitGameObject({0, 0, -10}, front, camera, hit, true));
    EXPECT_STREQ(NameOf(hit), "-");
    MakeMain();
    EXPECT_TRUE(KQUtils::IsWorldPointHitGameObject({0, 0, 5}, back, true));
}

TEST_F(HitTestFixture, TheClosestPointUnderTheScreenHonoursLayersDistanceAndTheMainCamera) {
    RaycastHit hit;
    const Vector3 centre = ScreenOf({0, 0, 0});
    EXPECT_TRUE(KQUtils::ScreenPointRaycastClosestPoint(centre, hit, Physics::kAllLayers, Physics::kInfinity, camera));
    EXPECT_STREQ(NameOf(hit), "Glass");  // every layer asked for: the glass counts
    EXPECT_TRUE(KQUtils::ScreenPointRaycastClosestPoint(centre, hit, Physics::kDefaultRaycastLayers, 100, camera));
    EXPECT_STREQ(NameOf(hit), "Front");
    EXPECT_NEAR(hit.distance, 9.2f, 1e-3f);
    front->set_layer(4);
    EXPECT_TRUE(KQUtils::ScreenPointRaycastClosestPoint(centre, hit, ~((1 << 2) | (1 << 4)), 100, camera));
    EXPECT_STREQ(NameOf(hit), "Back");
    // Too short to reach anything past the glass.
    EXPECT_FALSE(KQUtils::ScreenPointRaycastClosestPoint(centre, hit, Physics::kDefaultRaycastLayers, 9, camera));
    EXPECT_STREQ(NameOf(hit), "-");
    // No camera given and none tagged main: no hit instead of a failure.
    EXPECT_FALSE(KQUtils::ScreenPointRaycastClosestPoint(centre, hit, Physics::kAllLayers, 100, nullptr));
    MakeMain();
    EXPECT_TRUE(KQUtils::ScreenPointRaycastClosestPoint(centre, hit, ~(1 << 4), 100, nullptr));
    EXPECT_STREQ(NameOf(hit), "Glass");
}

TEST_F(HitTestFixture, ScreenPositionsUseTheMainCameraAndSurviveItsAbsence) {
    // No main camera: the given camera stands in; with none at all, zero.
    ExpectVec(KQUtils::QueryPositionInScreen(front, camera), {100, 50, 0}, 1e-3f);
    EXPECT_TRUE(log().empty()) << log().Dump();
    ExpectVec(KQUtils::QueryPositionInScreen(front, nullptr), Vector3::zero());
    EXPECT_TRUE(log().Contains(LogType::Warning, "no camera")) << log().Dump();
    EXPECT_EQ(KQUtils::QueryDistanceInScreen(front, side), 0.0f);

    MakeMain();
    GameObject* other = GameObject::Create("Other");
    other->AddComponent<Camera>();  // not the main one: not used
    const Vector3 s = KQUtils::QueryPositionInScreen(side, other->GetComponent<Camera>());
    ExpectVec(s, ScreenOf({4, 0, 0}), 1e-3f);
    EXPECT_EQ(s.z, 0.0f);
    EXPECT_NEAR(KQUtils::QueryDistanceInScreen(front, side), s.x - 100, 1e-3f);
    ExpectVec(KQUtils::QueryPositionInScreen(nullptr, camera), Vector3::zero());
}

// ---- units, texts, dates, random numbers, throttle ------------------------------------

class SceneHelpersTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        Screen::Install(&screen);
    }
    void TearDown() override {
        RuntimeTest::TearDown();
        Screen::Install(nullptr);
    }
    ScreenState screen;
};

TEST_F(SceneHelpersTest, DensityIndependentUnitsFollowTheScreensDensity) {
    screen.set_dpi(320);
    EXPECT_FLOAT_EQ(KQUtils::Dp2Pixel(10.0f), 20.0f);
    EXPECT_FLOAT_EQ(KQUtils::Pixel2Dp(20.0f), 10.0f);
    const Vector2 v2 = KQUtils::Dp2Pixel(Vector2(1, -2));
    EXPECT_FLOAT_EQ(v2.x, 2.0f);
    EXPECT_FLOAT_EQ(v2.y, -4.0f);
    ExpectVec(KQUtils::Dp2Pixel(Vector3(1, 2, 3)), {2, 4, 6});
    ExpectVec(KQUtils::Pixel2Dp(Vector3(2, 4, 6)), {1, 2, 3});
    EXPECT_FLOAT_EQ(KQUtils::Pixel2Dp(Vector2(4, 8)).y, 4.0f);
    screen.set_dpi(0);  // unknown density: unchanged both ways
    EXPECT_FLOAT_EQ(KQUtils::Dp2Pixel(10.0f), 10.0f);
    EXPECT_FLOAT_EQ(KQUtils::Pixel2Dp(10.0f), 10.0f);
    ExpectVec(KQUtils::Pixel2Dp(Vector3(1, 2, 3)), {1, 2, 3});
}

TEST_F(SceneHelpersTest, PositionTextsOfTheNativeLayer) {
    const struct {
        const char* text;
        Vector2 want;
    } cases[] = {
        {"(320,50)", {320, 50}},
        {"[ 1.5 , -2 ]", {1.5f, -2}},
        {"320x50", {0, 0}},     // no comma
        {",50)", {0, 0}},       // comma first
        {"(abc,50)", {0, 50}},  // a part that does not read
        {"(1.5e1,+3)", {15, 3}},
        {"(320,", {320, 0}},  // comma at the very end: nothing after it
        {"(,", {0, 0}},
        {"", {0, 0}},
        {"(3,4", {3, 0}},  // the last character is always the closing one
        {"(1,2.5.5)", {1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Vector2 v = KQUtils::ParsePositionString(c.text);
        EXPECT_FLOAT_EQ(v.x, c.want.x);
        EXPECT_FLOAT_EQ(v.y, c.want.y);
    }
    EXPECT_TRUE(log().empty()) << log().Dump();
}

TEST_F(SceneHelpersTest, VectorTextsOfTheEngineAndMalformedOnesStayInsideTheText) {
    const struct {
        const char* text;
        Vector3 want;
        bool vector3;
        bool warns;
    } cases[] = {
        {"(1.5, 2)", {1.5f, 2, 0}, false, false},
        {"(320,50)", {320, 0, 0}, false, false},  // the character after the comma is skipped
        {"(-1, 2.25)", {-1, 2.25f, 0}, false, false},
        {"(x, 2)", {0, 2, 0}, false, false},
        {"(1, )", {1, 0, 0}, false, false},
        {"(1,)", {0, 0, 0}, false, true},  // nothing left after the skipped character
        {"(1,", {0, 0, 0}, false, true},
        {"(1 2)", {0, 0, 0}, false, true},
        {",", {0, 0, 0}, false, true},
        {"", {0, 0, 0}, false, true},
        {"(1.5, 2, -3)", {1.5f, 2, -3}, true, false},
        {"(1,2,3)", {1, 0, 0}, true, false},  // first digits after the commas skipped
        {"(10, 20, 30)", {10, 20, 30}, true, false},
        {"(1, 2)", {0, 0, 0}, true, true},  // one comma short
        {"(1, 2,", {0, 0, 0}, true, true},
        {"(1,, 3)", {0, 0, 0}, true, true},  // second comma inside the skipped space
        {"(", {0, 0, 0}, true, true},
        {"", {0, 0, 0}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        log().Clear();
        if (c.vector3) {
            ExpectVec(KQUtils::ParseVector3String(c.text), c.want);
        } else {
            const Vector2 v = KQUtils::ParseVector2String(c.text);
            EXPECT_FLOAT_EQ(v.x, c.want.x);
            EXPECT_FLOAT_EQ(v.y, c.want.y);
        }
        EXPECT_EQ(log().Contains(LogType::Warning, "not a vector text"), c.warns) << log().Dump();
    }
}

TEST_F(SceneHelpersTest, DateStampsComeFromTheRuntimesClockInLocalTime) {
    // 2025-03-09 23:59:58 UTC; the clock's zone is UTC+8.
    rt().clock().SetUtc(std::chrono::sys_days{std::chrono::year{2025} / 3 / 9} + std::chrono::hours{23} +
                        std::chrono::minutes{59} + std::chrono::seconds{58});
    rt().clock().SetUtcOffsetMinutes(480);
    EXPECT_EQ(KQUtils::GetSystemYMDHMS(), "20250310075958");
    EXPECT_EQ(KQUtils::GetSystemYMD(), "20250310");
    rt().clock().SetUtcOffsetMinutes(0);
    EXPECT_EQ(KQUtils::GetSystemYMDHMS(), "20250309235958");
}

TEST_F(SceneHelpersTest, RandomIntStaysInItsRangeAndTreatsNoCountAsZero) {
    Random::InitState(7);
    bool seen[5] = {};
    for (int i = 0; i < 500; ++i) {
        const int v = KQUtils::RandomInt(5);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 5);
        seen[v] = true;
    }
    for (bool s : seen) EXPECT_TRUE(s);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(KQUtils::RandomInt(1), 0);
    EXPECT_EQ(KQUtils::RandomInt(0), 0);
    // A negative count has no integers to choose from: 0, as for none.
    EXPECT_EQ(KQUtils::RandomInt(-3), 0);
    EXPECT_EQ(KQUtils::RandomInt(std::numeric_limits<int>::min()), 0);
    const int big = KQUtils::RandomInt(std::numeric_limits<int>::max());
    EXPECT_GE(big, 0);
}

TEST_F(SceneHelpersTest, TheClickThrottleCountsRealTimeFromTheLastAcceptedClick) {
    // Real time 10.0, 12.0, 13.0 and 13.5 with a wait of 3 s.
    rt().clock().Advance(10.0);
    EXPECT_TRUE(KQUtils::CanClick("k", 3));
    rt().clock().Advance(2.0);
    EXPECT_FALSE(KQUtils::CanClick("k", 3));
    rt().clock().Advance(1.0);
    EXPECT_FALSE(KQUtils::CanClick("k", 3));  // exactly 3 s: not more than 3
    rt().clock().Advance(0.5);
    EXPECT_TRUE(KQUtils::CanClick("k", 3));
    EXPECT_FALSE(KQUtils::CanClick("k", 3));
    // Keys are apart; the one-argument form is the key "_default_".
    EXPECT_TRUE(KQUtils::CanClick("other", 3));
    EXPECT_TRUE(KQUtils::CanClick(0.0f));
    EXPECT_FALSE(KQUtils::CanClick(0.0f));  // same instant
    EXPECT_FALSE(KQUtils::CanClick("_default_", 0.0f));
    rt().clock().Advance(0.01);
    EXPECT_TRUE(KQUtils::CanClick(0.0f));  // any time at all is enough for 0
    // Game time does not count: pausing it changes nothing.
    Time::set_timeScale(0);
    rt().clock().Advance(4.0);
    EXPECT_TRUE(KQUtils::CanClick("k", 3));
}

TEST(SceneHelpersRestart, EachRuntimeStartsWithAnEmptyThrottle) {
    {
        TestRuntime rt;
        rt.clock().Advance(100);
        EXPECT_TRUE(KQUtils::CanClick("again", 50));
    }
    TestRuntime rt;  // real time is back at 0: a kept entry would refuse
    rt.clock().Advance(1);
    EXPECT_TRUE(KQUtils::CanClick("again", 50));
}

// ---- scripts ---------------------------------------------------------------------------

class SceneHelpersLua : public RuntimeLuaTest {
protected:
    void SetUp() override {
        RuntimeLuaTest::SetUp();
        Screen::Install(&screen);
        screen.SetResolution(200, 100, false);
    }
    void TearDown() override {
        RuntimeLuaTest::TearDown();
        Screen::Install(nullptr);
    }
    ScreenState screen;
};

TEST_F(SceneHelpersLua, ScriptsReachEveryHelper) {
    Script(R"lua(
        local root = GameObject.Create("Root")
        local a = GameObject.Create("A")
        local b = GameObject.Create("B")
        KQUtils.AddChild(root, a, false)
        KQUtils.AddChild(a, b, false)
        assert(KQUtils.FindGameObjectByName(root, "B") == nil)
        assert(KQUtils.FindGameObjectByNameInAllChildren(root, "B") == b)
        assert(KQUtils.InstantiatePrefab("Nothing/Here") == nil)

        local cam = GameObject.Create("Camera")
        cam.transform.position = Vector3(0, 0, -10)
        local camera = cam:AddComponent(Camera)
        camera.orthographic = false
        local box = GameObject.Create("Box")
        box:AddComponent(BoxCollider)
        local centre = Vector3(100, 50, 0)
        local ok, hit = KQUtils.IsScreenPointHitGameObject(centre, box, camera)
        assert(ok and hit.collider.gameObject == box, "nearest hit")
        ok, hit = KQUtils.IsScreenPointHitGameObject(centre, root, camera, true)
        assert(not ok and hit == nil, "rayCastAll miss")
        ok, hit = KQUtils.IsScreenPointHitGameObject(centre, box, true)
        assert(not ok and hit == nil, "no main camera")
        ok, hit = KQUtils.IsWorldPointHitGameObject(Vector3(0, 0, 0), box, camera)
        assert(ok and math.abs(hit.distance - 9.5) < 1e-3, "world point")
        ok, hit = KQUtils.ScreenPointRaycastClosestPoint(centre, -1, 100)
        assert(not ok and hit == nil, "closest point without a main camera")
        ok, hit = KQUtils.ScreenPointRaycastClosestPoint(centre, -1, 100, camera)
        assert(ok and hit.collider.gameObject == box, "closest point")
        assert(KQUtils.QueryPositionInScreen(box, camera).x == 100)
        assert(KQUtils.QueryDistanceInScreen(box, box) == 0)

        assert(KQUtils.Dp2Pixel(10) == 10 and KQUtils.Pixel2Dp(Vector2(1, 2)).y == 2)
        assert(KQUtils.Dp2Pixel(Vector3(1, 2, 3)).z == 3)
        local p = KQUtils.ParsePositionString("(320,50)")
        assert(p.x == 320 and p.y == 50)
        assert(KQUtils.ParseVector2String("(1.5, 2)").x == 1.5)
        assert(KQUtils.ParseVector3String("(1, 2, 3)").z == 3)
        assert(KQUtils.ParseVector3String("(1, 2)").z == 0)
        assert(#KQUtils.GetSystemYMDHMS() == 14 and #KQUtils.GetSystemYMD() == 8)
        assert(KQUtils.RandomInt(1) == 0 and KQUtils.RandomInt(-1) == 0)
        assert(KQUtils.CanClick("k", 1) and not KQUtils.CanClick("k", 1))
        assert(KQUtils.CanClick(1) and not KQUtils.CanClick(1))
    )lua");
}

}  // namespace
