// The canvas's graphic raycaster through real canvases and the event system.
#include <gtest/gtest.h>

#include <cmath>

#include "ControlsTestSupport.h"
#include "engine/core/Transform.h"
#include "engine/host/InputScript.h"
#include "engine/math/Mathf.h"
#include "engine/math/Quaternion.h"
#include "engine/render/Camera.h"
#include "engine/ui/CanvasGroup.h"

namespace engine::controlstest {
namespace {

using Names = std::vector<std::string>;

// Two overlapping squares: Back covers 0 to 60 on both axes and Front 40 to 100, so they share 40
// to 60. A point such as (50, 50) is over both, (10, 10) only over Back and (90, 90) only over
// Front. The Clicks components write the journal lines that the click tests compare.
class GraphicRaycasting : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        back = MakeGraphic(canvas, "Back", {0, 0, 60, 60});
        front = MakeGraphic(canvas, "Front", {40, 40, 60, 60});  // later sibling: drawn over Back
        back->gameObject()->AddComponent<Clicks>();
        front->gameObject()->AddComponent<Clicks>();
        Step();
    }
    Image* back = nullptr;
    Image* front = nullptr;
};

TEST_F(GraphicRaycasting, HitsTheGraphicsUnderThePointerFrontFirst) {
    struct Case {
        const char* name;
        float x, y;
        Names hits;
    };
    // Front starts at 40 and is 60 wide, so its max edge is 100. That value itself no longer
    // counts as inside.
    const std::vector<Case> cases = {
        {"only the back one", 10, 10, {"Back"}},
        {"overlap: front first", 50, 50, {"Front", "Back"}},
        {"only the front one", 90, 90, {"Front"}},
        {"the max edge is outside", 100, 100, {}},
        {"empty screen", 150, 5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HitsAt(c.x, c.y), c.hits);
    }
}

TEST_F(GraphicRaycasting, AClickGoesToTheFrontMostImage) {
    ClickAt(50, 50);
    ClickAt(10, 10);
    // The first click lies over both images, yet Back stays silent: only the first hit receives
    // it.
    EXPECT_EQ(Events(), (Names{"Front.OnPointerClick", "Back.OnPointerClick"}));
}

// What lets the pointer through the front image to the one behind.
TEST_F(GraphicRaycasting, WhatTheFrontImageLetsThrough) {
    struct Case {
        const char* name;
        std::function<void()> apply;
    };
    // The lambdas read front through the fixture when they are called, after SetUp has built a new
    // one for the case.
    const std::vector<Case> cases = {
        {"raycastTarget off", [&] { front->set_raycastTarget(false); }},
        {"a canvas group not blocking raycasts",
         [&] { front->gameObject()->AddComponent<CanvasGroup>()->set_blocksRaycasts(false); }},
        {"a disabled graphic", [&] { front->set_enabled(false); }},
        {"turned to face away", [&] { front->transform()->set_rotation(Quaternion::Euler(0, 180, 0)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();  // a fresh runtime per case
        SetUp();
        c.apply();
        Step();
        ClickAt(50, 50);
        EXPECT_EQ(Events(), (Names{"Back.OnPointerClick"}));
    }
}

TEST_F(GraphicRaycasting, ReversedGraphicsAreHitWhenNotIgnored) {
    front->transform()->set_rotation(Quaternion::Euler(0, 180, 0));
    // With the flag off the turned image is tested like any other and keeps its place ahead of
    // Back.
    raycaster->set_ignoreReversedGraphics(false);
    Step();
    // Turned about its left edge (pivot at 40, 40) it covers x -20..40.
    EXPECT_EQ(HitsAt(30, 50), (Names{"Front", "Back"}));
}

TEST_F(GraphicRaycasting, AGroupBlockingAboveTheGraphicStopsIt) {
    // The group sits on the canvas object, above both images, so one flag takes both out of the
    // results.
    auto* group = canvas->gameObject()->AddComponent<CanvasGroup>();
    group->set_blocksRaycasts(false);
    Step();
    EXPECT_EQ(HitsAt(50, 50), Names{});
    group->set_blocksRaycasts(true);
    // Asked without a Step, so the group's flag must count from the moment it is set.
    EXPECT_EQ(HitsAt(50, 50), (Names{"Front", "Back"}));
}

TEST_F(GraphicRaycasting, TheLaterOverlayCanvasIsInFront) {
    // The two orders used, 5 and then -5, lie on either side of the fixture canvas's order, so the
    // same pair of hits must swap places.
    Canvas* top = MakeCanvas("Top", 5);
    top->gameObject()->AddComponent<GraphicRaycaster>();
    MakeGraphic(top, "Popup", {0, 0, 20, 20});
    Step();
    EXPECT_EQ(HitsAt(10, 10), (Names{"Popup", "Back"}));
    top->set_sortingOrder(-5);
    Step();
    EXPECT_EQ(HitsAt(10, 10), (Names{"Back", "Popup"}));
    // An overlay canvas is laid out directly in screen pixels and has no camera to cast through.
    EXPECT_EQ(raycaster->eventCamera(), nullptr);
}

TEST_F(GraphicRaycasting, PointerIsOverGameObjectOnlyOverUI) {
    Mouse(Kind::Move, 10, 10);
    Step();
    EXPECT_TRUE(system->IsPointerOverGameObject());
    // Both images end at 100, so this point is over neither.
    Mouse(Kind::Move, 150, 110);
    Step();
    EXPECT_FALSE(system->IsPointerOverGameObject());
}

TEST_F(GraphicRaycasting, ADisabledRaycasterHitsNothing) {
    raycaster->set_enabled(false);
    // Checked at a point where both images would answer, and without a Step after the switch.
    EXPECT_EQ(HitsAt(50, 50), Names{});
}

// Canvases seen through a camera: the fixture's overlay canvas is switched
// off, so only the canvas under test answers.
class CameraCanvasRaycasting : public ControlsFixture {
protected:
    // Away from the origin, so that screen pixels and world units differ.
    static Vector3 Eye() { return {500, 300, -10}; }
    // From the eye at z -10 this puts the canvas plane at z 0.
    static constexpr float kDistance = 10;

    // Sets the values for both projections, and the flag decides which of them takes effect. The
    // orthographic size is half the view height, hence the division by two below.
    Camera* MakeCamera(bool orthographic) {
        GameObject* go = GameObject::Create("Camera");
        go->transform()->set_position(Eye());
        auto* cam = go->AddComponent<Camera>();
        cam->set_orthographic(orthographic);
        cam->set_orthographicSize(kHeight / 2.0f);  // 1 unit, 1 pixel
        cam->set_fieldOfView(60);
        return cam;
    }
    // World units at kDistance per screen pixel.
    static float UnitsPerPixel(const Camera& cam) {
        if (cam.orthographic()) return 1;
        // Half of the 60 degree field of view is 30, so the view at distance 10 is 2 * 10 *
        // tan(30°), about 11.55 units high. Dividing by the screen height gives the units in one
        // pixel.
        return 2 * kDistance * std::tan(30 * Mathf::Deg2Rad) / kHeight;
    }

    // A canvas of the mode filling `cam`'s view at kDistance, its units
    // screen pixels.
    Canvas* MakeViewCanvas(RenderMode mode, Camera* cam, const std::string& name = "Seen") {
        Canvas* c = MakeCanvas(name);
        c->set_renderMode(mode);
        c->set_worldCamera(cam);
        c->set_planeDistance(kDistance);
        c->gameObject()->AddComponent<GraphicRaycaster>();
        // A world canvas does not follow the camera, so it is fitted to the view by hand. Its size
        // is set in pixels and then scaled by the units per pixel, which lets the tests place
        // graphics by pixel in each mode.
        if (mode == RenderMode::WorldSpace) {
            auto* rt = static_cast<RectTransform*>(c->transform());
            rt->set_sizeDelta({static_cast<float>(kWidth), static_cast<float>(kHeight)});
            rt->set_position(Eye() + Vector3(0, 0, kDistance));
            const float s = UnitsPerPixel(*cam);
            rt->set_localScale({s, s, s});
        }
        return c;
    }

    // Plays a tap at each point, as `velor run --headless --input` would.
    void TapScript(const std::string& script) {
        InputScriptPlayer player(ParseInputScript(script));
        // Script times count from this call and not from the start of the runtime, which has
        // already run some frames.
        const double start = rt().runtime().time().unscaledTime;
        // The limit of 40 frames makes a script that never ends fail the check below and not hang
        // the test.
        for (int frame = 0; frame < 40 && !player.finished(); ++frame) {
            // The extra frame length looks ahead to the time of the coming Step, so events due by
            // then are fed before it runs.
            player.Feed(Input::state(), rt().runtime().time().unscaledTime - start + TestRuntime::kFrameDelta);
            Step();
        }
        Step();
        EXPECT_TRUE(player.finished());
    }
};

TEST_F(CameraCanvasRaycasting, APointerOverAGraphicOfACameraOrWorldCanvasHitsIt) {
    const struct {
        const char* name;
        RenderMode mode;
        bool orthographic;
    } cases[] = {
        {"camera canvas, orthographic", RenderMode::ScreenSpaceCamera, true},
        {"camera canvas, perspective", RenderMode::ScreenSpaceCamera, false},
        {"world canvas, orthographic", RenderMode::WorldSpace, true},
        {"world canvas, perspective", RenderMode::WorldSpace, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();  // a fresh runtime per case
        SetUp();
        canvas->set_enabled(false);
        Camera* cam = MakeCamera(c.orthographic);
        Canvas* seen = MakeViewCanvas(c.mode, cam);
        // Covers 20 to 50 on both axes. So (35, 35) is the middle, (21, 49) lies one pixel inside
        // a corner, x 60 is past the right edge and y 15 is under the lower one.
        MakeGraphic(seen, "Target", {20, 20, 30, 30})->gameObject()->AddComponent<Clicks>();
        Step();
        // Unlike an overlay canvas, these modes must report the very camera that was assigned, as
        // the pointer is cast through it.
        EXPECT_EQ(seen->gameObject()->GetComponent<GraphicRaycaster>()->eventCamera(), cam);
        EXPECT_EQ(HitsAt(35, 35), Names{"Target"});
        EXPECT_EQ(HitsAt(21, 49), Names{"Target"}) << "inside a corner";
        EXPECT_EQ(HitsAt(60, 35), Names{}) << "right of it";
        EXPECT_EQ(HitsAt(35, 15), Names{}) << "below it";
        // Two taps, each given as its press and release times: the first in the middle of the
        // target, the second at x 70, beyond its edge at 50.
        TapScript("0.05 down 35 35\n0.10 up 35 35\n0.20 down 70 35\n0.25 up 70 35\n");
        EXPECT_EQ(Events(), Names{"Target.OnPointerClick"}) << "the tap off the graphic clicks nothing";
    }
}

TEST_F(CameraCanvasRaycasting, AnOverlayCanvasIsInFrontOfACameraCanvasWhateverTheirOrders) {
    const struct {
        const char* name;
        // The second case puts the camera canvas 200 above the overlay, so sorting by order alone
        // would turn the hits round.
        int overlayOrder, cameraOrder;
    } cases[] = {{"same order", 0, 0}, {"camera canvas ordered higher", -100, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        canvas->set_sortingOrder(c.overlayOrder);
        Image* popup = MakeGraphic(canvas, "Popup", {0, 0, 40, 40});
        popup->gameObject()->AddComponent<Clicks>();
        Canvas* seen = MakeViewCanvas(RenderMode::ScreenSpaceCamera, MakeCamera(true));
        seen->set_sortingOrder(c.cameraOrder);
        // Popup covers 0 to 40 and Board 20 to 80, so (30, 30) is over both and (60, 60) over
        // Board alone.
        MakeGraphic(seen, "Board", {20, 20, 60, 60})->gameObject()->AddComponent<Clicks>();
        Step();
        EXPECT_EQ(HitsAt(30, 30), (Names{"Popup", "Board"}));
        EXPECT_EQ(HitsAt(60, 60), Names{"Board"});
        ClickAt(30, 30);
        ClickAt(60, 60);
        // The click on the shared point must reach Popup only, so Board's single line comes from
        // the second click.
        EXPECT_EQ(Events(), (Names{"Popup.OnPointerClick", "Board.OnPointerClick"}));
    }
}

}  // namespace
}  // namespace engine::controlstest
