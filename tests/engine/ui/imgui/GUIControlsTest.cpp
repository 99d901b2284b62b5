// Controls answering pointer input: buttons, selection grids, scroll views,
// GUI.enabled and GUI.matrix.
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

class GUIControlsTest : public GUIFixture {};

// Two buttons side by side; a click counts only when the release comes over
// the button that was pressed, and only while the GUI is enabled.
TEST_F(GUIControlsTest, ButtonClicksOnReleaseOverThePressedButton) {
    const Rect a(20, 20, 100, 40), b(140, 20, 100, 40);
    struct Case {
        const char* what;
        std::vector<Vector2> path;  // press at the first, move through the middle, release at the last
        bool enabled;
        int clicksA, clicksB;
    };
    const std::vector<Case> cases = {
        {"press and release on A", {{50, 30}, {50, 30}}, true, 1, 0},
        {"press on A, release on B", {{50, 30}, {150, 30}}, true, 0, 0},
        {"press on B, release on A", {{150, 30}, {50, 30}}, true, 0, 0},
        {"press on A, out and back in", {{50, 30}, {50, 200}, {60, 40}}, true, 1, 0},
        {"press outside, release on A", {{50, 100}, {50, 30}}, true, 0, 0},
        {"an edge pixel belongs to the button", {{20, 20}, {20, 20}}, true, 1, 0},
        {"one past the right edge does not", {{120, 30}, {120, 30}}, true, 0, 0},
        {"disabled GUI ignores the press", {{50, 30}, {50, 30}}, false, 0, 0},
    };
    int clicksA = 0, clicksB = 0;
    bool enabled = true;
    MakePanel([&] {
        GUI::set_enabled(enabled);
        if (GUI::Button(a, GUIContent("A"))) ++clicksA;
        if (GUI::Button(b, GUIContent("B"))) ++clicksB;
    });
    Step();
    for (const Case& c : cases) {
        clicksA = clicksB = 0;
        enabled = c.enabled;
        Press(c.path.front());
        for (std::size_t i = 1; i + 1 < c.path.size(); ++i) MoveTo(c.path[i]);
        Release(c.path.back());
        Step(2);
        EXPECT_EQ(clicksA, c.clicksA) << c.what;
        EXPECT_EQ(clicksB, c.clicksB) << c.what;
        EXPECT_EQ(GUIUtility::hotControl(), 0) << c.what << ": the pointer is free again";
    }
}

TEST_F(GUIControlsTest, LayoutButtonAnswersInTheReleaseFrame) {
    std::vector<int> clickFrames;
    int frame = 0;
    MakePanel([&] {
        L::BeginArea(Rect(0, 0, 200, 100));
        if (L::Button(GUIContent("Go"), nullptr, Opts{L::Width(80), L::Height(30)})) clickFrames.push_back(frame);
        L::EndArea();
    });
    Step();
    frame = 1;
    Press({10, 10});
    frame = 2;
    Release({10, 10});
    frame = 3;
    Step(3);
    // The skin's button margin puts it at (4, 3).
    EXPECT_EQ(clickFrames, std::vector<int>{2});
}

TEST_F(GUIControlsTest, SelectionGridChoosesTheCellPressedAndReleased) {
    // 2 x 2 cells of 100 x 50 in a 200 x 100 rect (the style has no margins).
    auto cellStyle = std::make_shared<GUIStyle>();
    int selected = -1;
    bool changed = false;
    MakePanel([&] {
        selected = GUI::SelectionGrid(Rect(0, 0, 200, 100), selected,
                                      {GUIContent("a"), GUIContent("b"), GUIContent("c"), GUIContent("d")}, 2,
                                      cellStyle);
        changed = changed || GUI::changed();
    });
    Step();
    struct Case {
        const char* what;
        Vector2 press, release;
        int selected;
        bool changed;
    };
    const std::vector<Case> cases = {
        {"bottom right cell", {150, 75}, {150, 75}, 3, true},
        {"top left cell", {10, 10}, {90, 40}, 0, true},
        {"the same cell again", {10, 10}, {10, 10}, 0, false},
        {"pressed on one cell, released on another", {150, 10}, {10, 10}, 0, false},
        {"released outside the grid", {150, 75}, {150, 150}, 0, false},
    };
    for (const Case& c : cases) {
        changed = false;
        Press(c.press);
        Release(c.release);
        EXPECT_EQ(selected, c.selected) << c.what;
        EXPECT_EQ(changed, c.changed) << c.what;
    }
}

TEST_F(GUIControlsTest, MatrixScalesDrawingAndHitAreas) {
    int clicks = 0;
    Vector2 seen;
    MakePanel([&] {
        GUI::set_matrix(Matrix4x4::Scale({2, 2, 1}));
        if (GUIEvent::current()->type() == EventType::MouseDown) seen = GUIEvent::current()->mousePosition();
        if (GUI::Button(Rect(10, 10, 50, 20), GUIContent("x"))) ++clicks;
    });
    Step();
    // On the screen the button covers (20, 20) to (120, 60).
    Click({100, 50});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(seen, Vector2(50, 25));
    Click({15, 15});
    EXPECT_EQ(clicks, 1) << "inside the unscaled rect, outside the scaled one";
    EXPECT_EQ(GUIUtility::hotControl(), 0);
}

TEST_F(GUIControlsTest, GroupsMoveTheOriginAndClipInput) {
    int clicks = 0;
    Vector2 seen;
    MakePanel([&] {
        GUI::BeginGroup(Rect(100, 100, 50, 50));
        if (GUIEvent::current()->type() == EventType::MouseDown) seen = GUIEvent::current()->mousePosition();
        // Half of it lies outside the group.
        if (GUI::Button(Rect(25, 0, 50, 20), GUIContent("x"))) ++clicks;
        GUI::EndGroup();
    });
    Step();
    Click({130, 110});
    EXPECT_EQ(seen, Vector2(30, 10));
    EXPECT_EQ(clicks, 1);
    Click({160, 110});
    EXPECT_EQ(clicks, 1) << "the part outside the group is clipped away";
}

class ScrollViewTest : public GUIFixture {
protected:
    void SetUp() override {
        GUIFixture::SetUp();
        // A 100 x 100 view over ten 50-high rows, the third a button.
        MakePanel([this] {
            L::BeginArea(Rect(0, 0, 100, 100));
            scroll = L::BeginScrollView(scroll);
            for (int i = 0; i < 10; ++i) {
                if (i == 2) {
                    if (L::Button(GUIContent("row"), plain, Opts{L::Height(50)})) ++clicks;
                    buttonRect = GUILayoutUtility::GetLastRect();
                } else {
                    L::Box(GUIContent::none(), plain, Opts{L::Height(50)});
                }
            }
            L::EndScrollView();
            L::EndArea();
        });
        Step();
    }
    std::shared_ptr<GUIStyle> plain = std::make_shared<GUIStyle>();
    Vector2 scroll;
    Rect buttonRect;
    int clicks = 0;
};

TEST_F(ScrollViewTest, DraggingTheContentScrollsIt) {
    Press({40, 80});
    MoveTo({40, 78});
    EXPECT_EQ(scroll, Vector2()) << "a small wobble is still a press";
    MoveTo({40, 50});
    EXPECT_EQ(scroll, Vector2(0, 30)) << "the content follows the pointer from where it was pressed";
    MoveTo({40, 20});
    Release({40, 20});
    EXPECT_EQ(scroll, Vector2(0, 60));
    // Past the end it stops: 500 of content in a 100 view.
    Press({40, 95});
    MoveTo({40, -900});
    Release({40, -900});
    EXPECT_EQ(scroll, Vector2(0, 400));
    EXPECT_EQ(clicks, 0);
}

TEST_F(ScrollViewTest, ADragThatStartsOnAButtonIsNoClick) {
    // The button is the third row: 100..150 in the content.
    scroll = Vector2(0, 80);  // now 20..70 in the view
    Step();
    Click({40, 40});
    EXPECT_EQ(clicks, 1) << "a tap on it clicks";
    Press({40, 40});
    MoveTo({40, 10});
    Release({40, 10});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(scroll, Vector2(0, 110));
}

TEST_F(ScrollViewTest, WheelScrollsTheViewUnderThePointer) {
    GUIModule& m = rt().runtime().module<GUIModule>();
    // The same turns as a queued GUI event (notches > 0 scroll down) and
    // as the window's wheel into Input (steps > 0 scroll up).
    const std::function<void(Vector2, float)> feeds[] = {
        [&](Vector2 at, float notches) {
            GUIEvent e(EventType::ScrollWheel);
            e.set_mousePosition(at);
            e.set_delta({0, notches});
            m.QueueEvent(e);
            Step();
        },
        [&](Vector2 at, float notches) {
            Mouse(PointerEvent::Kind::Move, at);
            Input::state().Push(ScrollEvent{{0, -notches}});
            Step();
        },
    };
    for (const auto& wheel : feeds) {
        wheel({50, 50}, 2);
        EXPECT_EQ(scroll, Vector2(0, 2 * GUIModule::kWheelStep));
        wheel({50, 50}, -1);
        EXPECT_EQ(scroll, Vector2(0, GUIModule::kWheelStep));
        wheel({50, 150}, 3);
        EXPECT_EQ(scroll, Vector2(0, GUIModule::kWheelStep)) << "outside the view";
        wheel({50, 50}, -10);
        EXPECT_EQ(scroll, Vector2()) << "stops at the top";
    }
}

TEST_F(ScrollViewTest, TheVerticalBarShowsAndItsThumbDrags) {
    // The content is taller than the view: the bar takes 12 pixels on the
    // right of the 100-wide view.
    EXPECT_EQ(buttonRect, Rect(0, 100, 88, 50));
    // The thumb shows the visible fifth: 20 of the 100-high track, at its
    // top. Dragging it down by half the rest scrolls half way.
    Press({94, 5});
    MoveTo({94, 45});
    Release({94, 45});
    EXPECT_EQ(scroll, Vector2(0, 200));
    // A press on the track below the thumb moves a page.
    Click({94, 90});
    EXPECT_EQ(scroll, Vector2(0, 300));
    EXPECT_EQ(clicks, 0);
}

}  // namespace
