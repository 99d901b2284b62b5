// Scrollbar drags and track paging through a real canvas, the graphic
// raycaster and scripted pointers.
#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "engine/ui/Button.h"
#include "engine/ui/Scrollbar.h"

namespace engine::controlstest {
namespace {

// The handle takes 20 of the track's 100 pixels, which leaves 80 for its travel: at value v it
// starts at x 20 + 80 v. The positions in the pointer tests follow from that.
class Scrollbars : public ControlsFixture {
protected:
    // A bar whose track is x 20..120, y 10..30; the handle is a fifth of it.
    void SetUp() override {
        ControlsFixture::SetUp();
        RectTransform* root = MakeRect(canvas, "Scrollbar", {20, 10, 100, 20});
        // The root needs a graphic of its own, or the raycaster would find nothing to press on the
        // bare track.
        root->gameObject()->AddComponent<Image>();
        bar = root->gameObject()->AddComponent<Scrollbar>();
        RectTransform* area = MakeRect(root, "SlidingArea", {});
        area->set_anchorMax({1, 1});
        area->set_sizeDelta({0, 0});
        handle = MakeGraphic(area, "Handle", {})->rectTransform();
        // With no size of its own the handle is exactly as large as the anchors that the bar gives
        // it.
        handle->set_sizeDelta({0, 0});
        bar->set_handleRect(handle);
        bar->set_size(0.2f);
        // Added after the setup calls, so changes holds only what a test causes.
        bar->onValueChanged().AddListener([this](float v) { changes.push_back(v); });
        Step();
    }
    Scrollbar* bar = nullptr;
    RectTransform* handle = nullptr;
    std::vector<float> changes;
};

// The handle's start is value * (1 - size): 0.5 * 0.8 = 0.4, and its end is 0.2 further. Right to
// left mirrors this, so value 0 sits at 0.8..1. Three steps allow 0, 0.5 and 1, and 0.7 is nearest
// to 0.5.
TEST_F(Scrollbars, TheHandleShowsValueAndSize) {
    bar->set_value(0.5f);
    EXPECT_FLOAT_EQ(handle->anchorMin().x, 0.4f);
    EXPECT_FLOAT_EQ(handle->anchorMax().x, 0.6f);
    bar->set_direction(Scrollbar::Direction::RightToLeft);
    bar->set_value(0.0f);
    EXPECT_FLOAT_EQ(handle->anchorMin().x, 0.8f);
    EXPECT_FLOAT_EQ(handle->anchorMax().x, 1.0f);
    bar->set_numberOfSteps(3);
    bar->set_value(0.7f);
    EXPECT_FLOAT_EQ(bar->value(), 0.5f) << "snapped to the steps";
}

TEST_F(Scrollbars, DraggingTheHandleKeepsTheGrabPoint) {
    // Handle at value 0: x 20..40; grabbed 5 right of its centre.
    Mouse(Kind::Down, 35, 20);
    Step();
    EXPECT_TRUE(changes.empty()) << "a press on the handle does not page";
    Mouse(Kind::Move, 75, 20);  // centre to 70: (70 - 20 - 10) / 80
    Step();
    EXPECT_NEAR(bar->value(), 0.5f, 1e-4f);
    // Far outside the bar the drag goes on and the value stops at 1.
    Mouse(Kind::Move, 300, 20);
    Step();
    EXPECT_FLOAT_EQ(bar->value(), 1.0f);
    Mouse(Kind::Up, 300, 20);
    Step();
    // One report for each of the two moves; the press and the release add none.
    EXPECT_EQ(changes.size(), 2u);
}

TEST_F(Scrollbars, HoldingOnTheTrackPagesTowardThePointer) {
    // The handle covers x 20..40 here, so the press lands on the track behind it and moves the
    // value by one page, the bar's size of 0.2.
    Mouse(Kind::Down, 115, 20);
    Step();
    EXPECT_NEAR(bar->value(), 0.2f, 1e-5f) << "one page at once";
    rt().StepSeconds(0.3);
    EXPECT_NEAR(bar->value(), 0.2f, 1e-5f) << "waits before repeating";
    // At 0.8 the handle covers x 84..104 and still misses the pointer at 115; at 1 it covers
    // 100..120, and the paging ends.
    rt().StepSeconds(1.0);
    EXPECT_FLOAT_EQ(bar->value(), 1.0f) << "repeats until the handle is under the pointer";
    Mouse(Kind::Up, 115, 20);
    Step();
    Mouse(Kind::Down, 25, 20);
    Step();
    EXPECT_NEAR(bar->value(), 0.8f, 1e-5f) << "pages down toward a pointer before the handle";
    Mouse(Kind::Up, 25, 20);
    // The same time was enough for several pages while the button was held, so an unchanged value
    // shows that the release ended the repeat.
    rt().StepSeconds(1.0);
    EXPECT_NEAR(bar->value(), 0.8f, 1e-5f) << "released: no more paging";
}

// A continuous bar moves by 0.1 per key press and stops at the ends. With four steps the values
// are thirds: a quarter down from 1 gives 0.75, which snaps to 2/3. Whether an arrow raises or
// lowers the value depends on the direction the bar grows in.
TEST_F(Scrollbars, ArrowKeysStepTheValueAlongTheBar) {
    using D = Scrollbar::Direction;
    struct Case {
        D direction;
        int steps;
        KeyCode key;
        float from, to;
    };
    const Case cases[] = {
        {D::LeftToRight, 0, KeyCode::RightArrow, 0.5f, 0.6f},
        {D::LeftToRight, 0, KeyCode::LeftArrow, 0.5f, 0.4f},
        {D::RightToLeft, 0, KeyCode::LeftArrow, 0.5f, 0.6f},
        {D::BottomToTop, 0, KeyCode::UpArrow, 0.5f, 0.6f},
        {D::TopToBottom, 0, KeyCode::UpArrow, 0.5f, 0.4f},
        {D::LeftToRight, 4, KeyCode::RightArrow, 0.0f, 1.0f / 3.0f},  // a quarter, snapped to the next step
        {D::LeftToRight, 4, KeyCode::LeftArrow, 1.0f, 2.0f / 3.0f},
        {D::LeftToRight, 0, KeyCode::RightArrow, 0.95f, 1.0f},
    };
    bar->Select();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.direction) << " steps " << c.steps << " from " << c.from);
        bar->set_direction(c.direction);
        bar->set_numberOfSteps(c.steps);
        // Set after the direction and the step count, so that the start value isn't judged by the
        // steps of the previous case.
        bar->SetValueWithoutNotify(c.from);
        Tap(c.key);
        EXPECT_NEAR(bar->value(), c.to, 1e-5f);
        // A key along the bar is used up by the value and must not move the selection as well.
        EXPECT_EQ(system->currentSelectedGameObject(), bar->gameObject());
    }
}

TEST_F(Scrollbars, MovesAcrossTheBarOrToASetNeighbourNavigate) {
    // A button above the horizontal bar.
    Button* above = MakeGraphic(canvas, "Above", {20, 60, 100, 20})->gameObject()->AddComponent<Button>();
    bar->SetValueWithoutNotify(0.5f);
    bar->Select();
    Tap(KeyCode::DownArrow);
    EXPECT_EQ(system->currentSelectedGameObject(), bar->gameObject()) << "nothing below: stays";
    Tap(KeyCode::UpArrow);
    EXPECT_EQ(system->currentSelectedGameObject(), above->gameObject());
    EXPECT_FLOAT_EQ(bar->value(), 0.5f);

    // An explicit neighbour on the right takes the move along the bar.
    Navigation nav;
    nav.mode = Navigation::Mode::Explicit;
    nav.selectOnRight = above;
    bar->set_navigation(nav);
    // The up arrow has moved the selection to the button, and keys reach only the selected object.
    bar->Select();
    Tap(KeyCode::LeftArrow);
    EXPECT_NEAR(bar->value(), 0.4f, 1e-5f) << "no neighbour on the left: steps";
    // The same axis now has a neighbour on this side, so the key navigates and the value stays
    // where the left arrow put it.
    Tap(KeyCode::RightArrow);
    EXPECT_EQ(system->currentSelectedGameObject(), above->gameObject());
    EXPECT_NEAR(bar->value(), 0.4f, 1e-5f);
}

}  // namespace
}  // namespace engine::controlstest
