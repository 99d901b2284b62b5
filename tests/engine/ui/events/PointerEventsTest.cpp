// Pointers through the input state, as the window and the headless host
// feed it, into handler calls.
#include <gtest/gtest.h>

#include "EventTestSupport.h"
#include "engine/core/Transform.h"
#include "engine/host/InputScript.h"
#include "engine/ui/events/ExecuteEvents.h"

namespace engine {
namespace {

using PointerEvents = EventSystemTest;

TEST_F(PointerEvents, ClickGoesDownUpClickAndCountsQuickPresses) {
    GameObject* button = Box("Button", {100, 100, 50, 50});
    button->AddComponent<Presses>();
    auto* clicks = button->AddComponent<Clicks>();

    // The next click is one pixel away and still counts as the second: the count depends on the
    // pressed object and the time, not on an equal position.
    ClickAt(120, 120);
    EXPECT_EQ(Events(), (Lines{"Button.OnPointerDown", "Button.OnPointerUp", "Button.OnPointerClick"}));

    // Presses on the same object less than 0.3 s apart count up; a slower
    // one starts again.
    ClickAt(121, 121);
    // Brings the gap since the last press to at least 0.3 s, so the third click counts as 1 again,
    // giving 1, 2, 1.
    rt().StepSeconds(0.3);
    ClickAt(121, 121);
    EXPECT_EQ(clicks->clickCounts, (std::vector<int>{1, 2, 1}));
}

TEST_F(PointerEvents, ClickNeedsReleaseOverTheSameClickHandler) {
    // A covers x from 0 to 50 and B from 100 to 150, so x 110 is on B and x 20 is back on A.
    GameObject* a = Box("A", {0, 0, 50, 50});
    GameObject* b = Box("B", {100, 0, 50, 50});
    for (GameObject* go : {a, b}) {
        go->AddComponent<Presses>();
        go->AddComponent<Clicks>();
    }
    Mouse(Kind::Down, 10, 10);
    Step();
    // The click handler found under the release is B's, while the press holds A's. They differ, so
    // neither object gets a click.
    Mouse(Kind::Up, 110, 10);  // moved in the same frame: no drag handler anyway
    Step();
    EXPECT_EQ(Events(), (Lines{"A.OnPointerDown", "A.OnPointerUp"})) << "the up goes to the pressed object";

    Journal::Clear();
    Mouse(Kind::Down, 10, 10);
    Step();
    // Neither box has a drag or hover handler, so the moves add no lines and do not end the press.
    // Only the object under the release decides about the click.
    Mouse(Kind::Move, 110, 10);
    Step();
    Mouse(Kind::Move, 20, 10);
    Step();
    Mouse(Kind::Up, 20, 10);
    Step();
    EXPECT_EQ(Events(), (Lines{"A.OnPointerDown", "A.OnPointerUp", "A.OnPointerClick"}))
        << "leaving and coming back before the release still clicks";
}

TEST_F(PointerEvents, ClickBubblesToTheNearestHandler) {
    // The three boxes share one rect and Leaf, the deepest, is the one hit. It has no handler, so
    // both clicks have to climb from there.
    GameObject* top = Box("Top", {0, 0, 100, 100});
    GameObject* mid = Box("Mid", {0, 0, 100, 100}, top);
    GameObject* leaf = Box("Leaf", {0, 0, 100, 100}, mid);
    top->AddComponent<Clicks>();
    auto* midClicks = mid->AddComponent<Clicks>();
    midClicks->set_enabled(false);  // skipped: the click goes past it

    ClickAt(50, 50);
    EXPECT_EQ(Events(), (Lines{"Top.OnPointerClick"}));

    // The same click now stops at Mid, so Top hears nothing. Whether a handler is enabled is
    // looked at for each click, not remembered from the first.
    midClicks->set_enabled(true);
    Journal::Clear();
    ClickAt(50, 50);
    EXPECT_EQ(Events(), (Lines{"Mid.OnPointerClick"}));
    auto data = module->GetLastPointerEventData(PointerEventData::kMouseLeftId);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->lastPress(), mid) << "the click handler takes the press when nothing handles down";
    // Asking from Leaf gives the object a click would reach, without calling it. No parent handles
    // Drop, so that gives null.
    EXPECT_EQ(ExecuteEvents::GetEventHandler(leaf, EventTriggerType::PointerClick), mid);
    EXPECT_EQ(ExecuteEvents::GetEventHandler(leaf, EventTriggerType::Drop), nullptr);
}

// A press that moves: under the threshold it is still a click, past it a
// drag. A drag handled by the pressed object keeps its click; one handled
// by a parent ends the press at once.
TEST_F(PointerEvents, DragAgainstTheThreshold) {
    // One press and release: how far the pointer goes, which object has the Drags component, the
    // system's threshold and the full journal expected.
    struct Case {
        const char* name;
        // Distance in pixels from the press point to the third frame's position. The frame before
        // goes half of it and the one after goes one pixel further.
        float move;
        bool dragOnParent;
        int threshold;
        Lines expected;
    };
    // For 15 px against 10: the half step of 7.5 is too short, 15 starts the drag and sends the
    // first OnDrag, and 16 sends the second. With the drag on List, Item gets its OnPointerUp
    // between OnBeginDrag and the first OnDrag, and no click follows at the release.
    const std::vector<Case> cases = {
        {"5 px is a click", 5, false, 10,
         {"Item.OnPointerDown", "Item.OnInitializePotentialDrag", "Item.OnPointerUp", "Item.OnPointerClick"}},
        {"15 px drags the item", 15, false, 10,
         {"Item.OnPointerDown", "Item.OnInitializePotentialDrag", "Item.OnBeginDrag", "Item.OnDrag", "Item.OnDrag",
          "Item.OnPointerUp", "Item.OnPointerClick", "Item.OnEndDrag"}},
        {"15 px drags the parent", 15, true, 10,
         {"Item.OnPointerDown", "List.OnInitializePotentialDrag", "List.OnBeginDrag", "Item.OnPointerUp",
          "List.OnDrag", "List.OnDrag", "List.OnEndDrag"}},
        {"a threshold of 20 keeps 15 px a click", 15, false, 20,
         {"Item.OnPointerDown", "Item.OnInitializePotentialDrag", "Item.OnPointerUp", "Item.OnPointerClick"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Journal::Clear();
        // The system is shared by the cases, so the threshold is set in each one; otherwise the 20
        // or an earlier value would carry over.
        system->set_pixelDragThreshold(c.threshold);
        GameObject* list = Box("List", {0, 0, 300, 300});
        GameObject* item = Box("Item", {0, 0, 300, 300}, list);
        item->AddComponent<Presses>();
        item->AddComponent<Clicks>();
        (c.dragOnParent ? list : item)->AddComponent<Drags>();

        Mouse(Kind::Down, 100, 100);
        Step();
        Mouse(Kind::Move, 100 + c.move / 2, 100);  // half way: under any threshold
        Step();
        Mouse(Kind::Move, 100 + c.move, 100);
        Step();
        // One more pixel, to show that a running drag sends OnDrag again for a further move while
        // OnBeginDrag comes only once.
        Mouse(Kind::Move, 100 + c.move + 1, 100);
        Step();
        Mouse(Kind::Up, 100 + c.move + 1, 100);
        Step();
        EXPECT_EQ(Events(), c.expected);
        // Item goes with its parent, so the next case starts with nothing left over under the
        // pointer.
        Object::DestroyImmediate(list);
    }
}

TEST_F(PointerEvents, DragWithoutThresholdBeginsAtTheFirstMove) {
    GameObject* item = Box("Item", {0, 0, 100, 100});
    auto* drags = item->AddComponent<Drags>();
    // OnInitializePotentialDrag comes with the press, before any move, so the flag is already off
    // when the distance would be tested. The kind is checked because the same function also runs
    // for the begin and drag calls.
    drags->also = [](EventTriggerType kind, BaseEventData& d) {
        if (kind == EventTriggerType::InitializePotentialDrag)
            static_cast<PointerEventData&>(d).set_useDragThreshold(false);
    };
    Mouse(Kind::Down, 10, 10);
    Step();
    // One pixel, far less than the system's threshold, is enough to begin the drag, and OnDrag
    // follows in the same frame.
    Mouse(Kind::Move, 11, 10);
    Step();
    EXPECT_EQ(Events(), (Lines{"Item.OnInitializePotentialDrag", "Item.OnBeginDrag", "Item.OnDrag"}));
}

TEST_F(PointerEvents, DropGoesUpFromTheObjectUnderTheReleaseBeforeEndDrag) {
    GameObject* sticker = Box("Sticker", {0, 0, 50, 50});
    sticker->AddComponent<Drags>();
    // The zone covers x 200 to 300 and the slot 220 to 240, so the release at 230,30 is on the
    // slot.
    GameObject* zone = Box("Zone", {200, 0, 100, 100});
    Box("Slot", {220, 20, 20, 20}, zone);  // no handler of its own: the drop bubbles to the zone
    zone->AddComponent<Drops>();

    Mouse(Kind::Down, 10, 10);
    Step();
    // 90 px in one frame is past the threshold: OnBeginDrag and the first OnDrag come here, the
    // second OnDrag with the next move. The release then sends the drop before the end of the
    // drag, so a drop handler acts while the drag is still open.
    Mouse(Kind::Move, 100, 30);
    Step();
    Mouse(Kind::Move, 230, 30);
    Step();
    Mouse(Kind::Up, 230, 30);
    Step();
    EXPECT_EQ(Events(), (Lines{"Sticker.OnInitializePotentialDrag", "Sticker.OnBeginDrag", "Sticker.OnDrag",
                               "Sticker.OnDrag", "Zone.OnDrop", "Sticker.OnEndDrag"}));

    // Without a drag there is no drop.
    Journal::Clear();
    // The press starts on the slot, which has no drag handler up its parents, so the release has
    // nothing to drop although it is over the zone.
    Mouse(Kind::Down, 230, 30);
    Step();
    Mouse(Kind::Up, 230, 30);
    Step();
    EXPECT_EQ(Events(), Lines{});
}

// Moving between siblings exits the old branch only up to the common
// parent; leaving everything exits the whole chain.
TEST_F(PointerEvents, EnterAndExitFollowTheCommonRoot) {
    GameObject* root = Box("Root", {0, 0, 400, 400});
    GameObject* a = Box("A", {0, 0, 100, 100}, root);
    GameObject* a1 = Box("A1", {0, 0, 50, 50}, a);
    GameObject* b = Box("B", {200, 0, 100, 100}, root);
    // Each object reports its own enter and exit, so the journal shows exactly which part of the
    // chain changed.
    for (GameObject* go : {root, a, a1, b}) go->AddComponent<Hovers>();

    struct Move {
        float x, y;
        Lines expected;
    };
    // The rows depend on their order, as each starts where the one before left the pointer. From
    // A1 at 20,20 to B at 210,10 the common parent is Root: A1 and A are left, B is entered and
    // Root hears nothing. Exits run from the child up, and so do enters.
    const std::vector<Move> moves = {
        {10, 10, {"A1.OnPointerEnter", "A.OnPointerEnter", "Root.OnPointerEnter"}},
        {70, 70, {"A1.OnPointerExit"}},                       // child to parent
        {20, 20, {"A1.OnPointerEnter"}},                      // parent to child
        {210, 10, {"A1.OnPointerExit", "A.OnPointerExit", "B.OnPointerEnter"}},  // across siblings
        {350, 350, {"B.OnPointerExit"}},
        {500, 500, {"Root.OnPointerExit"}},                   // off everything
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(testing::Message() << "to " << m.x << ", " << m.y);
        Journal::Clear();
        Mouse(Kind::Move, m.x, m.y);
        Step();
        EXPECT_EQ(Events(), m.expected);
    }
    // Enters again from outside, so the list is built anew. It runs from the deepest object to the
    // root, the same order as the enter calls.
    Mouse(Kind::Move, 10, 10);
    Step();
    auto data = module->GetLastPointerEventData(PointerEventData::kMouseLeftId);
    EXPECT_EQ(data->hovered(), (std::vector<GameObject*>{a1, a, root}));
    EXPECT_EQ(data->pointerEnter(), a1);
}

TEST_F(PointerEvents, PointerOverGameObjectForTheMouseAndEachFinger) {
    Box("Panel", {0, 0, 100, 100});
    // No frame has run yet, so the mouse has no object under it and the answer is false.
    EXPECT_FALSE(system->IsPointerOverGameObject());
    Mouse(Kind::Move, 50, 50);
    Step();
    EXPECT_TRUE(system->IsPointerOverGameObject());
    EXPECT_TRUE(system->IsPointerOverGameObject(PointerEventData::kMouseLeftId));
    // The panel ends at x 100, so 150 is off it and the same pointer turns false again.
    Mouse(Kind::Move, 150, 50);
    Step();
    EXPECT_FALSE(system->IsPointerOverGameObject());

    // Fingers: each by its id, while it touches.
    Finger(Kind::Down, 3, 50, 50);
    // Touches down outside the panel, so it exists but is over nothing; the move to 60,60 further
    // down changes that without a new touch.
    Finger(Kind::Down, 4, 150, 50);
    Step();
    EXPECT_TRUE(system->IsPointerOverGameObject(3));
    EXPECT_FALSE(system->IsPointerOverGameObject(4));
    EXPECT_FALSE(system->IsPointerOverGameObject(5)) << "no such finger";
    Finger(Kind::Move, 4, 60, 60);
    Step();
    EXPECT_TRUE(system->IsPointerOverGameObject(4));
    // Lifting finger 3 must drop its state only, as finger 4 is still down on the panel.
    Finger(Kind::Up, 3, 50, 50);
    Step();
    EXPECT_FALSE(system->IsPointerOverGameObject(3)) << "a lifted finger is over nothing";
    EXPECT_TRUE(system->IsPointerOverGameObject(4));
}

TEST_F(PointerEvents, FingersPressAndClickOnTheirOwn) {
    GameObject* left = Box("Left", {0, 0, 100, 100});
    GameObject* right = Box("Right", {200, 0, 100, 100});
    for (GameObject* go : {left, right}) {
        go->AddComponent<Hovers>();
        go->AddComponent<Clicks>();
    }
    // The two touches overlap in time: finger 1 goes down before finger 0 is lifted. Each keeps
    // its own press and hover, so both get a click on their own box.
    Finger(Kind::Down, 0, 50, 50);
    Step();
    Finger(Kind::Down, 1, 250, 50);
    Step();
    Finger(Kind::Up, 0, 50, 50);
    Step();
    Finger(Kind::Up, 1, 250, 50);
    Step();
    // The exit comes right after the click, with no move needed: a lifted finger no longer hovers,
    // unlike a mouse, which stays where it is.
    EXPECT_EQ(Events(), (Lines{"Left.OnPointerEnter", "Right.OnPointerEnter", "Left.OnPointerClick",
                               "Left.OnPointerExit", "Right.OnPointerClick", "Right.OnPointerExit"}));

    // The mouse that the first finger drove stays idle where the finger
    // left it: nothing is hovered after the tap.
    Journal::Clear();
    Step(3);
    EXPECT_EQ(Events(), Lines{});
    EXPECT_FALSE(system->IsPointerOverGameObject());
    // A different place from where the first finger was lifted (50,50), so this is a true change
    // of position and Left is entered again.
    Mouse(Kind::Move, 60, 60);
    Step();
    EXPECT_EQ(Events(), (Lines{"Left.OnPointerEnter"})) << "a real mouse move wakes it";
}

TEST_F(PointerEvents, CanceledFingerClicksNothing) {
    GameObject* button = Box("Button", {0, 0, 100, 100});
    button->AddComponent<Presses>();
    button->AddComponent<Clicks>();
    Finger(Kind::Down, 0, 50, 50);
    Step();
    // The pressed object still gets its OnPointerUp, so it does not stay pressed, but the click is
    // left out even though the finger is over the button.
    Finger(Kind::Cancel, 0, 50, 50);
    Step();
    EXPECT_EQ(Events(), (Lines{"Button.OnPointerDown", "Button.OnPointerUp"}));
}

// A handler that destroys its own object, at once or at the end of the
// frame, leaves the rest of the press to go on safely.
TEST_F(PointerEvents, HandlerDestroyingItsObjectMidClick) {
    // `at` is the event during which the button is destroyed, and `immediate` picks
    // DestroyImmediate over Destroy, which waits for the end of the frame.
    struct Case {
        const char* name;
        EventTriggerType at;
        bool immediate;
        Lines expected;
    };
    // Each list ends with the event that destroys the button. After a destroy on down, the release
    // finds neither a pressed object nor its click handler, and the parent's Clicks must not get
    // the click instead.
    const std::vector<Case> cases = {
        {"now, on down", EventTriggerType::PointerDown, true, {"Button.OnPointerDown"}},
        {"now, on up", EventTriggerType::PointerUp, true, {"Button.OnPointerDown", "Button.OnPointerUp"}},
        {"now, on click", EventTriggerType::PointerClick, true,
         {"Button.OnPointerDown", "Button.OnPointerUp", "Button.OnPointerClick"}},
        {"at the frame's end, on down", EventTriggerType::PointerDown, false, {"Button.OnPointerDown"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Journal::Clear();
        GameObject* parent = Box("Parent", {0, 0, 100, 100});
        parent->AddComponent<Clicks>();  // where a click would bubble to if the button were gone
        GameObject* button = Box("Button", {0, 0, 100, 100}, parent);
        auto* presses = button->AddComponent<Presses>();
        auto* clicks = button->AddComponent<Clicks>();
        // Builds the function for one component. The destroy call has to be its last step: the
        // function is held in the component's `also`, so with DestroyImmediate its captures may be
        // gone once the call returns.
        auto killer = [c](Logging* self) {
            return [c, self](EventTriggerType kind, BaseEventData&) {
                if (kind != c.at) return;
                if (c.immediate) Object::DestroyImmediate(self->gameObject());
                else Object::Destroy(self->gameObject());
            };
        };
        presses->also = killer(presses);
        clicks->also = killer(clicks);

        Mouse(Kind::Down, 50, 50);
        Step();
        Mouse(Kind::Up, 50, 50);
        Step();
        // One more frame without input, so that anything sent late would still show up in the
        // journal.
        Step();
        EXPECT_EQ(Events(), c.expected);
        EXPECT_EQ(parent->transform()->childCount(), 0);
        // Clears the rect at 50,50 for the next case, and the step lets the module notice it
        // before the next press.
        Object::DestroyImmediate(parent);
        Step();
    }
}

TEST_F(PointerEvents, ScrollGoesToTheNearestScrollHandler) {
    GameObject* view = Box("View", {0, 0, 200, 200});
    view->AddComponent<Scrolls>();
    Box("Row", {0, 0, 200, 20}, view);
    // The function below writes here by reference, so this has to outlive the steps that may call
    // it.
    Vector2 seen;
    view->GetComponent<Scrolls>()->also = [&](EventTriggerType, BaseEventData& d) {
        seen = static_cast<PointerEventData&>(d).scrollDelta();
    };
    // 10,10 is on Row, which has no scroll handler, so the event goes up to View.
    Mouse(Kind::Move, 10, 10);
    Scroll({0, -3});
    Step();
    // No scroll is fed for this frame, so the single OnScroll in the journal shows that the delta
    // lasts for one frame only.
    Step();
    EXPECT_EQ(Events(), (Lines{"View.OnScroll"}));
    EXPECT_EQ(seen, Vector2(0, -3));
}

TEST_F(PointerEvents, RightButtonPressesWithItsOwnPointer) {
    GameObject* button = Box("Button", {0, 0, 100, 100});
    auto* clicks = button->AddComponent<Clicks>();
    int pointerId = 0;
    // Starts as the other button, so the check at the end can pass only if the handler really ran
    // and wrote it.
    InputButton which = InputButton::Left;
    clicks->also = [&](EventTriggerType, BaseEventData& d) {
        pointerId = static_cast<PointerEventData&>(d).pointerId();
        which = static_cast<PointerEventData&>(d).button();
    };
    // The last argument is the button number; 1 arrives at the handler as InputButton::Right.
    Mouse(Kind::Down, 50, 50, 1);
    Step();
    Mouse(Kind::Up, 50, 50, 1);
    Step();
    EXPECT_EQ(Events(), (Lines{"Button.OnPointerClick"}));
    EXPECT_EQ(pointerId, PointerEventData::kMouseRightId);
    EXPECT_EQ(which, InputButton::Right);
}

TEST_F(PointerEvents, InputScriptDragsThroughTheHeadlessPath) {
    // Covers x 150 to 250 and y 100 to 200: the press at 200,150 is on it, the release at 320,300
    // is not, so there is no OnPointerClick in the end.
    GameObject* sticker = Box("Sticker", {150, 100, 100, 100});
    sticker->AddComponent<Drags>();
    sticker->AddComponent<Clicks>();
    // As `velor run --headless --input` plays it: a finger, by default.
    InputScriptPlayer player(ParseInputScript(
        "0.05 down 200 150\n"
        "0.10 move 260 220\n"
        "0.15 move 320 300\n"
        "0.20 up   320 300\n"));
    // The script's times count from zero while the runtime's clock may already have run, so the
    // start is taken off below.
    const double start = rt().runtime().time().unscaledTime;
    for (int frame = 0; frame < 20; ++frame) {
        // Fed before the step with the time that step will reach, so that an entry due in this
        // frame is in the input state when the module reads it.
        player.Feed(Input::state(), rt().runtime().time().unscaledTime - start + TestRuntime::kFrameDelta);
        Step();
    }
    // Shows that the 20 frames were enough to play the last entry, at 0.20 s; with fewer the
    // journal could be cut short.
    EXPECT_TRUE(player.finished());
    EXPECT_EQ(Events(), (Lines{"Sticker.OnInitializePotentialDrag", "Sticker.OnBeginDrag", "Sticker.OnDrag",
                               "Sticker.OnDrag", "Sticker.OnEndDrag"}));
}

}  // namespace
}  // namespace engine
