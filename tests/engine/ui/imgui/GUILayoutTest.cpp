// GUILayout: the rects groups and controls get, and what a Begin/End
// mismatch does.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/engine/ui/imgui/GUITestUtil.h"

using namespace engine;
using namespace engine::guitest;

namespace {

using L = GUILayout;
using Opts = std::vector<GUILayoutOption>;

// Lays out blocks of known size inside an OnGUI pass and compares the rects they get with ones
// worked out by hand. The fixture's panel empties rects and runs body for each event, so a test
// sets body, calls Step and reads what Repaint left behind. Block draws a box and at once records
// the rect it got. The mismatch test swaps a faulty body for a good one and counts the errors
// logged over both. Show cuts coordinates to whole numbers and serves the failure messages alone.
std::string Show(const Rect& r) {
    return "(" + std::to_string(int(r.x)) + ", " + std::to_string(int(r.y)) + ", " + std::to_string(int(r.width)) +
           ", " + std::to_string(int(r.height)) + ")";
}

class GUILayoutTest : public GUIFixture {
protected:
    // The panel exists from the start but draws nothing until a test sets body, so a test can
    // change what is drawn between two Steps without making a new panel.
    void SetUp() override {
        GUIFixture::SetUp();
        plain = std::make_shared<GUIStyle>();
        MakePanel([this] {
            // body runs once for Layout and again for Repaint. Without the clear, two blocks would
            // leave four rects, the first two from the Layout event.
            rects.clear();
            if (body) body();
        });
    }
    // A box of no content in `style`: its size comes from the options.
    void Block(Opts options, const std::shared_ptr<GUIStyle>& style = nullptr) {
        // GetLastRect speaks of the latest control, so it has to follow the Box directly, before
        // anything else is laid out.
        L::Box(GUIContent::none(), style ? style : plain, options);
        rects.push_back(GUILayoutUtility::GetLastRect());
    }
    void Block(float w, float h) { Block({L::Width(w), L::Height(h)}); }
    static std::shared_ptr<GUIStyle> WithMargin(int m) {
        auto s = std::make_shared<GUIStyle>();
        s->set_margin({m, m, m, m});
        return s;
    }

    // Adds no margin or padding of its own, so the expected rects are sums of the options alone.
    std::shared_ptr<GUIStyle> plain;
    // Tests store lambdas here that hold their locals by reference, so Step may run body only
    // while those locals are alive.
    std::function<void()> body;
    std::vector<Rect> rects;  // as the last event (Repaint) placed them
};

TEST_F(GUILayoutTest, RectsOfNestedGroups) {
    struct Case {
        const char* what;
        std::function<void()> body;
        std::vector<Rect> want;
    };
    // Wraps a case in an area of 200 by 100. The area sits at (10, 10), yet the expected rects
    // start at (0, 0), because rects inside an area count from its corner. inner is captured by
    // value since the returned function outlives this call.
    auto area = [](auto inner) {
        return [inner] {
            L::BeginArea(Rect(10, 10, 200, 100));
            inner();
            L::EndArea();
        };
    };
    const std::vector<Case> cases = {
        {"flexible space pushes the second block to the right end", area([&] {
             // The space takes 200 - 50 - 30 = 120, so the second block starts at 50 + 120 = 170.
             L::BeginHorizontal();
             Block(50, 20);
             L::FlexibleSpace();
             Block(30, 40);
             L::EndHorizontal();
         }),
         {Rect(0, 0, 50, 20), Rect(170, 0, 30, 40)}},
        {"a stretching block takes what the fixed one leaves", area([&] {
             // The minimum of 20 is just a floor: the block grows to 200 - 40 = 160.
             L::BeginHorizontal();
             Block({L::MinWidth(20), L::Height(10), L::ExpandWidth(true)});
             Block(40, 10);
             L::EndHorizontal();
         }),
         {Rect(0, 0, 160, 10), Rect(160, 0, 40, 10)}},
        {"a maximum caps a stretching block and the other gets the rest", area([&] {
             // An even split would give 100 each. The first stops at 50, and what it can't take
             // goes to the second: 200 - 50 = 150.
             L::BeginHorizontal();
             Block({L::ExpandWidth(true), L::MaxWidth(50), L::Height(10)});
             Block({L::ExpandWidth(true), L::Height(10)});
             L::EndHorizontal();
         }),
         {Rect(0, 0, 50, 10), Rect(50, 0, 150, 10)}},
        {"rows stack down and the last one stretches into the rest", area([&] {
             // An area stacks its children downwards without a group. The last block starts at 20
             // + 10 = 30 and takes the remaining 100 - 30 = 70 of height.
             Block(50, 20);
             L::Space(10);
             Block({L::ExpandWidth(true), L::ExpandHeight(true)});
         }),
         {Rect(0, 0, 50, 20), Rect(0, 30, 200, 70)}},
        {"a vertical group in a row is as wide as its widest child", area([&] {
             // The group is max(60, 40) = 60 wide, so the next block in the row starts at x = 60.
             // The narrower child keeps its own 40.
             L::BeginHorizontal();
             L::BeginVertical();
             Block(60, 10);
             Block(40, 15);
             L::EndVertical();
             Block(20, 30);
             L::EndHorizontal();
         }),
         {Rect(0, 0, 60, 10), Rect(0, 10, 40, 15), Rect(60, 0, 20, 30)}},
        {"a space in a row is a width", area([&] {
             L::BeginHorizontal();
             Block(10, 10);
             L::Space(15);
             Block(10, 10);
             L::EndHorizontal();
         }),
         {Rect(0, 0, 10, 10), Rect(25, 0, 10, 10)}},
        {"a row's fixed width leaves a flexible space its share", area([&] {
             // The spaces split 100 - 30 = 70 into 35 on either side. The row is 10 high, which
             // puts the block after it at y = 10.
             L::BeginHorizontal(nullptr, Opts{L::Width(100)});
             L::FlexibleSpace();
             Block(30, 10);
             L::FlexibleSpace();
             L::EndHorizontal();
             Block(30, 10);
         }),
         {Rect(35, 0, 30, 10), Rect(0, 10, 30, 10)}},
        {"neighbouring margins collapse to the larger one", area([&] {
             // The gap between the blocks is max(4, 10) = 10 and not 14, so the second one's y is
             // 4 + 10 + 10 = 24. Across, each block keeps its own left margin.
             Block({L::Width(50), L::Height(10)}, WithMargin(4));
             Block({L::Width(50), L::Height(10)}, WithMargin(10));
         }),
         {Rect(4, 4, 50, 10), Rect(10, 24, 50, 10)}},
        {"a styled group pads its children", area([&] {
             // Left 5, right 7, top and bottom 3: the child starts at (5, 3) and stretches to 100
             // - 5 - 7 = 88.
             auto padded = std::make_shared<GUIStyle>();
             padded->set_padding({5, 7, 3, 3});
             L::BeginVertical(padded, Opts{L::Width(100)});
             Block({L::ExpandWidth(true), L::Height(10)});
             L::EndVertical();
         }),
         {Rect(5, 3, 88, 10)}},
        {"without an area the layout covers the screen",
         [&] {
             // The flexible space pushes the last block to the bottom edge, which shows that the
             // height shared out is the whole screen's.
             Block(50, 20);
             L::FlexibleSpace();
             Block(50, 20);
         },
         {Rect(0, 0, 50, 20), Rect(0, kHeight - 20, 50, 20)}},
    };
    for (const Case& c : cases) {
        body = c.body;
        Step();
        // Stops the test on a wrong count, since the loop below indexes both lists by the same i.
        ASSERT_EQ(rects.size(), c.want.size()) << c.what;
        for (std::size_t i = 0; i < rects.size(); ++i)
            EXPECT_EQ(rects[i], c.want[i]) << c.what << ": block " << i << " is " << Show(rects[i]);
        // The log isn't cleared between cases, so an error in one case fails the later ones too.
        // The first case named is the one to look at.
        EXPECT_EQ(log().ErrorCount(), 0) << c.what << "\n" << log().Dump();
    }
}

// Text makes controls as wide as it is; wrapped text grows down instead.
TEST_F(GUILayoutTest, TextSizesControls) {
    auto wrapped = std::make_shared<GUIStyle>();
    wrapped->set_wordWrap(true);
    const std::string longText = "a line of words that is far too long for a narrow column";
    // Written again on each event; what the checks read after Step comes from Repaint.
    Rect shortLabel, longLabel, narrow, wide;
    body = [&] {
        L::BeginArea(Rect(0, 0, 300, 200));
        L::BeginHorizontal();
        // ExpandWidth(false) holds the label to the width of its text, so the row's spare width
        // can't distort the comparison.
        L::Label(GUIContent("Hi"), plain, Opts{L::ExpandWidth(false)});
        shortLabel = GUILayoutUtility::GetLastRect();
        L::Label(GUIContent("Hello there"), plain, Opts{L::ExpandWidth(false)});
        longLabel = GUILayoutUtility::GetLastRect();
        L::EndHorizontal();
        L::Label(GUIContent(longText), wrapped, Opts{L::Width(60)});
        narrow = GUILayoutUtility::GetLastRect();
        L::Label(GUIContent(longText), wrapped, Opts{L::Width(300)});
        wide = GUILayoutUtility::GetLastRect();
        L::EndArea();
    };
    Step();
    EXPECT_GT(shortLabel.width, 5);
    EXPECT_GT(longLabel.width, shortLabel.width * 2);
    EXPECT_EQ(shortLabel.height, longLabel.height);
    EXPECT_EQ(longLabel.x, shortLabel.xMax());
    EXPECT_EQ(narrow.width, 60);
    // The same text gets a column five times narrower, 60 against 300, so it needs several times
    // as many lines. The factor 3 leaves room for uneven line breaks.
    EXPECT_GT(narrow.height, wide.height * 3) << "wrapped into many lines";
    EXPECT_EQ(wide.y, narrow.yMax());
    // The style's own measure agrees with the layout.
    EXPECT_EQ(plain->CalcSize(GUIContent("Hi")).x, shortLabel.width);
    EXPECT_EQ(wrapped->CalcHeight(GUIContent(longText), 60), narrow.height);
}

// A fault in one frame's Begin/End calls logs one error for the frame; the
// next frame lays out as if it never happened.
TEST_F(GUILayoutTest, BeginEndMismatchIsLoggedOnceAndForgotten) {
    // Runs after every faulty case. State left over from the fault would move these two blocks or
    // add an error.
    const std::function<void()> good = [&] {
        L::BeginArea(Rect(0, 0, 100, 100));
        L::BeginHorizontal();
        Block(40, 10);
        Block(30, 10);
        L::EndHorizontal();
        L::EndArea();
    };
    struct Case {
        const char* what;
        std::function<void()> body;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"a group left open", [&] {
             // The area's End finds the row still open. The message names both calls, so the case
             // tells which Begin was left.
             L::BeginArea(Rect(0, 0, 100, 100));
             L::BeginHorizontal();
             Block(40, 10);
             L::EndArea();
         }, "GUILayout.EndArea: GUILayout.BeginHorizontal is still open"},
        {"an End with no Begin", [&] {
             Block(40, 10);
             L::EndVertical();
         }, "GUILayout.EndVertical has no matching GUILayout.BeginVertical"},
        {"the wrong End", [&] {
             L::BeginVertical();
             Block(40, 10);
             L::EndHorizontal();
         }, "GUILayout.EndHorizontal: GUILayout.BeginVertical is still open"},
        {"an area never closed", [&] {
             L::BeginArea(Rect(0, 0, 100, 100));
             Block(40, 10);
         }, "without its End"},
        {"an extra EndArea", [&] {
             Block(40, 10);
             L::EndArea();
         }, "GUILayout.EndArea has no matching GUILayout.BeginArea"},
        {"a scroll view closed as a group", [&] {
             L::BeginScrollView(Vector2());
             Block(40, 10);
             L::EndVertical();
         }, "GUILayout.EndVertical: GUILayout.BeginScrollView is still open"},
        {"controls that change between events", [&] {
             // Layout sees one block and Repaint asks for two, so the second has no place from the
             // Layout event.
             Block(40, 10);
             if (GUIEvent::current()->type() == EventType::Repaint) Block(40, 10);
         }, "other layout controls"},
        {"a group closed as a scroll view", [&] {
             L::BeginVertical();
             L::EndScrollView();
         }, "GUILayout.EndScrollView: GUILayout.BeginVertical is still open"},
    };
    for (const Case& c : cases) {
        log().Clear();
        body = c.body;
        Step();
        // body runs for Layout and for Repaint, so the fault can occur twice in the frame, but a
        // single error may be logged.
        EXPECT_EQ(log().ErrorCount(), 1) << c.what << "\n" << log().Dump();
        EXPECT_TRUE(log().Contains(LogType::Error, c.message)) << c.what << "\n" << log().Dump();
        body = good;
        // The log keeps the case's error here on purpose: a count still at 1 after two good frames
        // means they added none.
        Step(2);
        EXPECT_EQ(log().ErrorCount(), 1) << c.what << ": the next frames are clean\n" << log().Dump();
        ASSERT_EQ(rects.size(), 2u) << c.what;
        EXPECT_EQ(rects[0], Rect(0, 0, 40, 10)) << c.what;
        EXPECT_EQ(rects[1], Rect(40, 0, 30, 10)) << c.what;
    }
}

}  // namespace
