// The canvas's graphic raycaster through real canvases and the event system.
#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "engine/core/Transform.h"
#include "engine/math/Quaternion.h"
#include "engine/ui/CanvasGroup.h"

namespace engine::controlstest {
namespace {

using Names = std::vector<std::string>;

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
    EXPECT_EQ(Events(), (Names{"Front.OnPointerClick", "Back.OnPointerClick"}));
}

// What lets the pointer through the front image to the one behind.
TEST_F(GraphicRaycasting, WhatTheFrontImageLetsThrough) {
    struct Case {
        const char* name;
        std::function<void()> apply;
    };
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
    raycaster->set_ignoreReversedGraphics(false);
    Step();
    // Turned about its left edge (pivot at 40, 40) it covers x -20..40.
    EXPECT_EQ(HitsAt(30, 50), (Names{"Front", "Back"}));
}

TEST_F(GraphicRaycasting, AGroupBlockingAboveTheGraphicStopsIt) {
    auto* group = canvas->gameObject()->AddComponent<CanvasGroup>();
    group->set_blocksRaycasts(false);
    Step();
    EXPECT_EQ(HitsAt(50, 50), Names{});
    group->set_blocksRaycasts(true);
    EXPECT_EQ(HitsAt(50, 50), (Names{"Front", "Back"}));
}

TEST_F(GraphicRaycasting, TheLaterOverlayCanvasIsInFront) {
    Canvas* top = MakeCanvas("Top", 5);
    top->gameObject()->AddComponent<GraphicRaycaster>();
    MakeGraphic(top, "Popup", {0, 0, 20, 20});
    Step();
    EXPECT_EQ(HitsAt(10, 10), (Names{"Popup", "Back"}));
    top->set_sortingOrder(-5);
    Step();
    EXPECT_EQ(HitsAt(10, 10), (Names{"Back", "Popup"}));
    EXPECT_EQ(raycaster->eventCamera(), nullptr);
}

TEST_F(GraphicRaycasting, PointerIsOverGameObjectOnlyOverUI) {
    Mouse(Kind::Move, 10, 10);
    Step();
    EXPECT_TRUE(system->IsPointerOverGameObject());
    Mouse(Kind::Move, 150, 110);
    Step();
    EXPECT_FALSE(system->IsPointerOverGameObject());
}

TEST_F(GraphicRaycasting, ADisabledRaycasterHitsNothing) {
    raycaster->set_enabled(false);
    EXPECT_EQ(HitsAt(50, 50), Names{});
}

}  // namespace
}  // namespace engine::controlstest
