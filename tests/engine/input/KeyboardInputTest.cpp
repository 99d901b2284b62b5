// Keys, axes, the wheel, typed text and tap counts, on the manual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Errors.h"
#include "engine/input/Input.h"
#include "engine/time/Time.h"
#include "support/LuaScripts.h"
#include "support/RuntimeTest.h"

using namespace engine;

namespace {

// Fixture that pushes raw events into the shared input state and reads the result through Input's
// static calls. A pushed event waits until Step() runs a frame, so the order in each test is push,
// step, check; a check made before the step still sees the previous frame.
class KeyInput : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        Step();  // a frame behind us, so the next one has a time step
    }
    // Queues a key event without running a frame, so several calls before one Step() land in the
    // same frame in the order they were pushed. The repeat flag marks a system auto-repeat of a
    // key that is already down.
    static void Key(KeyCode key, bool down, bool repeat = false) { Input::state().Push(KeyEvent{key, down, repeat}); }
    // Same event type as Mouse() below, with the third field set to true to mark a finger. The id
    // is then the finger's number, not a button.
    static void Touch(PointerEvent::Kind kind, int id, float x, float y) {
        Input::state().Push(PointerEvent{kind, id, true, {x, y}});
    }
    // The false in the third field makes this a mouse event, so the id slot holds the button. Move
    // events pass 0 there.
    static void Mouse(PointerEvent::Kind kind, int button, float x, float y) {
        Input::state().Push(PointerEvent{kind, button, false, {x, y}});
    }
    // Held / pressed / released this frame.
    static std::string State(KeyCode key) {
        // The first operand has to be a std::string, since two string literals can't be joined
        // with +. The parentheses matter too, because + binds tighter than ?:. A key pressed this
        // frame and still down reads "HD-"; one released this frame reads "--U".
        return std::string(Input::GetKey(key) ? "H" : "-") + (Input::GetKeyDown(key) ? "D" : "-") +
               (Input::GetKeyUp(key) ? "U" : "-");
    }
};

using K = PointerEvent::Kind;
// The ramp rate is per second and a test frame lasts 1/60 s. The 0.1 s frame further down gives
// 0.3, so the rate is 3 and one frame moves the axis by 3 / 60 = 0.05, the figure the Lua script
// checks as well.
constexpr float kStep = InputState::kAxisSensitivity / 60.0f;  // GetAxis change per test frame

// ---- keys ---------------------------------------------------------------

TEST_F(KeyInput, PressHoldAndReleaseAcrossFrames) {
    // Down and up flags last a single frame while held stays on: the key goes "HD-", then "H--",
    // then "--U" on release, and back to "---". B is checked at the end to show that no other key
    // was touched.
    Key(KeyCode::A, true);
    EXPECT_EQ(State(KeyCode::A), "---") << "nothing before the next frame";
    Step();
    EXPECT_EQ(State(KeyCode::A), "HD-");
    Step();
    EXPECT_EQ(State(KeyCode::A), "H--");
    Key(KeyCode::A, false);
    Step();
    EXPECT_EQ(State(KeyCode::A), "--U");
    Step();
    EXPECT_EQ(State(KeyCode::A), "---");
    EXPECT_EQ(State(KeyCode::B), "---");
}

// A down and an up pushed before the same step can't both show in one frame without hiding the
// press from GetKey. The press is therefore reported first as "HD-" and the release is put off to
// the next frame as "--U".
TEST_F(KeyInput, PressesInsideOneFrameAreNotLost) {
    Key(KeyCode::Space, true);
    Key(KeyCode::Space, false);
    Step();
    EXPECT_EQ(State(KeyCode::Space), "HD-");
    Step();
    EXPECT_EQ(State(KeyCode::Space), "--U");
    Step();
    EXPECT_EQ(State(KeyCode::Space), "---");

    // Down, up, down again: still held, no release follows.
    Key(KeyCode::Space, true);
    Key(KeyCode::Space, false);
    Key(KeyCode::Space, true);
    Step();
    EXPECT_EQ(State(KeyCode::Space), "HD-");
    Step();
    EXPECT_EQ(State(KeyCode::Space), "H--");

    // Repeats change nothing; a release and a new press in one frame show both.
    Key(KeyCode::Space, true, true);
    Step();
    EXPECT_EQ(State(KeyCode::Space), "H--");
    Key(KeyCode::Space, false);
    Key(KeyCode::Space, true);
    Step();
    EXPECT_EQ(State(KeyCode::Space), "HDU");
}

TEST_F(KeyInput, NamesAndCodesAgree) {
    const struct {
        const char* name;
        KeyCode key;
    } cases[] = {
        {"a", KeyCode::A},           {"z", KeyCode::Z},           {"1", KeyCode::Alpha1},
        {"/", KeyCode::Slash},       {"[", KeyCode::LeftBracket}, {"left", KeyCode::LeftArrow},
        {"up", KeyCode::UpArrow},    {"space", KeyCode::Space},   {"return", KeyCode::Return},
        {"escape", KeyCode::Escape}, {"backspace", KeyCode::Backspace}, {"left shift", KeyCode::LeftShift},
        {"right ctrl", KeyCode::RightControl}, {"f1", KeyCode::F1}, {"f12", KeyCode::F12},
        {"[1]", KeyCode::Keypad1},   {"[+]", KeyCode::KeypadPlus}, {"enter", KeyCode::KeypadEnter},
        {"page down", KeyCode::PageDown}, {"delete", KeyCode::Delete},
    };
    // Each case goes both ways between name and code, then sends real events to show that the
    // string overloads of the three getters read the same key. The release and its step leave
    // nothing held for the next case.
    for (const auto& c : cases) {
        EXPECT_EQ(KeyCodeFromName(c.name), c.key) << c.name;
        EXPECT_EQ(KeyName(c.key), c.name);
        Key(c.key, true);
        Step();
        EXPECT_TRUE(Input::GetKey(c.name)) << c.name;
        EXPECT_TRUE(Input::GetKeyDown(c.name)) << c.name;
        Key(c.key, false);
        Step();
        EXPECT_TRUE(Input::GetKeyUp(c.name)) << c.name;
    }
    // Every declared code has a name that leads back to it.
    for (const EnumName& e : EnumNamesOf<KeyCode>().values) {
        const auto key = static_cast<KeyCode>(e.value);
        // None stands for no key, so the round trip through a name isn't asked of it.
        if (key == KeyCode::None) continue;
        const std::string_view name = KeyName(key);
        EXPECT_FALSE(name.empty()) << e.name;
        EXPECT_EQ(KeyCodeFromName(name), key) << e.name << " named '" << name << "'";
    }
    // Lookup is exact: case counts ("A", "Space"), spacing counts ("left  shift" with two blanks),
    // and numbers outside the known sets fail ("f13", "mouse 7", "[10]"). KeyCodeFromName answers
    // nullopt for these, while the getters throw ArgumentError.
    for (const char* bad : {"A", "Space", "", "f13", "mouse 7", "left  shift", "[10]"}) {
        EXPECT_EQ(KeyCodeFromName(bad), std::nullopt) << bad;
        EXPECT_THROW(Input::GetKey(std::string_view(bad)), ArgumentError) << bad;
    }
}

// Button n of a mouse event shows up as key code Mouse n, so the KeyCode and "mouse 1" forms
// agree. anyKey follows whatever is held, while anyKeyDown is true only in the frame of a new
// press and drops on the next step.
TEST_F(KeyInput, MouseButtonsAreKeysAndAnyKeyCountsBoth) {
    EXPECT_FALSE(Input::anyKey());
    Mouse(K::Down, 1, 5, 5);
    Step();
    EXPECT_TRUE(Input::GetKey(KeyCode::Mouse1));
    EXPECT_TRUE(Input::GetKeyDown("mouse 1"));
    EXPECT_TRUE(Input::anyKey());
    EXPECT_TRUE(Input::anyKeyDown());
    Step();
    EXPECT_TRUE(Input::anyKey());
    EXPECT_FALSE(Input::anyKeyDown());
    // The button goes up in the same frame in which Shift goes down, so the true anyKeyDown that
    // follows can come from the keyboard alone.
    Mouse(K::Up, 1, 5, 5);
    Key(KeyCode::LeftShift, true);
    Step();
    EXPECT_TRUE(Input::anyKeyDown()) << "a key alone";
    Key(KeyCode::LeftShift, false);
    Step();
    EXPECT_FALSE(Input::anyKey());
    EXPECT_FALSE(Input::anyKeyDown());
    // A key event for a mouse code presses that button.
    Key(KeyCode::Mouse0, true);
    Step();
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_FALSE(Input::GetKey(KeyCode::Mouse5)) << "buttons beyond the third never go down";
}

// ---- axes ---------------------------------------------------------------

TEST_F(KeyInput, RawAxesFollowTheKeys) {
    // Held keys are combined by direction, not added up: A with D gives 0, and A with LeftArrow
    // gives -1, not -2. The two axes are independent, as the last row shows with 1 and -1
    // together.
    const struct {
        std::vector<KeyCode> held;
        float horizontal, vertical;
    } cases[] = {
        {{}, 0, 0},
        {{KeyCode::RightArrow}, 1, 0},
        {{KeyCode::D}, 1, 0},
        {{KeyCode::LeftArrow}, -1, 0},
        {{KeyCode::A}, -1, 0},
        {{KeyCode::A, KeyCode::D}, 0, 0},
        {{KeyCode::A, KeyCode::LeftArrow}, -1, 0},
        {{KeyCode::UpArrow}, 0, 1},
        {{KeyCode::W}, 0, 1},
        {{KeyCode::S}, 0, -1},
        {{KeyCode::DownArrow, KeyCode::RightArrow}, 1, -1},
    };
    for (const auto& c : cases) {
        for (KeyCode k : c.held) Key(k, true);
        Step();
        EXPECT_EQ(Input::GetAxisRaw("Horizontal"), c.horizontal) << testing::PrintToString(c.held.size());
        EXPECT_EQ(Input::GetAxisRaw("Vertical"), c.vertical);
        // Letting the keys go and stepping once more keeps a case's keys from leaking into the
        // next case's sum.
        for (KeyCode k : c.held) Key(k, false);
        Step();
    }
}

TEST_F(KeyInput, AxisRampsOnUnscaledTimeAndSnapsWhenReversed) {
    Time::set_timeScale(0.0f);  // a paused game still steers its menus
    Key(KeyCode::D, true);
    Step();
    EXPECT_NEAR(Input::GetAxis("Horizontal"), kStep, 1e-4f);
    // Nine more frames make ten in all, 10 * 0.05 = 0.5. The next thirty would carry the ramp to
    // 2.0, so reading exactly 1 shows that it is clamped at the raw value.
    Step(9);
    EXPECT_NEAR(Input::GetAxis("Horizontal"), 10 * kStep, 1e-4f);
    Step(30);
    EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), 1.0f) << "stops at the raw value";
    // With no key held the value moves back at the same rate, 1 - 5 * 0.05 = 0.75. That leaves the
    // axis well above zero for the reversal that follows.
    Key(KeyCode::D, false);
    Step(5);
    EXPECT_NEAR(Input::GetAxis("Horizontal"), 1.0f - 5 * kStep, 1e-4f) << "eases back toward 0";
    // Pressing the opposite way drops the remaining 0.75 at once and takes one step from 0, giving
    // -0.05. Without the snap the axis would read 0.70 here and keep steering the old way for many
    // frames.
    Key(KeyCode::A, true);
    Step();
    EXPECT_NEAR(Input::GetAxis("Horizontal"), -kStep, 1e-4f) << "reversing starts again from 0";
    EXPECT_EQ(Input::GetAxisRaw("Horizontal"), -1.0f);
    Key(KeyCode::A, false);
    Step(10);
    EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), 0.0f);
    EXPECT_FLOAT_EQ(Input::GetAxis("Vertical"), 0.0f);

    // The frame's length sets the step.
    Key(KeyCode::W, true);
    // One long frame of 0.1 s moves the axis by 3 * 0.1 = 0.3, so the ramp depends on elapsed time
    // and not on the number of frames. The time scale is still 0 here, which shows again that it
    // plays no part.
    rt().StepFrame(0.1);
    EXPECT_NEAR(Input::GetAxis("Vertical"), 0.3f, 1e-4f);
}

TEST_F(KeyInput, MouseAxesAndTheWheel) {
    // There is no earlier position to compare with, so the first move only sets the starting
    // point. Otherwise the first frame would report a jump from the origin.
    Mouse(K::Move, 0, 100, 100);
    Step();
    EXPECT_EQ(Input::GetAxis("Mouse X"), 0.0f) << "the first position is no movement";
    // Moves inside one frame add up: x goes 100 to 130 and y goes 100 to 90. At 0.1 per pixel that
    // reads as 3.0 and -1.0, and the next frame without a move reads 0 again.
    Mouse(K::Move, 0, 120, 100);
    Mouse(K::Move, 0, 130, 90);
    Step();
    EXPECT_NEAR(Input::GetAxis("Mouse X"), 3.0f, 1e-5f);
    EXPECT_NEAR(Input::GetAxisRaw("Mouse Y"), -1.0f, 1e-5f);
    Step();
    EXPECT_EQ(Input::GetAxis("Mouse X"), 0.0f);

    // A finger going down elsewhere puts the mouse there without moving it.
    Touch(K::Down, 0, 500, 500);
    Step();
    EXPECT_EQ(Input::GetAxis("Mouse X"), 0.0f);
    // Once the finger is down its moves drive the mouse axes, so 10 pixels read as 1.0. The jump
    // from (130, 90) to (500, 500) was left out when it touched down.
    Touch(K::Move, 0, 510, 500);
    Step();
    EXPECT_NEAR(Input::GetAxis("Mouse X"), 1.0f, 1e-5f);

    EXPECT_EQ(Input::mouseScrollDelta(), Vector2(0, 0));
    // Wheel events of one frame are summed per component, (0, 1) + (0.5, 2) = (0.5, 3). The
    // ScrollWheel axis takes the vertical part at a tenth, 0.3, and both return to 0 on the next
    // step.
    Input::state().Push(ScrollEvent{{0, 1}});
    Input::state().Push(ScrollEvent{{0.5f, 2}});
    EXPECT_EQ(Input::mouseScrollDelta(), Vector2(0, 0)) << "nothing before the next frame";
    Step();
    EXPECT_EQ(Input::mouseScrollDelta(), Vector2(0.5f, 3));
    EXPECT_NEAR(Input::GetAxis("Mouse ScrollWheel"), 0.3f, 1e-5f);
    Step();
    EXPECT_EQ(Input::mouseScrollDelta(), Vector2(0, 0));
    EXPECT_EQ(Input::GetAxis("Mouse ScrollWheel"), 0.0f);

    for (const char* bad : {"horizontal", "Jump", ""}) {
        EXPECT_THROW(Input::GetAxis(bad), ArgumentError) << bad;
        EXPECT_THROW(Input::GetAxisRaw(bad), ArgumentError) << bad;
    }
}

// ---- typed text ---------------------------------------------------------

TEST_F(KeyInput, InputStringKeepsTextAndEditingKeysInOrder) {
    // Text and editing keys share one ordered stream. Backspace adds a \b for the press and one
    // more for the repeat, its release adds nothing, and Return and KeypadEnter each add \n. The
    // result is UTF-8, so the two accented or Chinese characters take two and three bytes.
    Input::state().PushText("h\xC3\xA9");  // hé
    Key(KeyCode::Backspace, true);
    Key(KeyCode::Backspace, true, true);  // held: the system repeats it
    Key(KeyCode::Backspace, false);
    Input::state().PushText("\xE4\xBD\xA0");  // 你
    Key(KeyCode::Return, true);
    Key(KeyCode::KeypadEnter, true);
    Key(KeyCode::A, true);  // a key alone types nothing: text comes as text
    EXPECT_EQ(Input::inputString(), "");
    Step();
    EXPECT_EQ(Input::inputString(), "h\xC3\xA9\b\b\xE4\xBD\xA0\n\n");
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Backspace));
    Step();
    EXPECT_EQ(Input::inputString(), "") << "only this frame's typing";
}

// ---- tap counts ---------------------------------------------------------

TEST_F(KeyInput, TapCountCountsQuickTapsNearby) {
    const struct {
        const char* what;
        int gapFrames;  // between the first touch's end and the second's start (1/60 s each)
        Vector2 offset;  // from where the first ended
        bool cancelFirst;
        int tapCount;
    } cases[] = {
        {"quick and close", 12, {5, 0}, false, 2},
        {"just in time", 30, {0, 0}, false, 2},
        {"too late", 36, {0, 0}, false, 1},
        {"too far", 6, {0, 25}, false, 1},
        {"diagonal within 20 px", 6, {14, 14}, false, 2},  // 19.8 px
        {"diagonal beyond 20 px", 6, {15, 15}, false, 1},  // 21.2 px
        {"after a cancel", 6, {0, 0}, true, 1},
    };
    for (const auto& c : cases) {
        // Each case ends with finger 1 still down, so the next one needs a fresh start; otherwise
        // that touch would be counted in touchCount and the earlier tap could raise the count.
        Restart();
        Step();
        Touch(K::Down, 0, 100, 100);
        Step();
        EXPECT_EQ(Input::GetTouch(0).tapCount, 1) << c.what;
        Touch(c.cancelFirst ? K::Cancel : K::Up, 0, 100, 100);
        // The end of the first touch is taken in by the first of these frames and the next touch
        // begins one frame after the last, so the two are exactly gapFrames apart: 30 frames are
        // 0.5 s and still count, 36 are 0.6 s and don't.
        Step(c.gapFrames);
        Touch(K::Down, 1, 100 + c.offset.x, 100 + c.offset.y);  // another finger counts too
        Step();
        // The gap also lets the ended touch drop out of the list, so index 0 is the second touch
        // and not the first.
        ASSERT_EQ(Input::touchCount(), 1) << c.what;
        EXPECT_EQ(Input::GetTouch(0).tapCount, c.tapCount) << c.what;
    }
}

TEST_F(KeyInput, TapCountKeepsCountingAndStaysWithTheTouch) {
    // The down and up share a frame, so the touch is reported as Began first and Ended one step
    // later. After five idle steps the next tap comes six frames, 0.1 s, after the last end, which
    // is close enough to go on counting to 3.
    for (int tap = 1; tap <= 3; ++tap) {
        Touch(K::Down, 0, 50, 50);
        Touch(K::Up, 0, 50, 50);  // a tap inside one frame
        Step();
        EXPECT_EQ(Input::GetTouch(0).tapCount, tap);
        EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
        Step();
        EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
        EXPECT_EQ(Input::GetTouch(0).tapCount, tap) << "the count stays while the touch is reported";
        Step(5);
    }
}

// ---- Lua ----------------------------------------------------------------

class KeyInputLua : public RuntimeLuaTest {
protected:
    // A frame has to be behind us here too, because the script checks a Horizontal value that
    // depends on the length of one frame.
    void SetUp() override {
        RuntimeLuaTest::SetUp();
        Step();
    }
};

// Runs the same input through the Lua bindings. One frame of D gives 0.05 on the ramp and the
// wheel's -2 gives -0.2. Finger 3 is GetTouch(0) but touches[1], since the Lua list starts at 1,
// and it also acts as mouse button 0 at the finger's position.
TEST_F(KeyInputLua, ScriptsReadKeysAxesTextAndTouches) {
    Input::state().Push(KeyEvent{KeyCode::LeftShift, true});
    Input::state().Push(KeyEvent{KeyCode::D, true});
    Input::state().PushText("x");
    Input::state().Push(ScrollEvent{{0, -2}});
    Input::state().Push(PointerEvent{K::Down, 3, true, {10, 20}});
    Step();
    Script(R"(
        assert(Input.GetKey("left shift") and Input.GetKey(KeyCode.LeftShift))
        assert(Input.GetKeyDown(KeyCode.D) and Input.GetKeyDown("d"))
        assert(not Input.GetKeyUp("d") and not Input.GetKey(KeyCode.A))
        assert(KeyCode.A == 97 and KeyCode.Mouse0 == 323)
        assert(Input.anyKey and Input.anyKeyDown)
        assert(Input.GetAxisRaw("Horizontal") == 1)
        assert(math.abs(Input.GetAxis("Horizontal") - 0.05) < 1e-4)
        assert(Input.inputString == "x")
        assert(Input.mouseScrollDelta.y == -2)
        assert(math.abs(Input.GetAxis("Mouse ScrollWheel") + 0.2) < 1e-6)
        assert(Input.touchCount == 1)
        local t = Input.GetTouch(0)
        assert(t.fingerId == 3 and t.phase == TouchPhase.Began and t.tapCount == 1)
        assert(t.position == Vector2(10, 20))
        assert(Input.touches[1].fingerId == 3)
        assert(Input.GetMouseButton(0) and Input.mousePosition == Vector3(10, 20, 0))
        Input.simulateMouseWithTouches = false
    )");
    // The script's last line assigned the property, so reading false here shows that the write
    // reached the C++ side.
    EXPECT_FALSE(Input::simulateMouseWithTouches());
    // Bad names surface as Lua errors that quote the name, and they are case-sensitive here as
    // well. A boolean fits neither the name nor the KeyCode overload, so that error lists the
    // candidates instead.
    EXPECT_NE(Fail("Input.GetKey('Left Shift')").find("Input key named 'Left Shift' is unknown"), std::string::npos);
    EXPECT_NE(Fail("Input.GetAxis('Jump')").find("Input axis 'Jump' is not set up"), std::string::npos);
    EXPECT_NE(Fail("Input.GetKey(true)").find("candidates"), std::string::npos);
}

}  // namespace
