// The container's pointer listener, fed by real pointers through the event
// system's input module.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/EventTriggerListener.h"
#include "engine/ui/events/EventData.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/events/EventTestSupport.h"

namespace engine {
namespace {

using VESKO::MODULE::EventTriggerListener;

// Drives a real pointer over boxes and checks which listener events come out, and in what order.
// Most tests make an object with Box, attach a listener through Get or AddComponent, then feed
// mouse input with Mouse followed by Step, or with ClickAt. Watch hooks a recording handler onto
// the events; those handlers append to the shared vectors seen and datas, which the test then
// compares. Tests that don't call Watch count or trace in local variables captured by reference.
class TriggerListener : public EventSystemTest {
protected:
    // A handler that writes "<tag>:<object>" and keeps the event data.
    EventTriggerListener::VoidDelegate Note(const std::string& tag) {
        // The tag is captured by copy because the handler runs long after Note has returned, when
        // the temporary string built from the literal is gone.
        return [this, tag](GameObject* go, PointerEventData& data) {
            seen.push_back(tag + ":" + (go ? go->name() : "null"));
            // Keeps the address and no copy, so a test can prove that the events share one object.
            // Compare these pointers, but don't read through them later.
            datas.push_back(&data);
        };
    }
    // OnVelorClick handlers take no arguments, so that one records a bare name and adds nothing to
    // datas: after a full click seen has six entries and datas five.
    void Watch(EventTriggerListener* l) {
        l->OnClick = Note("Click");
        l->OnDown = Note("Down");
        l->OnUp = Note("Up");
        l->OnEnter = Note("Enter");
        l->OnExit = Note("Exit");
        l->OnDragging = Note("Drag");
        l->OnBeginDragging = Note("BeginDrag");
        l->OnEndDragging = Note("EndDrag");
        l->OnInitializePotentialDragging = Note("PotentialDrag");
        l->OnVelorClick.AddListener([this] { seen.push_back("VelorClick"); });
    }

    std::vector<std::string> seen;
    std::vector<PointerEventData*> datas;
};

TEST_F(TriggerListener, GetAddsOnceAndKeepsItsVelorClick) {
    GameObject* go = Box("Play", {0, 0, 100, 100});
    EXPECT_EQ(EventTriggerListener::Get(nullptr), nullptr);
    EventTriggerListener* first = EventTriggerListener::Get(go);
    ASSERT_NE(first, nullptr);
    int velor = 0;
    // Added before the second Get, so the count tells three cases apart: 0 would mean that the
    // second Get put a fresh event in place, 2 that it hooked up the click twice.
    first->OnVelorClick.AddListener([&] { ++velor; });
    EXPECT_EQ(EventTriggerListener::Get(go), first) << "the second Get finds the listener";
    EXPECT_EQ(go->GetComponents<EventTriggerListener>().size(), 1u);

    ClickAt(50, 50);
    EXPECT_EQ(velor, 1) << "the second Get did not replace OnVelorClick";
}

TEST_F(TriggerListener, ClickRaisesOnClickThenOnVelorClickWithTheObjectAndTheEvent) {
    GameObject* go = Box("Play", {0, 0, 100, 100});
    EventTriggerListener* l = EventTriggerListener::Get(go);
    Watch(l);

    // Enter on the first move over it, then press and release without moving.
    Mouse(Kind::Move, 50, 50);
    // Lets the hover be handled before the press. Without this frame the press would arrive at a
    // new place and Down would come before Enter, as in the drag test.
    Step();
    ClickAt(50, 50);
    EXPECT_EQ(seen, (std::vector<std::string>{"Enter:Play", "Down:Play", "PotentialDrag:Play", "Up:Play",
                                              "Click:Play", "VelorClick"}));
    auto pointer = module->GetLastPointerEventData(PointerEventData::kMouseLeftId);
    ASSERT_TRUE(pointer);
    for (PointerEventData* d : datas) EXPECT_EQ(d, pointer.get()) << "every event carries the pointer's own data";

    seen.clear();
    // (300, 300) lies outside the 100 x 100 box, and seen was just cleared, so a lone Exit is
    // expected.
    Mouse(Kind::Move, 300, 300);
    Step();
    EXPECT_EQ(seen, (std::vector<std::string>{"Exit:Play"}));
}

// The move from x = 10 to 60 gives BeginDrag and the first Drag in the same frame; the move to 80
// gives the second Drag. The release at 80 is still over the knob, so the click is raised, and
// EndDrag comes after it.
TEST_F(TriggerListener, DragRaisesItsEventsInTheEventSystemsOrder) {
    GameObject* go = Box("Knob", {0, 0, 100, 100});
    Watch(EventTriggerListener::Get(go));
    Mouse(Kind::Down, 10, 10);
    Step();
    Mouse(Kind::Move, 60, 10);
    Step();
    Mouse(Kind::Move, 80, 10);
    Step();
    Mouse(Kind::Up, 80, 10);
    Step();
    // The press comes before the hover at a new place; a drag of the
    // pressed object keeps its click (the event system's rules).
    const std::vector<std::string> expected{"Down:Knob", "PotentialDrag:Knob", "Enter:Knob", "BeginDrag:Knob",
                                            "Drag:Knob", "Drag:Knob",          "Up:Knob",    "Click:Knob",
                                            "VelorClick", "EndDrag:Knob"};
    EXPECT_EQ(seen, expected);
}

TEST_F(TriggerListener, AListenerNotMadeByGetRaisesNoVelorClick) {
    GameObject* go = Box("Plain", {0, 0, 100, 100});
    // Bypasses Get, which is what switches on the extra VelorClick. OnClick works without it, and
    // a later Get returns this same listener with the switch still off.
    auto* l = go->AddComponent<EventTriggerListener>();
    Watch(l);
    ClickAt(50, 50);
    EXPECT_NE(std::find(seen.begin(), seen.end(), "Click:Plain"), seen.end());
    EXPECT_EQ(std::find(seen.begin(), seen.end(), "VelorClick"), seen.end());
    EXPECT_FALSE(l->velorClickRaised());
    EXPECT_EQ(EventTriggerListener::Get(go), l);
    EXPECT_FALSE(l->velorClickRaised()) << "Get on an existing listener changes nothing";
}

TEST_F(TriggerListener, HandlersRunInTheOrderAddedAndRemoveTakesOne) {
    GameObject* go = Box("Multi", {0, 0, 100, 100});
    EventTriggerListener* l = EventTriggerListener::Get(go);
    std::string order;
    l->OnClick.Add([&](GameObject*, PointerEventData&) { order += "a"; });
    // Add returns a token that names this one handler; Remove takes it out and leaves its
    // neighbours in their order.
    const auto b = l->OnClick.Add([&](GameObject*, PointerEventData&) { order += "b"; });
    l->OnClick.Add([&](GameObject*, PointerEventData&) { order += "c"; });
    ClickAt(50, 50);
    EXPECT_EQ(order, "abc");
    l->OnClick.Remove(b);
    rt().StepSeconds(0.5);
    ClickAt(50, 50);
    // The string isn't cleared between the clicks, so the second one appends "ac" to "abc".
    EXPECT_EQ(order, "abcac");
}

TEST_F(TriggerListener, SetCommonClickReplacesPressAndReleaseOnly) {
    GameObject* go = Box("Btn", {0, 0, 100, 100});
    EventTriggerListener* l = EventTriggerListener::Get(go);
    std::string trace;
    l->OnDown.Add([&](GameObject*, PointerEventData&) { trace += "d1 "; });
    l->OnDown.Add([&](GameObject*, PointerEventData&) { trace += "d2 "; });
    l->OnClick.Add([&](GameObject*, PointerEventData&) { trace += "click "; });
    // Two handlers sit on OnDown before this call and one after it, so d1 and d2 stay silent,
    // while the OnClick handler still runs.
    l->SetCommonClick([&](GameObject*, PointerEventData&) { trace += "down "; },
                      [&](GameObject*, PointerEventData&) { trace += "up "; });
    EXPECT_EQ(l->OnDown.count(), 1u);
    ClickAt(50, 50);
    EXPECT_EQ(trace, "down up click ");

    // Null handlers leave the events truly empty, with no null entry that a later press would try
    // to call.
    l->SetCommonClick(nullptr, nullptr);
    EXPECT_TRUE(l->OnDown.empty());
    EXPECT_TRUE(l->OnUp.empty());
    rt().StepSeconds(0.5);
    trace.clear();
    ClickAt(50, 50);
    EXPECT_EQ(trace, "click ") << "none clears the two events";
}

TEST_F(TriggerListener, RemoveDestroysTheListenerOfAnObjectOrAGraphic) {
    GameObject* bare = Box("Bare", {0, 0, 10, 10});
    EventTriggerListener::Remove(bare);  // nothing there: nothing happens
    EventTriggerListener::Remove(static_cast<GameObject*>(nullptr));
    EXPECT_EQ(bare->components().size(), 2u);

    GameObject* go = Box("Target", {0, 0, 100, 100});
    // A Handle can still be asked after its object is destroyed, which a raw pointer can't.
    Handle<EventTriggerListener> l(EventTriggerListener::Get(go));
    EventTriggerListener::Remove(go);
    // Checking after a frame makes the test hold whether the destruction is immediate or waits for
    // the end of the frame.
    Step();
    EXPECT_TRUE(l.IsNull());

    GameObject* pic = GameObject::CreateWithTransform<RectTransform>("Pic");
    auto* image = pic->AddComponent<Image>();
    Handle<EventTriggerListener> l2(EventTriggerListener::Get(pic));
    EventTriggerListener::Remove(image);
    Step();
    EXPECT_TRUE(l2.IsNull());
    EXPECT_NE(pic->GetComponent<Image>(), nullptr) << "only the listener goes";
}

TEST_F(TriggerListener, AClickHandlerThatDestroysTheObjectAtOnceEndsTheClick) {
    GameObject* go = Box("Gone", {0, 0, 100, 100});
    EventTriggerListener* l = EventTriggerListener::Get(go);
    int velor = 0;
    l->OnVelorClick.AddListener([&] { ++velor; });
    // The handler destroys the object, and with it the listener whose OnClick is still running.
    // The listener must notice this before it goes on to OnVelorClick, hence the count of 0.
    l->OnClick.Add([](GameObject* self, PointerEventData&) { Object::DestroyImmediate(self); });
    ClickAt(50, 50);
    EXPECT_EQ(velor, 0);
    // One more frame runs to show that the event system copes with its last clicked object being
    // gone.
    Step();
}

}  // namespace
}  // namespace engine
