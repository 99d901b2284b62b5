/*
 * Checks timed input scripts in two stages: text parsed into time-sorted events or rejected with a
 * message, and whole scripts played through a headless run. The run tests write a script to the
 * runtime's root folder, load it into HostOptions and poll Input from the host's per-frame
 * callback. Script times become frame numbers through frameDelta: with 0.025 s frames, an event at
 * 0.1 shows in frame 4, counting from 1.
 */
#include "engine/host/InputScript.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/input/Input.h"
#include "engine/input/KeyCode.h"
#include "engine/time/Time.h"
#include "engine/host/TestRuntime.h"
#include "engine/host/headless/HeadlessHost.h"

using namespace engine;

namespace {

// std::get throws on an event of another type, so a wrongly parsed line fails the test. The result
// refers into e, which must outlive it.
const PointerEvent& Pointer(const TimedInputEvent& e) { return std::get<PointerEvent>(e.event); }

TEST(InputScript, ParsesEventsInTimeOrder) {
    // The 0.25 line stands after a 0.5 line so that the parser has to sort, and the last line ends
    // in CRLF to show that the carriage return is not read as part of the mouse id.
    const auto events = ParseInputScript(
        "# a drag with the finger, then a right click\n"
        "0.5 down 10 20\n"
        "0.25 move 11.5 20   # comments may follow\n"
        "\n"
        "0.5 up 12 20 touch 2\n"
        "1 down 3 4 mouse 1\r\n");
    ASSERT_EQ(events.size(), 4u);
    EXPECT_DOUBLE_EQ(events[0].time, 0.25);
    EXPECT_EQ(Pointer(events[0]).kind, PointerEvent::Kind::Move);
    EXPECT_EQ(Pointer(events[1]).kind, PointerEvent::Kind::Down);  // equal times keep their order
    EXPECT_EQ(Pointer(events[2]).id, 2);
    EXPECT_TRUE(Pointer(events[2]).touch);
    EXPECT_FALSE(Pointer(events[3]).touch);
    EXPECT_EQ(Pointer(events[3]).id, 1);
    EXPECT_EQ(Pointer(events[3]).position, Vector2(3, 4));
}

TEST(InputScript, RejectsBadLinesNamingThem) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"0 tap 1 1", "line 1: unknown action 'tap'"},
        {"\n-1 down 1 1", "line 2: bad time '-1'"},
        {"x down 1 1", "bad time 'x'"},
        {"0 down 1", "expected '<seconds>"},
        {"0 down 1 y", "bad position '1 y'"},
        {"0 down 1 1 pen 0", "expected 'touch' or 'mouse'"},
        {"0 down 1 1 mouse 3", "bad mouse id '3' (0..2)"},
        {"0 down 1 1 touch -1", "bad touch id"},
        {"nan down 1 1", "bad time"},
    };
    for (const auto& c : cases) {
        try {
            ParseInputScript(c.text);
            // Reached when the parser accepts the bad text; without it such a row would pass
            // unnoticed.
            ADD_FAILURE() << c.text;
        } catch (const InputScriptError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(LoadInputScript("/nonexistent/input.txt"), InputScriptError);
}

TEST(InputScript, ParsesKeyScrollAndTextLines) {
    // The raw string hands the backslashes over as typed, so the escapes are decoded by the parser
    // and not by C++.
    const auto events = ParseInputScript(R"(0.1 key down a
0.2 key up "left shift"   # quoted: the name has a space
0.3 key down "#"
0.4 scroll -1 2.5
0.5 text "h\u{E9} \"#1\" \\ \n\t\u{1F600}" # comment
0.6 text "你"
0.7 key down [1]
)");
    ASSERT_EQ(events.size(), 7u);
    const auto& a = std::get<KeyEvent>(events[0].event);
    EXPECT_EQ(a.key, KeyCode::A);
    EXPECT_TRUE(a.down);
    const auto& shift = std::get<KeyEvent>(events[1].event);
    EXPECT_EQ(shift.key, KeyCode::LeftShift);
    EXPECT_FALSE(shift.down);
    EXPECT_EQ(std::get<KeyEvent>(events[2].event).key, KeyCode::Hash);
    EXPECT_EQ(std::get<ScrollEvent>(events[3].event).delta, Vector2(-1, 2.5f));
    EXPECT_EQ(std::get<TextEvent>(events[4].event).text, "h\xC3\xA9 \"#1\" \\ \n\t\xF0\x9F\x98\x80");
    EXPECT_EQ(std::get<TextEvent>(events[5].event).text, "\xE4\xBD\xA0") << "UTF-8 kept as written";
    EXPECT_EQ(std::get<KeyEvent>(events[6].event).key, KeyCode::Keypad1);
}

TEST(InputScript, RejectsBadKeyScrollAndTextLines) {
    // Key names are matched exactly: A fails where a is accepted, and the two spaces in 'left
    // shift' are not collapsed. D800 is a surrogate and 110000 lies past the last code point,
    // 10FFFF, so neither has a valid UTF-8 form.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"0 key down", "line 1: expected '<seconds> key <down|up> NAME'"},
        {"0 key down left shift", "expected '<seconds> key <down|up> NAME'"},
        {"0 key press a", "expected 'down' or 'up', got 'press'"},
        {"0 key down A", "unknown key 'A'"},
        {"0 key down \"left  shift\"", "unknown key 'left  shift'"},
        {"\n\n0 scroll 1", "line 3: expected '<seconds> scroll DX DY'"},
        {"0 scroll 1 up", "bad scroll '1 up'"},
        {"0 scroll inf 0", "bad scroll 'inf 0'"},
        {"0 text hello", "expected '<seconds> text \"...\"'"},
        {"0 text \"a\" \"b\"", "expected '<seconds> text"},
        {"0 text \"abc", "unterminated quote"},
        {"0 text \"abc\\\"", "unterminated quote"},
        {"0 text \"a\"b", "expected a space after the closing quote"},
        {"0 text \"\\q\"", "bad escape '\\q'"},
        {"0 text \"\\u00E9\"", "bad escape '\\u': write \\u{XXXX}"},
        {"0 text \"\\u{D800}\"", "bad code point '\\u{D800}'"},
        {"0 text \"\\u{110000}\"", "bad code point"},
        {"0 text \"\\u{12x}\"", "bad code point '\\u{12x}'"},
        {"0 text \"\\u{}\"", "bad code point"},
        {"0.5", "expected an action after the time"},
    };
    for (const auto& c : cases) {
        try {
            ParseInputScript(c.text);
            ADD_FAILURE() << c.text;
        } catch (const InputScriptError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.text << " -> " << e.what();
        }
    }
}

TEST(InputScript, HeadlessRunFeedsEventsAtTheirFrames) {
    TestRuntime rt;
    // The temporary stream closes at the end of this statement, so the file is complete before
    // LoadInputScript opens it.
    std::ofstream(rt.root() / "input.txt") << "0.05 down 5 6\n0.1 up 5 6\n";
    HostOptions options;
    options.seconds = 0.2;
    options.frameDelta = 0.025;
    options.input = LoadInputScript(rt.root() / "input.txt");
    std::vector<int> downFrames, upFrames;
    HeadlessHost host(std::move(options), rt.sharedClock());
    const int ran = host.Run(rt.runtime(), [&](int frame) {
        if (Input::GetMouseButtonDown(0)) downFrames.push_back(frame);
        if (Input::GetMouseButtonUp(0)) upFrames.push_back(frame);
    });
    EXPECT_EQ(ran, 8);
    EXPECT_EQ(downFrames, std::vector<int>{2});  // t = 0.05 is the second frame's time
    EXPECT_EQ(upFrames, std::vector<int>{4});
}

// The path `velor run --headless --input FILE` takes: typing into a field.
TEST(InputScript, HeadlessRunPlaysKeysTextAndTheWheel) {
    TestRuntime rt;
    // Backspace goes down and up at the same time, 0.1, and the two scroll lines share 0.125, to
    // test what becomes of events that meet in one frame.
    std::ofstream(rt.root() / "input.txt") << "0.05 text \"Hi\"\n"
                                              "0.05 key down \"left shift\"\n"
                                              "0.075 key up \"left shift\"\n"
                                              "0.1 key down backspace\n"
                                              "0.1 key up backspace\n"
                                              "0.1 text \"!\"\n"
                                              "0.125 scroll 0 1\n"
                                              "0.125 scroll 0 2\n"
                                              "0.15 key down return\n";
    HostOptions options;
    options.seconds = 0.2;
    options.frameDelta = 0.025;
    options.input = LoadInputScript(rt.root() / "input.txt");
    std::vector<std::string> typed;
    std::vector<int> shiftFrames, backspaceUpFrames;
    std::vector<float> scroll;
    HeadlessHost host(std::move(options), rt.sharedClock());
    host.Run(rt.runtime(), [&](int frame) {
        typed.push_back(Input::inputString());
        if (Input::GetKey("left shift")) shiftFrames.push_back(frame);
        if (Input::GetKeyUp(KeyCode::Backspace)) backspaceUpFrames.push_back(frame);
        scroll.push_back(Input::mouseScrollDelta().y);
    });
    // Entry 0 is frame 1. Backspace and return also arrive as characters: frame 4 joins the
    // backspace with the ! typed after it, and return at 0.15 gives a newline in frame 6.
    EXPECT_EQ(typed, (std::vector<std::string>{"", "Hi", "", "\b!", "", "\n", "", ""}));
    EXPECT_EQ(shiftFrames, std::vector<int>{2});
    EXPECT_EQ(backspaceUpFrames, std::vector<int>{5}) << "pressed and released in frame 4";
    // Scroll steps within a frame add up, 1 + 2 = 3 in frame 5, and the delta is back at 0 in the
    // next.
    EXPECT_EQ(scroll, (std::vector<float>{0, 0, 0, 0, 3, 0, 0, 0}));
}

}  // namespace
