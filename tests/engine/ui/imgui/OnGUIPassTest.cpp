// The OnGUI pass: who takes part, which events a frame sends, and the
// pointer as OnGUI sees it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/render/RenderModule.h"
#include "tests/engine/ui/imgui/GUITestUtil.h"

using namespace engine;
using namespace engine::guitest;

namespace {

class Plain : public Behaviour {
public:
    void Update() override {}
};

// Leaves a group open and destroys itself in its first OnGUI.
class SelfDestroying : public Behaviour {
public:
    void OnGUI() override {
        GUILayout::BeginVertical();
        Object::DestroyImmediate(this);
    }
};

class OnGUIPass : public GUIFixture {
protected:
    // The event types one Panel saw, in order, since the last call.
    std::vector<EventType> Take() {
        std::vector<EventType> out;
        out.swap(seen_);
        return out;
    }
    Panel* Recording() {
        return MakePanel([this] {
            const auto& e = GUIEvent::current();
            seen_.push_back(e->type());
            if (e->type() == EventType::MouseDown) downAt_ = e->mousePosition();
        });
    }
    std::vector<EventType> seen_;
    Vector2 downAt_;
};

using ET = EventType;
using K = PointerEvent::Kind;

TEST_F(OnGUIPass, OnlyComponentsThatOverrideOnGUITakePart) {
    EXPECT_EQ(PhasesOf<Plain>() & kPhaseOnGUI, 0u);
    EXPECT_NE(PhasesOf<Panel>() & kPhaseOnGUI, 0u);
    // A runtime with no OnGUI component has no pass and leaves the screen alone.
    GameObject::Create("Plain")->AddComponent<Plain>();
    Step(2);
    EXPECT_FALSE(rt().runtime().hasOnGUI());
    EXPECT_FALSE(rt().runtime().module<GUIModule>().passInstalled());
    EXPECT_FALSE(rt().runtime().module<RenderModule>().loop.screenDrawn);
}

TEST_F(OnGUIPass, PassLivesWhileSomeOnGUIComponentIsLive) {
    Panel* p = Recording();
    GUIModule& m = rt().runtime().module<GUIModule>();
    Step();
    EXPECT_TRUE(m.passInstalled());
    EXPECT_EQ(Take(), (std::vector<ET>{ET::Layout, ET::Repaint}));

    p->set_enabled(false);
    Step();
    EXPECT_TRUE(Take().empty()) << "a disabled behaviour gets no OnGUI";
    EXPECT_FALSE(m.passInstalled());

    p->set_enabled(true);
    Step();
    EXPECT_EQ(Take(), (std::vector<ET>{ET::Layout, ET::Repaint}));
    // Destruction waits for the end of the frame, so that frame still draws.
    Object::Destroy(p->gameObject());
    Step();
    EXPECT_EQ(Take(), (std::vector<ET>{ET::Layout, ET::Repaint}));
    Step();
    EXPECT_TRUE(Take().empty());
    EXPECT_FALSE(m.passInstalled());
}

// Each frame: Layout, the frame's pointer changes, Repaint.
TEST_F(OnGUIPass, EventsOfEachFrame) {
    Recording();
    Step();
    Take();
    struct Case {
        const char* what;
        std::vector<std::pair<K, Vector2>> input;
        std::vector<ET> events;
    };
    const std::vector<Case> cases = {
        {"nothing happens", {}, {ET::Layout, ET::Repaint}},
        {"the pointer moves", {{K::Move, {30, 40}}}, {ET::Layout, ET::MouseMove, ET::Repaint}},
        {"a press where it is", {{K::Down, {30, 40}}}, {ET::Layout, ET::MouseDown, ET::Repaint}},
        {"a move while held", {{K::Move, {35, 45}}}, {ET::Layout, ET::MouseDrag, ET::Repaint}},
        {"a release after moving", {{K::Up, {50, 60}}}, {ET::Layout, ET::MouseDrag, ET::MouseUp, ET::Repaint}},
        {"a press somewhere else", {{K::Down, {10, 10}}}, {ET::Layout, ET::MouseMove, ET::MouseDown, ET::Repaint}},
        {"held still", {}, {ET::Layout, ET::Repaint}},
        {"released", {{K::Up, {10, 10}}}, {ET::Layout, ET::MouseUp, ET::Repaint}},
    };
    for (const Case& c : cases) {
        for (const auto& [kind, at] : c.input) Mouse(kind, at);
        Step();
        EXPECT_EQ(Take(), c.events) << c.what;
    }
}

TEST_F(OnGUIPass, PointerIsInGUISpaceWithYDown) {
    Recording();
    Press({12, 34});
    EXPECT_EQ(downAt_, Vector2(12, 34));
    // Touches drive the pointer like the mouse does.
    Release({12, 34});
    Input::state().Push(PointerEvent{K::Down, 0, true, {100, static_cast<float>(kHeight) - 7}});
    Step();
    EXPECT_EQ(downAt_, Vector2(100, 7));
}

TEST_F(OnGUIPass, UsedEventsReachLaterComponentsAsUsed) {
    std::vector<ET> second;
    MakePanel([] {
        if (GUIEvent::current()->type() == ET::MouseDown) GUIEvent::current()->Use();
    });
    MakePanel([&] { second.push_back(GUIEvent::current()->type()); }, "Second");
    Step();
    second.clear();
    Press({5, 5});
    EXPECT_EQ(second, (std::vector<ET>{ET::Layout, ET::MouseMove, ET::Used, ET::Repaint}));
}

TEST_F(OnGUIPass, DoubleClickCountsTwo) {
    std::vector<int> counts;
    MakePanel([&] {
        if (GUIEvent::current()->type() == ET::MouseDown) counts.push_back(GUIEvent::current()->clickCount());
    });
    Click({20, 20});
    Click({21, 20});
    Step(30);  // half a second later: a new first click
    Click({21, 20});
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 1}));
}

TEST_F(OnGUIPass, GUIFunctionsNeedThePass) {
    Recording();
    Step();
    EXPECT_EQ(GUIEvent::current(), nullptr);
    EXPECT_THROW(GUI::Button(Rect(0, 0, 10, 10), GUIContent("x")), std::logic_error);
    EXPECT_THROW(GUILayout::Label(GUIContent("x")), std::logic_error);
}

TEST_F(OnGUIPass, AnExceptionInOneOnGUIIsLoggedAndTheOthersRun) {
    int calls = 0;
    MakePanel([] {
        GUILayout::BeginVertical();
        throw std::runtime_error("panel broke");
    });
    MakePanel([&] {
        ++calls;
        GUILayout::Label(GUIContent("fine"));
    }, "Fine");
    Step();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(log().CountContaining("panel broke"), 2) << log().Dump();
    EXPECT_EQ(log().ErrorCount(), 2) << "no extra error about the group it left open";
}

TEST_F(OnGUIPass, AnOnGUIThatDestroysItsOwnComponentEndsCleanly) {
    int laterCalls = 0;
    GameObject::Create("Doomed")->AddComponent<SelfDestroying>();
    MakePanel([&] { ++laterCalls; }, "Later");
    Step(2);
    EXPECT_EQ(laterCalls, 4);
    EXPECT_EQ(log().ErrorCount(), 1) << log().Dump();
    EXPECT_TRUE(log().Contains("OnGUI of '(destroyed)' left a Begin call without its End")) << log().Dump();
}

}  // namespace
