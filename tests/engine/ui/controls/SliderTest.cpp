// Slider values from presses, drags and move events, through a real canvas,
// the graphic raycaster and scripted pointers.
#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "engine/ui/Slider.h"

namespace engine::controlstest {
namespace {

// The handle area spans the whole track, so the handle's centre travels all 100 pixels and a
// pointer at x stands for (x - 20) / 100 of the range. Pointer helpers each run a frame, since
// queued input takes effect only when one is stepped.
class Sliders : public ControlsFixture {
protected:
    // A slider whose track is x 20..120, y 10..30 on screen; the handle is
    // 10 wide.
    void SetUp() override {
        ControlsFixture::SetUp();
        RectTransform* root = MakeRect(canvas, "Slider", {20, 10, 100, 20});
        root->gameObject()->AddComponent<Image>();  // the track the pointer hits
        slider = root->gameObject()->AddComponent<Slider>();
        RectTransform* fillArea = Stretch(MakeRect(root, "FillArea", {}));
        fill = Stretch(MakeGraphic(fillArea, "Fill", {})->rectTransform());
        RectTransform* handleArea = Stretch(MakeRect(root, "HandleArea", {}));
        handle = MakeGraphic(handleArea, "Handle", {})->rectTransform();
        handle->set_pivot({0.5f, 0.5f});
        handle->set_anchoredPosition({0, 0});
        // The slider puts both horizontal anchors at the value's place, so the width has to come
        // from here.
        handle->set_sizeDelta({10, 0});
        slider->set_fillRect(fill);
        slider->set_handleRect(handle);
        // Added last, so building the slider leaves no entries in changes.
        slider->onValueChanged().AddListener([this](float v) { changes.push_back(v); });
        Step();
    }
    // Makes a rect fill its parent, and returns it so that the call can wrap the one that creates
    // it.
    static RectTransform* Stretch(RectTransform* rt) {
        rt->set_anchorMin({0, 0});
        rt->set_anchorMax({1, 1});
        rt->set_sizeDelta({0, 0});
        rt->set_anchoredPosition({0, 0});
        return rt;
    }
    void PressAt(float x) {
        Mouse(Kind::Down, x, 20);
        Step();
    }
    // Counts as a drag only while a press from PressAt is held.
    void DragTo(float x) {
        Mouse(Kind::Move, x, 20);
        Step();
    }
    void Release(float x) {
        Mouse(Kind::Up, x, 20);
        Step();
    }

    Slider* slider = nullptr;
    RectTransform* fill = nullptr;
    RectTransform* handle = nullptr;
    std::vector<float> changes;
};

// A press at 50 is 0.3 along the track, or 0.7 counted from the right. In the range -10..10 a
// press at 95 gives -10 + 0.75 * 20 = 5. In whole numbers 57 gives 3.7, rounded to 4. The point
// 119.5 is still on the track and gives 0.995.
TEST_F(Sliders, APressOnTheTrackJumpsThere) {
    struct Case {
        const char* name;
        Slider::Direction direction;
        float minValue, maxValue;
        bool wholeNumbers;
        float pressX;
        float value;
    };
    const std::vector<Case> cases = {
        {"left to right", Slider::Direction::LeftToRight, 0, 1, false, 50, 0.3f},
        {"right to left", Slider::Direction::RightToLeft, 0, 1, false, 50, 0.7f},
        {"a range", Slider::Direction::LeftToRight, -10, 10, false, 95, 5.0f},
        {"whole numbers round", Slider::Direction::LeftToRight, 0, 10, true, 57, 4.0f},
        {"past the end clamps", Slider::Direction::LeftToRight, 0, 1, false, 119.5f, 0.995f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();  // a fresh runtime per case
        SetUp();
        slider->set_direction(c.direction);
        slider->set_minValue(c.minValue);
        slider->set_maxValue(c.maxValue);
        slider->set_wholeNumbers(c.wholeNumbers);
        // Starting from the minimum keeps the handle away from the pressed point; a press on the
        // handle would grab it instead of jumping.
        slider->SetValueWithoutNotify(c.minValue);
        // Drops anything the change of range and rounding may have reported, so that the count
        // below belongs to the press alone.
        changes.clear();
        Step();
        PressAt(c.pressX);
        Release(c.pressX);
        EXPECT_NEAR(slider->value(), c.value, 1e-4f);
        EXPECT_EQ(changes.size(), 1u);
    }
}

// The fill stretches from the end where the values start up to the value, while the handle's two
// anchors coincide there. Right to left turns 0.25 into 1 - 0.25 = 0.75.
TEST_F(Sliders, FillAndHandleFollowTheValue) {
    slider->set_value(0.25f);
    EXPECT_FLOAT_EQ(fill->anchorMax().x, 0.25f);
    EXPECT_FLOAT_EQ(fill->anchorMin().x, 0.0f);
    EXPECT_FLOAT_EQ(handle->anchorMin().x, 0.25f);
    EXPECT_FLOAT_EQ(handle->anchorMax().x, 0.25f);
    slider->set_direction(Slider::Direction::RightToLeft);
    EXPECT_FLOAT_EQ(fill->anchorMin().x, 0.75f);
    EXPECT_FLOAT_EQ(fill->anchorMax().x, 1.0f);
    EXPECT_FLOAT_EQ(handle->anchorMin().x, 0.75f);
}

TEST_F(Sliders, ADragKeepsTheGrabOffset) {
    slider->SetValueWithoutNotify(0.5f);  // handle over x 65..75
    Step();
    PressAt(73);  // 3 right of the handle's centre: no jump
    EXPECT_FLOAT_EQ(slider->value(), 0.5f);
    EXPECT_TRUE(changes.empty());
    // The centre stays 3 left of the pointer: 93 - 3 = 90, and (90 - 20) / 100 = 0.7.
    DragTo(93);
    EXPECT_NEAR(slider->value(), 0.7f, 1e-4f);
    DragTo(200);
    EXPECT_FLOAT_EQ(slider->value(), 1.0f);
    // A repeated move to the same place leaves the value at 1 and must not be reported again.
    DragTo(200);
    Release(200);
    EXPECT_EQ(changes.size(), 2u) << "once per change";
}

TEST_F(Sliders, SetValueWithoutNotifyAndClamping) {
    slider->SetValueWithoutNotify(0.4f);
    EXPECT_TRUE(changes.empty());
    slider->set_value(3.0f);
    EXPECT_FLOAT_EQ(slider->value(), 1.0f);
    // The value is already 1 after clamping, so this adds no second entry.
    slider->set_value(1.0f);
    EXPECT_EQ(changes, (std::vector<float>{1.0f}));
    // Lowering the maximum below the value pulls the value down with it; the normalized value
    // stays at the top of the new range.
    slider->set_maxValue(0.5f);
    EXPECT_FLOAT_EQ(slider->value(), 0.5f);
    EXPECT_FLOAT_EQ(slider->normalizedValue(), 1.0f);
}

TEST_F(Sliders, MoveEventsStepTheValue) {
    slider->Select();
    slider->SetValueWithoutNotify(0.5f);
    // One key press moves a fractional slider by a tenth of its range.
    Tap(KeyCode::RightArrow);
    EXPECT_NEAR(slider->value(), 0.6f, 1e-4f);
    slider->set_wholeNumbers(true);
    slider->set_maxValue(10);
    // The value is at most 1 by now, so a step of one whole number reaches the minimum and no
    // less.
    Tap(KeyCode::LeftArrow);
    EXPECT_FLOAT_EQ(slider->value(), 0.0f);
}

TEST_F(Sliders, NotInteractableIgnoresThePointer) {
    slider->set_interactable(false);
    // On an interactable slider this press would set 0.3, so 0 shows that it was ignored.
    PressAt(50);
    Release(50);
    EXPECT_FLOAT_EQ(slider->value(), 0.0f);
}

}  // namespace
}  // namespace engine::controlstest
