// The selection and the navigation events to the selected object.
#include <gtest/gtest.h>

#include "EventTestSupport.h"
#include "engine/core/Transform.h"
#include "engine/host/InputScript.h"
#include "engine/host/headless/HeadlessHost.h"
#include "engine/log/LogCapture.h"
#include "engine/time/Time.h"

namespace engine {
namespace {

using Selection = EventSystemTest;

// The journal gets one line for each handler that really runs, so the expected list proves two
// things: selecting the same object again is silent, and on a change the old object hears
// OnDeselect before the new one hears OnSelect. Selecting null sends B its deselect and nothing
// else.
TEST_F(Selection, SelectingSendsDeselectThenSelect) {
    GameObject* a = Box("A", {0, 0, 10, 10});
    GameObject* b = Box("B", {20, 0, 10, 10});
    a->AddComponent<Selects>();
    b->AddComponent<Selects>();

    system->SetSelectedGameObject(a);
    system->SetSelectedGameObject(a);  // already selected: nothing
    system->SetSelectedGameObject(b);
    system->SetSelectedGameObject(nullptr);
    EXPECT_EQ(Events(), (Lines{"A.OnSelect", "A.OnDeselect", "B.OnSelect", "B.OnDeselect"}));
    EXPECT_EQ(system->currentSelectedGameObject(), nullptr);

    // Through the event data, as a handler would.
    auto data = std::make_shared<BaseEventData>(system);
    // The event data holds no selection of its own as far as a caller can tell: the setter changes
    // the selection of the system it was built with, so both getters must agree afterwards.
    data->set_selectedObject(a);
    EXPECT_EQ(data->selectedObject(), a);
    EXPECT_EQ(system->currentSelectedGameObject(), a);
}

// A handler that selects something else would otherwise nest one change of selection inside
// another. B carries a Selects too, so a nested call that got through would show up as extra lines
// in the journal.
TEST_F(Selection, SelectingFromASelectHandlerIsRefused) {
    GameObject* a = Box("A", {0, 0, 10, 10});
    GameObject* b = Box("B", {20, 0, 10, 10});
    b->AddComponent<Selects>();
    bool selectingInside = false;
    auto* selects = a->AddComponent<Selects>();
    // The hook runs inside the outer SetSelectedGameObject(a). It captures by reference, which is
    // fine as the call that triggers it returns before these locals go.
    selects->also = [&](EventTriggerType kind, BaseEventData&) {
        if (kind != EventTriggerType::Select) return;
        selectingInside = system->alreadySelecting();
        system->SetSelectedGameObject(b);
    };
    system->SetSelectedGameObject(a);
    EXPECT_TRUE(selectingInside);
    // The flag must drop once the outer call returns, or every later selection would be refused as
    // well.
    EXPECT_FALSE(system->alreadySelecting());
    EXPECT_EQ(system->currentSelectedGameObject(), a);
    EXPECT_EQ(Events(), (Lines{"A.OnSelect"}));
    EXPECT_TRUE(log().Contains("Attempting to select B (GameObject) while already selecting an object."))
        << log().Dump();
}

// A press keeps the selection when it lands on the selected object (or on
// something whose nearest select handler it is) and clears it otherwise.
TEST_F(Selection, PressesClearASelectionTheyDoNotLandOn) {
    // The backdrop has no select handler on it, so a press there finds none and has to clear the
    // selection.
    Box("Backdrop", {0, 0, 400, 400});
    GameObject* field = Box("Field", {0, 0, 100, 50}, nullptr, 5);
    // The caret is a child of the field and handles no selection itself. A press on it has to look
    // up the parents to find the field's Selects.
    Box("Caret", {10, 10, 5, 20}, field);
    field->AddComponent<Selects>();
    system->SetSelectedGameObject(field);
    // Drops the OnSelect of the line above, so that the lists below hold what the clicks cause and
    // nothing from the setup.
    Journal::Clear();

    ClickAt(12, 15);  // on the caret, inside the selected field
    EXPECT_EQ(system->currentSelectedGameObject(), field);
    ClickAt(50, 40);  // on the field itself
    EXPECT_EQ(system->currentSelectedGameObject(), field);
    // An empty journal rules out a hidden deselect and reselect, which the two pointer checks
    // above could not tell from a selection that was kept.
    EXPECT_EQ(Events(), Lines{});
    ClickAt(300, 300);  // on the backdrop
    EXPECT_EQ(system->currentSelectedGameObject(), nullptr);
    EXPECT_EQ(Events(), (Lines{"Field.OnDeselect"}));
}

TEST_F(Selection, FirstSelectedIsSelectedWhenTheModuleStarts) {
    GameObject* start = Box("Start", {0, 0, 10, 10});
    start->AddComponent<Selects>();
    // A second event system, made current, whose module starts next frame.
    GameObject* other = GameObject::Create("Other");
    // Inactive while it is put together, so that neither component is enabled before the first
    // selected object is set.
    other->SetActive(false);
    auto* second = other->AddComponent<EventSystem>();
    other->AddComponent<StandaloneInputModule>();
    second->set_firstSelectedGameObject(start);
    other->SetActive(true);
    EXPECT_EQ(EventSystem::current(), system) << "the first enabled one stays current";
    // Needed before the step: the first system is still current at this point, and the new module
    // starts when its own system is the current one.
    EventSystem::set_current(second);
    EXPECT_EQ(EventSystem::current(), second);
    Step();
    EXPECT_EQ(second->currentSelectedGameObject(), start);
    EXPECT_EQ(Events(), (Lines{"Start.OnSelect"}));

    // Deactivating the current system has to do two things: hand current() back to the one still
    // enabled, and let go of the module that was running.
    other->SetActive(false);
    EXPECT_EQ(EventSystem::current(), system) << "the next enabled one takes over";
    EXPECT_EQ(second->currentInputModule(), nullptr);
}

// Starts each test with Menu selected, since navigation events go to the selected object. The hook
// notes when each move arrives, and Navigates keeps the directions in moves.
class Navigation : public EventSystemTest {
protected:
    void SetUp() override {
        EventSystemTest::SetUp();
        menu = Box("Menu", {0, 0, 10, 10});
        nav = menu->AddComponent<Navigates>();
        nav->also = [this](EventTriggerType kind, BaseEventData&) {
            if (kind == EventTriggerType::Move) moveTimes.push_back(Time::unscaledTime());
        };
        system->SetSelectedGameObject(menu);
        // Selecting the menu is setup, so whatever it recorded is dropped before a test compares
        // the journal.
        Journal::Clear();
    }
    GameObject* menu = nullptr;
    Navigates* nav = nullptr;
    // Unscaled time in seconds of each Move event, in order of arrival.
    std::vector<float> moveTimes;
};

TEST_F(Navigation, HeldMoveRepeatsAfterTheDelayAtTheRate) {
    KeyDown(KeyCode::RightArrow);
    // Moves fall at 0, 0.5, 0.6 and 0.7 s of the hold. The next would come at 0.8 s, so stopping
    // at 0.75 s leaves exactly four.
    rt().StepSeconds(0.75);
    ASSERT_EQ(moveTimes.size(), 4u) << "at once, after 0.5 s, then every 0.1 s";
    const float t0 = moveTimes[0];
    // Moves are sent on frames, so one can be late by up to a frame; that is the tolerance of the
    // gaps below.
    const float frame = static_cast<float>(TestRuntime::kFrameDelta);
    EXPECT_NEAR(moveTimes[1] - t0, 0.5f, frame);
    EXPECT_NEAR(moveTimes[2] - moveTimes[1], 0.1f, frame);
    EXPECT_NEAR(moveTimes[3] - moveTimes[2], 0.1f, frame);

    // A new direction moves at once and waits the full delay again.
    moveTimes.clear();
    KeyUp(KeyCode::RightArrow);
    KeyDown(KeyCode::S);
    // Shorter than the 0.5 s delay: the move sent at once is the single one expected.
    rt().StepSeconds(0.4);
    EXPECT_EQ(moveTimes.size(), 1u);
    KeyUp(KeyCode::S);
    Step();
    // The axes are Input's by name: on the mouse's axes, 3 pixels left and 2
    // up a frame is (-0.3, 0.2), inside the dead zone.
    module->set_horizontalAxis("Mouse X");
    module->set_verticalAxis("Mouse Y");
    // Puts the pointer at a known place and lets a frame pass, so that the first delta in the loop
    // is 3 by 2 pixels and not a jump from elsewhere.
    Mouse(Kind::Move, 50, 50);
    Step();
    for (int frame = 1; frame <= 5; ++frame) {
        Mouse(Kind::Move, 50.0f - 3.0f * static_cast<float>(frame), 50.0f + 2.0f * static_cast<float>(frame));
        Step();
        // Shows that the axis does report the movement. Without this check the missing moves below
        // could just mean that no input arrived.
        ASSERT_NEAR(Input::GetAxisRaw("Mouse X"), -0.3f, 1e-5f);
    }
    // The whole test's moves: four to the right from the first hold, one down from S, and none
    // from the five mouse frames.
    EXPECT_EQ(nav->moves, (std::vector<MoveDirection>{MoveDirection::Right, MoveDirection::Right, MoveDirection::Right,
                                                       MoveDirection::Right, MoveDirection::Down}));
}

TEST_F(Navigation, SubmitAndCancelGoToTheSelectedObject) {
    KeyDown(KeyCode::Return);
    Step();
    KeyUp(KeyCode::Return);
    KeyDown(KeyCode::Escape);
    Step();
    KeyUp(KeyCode::Escape);
    // With navigation events off, the second Return must leave the journal as it was: one submit
    // and one cancel.
    system->set_sendNavigationEvents(false);
    KeyDown(KeyCode::Return);
    Step();
    EXPECT_EQ(Events(), (Lines{"Menu.OnSubmit", "Menu.OnCancel"}));
}

TEST_F(Navigation, EachPressOfASubmitOrCancelKeyActsOnce) {
    const struct {
        KeyCode key;
        Lines expected;
    } cases[] = {
        {KeyCode::Return, {"Menu.OnSubmit"}},
        {KeyCode::KeypadEnter, {"Menu.OnSubmit"}},
        {KeyCode::Space, {"Menu.OnSubmit"}},
        {KeyCode::Escape, {"Menu.OnCancel"}},
        {KeyCode::Tab, {}},
        {KeyCode::Backspace, {}},
    };
    for (const auto& c : cases) {
        // The cases share one menu, so each starts with an empty journal.
        Journal::Clear();
        KeyDown(c.key);
        Step(3);  // held: only the frame it went down counts
        KeyUp(c.key);
        // Lets a frame see the key go up before the next case presses another.
        Step();
        EXPECT_EQ(Events(), c.expected) << KeyName(c.key);
    }
    // Down and up inside one frame is still a press.
    Journal::Clear();
    KeyDown(KeyCode::Space);
    KeyUp(KeyCode::Space);
    // Two frames, so that a press reported again on the second would show as an extra line.
    Step(2);
    EXPECT_EQ(Events(), (Lines{"Menu.OnSubmit"}));
}

TEST_F(Navigation, AnAxisInputDoesNotKnowMovesNothingAndWarnsOnce) {
    module->set_horizontalAxis("Sideways");
    KeyDown(KeyCode::RightArrow);
    KeyDown(KeyCode::Return);
    Step(3);
    EXPECT_EQ(Events(), (Lines{"Menu.OnSubmit"})) << "the keys still work";
    // The bad name is looked up on three frames but may warn once, or a held key would flood the
    // log.
    EXPECT_EQ(log().Count(LogType::Warning), 1);
    EXPECT_TRUE(log().Contains("Sideways"));
    module->set_horizontalAxis("Horizontal");
    // Released before the left arrow goes down, so that the two do not pull the axis both ways.
    KeyUp(KeyCode::RightArrow);
    KeyDown(KeyCode::LeftArrow);
    Step();
    // A single Left also proves that the three frames with the unknown axis moved nothing, though
    // the right arrow was held.
    EXPECT_EQ(nav->moves, std::vector<MoveDirection>{MoveDirection::Left});
}

TEST_F(Navigation, AnInputScriptNavigatesThroughTheHeadlessHost) {
    menu->AddComponent<Scrolls>();
    // As `velor run --headless --input` plays it.
    HostOptions options;
    options.frames = 30;
    // The first line puts the pointer at (5, 5), inside the 10 x 10 menu, where the scroll at 0.30
    // needs it. The down key is held for 0.05 s, well under the repeat delay of 0.5 s, so it gives
    // one move.
    options.input = ParseInputScript(
        "0.05 move 5 5 mouse 0\n"
        "0.10 key down down\n"
        "0.15 key up down\n"
        "0.20 key down space\n"
        "0.25 key up space\n"
        "0.30 scroll 0 -2\n"
        "0.35 key down escape\n"
        "0.40 key up escape\n");
    // The host runs on the runtime's own clock, so the script's times and the frames it plays
    // agree.
    HeadlessHost host(std::move(options), rt().sharedClock());
    EXPECT_EQ(host.Run(rt().runtime()), 30);
    EXPECT_EQ(Events(), (Lines{"Menu.OnMove", "Menu.OnSubmit", "Menu.OnScroll", "Menu.OnCancel"}));
    EXPECT_EQ(nav->moves, std::vector<MoveDirection>{MoveDirection::Down});
}

class UsesUpdates : public Behaviour, public IUpdateSelectedHandler {
public:
    int updates = 0;
    void OnUpdateSelected(BaseEventData& d) override {
        ++updates;
        // Marks the event as used, which tells the input module to send no navigation events on
        // that frame.
        d.Use();
    }
};

TEST_F(Navigation, AUsedUpdateEventHoldsBackTheKeys) {
    auto* updates = menu->AddComponent<UsesUpdates>();
    KeyDown(KeyCode::Return);
    KeyDown(KeyCode::RightArrow);
    Step(3);
    EXPECT_EQ(updates->updates, 3);
    EXPECT_EQ(Events(), Lines{});
    updates->set_enabled(false);
    // Return again (up and down in one frame); the arrow is still held.
    KeyUp(KeyCode::Return);
    // Submit needs a new press, as it acts on the frame the key goes down. The arrow needs none: a
    // held axis moves as soon as nothing holds it back.
    KeyDown(KeyCode::Return);
    Step();
    EXPECT_EQ(Events(), (Lines{"Menu.OnMove", "Menu.OnSubmit"}));
}

}  // namespace
}  // namespace engine
