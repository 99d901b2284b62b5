// Finding and calling handlers: typed interfaces, handlers by name, live
// components only, checked handles, errors.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "EventTestSupport.h"
#include "engine/core/Errors.h"
#include "engine/core/Transform.h"
#include "engine/ui/events/ExecuteEvents.h"

namespace engine {
namespace {

// Answers the kinds it was given, by name, as a scripted component does.
class ByName : public Behaviour, public INamedEventHandler {
public:
    // HandlesEvent looks a name up here on each call, so a test can add a name later and it counts
    // without adding the component again.
    std::set<std::string> methods;
    std::vector<std::string> received;

    bool HandlesEvent(EventTriggerType kind) const override {
        return methods.count(std::string(EventMethodName(kind))) != 0;
    }
    void HandleEvent(EventTriggerType kind, BaseEventData& data) override {
        // The line is the method name, with the x position cut to an int when the data is a
        // PointerEventData. A click at x 42 gives "OnPointerClick at 42", while a submit gives
        // plain "OnSubmit".
        std::string line(EventMethodName(kind));
        if (auto* p = dynamic_cast<PointerEventData*>(&data)) line += " at " + std::to_string(int(p->position().x));
        received.push_back(line);
    }
};

// Writes nothing to the journal, so its turn shows only through the message in the log.
class Throws : public Behaviour, public IPointerClickHandler {
public:
    void OnPointerClick(PointerEventData&) override { throw std::runtime_error("click handler failed"); }
};

using Execute = EventSystemTest;

TEST_F(Execute, CallsLiveHandlersInComponentOrder) {
    GameObject* go = Box("Go", {0, 0, 10, 10});
    auto* first = go->AddComponent<Clicks>();
    go->AddComponent<Throws>();
    auto* off = go->AddComponent<Clicks>();
    go->AddComponent<Presses>();
    // Three Clicks sit on Go and this one is out, so the two "Go.OnPointerClick" lines come from
    // `first` and `last`. The second one proves that dispatch went on past the exception.
    off->set_enabled(false);
    auto* last = go->AddComponent<Clicks>();
    // Runs after the component has written its own line, which is why "last" ends the expected
    // list.
    last->also = [](EventTriggerType, BaseEventData&) { Journal::Add("last"); };
    auto data = std::make_shared<PointerEventData>(system);

    EXPECT_TRUE(ExecuteEvents::Execute(go, *data, EventTriggerType::PointerClick));
    EXPECT_EQ(Events(), (Lines{"Go.OnPointerClick", "Go.OnPointerClick", "last"}))
        << "the throwing handler is logged and the others still run";
    EXPECT_TRUE(log().Contains("click handler failed")) << log().Dump();
    (void)first;

    Journal::Clear();
    // The three ways to get false: no handler for the kind, a null object and an inactive object.
    // None of them throws or adds to the journal.
    EXPECT_FALSE(ExecuteEvents::Execute(go, *data, EventTriggerType::Drop));
    EXPECT_FALSE(ExecuteEvents::Execute(nullptr, *data, EventTriggerType::PointerClick));
    go->SetActive(false);
    EXPECT_FALSE(ExecuteEvents::Execute(go, *data, EventTriggerType::PointerClick));
    EXPECT_FALSE(ExecuteEvents::CanHandleEvent(go, EventTriggerType::PointerDown));
    EXPECT_EQ(Events(), Lines{});
}

TEST_F(Execute, AHandlerMayDestroyTheOthers) {
    GameObject* go = Box("Go", {0, 0, 10, 10});
    auto* a = go->AddComponent<Clicks>();
    auto* b = go->AddComponent<Clicks>();
    auto* c = go->AddComponent<Clicks>();
    // The handlers are found before the first one runs but must be checked again before their own
    // turn. Here b is gone by then, so the two lines are from a and c.
    a->also = [b](EventTriggerType, BaseEventData&) { Object::DestroyImmediate(b); };
    // The last handler takes down its own object while it is still being called. Execute must
    // still return true, without needing Go again.
    c->also = [go](EventTriggerType, BaseEventData&) { Object::DestroyImmediate(go); };
    auto data = std::make_shared<PointerEventData>(system);
    EXPECT_TRUE(ExecuteEvents::Execute(go, *data, EventTriggerType::PointerClick));
    EXPECT_EQ(Events(), (Lines{"Go.OnPointerClick", "Go.OnPointerClick"}));

    // Deactivating mid-dispatch stops the handlers still to come.
    GameObject* other = Box("Other", {0, 0, 10, 10});
    auto* d = other->AddComponent<Clicks>();
    other->AddComponent<Clicks>();
    // The second Clicks still exists when its turn comes, but its object is inactive, so it is
    // skipped and only one line is written.
    d->also = [other](EventTriggerType, BaseEventData&) { other->SetActive(false); };
    Journal::Clear();
    ExecuteEvents::Execute(other, *data, EventTriggerType::PointerClick);
    EXPECT_EQ(Events(), (Lines{"Other.OnPointerClick"}));
}

TEST_F(Execute, DataMustFitTheKind) {
    GameObject* go = Box("Go", {0, 0, 10, 10});
    go->AddComponent<Navigates>();
    // Navigates answers Move and Submit. Move needs the AxisEventData, while Submit takes any
    // BaseEventData, so `axis` serves both and `base` would do for Submit only.
    BaseEventData base(system);
    AxisEventData axis(system);
    EXPECT_THROW(ExecuteEvents::Execute(go, base, EventTriggerType::PointerClick), ArgumentError);
    // An AxisEventData is more than the base type but still no PointerEventData, which is what
    // Scroll calls for. The walk up the parents makes the same check as Execute.
    EXPECT_THROW(ExecuteEvents::ExecuteHierarchy(go, axis, EventTriggerType::Scroll), ArgumentError);
    EXPECT_THROW(ExecuteEvents::Execute(go, base, EventTriggerType::Move), ArgumentError);
    EXPECT_TRUE(ExecuteEvents::Execute(go, axis, EventTriggerType::Move));
    EXPECT_TRUE(ExecuteEvents::Execute(go, axis, EventTriggerType::Submit)) << "any data fits a base event";
}

TEST_F(Execute, HierarchyAnswersTheObjectThatHandledIt) {
    GameObject* top = Box("Top", {0, 0, 10, 10});
    GameObject* mid = Box("Mid", {0, 0, 10, 10}, top);
    GameObject* leaf = Box("Leaf", {0, 0, 10, 10}, mid);
    top->AddComponent<Drops>();
    auto data = std::make_shared<PointerEventData>(system);
    // The search goes Leaf, Mid, Top and stops at the first object that handles the kind. With no
    // handler up to the root the answer is null.
    EXPECT_EQ(ExecuteEvents::ExecuteHierarchy(leaf, *data, EventTriggerType::Drop), top);
    EXPECT_EQ(ExecuteEvents::ExecuteHierarchy(leaf, *data, EventTriggerType::Scroll), nullptr);
    // Mid is now nearer to Leaf than Top, so the second drop ends there. The journal is not
    // cleared in between, hence one line from each of the two calls.
    mid->AddComponent<Drops>();
    EXPECT_EQ(ExecuteEvents::ExecuteHierarchy(leaf, *data, EventTriggerType::Drop), mid);
    EXPECT_EQ(Events(), (Lines{"Top.OnDrop", "Mid.OnDrop"}));
}

TEST_F(Execute, NamedHandlersAnswerByName) {
    GameObject* button = Box("Button", {0, 0, 100, 100});
    auto* named = button->AddComponent<ByName>();
    // "OnPointerUp" is left out on purpose: the click below also releases the button, and that
    // must not reach HandleEvent.
    named->methods = {"OnPointerClick", "OnPointerDown"};
    EXPECT_TRUE(ExecuteEvents::CanHandleEvent(button, EventTriggerType::PointerClick));
    EXPECT_FALSE(ExecuteEvents::CanHandleEvent(button, EventTriggerType::PointerUp));

    ClickAt(42, 42);
    EXPECT_EQ(named->received, (std::vector<std::string>{"OnPointerDown at 42", "OnPointerClick at 42"}));

    // A handler it gains later counts from then on.
    named->methods.insert("OnSubmit");
    // Submit goes to the selected object and not to the one under the pointer, so the button has
    // to be selected before the key is pressed.
    system->SetSelectedGameObject(button);
    KeyDown(KeyCode::Return);
    Step();
    EXPECT_EQ(named->received.back(), "OnSubmit");

    // The name must be the whole handler name: "OnInitializePotentialDrag" gives its kind through
    // the second argument, while "OnClick" matches none and gives false.
    EventTriggerType kind{};
    EXPECT_TRUE(EventKindFromMethodName("OnInitializePotentialDrag", kind));
    EXPECT_EQ(kind, EventTriggerType::InitializePotentialDrag);
    EXPECT_FALSE(EventKindFromMethodName("OnClick", kind));
}

}  // namespace
}  // namespace engine
