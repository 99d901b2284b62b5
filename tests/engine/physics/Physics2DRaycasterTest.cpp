// Pointer events reach sprites through their 2D colliders: an event system,
// a camera with a Physics2DRaycaster, and pointers played from an input
// script as a headless run plays them.
#include <gtest/gtest.h>

#include "Physics2DTestSupport.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/Texture2D.h"
#include "engine/host/InputScript.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics2DRaycaster.h"
#include "engine/render/Camera.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/events/EventInterfaces.h"
#include "engine/ui/events/EventSystem.h"
#include "engine/ui/events/StandaloneInputModule.h"

namespace engine::physics2dtest {
namespace {

using Lines = std::vector<std::string>;

// Plays taps from a small input script and checks which sprite's collider journals the click. The
// fixture builds the event system and an orthographic camera at z = -10 with its raycaster;
// Sticker places clickable sprites, and TapAt turns a world point into a screen point and feeds
// the script frame by frame. ClickLog writes each click to the Journal and keeps its world point
// and distance, which the tests read afterwards.
class ClickLog : public Behaviour, public IPointerClickHandler {
public:
    void OnPointerClick(PointerEventData& d) override {
        const RaycastResult& hit = d.pointerCurrentRaycast();
        Journal::Add(gameObject()->name() + ".OnPointerClick");
        lastWorld = hit.worldPosition;
        lastDistance = hit.distance;
    }
    Vector3 lastWorld;
    float lastDistance = 0.0f;
};

class Physics2DRaycasterTest : public Physics2DTest {
protected:
    void SetUp() override {
        Physics2DTest::SetUp();
        GameObject* es = GameObject::Create("EventSystem");
        es->AddComponent<EventSystem>();
        es->AddComponent<StandaloneInputModule>();
        GameObject* camObject = GameObject::Create("Camera");
        camObject->transform()->set_position(Vector3(0, 0, -10));
        camera = camObject->AddComponent<Camera>();
        camera->set_orthographic(true);
        raycaster = camObject->AddComponent<Physics2DRaycaster>();
        texture = Asset::Create<Texture2D>(16, 16);
        // One frame runs here, so the first tap comes after the new components have been through a
        // frame.
        Step();
    }
    // A 2 x 2 sprite with a box collider at (x, y, z).
    GameObject* Sticker(const std::string& name, Vector3 at, int sortingOrder = 0) {
        GameObject* go = GameObject::Create(name);
        go->transform()->set_position(at);
        auto* sr = go->AddComponent<SpriteRenderer>();
        // 16 pixels at 8 per unit make 2 units, and the middle pivot centres the picture on the 2
        // x 2 collider.
        sr->set_sprite(Sprite::Create(texture, Rect(0, 0, 16, 16), {0.5f, 0.5f}, 8.0f));
        sr->set_sortingOrder(sortingOrder);
        go->AddComponent<BoxCollider2D>()->set_size({2, 2});
        go->AddComponent<ClickLog>();
        return go;
    }
    // Taps the screen where the world point is seen, through an input script.
    void TapAt(Vector2 world) {
        // The point is taken at z = 0 whatever the sticker's depth: the orthographic camera looks
        // along z, so depth does not shift it on screen.
        const Vector3 s = camera->WorldToScreenPoint(Vector3(world.x, world.y, 0));
        const std::string x = std::to_string(s.x), y = std::to_string(s.y);
        InputScriptPlayer player(ParseInputScript("0.02 down " + x + " " + y + "\n0.06 up " + x + " " + y + "\n"));
        const double start = rt().runtime().time().unscaledTime;
        for (int frame = 0; frame < 8; ++frame) {
            // Script time counts from the start of this tap. One frame is added so that events due
            // by the end of the coming frame are fed before Step runs it.
            player.Feed(Input::state(), rt().runtime().time().unscaledTime - start + TestRuntime::kFrameDelta);
            Step();
        }
        // The eight frames must get past the script's 0.06 s, or the release is never fed and no
        // click can follow.
        EXPECT_TRUE(player.finished());
    }
    Camera* camera = nullptr;
    Physics2DRaycaster* raycaster = nullptr;
    Texture2D* texture = nullptr;
};

TEST_F(Physics2DRaycasterTest, ATapReachesTheStickerUnderIt) {
    GameObject* star = Sticker("Star", {3, 1, 0});
    Sticker("Moon", {-3, 1, 0});
    // Star covers x 2 to 4 and y 0 to 2, so this tap is off its centre; a world point of (3.5,
    // 1.5) proves the hit point is reported, not the object's position.
    TapAt({3.5f, 1.5f});
    TapAt({-3, 0.5f});
    TapAt({0, 1});  // between them: nothing
    EXPECT_EQ(Journal::lines(), (Lines{"Star.OnPointerClick", "Moon.OnPointerClick"}));
    auto* log = star->GetComponent<ClickLog>();
    EXPECT_NEAR(log->lastWorld.x, 3.5f, 1e-3f);
    EXPECT_NEAR(log->lastWorld.y, 1.5f, 1e-3f);
    EXPECT_NEAR(log->lastWorld.z, 0.0f, 1e-4f);
    EXPECT_NEAR(log->lastDistance, 10.0f - camera->nearClipPlane(), 1e-3f) << "along the ray from the near plane";
}

TEST_F(Physics2DRaycasterTest, OverlappingStickersSortByOrderThenNearestTheCamera) {
    struct Case {
        const char* name;
        Vector3 a, b;
        int orderA, orderB;
        int maskOutLayerOfA;  // 0: none
        std::string wins;
    };
    const std::vector<Case> cases = {
        {"nearer the camera (smaller z) wins", {0, 0, 2}, {0.5f, 0, 1}, 0, 0, 0, "B"},
        {"and the other way round", {0, 0, -1}, {0.5f, 0, 1}, 0, 0, 0, "A"},
        {"a higher sorting order wins over depth", {0, 0, 2}, {0.5f, 0, 1}, 5, 0, 0, "A"},
        {"the event mask lets the pointer through", {0, 0, -1}, {0.5f, 0, 1}, 0, 0, 9, "B"},
        {"behind the camera is no hit", {0, 0, -20}, {0.5f, 0, 1}, 0, 0, 0, "B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh scene, Journal and event mask. Tearing down first keeps the
        // calls paired with the SetUp before the test and the TearDown after it.
        TearDown();
        SetUp();
        GameObject* a = Sticker("A", c.a, c.orderA);
        Sticker("B", c.b, c.orderB);
        if (c.maskOutLayerOfA) {
            a->set_layer(c.maskOutLayerOfA);
            // All bits but A's layer stay set, so the nearer A is passed over and B gets the tap.
            raycaster->set_eventMask(~(1 << c.maskOutLayerOfA));
        }
        // x = 0.25 lies inside both A (-1 to 1) and B (-0.5 to 1.5), so only order, depth or mask
        // decides.
        TapAt({0.25f, 0});
        EXPECT_EQ(Journal::lines(), (Lines{c.wins + ".OnPointerClick"}));
    }
}

}  // namespace
}  // namespace engine::physics2dtest
