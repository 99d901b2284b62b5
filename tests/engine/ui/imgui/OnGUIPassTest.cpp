// The OnGUI pass: who takes part, which events a frame sends, and the
// pointer as OnGUI sees it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/render/RenderModule.h"
#include "engine/render/text/Utf8.h"
#include "tests/engine/ui/imgui/GUITestUtil.h"

using namespace engine;
using namespace engine::guitest;

namespace {

// Pushes input, runs a frame with Step and compares the events OnGUI received with the ones
// expected: Layout first, then pointer events, then keys and text, and Repaint last. Recording
// makes a panel that notes event types, and Take hands them over. The held buttons, held keys and
// pointer position carry over from frame to frame, so the rows of the input tables depend on their
// order. The last tests cover calls outside the pass, an OnGUI that throws and one that destroys
// its component. Plain overrides Update alone and so stands for a component without OnGUI.
class Plain : public Behaviour {
public:
    void Update() override {}
};

// Leaves a group open and destroys itself in its first OnGUI.
class SelfDestroying : public Behaviour {
public:
    void OnGUI() override {
        GUILayout::BeginVertical();
        // The component is gone after this call, so nothing below it may touch a member.
        Object::DestroyImmediate(this);
    }
};

class OnGUIPass : public GUIFixture {
protected:
    // The event types one Panel saw, in order, since the last call.
    std::vector<EventType> Take() {
        std::vector<EventType> out;
        // The swap leaves seen_ empty, so the next call returns just the events that came after
        // this one.
        out.swap(seen_);
        return out;
    }
    // Notes the type as the panel sees it, once per event, and the position for presses alone, so
    // downAt_ keeps the last press through later events.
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
    // The phases depend on which methods the class overrides, so they can be asked for without
    // creating a component.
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

    // This was the sole component with OnGUI, so the pass has to go along with it and come back
    // when it is enabled again.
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
    // The object went at the end of the frame before. Nothing uses p from here on.
    Step();
    EXPECT_TRUE(Take().empty());
    EXPECT_FALSE(m.passInstalled());
}

// Each frame: Layout, the frame's pointer changes, Repaint.
TEST_F(OnGUIPass, EventsOfEachFrame) {
    Recording();
    Step();
    // Drops the events of the first frame, so the first case starts from an empty list.
    Take();
    struct Case {
        const char* what;
        std::vector<std::pair<K, Vector2>> input;
        std::vector<ET> events;
    };
    // Each row starts where the last one left the pointer. The press at (30, 40) sends no
    // MouseMove because the pointer is already there, while the press at (10, 10) comes from (50,
    // 60) and sends one first. With the button held, the same change of place is a MouseDrag.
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

// What a frame's events other than Layout and Repaint tell: the type, the
// modifiers held, and the key or the character ('x').
std::string Describe(const GUIEvent& e) {
    std::string out;
    if (e.shift()) out += "shift+";
    if (e.control()) out += "control+";
    if (e.alt()) out += "alt+";
    if (e.command()) out += "command+";
    out += std::string(EnumNamesOf<EventType>().NameOf(static_cast<int>(e.rawType())));
    if (e.isKey()) {
        // A typed character carries no key and a key press no character, so one of the two parts
        // shows: "KeyDown a" or "KeyDown 'x'". The character is a whole code point and is turned
        // into UTF-8 to compare with the source text.
        out += " ";
        if (e.keyCode() != KeyCode::None) out += KeyName(e.keyCode());
        if (e.character() != 0) out += "'" + render::EncodeUtf8(std::u32string(1, e.character())) + "'";
    }
    return out;
}

// Keys as the window pushes them: after the frame's pointer events, the
// releases, the presses, then one KeyDown per character typed.
TEST_F(OnGUIPass, KeysAndTypedTextBecomeKeyEvents) {
    std::vector<std::string> seen;
    std::vector<EventModifiers> repaints;
    MakePanel([&] {
        const GUIEvent& e = *GUIEvent::current();
        // Repaint comes once a frame, so one Step adds one entry here.
        if (e.rawType() == ET::Repaint) repaints.push_back(e.modifiers());
        if (e.rawType() != ET::Layout && e.rawType() != ET::Repaint) seen.push_back(Describe(e));
    });
    // Puts the pointer at a known place. The MouseMove this causes doesn't count, as seen is
    // cleared before each case.
    Mouse(K::Move, {10, 10});
    Step();
    // Just queues the change; the events appear in the next Step.
    auto key = [](KeyCode k, bool down, bool repeat = false) { Input::state().Push(KeyEvent{k, down, repeat}); };
    using Lines = std::vector<std::string>;
    // Keys stay down from row to row until a later row releases them, so rows can't be moved or
    // dropped alone.
    const struct {
        const char* what;
        std::function<void()> input;
        Lines events;
    } cases[] = {
        {"a key goes down", [&] { key(KeyCode::A, true); }, {"KeyDown a"}},
        {"held", [] {}, {}},
        {"released", [&] { key(KeyCode::A, false); }, {"KeyUp a"}},
        {"shift held around M",
         [&] {
             // Modifiers are those in force once all the frame's input is in. That's why the
             // KeyDown of shift itself already reads "shift+", and why its KeyUp in the next row
             // doesn't.
             key(KeyCode::LeftShift, true);
             key(KeyCode::M, true);
             Input::state().PushText("M");
         },
         {"shift+KeyDown left shift", "shift+KeyDown m", "shift+KeyDown 'M'"}},
        {"both up, then text of two characters",
         [&] {
             // M is released first but reported second: releases don't come in the order they were
             // pushed. The text has four bytes but two characters, and so gives two KeyDowns.
             key(KeyCode::M, false);
             key(KeyCode::LeftShift, false);
             Input::state().PushText("\xE2\x9D\xA4x");
         },
         {"KeyUp left shift", "KeyUp m", "KeyDown '\xE2\x9D\xA4'", "KeyDown 'x'"}},
        {"Backspace and Return type too",
         [&] {
             // No text is pushed here, yet both keys also send a character event, after the two
             // key presses.
             key(KeyCode::Backspace, true);
             key(KeyCode::Return, true);
         },
         {"KeyDown backspace", "KeyDown return", "KeyDown '\b'", "KeyDown '\n'"}},
        {"a repeat of a held key types only", [&] { key(KeyCode::Backspace, true, true); }, {"KeyDown '\b'"}},
        {"pointer events come first and carry the modifiers",
         [&] {
             // The move is pushed last but reported first, and it already carries the control and
             // alt pressed in the same frame.
             key(KeyCode::Backspace, false);
             key(KeyCode::Return, false);
             key(KeyCode::RightControl, true);
             key(KeyCode::AltGr, true);
             Mouse(K::Move, {20, 20});
         },
         {"control+alt+MouseMove", "control+alt+KeyUp backspace", "control+alt+KeyUp return",
          "control+alt+KeyDown right ctrl", "control+alt+KeyDown alt gr"}},
        {"down and up in one frame",
         [&] {
             // Tab goes down and up before one Step. The frame reports the press alone, and the
             // next row, with no input, gets the KeyUp.
             key(KeyCode::RightControl, false);
             key(KeyCode::AltGr, false);
             key(KeyCode::Tab, true);
             key(KeyCode::Tab, false);
         },
         {"KeyUp right ctrl", "KeyUp alt gr", "KeyDown tab"}},
        {"the release shows in the next frame", [] {}, {"KeyUp tab"}},
    };
    for (const auto& c : cases) {
        seen.clear();
        repaints.clear();
        c.input();
        Step();
        EXPECT_EQ(seen, c.events) << c.what;
    }
    // Layout and Repaint tell the modifiers held too.
    repaints.clear();
    // The rows above have released all their keys, so Command is the one modifier left to report.
    key(KeyCode::LeftCommand, true);
    Step();
    EXPECT_EQ(repaints, std::vector<EventModifiers>{EventModifiers::Command});
}

TEST_F(OnGUIPass, PointerIsInGUISpaceWithYDown) {
    Recording();
    // Mouse flips y when pushing, kHeight - 34, and the pass has to flip it back to 34.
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
        // This panel was made first and runs first, so the second one sees the press after it was
        // used. The MouseMove before it isn't used and arrives unchanged.
        if (GUIEvent::current()->type() == ET::MouseDown) GUIEvent::current()->Use();
    });
    MakePanel([&] { second.push_back(GUIEvent::current()->type()); }, "Second");
    Step();
    // Forgets the first frame, so the list holds the press frame alone.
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
    // One pixel away and a frame after the first release still counts as the same double click.
    Click({21, 20});
    Step(30);  // half a second later: a new first click
    Click({21, 20});
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 1}));
}

TEST_F(OnGUIPass, GUIFunctionsNeedThePass) {
    Recording();
    // A pass has run and is still installed, but between frames there is no current event, and
    // that is what makes the calls below throw.
    Step();
    EXPECT_EQ(GUIEvent::current(), nullptr);
    EXPECT_THROW(GUI::Button(Rect(0, 0, 10, 10), GUIContent("x")), std::logic_error);
    EXPECT_THROW(GUILayout::Label(GUIContent("x")), std::logic_error);
}

TEST_F(OnGUIPass, AnExceptionInOneOnGUIIsLoggedAndTheOthersRun) {
    int calls = 0;
    MakePanel([] {
        // Left open on purpose, so the exception leaves a group behind that must not reach the
        // next panel's layout.
        GUILayout::BeginVertical();
        throw std::runtime_error("panel broke");
    });
    MakePanel([&] {
        ++calls;
        GUILayout::Label(GUIContent("fine"));
    }, "Fine");
    Step();
    // One call for Layout and one for Repaint: the exception in the first panel cost the second
    // neither.
    EXPECT_EQ(calls, 2);
    // The broken panel isn't switched off after its first exception; it throws and is logged again
    // at Repaint.
    EXPECT_EQ(log().CountContaining("panel broke"), 2) << log().Dump();
    EXPECT_EQ(log().ErrorCount(), 2) << "no extra error about the group it left open";
}

TEST_F(OnGUIPass, AnOnGUIThatDestroysItsOwnComponentEndsCleanly) {
    int laterCalls = 0;
    // Made before the other panel, so its destruction happens while the pass still has a component
    // to call.
    GameObject::Create("Doomed")->AddComponent<SelfDestroying>();
    MakePanel([&] { ++laterCalls; }, "Later");
    Step(2);
    // Two frames of two events each, none lost, even in the frame where the first component
    // vanished.
    EXPECT_EQ(laterCalls, 4);
    // The component lives for one OnGUI call, the first Layout, so its open group is reported once
    // in both frames together.
    EXPECT_EQ(log().ErrorCount(), 1) << log().Dump();
    EXPECT_TRUE(log().Contains("OnGUI of '(destroyed)' left a Begin call without its End")) << log().Dump();
}

}  // namespace
