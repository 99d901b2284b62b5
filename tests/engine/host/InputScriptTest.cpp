#include "engine/host/InputScript.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/input/Input.h"
#include "engine/time/Time.h"
#include "engine/host/TestRuntime.h"
#include "engine/host/headless/HeadlessHost.h"

using namespace engine;

namespace {

const PointerEvent& Pointer(const TimedInputEvent& e) { return std::get<PointerEvent>(e.event); }

TEST(InputScript, ParsesEventsInTimeOrder) {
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
            ADD_FAILURE() << c.text;
        } catch (const InputScriptError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(LoadInputScript("/nonexistent/input.txt"), InputScriptError);
}

TEST(InputScript, HeadlessRunFeedsEventsAtTheirFrames) {
    TestRuntime rt;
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

}  // namespace
