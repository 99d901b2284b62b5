/*
 * Drives the press-sequence switch of RuntimeDebug by pushing pointer events into the shared Input
 * state and stepping frames. A press inside the expected area moves currentInx on, a miss sets it
 * back to 0, and after the last area the callback gets the flipped on/off value one frame later.
 * Positions are in pixels with y growing upwards, so LeftTop lies at (0, height).
 */
#include <gtest/gtest.h>

#include "app/RuntimeDebug.h"
#include "engine/app/Screen.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "support/RuntimeTest.h"
#include "support/ScreenTest.h"

using namespace engine;
using Pos = RuntimeDebug::CommandPosEnum;

namespace {

class RuntimeDebugTest : public RuntimeTest {
protected:
    // Down and up each get a frame of their own, so two calls in a row count as two presses.
    void Press(Vector2 at) {
        Input::state().Push(PointerEvent{PointerEvent::Kind::Down, 0, false, at});
        Step();
        Input::state().Push(PointerEvent{PointerEvent::Kind::Up, 0, false, at});
        Step();
    }
    void Press(Pos p) {
        Vector2 at;
        RuntimeDebug::AreaCentre(p, static_cast<float>(Screen::width()), static_cast<float>(Screen::height()), at);
        Press(at);
    }
};

TEST_F(RuntimeDebugTest, AreasAreDiscsAroundCornersAndEdgeMidpoints) {
    std::vector<bool> states;
    RuntimeDebug* d = RuntimeDebug::CreateRuntimeCommand("Switch", {Pos::LeftTop, Pos::RightBottom},
                                                         [&](bool on) { states.push_back(on); });
    Step();
    EXPECT_EQ(d->areaInPixel, Screen::width() / 10);
    EXPECT_EQ(d->gameObject()->scene().name(), "DontDestroyOnLoad");
    const float r = static_cast<float>(d->areaInPixel);
    const float h = static_cast<float>(Screen::height()), w = static_cast<float>(Screen::width());

    // Just inside each disc counts; just outside restarts.
    Press(Vector2{r - 1, h});
    // The distance to RightBottom at (w, 0) is r + 1, one pixel too far, so the step gained above
    // is lost again.
    Press(Vector2{w, r + 1});
    Step();
    EXPECT_TRUE(states.empty());
    EXPECT_EQ(d->currentInx, 0);
    // Both offsets are 0.7 r, which is about 0.99 r from the corner: just inside the disc on the
    // diagonal.
    Press(Vector2{r * 0.7f, h - r * 0.7f});
    EXPECT_EQ(d->currentInx, 1);
    EXPECT_TRUE(log().Contains(LogType::Log, "Passed: Switch     LeftTop    <----0"));
    // No release is pushed here: the down alone completes the sequence, and the callback follows
    // one frame after it.
    Input::state().Push(PointerEvent{PointerEvent::Kind::Down, 0, false, Vector2{w - 1, 1}});
    Step();
    EXPECT_TRUE(states.empty()) << "acted on in the next frame";
    Step();
    EXPECT_EQ(states, std::vector<bool>{true});
    EXPECT_TRUE(log().Contains(LogType::Warning, "Succeed: Switchenabled True"));
}

TEST_F(RuntimeDebugTest, AMissDoesNotCountAsAFirstStep) {
    std::vector<bool> states;
    RuntimeDebug* d = RuntimeDebug::CreateRuntimeCommand("Switch", {Pos::Top, Pos::Top, Pos::Bottom},
                                                         [&](bool on) { states.push_back(on); });
    Step();
    Press(Pos::Top);
    // currentInx goes 1, 0, 1 over these three presses. Had the miss counted as a first step, it
    // would end at 2.
    Press(Pos::Left);  // miss: the sequence restarts
    Press(Pos::Top);   // first step again
    EXPECT_EQ(d->currentInx, 1);
    Press(Pos::Top);
    Press(Pos::Bottom);
    Step();
    EXPECT_EQ(states, std::vector<bool>{true});
    // A press held over several frames is one press.
    Input::state().Push(PointerEvent{PointerEvent::Kind::Down, 0, false, Vector2{Screen::width() / 2.0f, 0}});
    Step(3);
    EXPECT_EQ(d->currentInx, 0) << "a Bottom press while Top is expected is a miss";
}

TEST_F(RuntimeDebugTest, EachCompletionFlipsAndAnEmptySequenceNeverDoes) {
    std::vector<bool> states;
    RuntimeDebug::CreateRuntimeCommand("Switch", {Pos::Right}, [&](bool on) { states.push_back(on); });
    // The callbacks of this command and the next fail the test if they run, while both commands
    // see the same three presses on Right.
    RuntimeDebug* empty = RuntimeDebug::CreateRuntimeCommand("Empty", {}, [&](bool) { FAIL(); });
    RuntimeDebug* bad = RuntimeDebug::CreateRuntimeCommand("Bad", {static_cast<Pos>(9)}, [&](bool) { FAIL(); });
    Step();
    // With a single area each press completes the sequence, so the value goes true, false, true.
    for (int i = 0; i < 3; ++i) {
        Press(Pos::Right);
        Step();
    }
    EXPECT_EQ(states, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(empty->currentInx, 0);
    EXPECT_EQ(bad->currentInx, 0) << "a value outside the areas never matches";
}

// Scripted presses on a phone-sized screen: the radius is a tenth of the
// width, and a press exactly on the circle still counts.
class RuntimeDebugPhoneTest : public ScreenTest<1080, 1920> {
protected:
    void Press(Vector2 at) {
        Input::state().Push(PointerEvent{PointerEvent::Kind::Down, 0, true, at});
        Step();
        Input::state().Push(PointerEvent{PointerEvent::Kind::Up, 0, true, at});
        Step();
    }
};

TEST_F(RuntimeDebugPhoneTest, RadiusIsATenthOfTheWidthAndItsEdgeCounts) {
    std::vector<bool> states;
    RuntimeDebug* d = RuntimeDebug::CreateRuntimeCommand("Phone", {Pos::Right, Pos::LeftBottom, Pos::Top},
                                                         [&](bool on) { states.push_back(on); });
    Step();
    ASSERT_EQ(d->areaInPixel, 108);
    // Right is (1080, 960): exactly 108 to the left matches, 109 does not.
    Press(Vector2{1080 - 109, 960});
    EXPECT_EQ(d->currentInx, 0);
    Press(Vector2{1080 - 108, 960});
    EXPECT_EQ(d->currentInx, 1);
    // LeftBottom is (0, 0); (108, 0) lies on the circle, a miss restarts.
    Press(Vector2{109, 0});
    EXPECT_EQ(d->currentInx, 0) << "one pixel beyond the radius is a miss";
    // The miss took the index back to 0, so Right has to be pressed again before LeftBottom is
    // expected.
    Press(Vector2{1080 - 108, 960});
    // Straight above the corner by exactly 108, on the circle, so it counts; the Top press below
    // lies 108 under (540, 1920) in the same way.
    Press(Vector2{0, 108});
    EXPECT_EQ(d->currentInx, 2);
    Press(Vector2{540, 1920 - 108});
    Step();
    EXPECT_EQ(states, std::vector<bool>{true}) << "the first completion reports on";
    EXPECT_TRUE(log().Contains(LogType::Warning, "Succeed: Phoneenabled True"));
}

}  // namespace

