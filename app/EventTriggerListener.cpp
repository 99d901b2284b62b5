/*
 * Turns the event system's pointer and drag callbacks into multicast events that other code can
 * attach to. Callers fetch a listener through Get and set its events; each callback then passes
 * through Raise, which hands on the listener's object and the event data. A click goes on to a
 * second, parameterless event when the listener's flag is set.
 */
#include "app/EventTriggerListener.h"

#include "engine/core/FieldTable.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/events/EventData.h"

VELOR_COMPONENT(VESKO::MODULE::EventTriggerListener)

namespace VESKO::MODULE {

using engine::GameObject;
using engine::PointerEventData;

EventTriggerListener* EventTriggerListener::Get(GameObject* go) {
    if (go == nullptr || engine::Handle<GameObject>(go).IsNull()) return nullptr;
    // A listener already on the object is returned as it is, flag included, so one added by other
    // means keeps OnVelorClick silent.
    if (auto* listener = go->GetComponent<EventTriggerListener>()) return listener;
    auto* listener = go->AddComponent<EventTriggerListener>();
    if (listener != nullptr) listener->velorClickRaised_ = true;
    return listener;
}

void EventTriggerListener::Remove(GameObject* go) {
    if (go == nullptr) return;
    if (auto* listener = go->GetComponent<EventTriggerListener>()) engine::Object::Destroy(listener);
}

void EventTriggerListener::Remove(engine::Graphic* graphic) {
    if (graphic != nullptr) Remove(graphic->gameObject());
}

void EventTriggerListener::SetCommonClick(VoidDelegate onPointDown, VoidDelegate onPointUp) {
    // This assigns rather than adds, so handlers attached to OnDown earlier are dropped and
    // calling twice does not stack two presses.
    OnDown = std::move(onPointDown);
    OnUp = std::move(onPointUp);
}

void EventTriggerListener::Raise(const VoidDelegate& event, PointerEventData& eventData) {
    if (event.empty()) return;
    event.Invoke(gameObject(), eventData);
}

void EventTriggerListener::OnPointerClick(PointerEventData& eventData) {
    // A handler may destroy this listener at once; the second event is then
    // not raised.
    engine::Handle<EventTriggerListener> self(this);
    Raise(OnClick, eventData);
    // The handle is tested before the flag, since the flag is a member and must not be read once
    // the listener is gone.
    if (self.IsNull() || !velorClickRaised_) return;
    OnVelorClick.Invoke();
}

void EventTriggerListener::OnPointerDown(PointerEventData& eventData) { Raise(OnDown, eventData); }
void EventTriggerListener::OnPointerEnter(PointerEventData& eventData) { Raise(OnEnter, eventData); }
void EventTriggerListener::OnPointerExit(PointerEventData& eventData) { Raise(OnExit, eventData); }
void EventTriggerListener::OnPointerUp(PointerEventData& eventData) { Raise(OnUp, eventData); }
void EventTriggerListener::OnDrag(PointerEventData& eventData) { Raise(OnDragging, eventData); }
void EventTriggerListener::OnBeginDrag(PointerEventData& eventData) { Raise(OnBeginDragging, eventData); }
void EventTriggerListener::OnEndDrag(PointerEventData& eventData) { Raise(OnEndDragging, eventData); }
void EventTriggerListener::OnInitializePotentialDrag(PointerEventData& eventData) {
    Raise(OnInitializePotentialDragging, eventData);
}

}  // namespace VESKO::MODULE
