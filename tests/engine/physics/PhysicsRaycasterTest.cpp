// Pointer events reaching 3D colliders through a PhysicsRaycaster on a
// perspective camera, with the real event system and input module, the
// pointer pushed into the input state as the window does.
#include <gtest/gtest.h>

#include "PhysicsTestSupport.h"
#include "engine/app/Screen.h"
#include "engine/input/Input.h"
#include "engine/physics/PhysicsRaycaster.h"
#include "engine/render/Camera.h"
#include "engine/ui/events/EventSystem.h"
#include "engine/ui/events/EventTestSupport.h"
#include "engine/ui/events/StandaloneInputModule.h"

namespace engine::physicstest {
namespace {

using Names = std::vector<std::string>;

// Clicks on three cubes through a perspective camera and compares the journaled clicks, then asks
// the event system for raycast results directly. ScreenOf projects a world point to the pixel that
// shows it, and ClickAt pushes a press and a release there into the shared input state, with a
// frame after each. The cubes stay in place for all cases, so each case sets its event mask and
// clears the Journal before it clicks.
class PointerOnColliders : public PhysicsTest {
protected:
    void SetUp() override {
        PhysicsTest::SetUp();
        screen.SetResolution(200, 100, false);
        // Installed before the camera and event system exist, so the fixed 200 x 100 size holds
        // from their first frame.
        Screen::Install(&screen);
        GameObject* systemObject = GameObject::Create("EventSystem");
        system = systemObject->AddComponent<EventSystem>();
        systemObject->AddComponent<StandaloneInputModule>();
        GameObject* cameraObject = GameObject::Create("Camera");
        cameraObject->transform()->set_position({0, 0, -10});
        camera = cameraObject->AddComponent<Camera>();
        camera->set_orthographic(false);
        camera->set_fieldOfView(60);
        raycaster = cameraObject->AddComponent<PhysicsRaycaster>();
        // Two cubes in a row and one to the side, each counting its clicks.
        Box("Front", {0, 0, 0})->AddComponent<Clicks>();
        // Wider than Front, so its rim shows around the front cube; its near face is at z = 4.5.
        Box("Back", {0, 0, 5}, {3, 3, 1})->AddComponent<Clicks>();
        Box("Side", {4, 0, 0})->AddComponent<Clicks>();
        Step();
    }
    void TearDown() override {
        PhysicsTest::TearDown();
        // Screen was given the address of a fixture member, so it must let go before the fixture
        // is destroyed. This comes after the base TearDown, so the screen stays installed while
        // the runtime shuts down.
        Screen::Install(nullptr);
    }
    Vector2 ScreenOf(Vector3 world) const {
        const Vector3 s = camera->WorldToScreenPoint(world);
        return {s.x, s.y};
    }
    void ClickAt(Vector2 p) {
        Input::state().Push(PointerEvent{PointerEvent::Kind::Down, 0, false, p});
        // The press gets a frame of its own, and the release follows at the same point over the
        // same cube, which makes it a click.
        Step();
        Input::state().Push(PointerEvent{PointerEvent::Kind::Up, 0, false, p});
        Step();
    }
    ScreenState screen;
    EventSystem* system = nullptr;
    Camera* camera = nullptr;
    PhysicsRaycaster* raycaster = nullptr;
};

TEST_F(PointerOnColliders, AClickReachesTheNearestCubeUnderThePointer) {
    struct Case {
        const char* name;
        Vector3 aim;  // a world point the pointer is over
        int eventMask;
        Names clicks;
    };
    // The rays spread from the camera. The one aimed at (0.8, 0.8, 4.5) is at about 0.52 in x and
    // y when it passes z = -0.5, just outside Front's half width of 0.5, so it goes on to Back.
    const Case cases[] = {
        {"the front cube", {0, 0, -0.5f}, -1, {"Front.OnPointerClick"}},
        {"past the front cube's edge, the back one", {0.8f, 0.8f, 4.5f}, -1, {"Back.OnPointerClick"}},
        {"the side cube", {4, 0.2f, -0.5f}, -1, {"Side.OnPointerClick"}},
        {"nothing there", {0, 4, 0}, -1, {}},
        {"the front cube's layer left out", {0, 0, -0.5f}, ~(1 << 3), {"Back.OnPointerClick"}},
    };
    // Front is on layer 3 in every case. A mask of -1 has all bits set and still includes it; only
    // the last case leaves it out.
    GameObject::Find("Front")->set_layer(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Journal::Clear();
        raycaster->set_eventMask(c.eventMask);
        ClickAt(ScreenOf(c.aim));
        EXPECT_EQ(Journal::lines(), c.clicks);
    }
}

TEST_F(PointerOnColliders, ResultsCarryDistanceWorldPointAndNormal) {
    PointerEventData data(system);
    data.set_position(ScreenOf({0, 0, -0.5f}));
    std::vector<RaycastResult> results;
    system->RaycastAll(data, results);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].gameObject->name(), "Front");
    EXPECT_EQ(results[1].gameObject->name(), "Back");
    EXPECT_EQ(results[0].module.get(), raycaster);
    ExpectNear(results[0].worldPosition, {0, 0, -0.5f}, 1e-3f);
    ExpectNear(results[0].worldNormal, {0, 0, -1}, 1e-3f);
    // From the near plane, where the ray starts.
    EXPECT_NEAR(results[0].distance, 9.5f - camera->nearClipPlane(), 1e-3f);

    // With room for one hit the raycaster must keep the nearest, so Back drops out and Front
    // stays.
    raycaster->set_maxRayIntersections(1);
    // Emptied so that the count below can come only from the second call.
    results.clear();
    system->RaycastAll(data, results);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].gameObject->name(), "Front");
    EXPECT_EQ(raycaster->eventCamera(), camera);
}

}  // namespace
}  // namespace engine::physicstest
