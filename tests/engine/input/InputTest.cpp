/*
 * Pushes pointer events into the input state and checks what the polled Input calls report frame
 * by frame. Events wait in the state until the next Step, so a test pushes first, steps, then
 * asserts. Mouse and touch share one event type, told apart by its touch flag, and a finger may
 * also drive the mouse.
 */
#include "engine/input/Input.h"

#include <gtest/gtest.h>

#include "engine/core/Errors.h"
#include "support/RuntimeTest.h"

using namespace engine;

namespace {

class InputTest : public RuntimeTest {
protected:
    void Touch(PointerEvent::Kind kind, int id, float x, float y) {
        Input::state().Push(PointerEvent{kind, id, true, {x, y}});
    }
    void Mouse(PointerEvent::Kind kind, int button, float x, float y) {
        // The id field carries the button number here and the finger id in Touch.
        Input::state().Push(PointerEvent{kind, button, false, {x, y}});
    }
    std::vector<TouchPhase> Phases() {
        std::vector<TouchPhase> out;
        // Qualified because the member function Touch hides the type inside this class.
        for (const engine::Touch& t : Input::state().touches()) out.push_back(t.phase);
        return out;
    }
};

using K = PointerEvent::Kind;

TEST_F(InputTest, EventsTakeEffectAtTheNextFrame) {
    Mouse(K::Down, 0, 10, 20);
    EXPECT_FALSE(Input::GetMouseButton(0));
    Step();
    EXPECT_TRUE(Input::GetMouseButton(0));
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_EQ(Input::mousePosition(), Vector3(10, 20, 0));
    Step();
    EXPECT_TRUE(Input::GetMouseButton(0));
    EXPECT_FALSE(Input::GetMouseButtonDown(0));
    Mouse(K::Up, 0, 11, 21);
    Step();
    EXPECT_FALSE(Input::GetMouseButton(0));
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    Step();
    EXPECT_FALSE(Input::GetMouseButtonUp(0));
}

TEST_F(InputTest, TapInsideOneFrameIsNotLost) {
    Mouse(K::Down, 1, 5, 5);
    Mouse(K::Up, 1, 5, 5);
    Touch(K::Down, 0, 1, 2);
    Touch(K::Up, 0, 1, 2);
    Step();
    // Down and up in one frame are spread over two: the press shows now and the release waits for
    // the next Step, so polling code sees both.
    EXPECT_TRUE(Input::GetMouseButtonDown(1));
    EXPECT_FALSE(Input::GetMouseButtonUp(1));
    EXPECT_EQ(Phases(), std::vector<TouchPhase>{TouchPhase::Began});
    Step();
    EXPECT_TRUE(Input::GetMouseButtonUp(1));
    EXPECT_FALSE(Input::GetMouseButton(1));
    EXPECT_EQ(Phases(), std::vector<TouchPhase>{TouchPhase::Ended});
    Step();
    // An ended touch is listed for one frame, then removed.
    EXPECT_EQ(Input::touchCount(), 0);
}

TEST_F(InputTest, TouchPhasesAndDeltas) {
    Touch(K::Down, 0, 10, 10);
    Step();
    Touch(K::Down, 1, 50, 50);
    Touch(K::Move, 0, 14, 13);
    Step();
    ASSERT_EQ(Input::touchCount(), 2);
    EXPECT_EQ(Phases(), (std::vector<TouchPhase>{TouchPhase::Moved, TouchPhase::Began}));
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vector2(4, 3));
    // rawPosition stays where the finger landed; deltaPosition is the frame's move, (14, 13) -
    // (10, 10).
    EXPECT_EQ(Input::GetTouch(0).rawPosition, Vector2(10, 10));
    Step();
    EXPECT_EQ(Phases(), (std::vector<TouchPhase>{TouchPhase::Stationary, TouchPhase::Stationary}));
    Touch(K::Cancel, 1, 50, 50);
    Touch(K::Up, 0, 14, 13);
    Step();
    // The list keeps the order in which the fingers landed, not that of the ending events: finger
    // 0 comes first though the cancel was pushed before its up.
    EXPECT_EQ(Phases(), (std::vector<TouchPhase>{TouchPhase::Ended, TouchPhase::Canceled}));
    EXPECT_THROW(Input::GetTouch(2), ArgumentError);
}

TEST_F(InputTest, FirstFingerDrivesTheMouse) {
    // The ids start at 3 to show that landing first decides, not having id 0.
    Touch(K::Down, 3, 10, 10);
    Touch(K::Down, 4, 90, 90);
    Step();
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_EQ(Input::mousePosition(), Vector3(10, 10, 0));
    Touch(K::Move, 4, 80, 80);  // the second finger does not move the mouse
    Touch(K::Move, 3, 12, 10);
    Step();
    EXPECT_EQ(Input::mousePosition(), Vector3(12, 10, 0));
    Touch(K::Up, 3, 12, 10);
    Step();
    EXPECT_TRUE(Input::GetMouseButtonUp(0));

    Input::set_simulateMouseWithTouches(false);
    Touch(K::Down, 5, 1, 1);
    Step();
    EXPECT_FALSE(Input::GetMouseButton(0));
}

TEST_F(InputTest, SingleTouchModeIgnoresExtraFingers) {
    Input::set_multiTouchEnabled(false);
    Touch(K::Down, 0, 1, 1);
    Touch(K::Down, 1, 2, 2);
    Step();
    EXPECT_EQ(Input::touchCount(), 1);
}

TEST_F(InputTest, StateIsFreshWithEachRuntime) {
    Touch(K::Down, 0, 1, 1);
    Step();
    ASSERT_EQ(Input::touchCount(), 1);
    // The finger is still down here, and must not carry over into the new runtime.
    Restart();
    EXPECT_EQ(Input::touchCount(), 0);
    EXPECT_FALSE(Input::GetMouseButton(0));
}

}  // namespace
