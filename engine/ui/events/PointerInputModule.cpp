/*
 * Keeps one event record per pointer id and turns its position, front hit and button changes into
 * enter, exit, press, release, click, drag and drop events. A derived module first fetches the
 * record through the touch or mouse method, which moves it and stores the hit, and then hands it
 * to the press, release, move and drag steps. Those steps pass state on through the record: the
 * objects a press stores decide what later drags and the release send. Records stay in
 * pointerData_ until removed or cleared, so that state lasts from frame to frame.
 */
#include "engine/ui/events/PointerInputModule.h"

#include "engine/time/Time.h"
#include "engine/ui/events/EventSystem.h"
#include "engine/ui/events/ExecuteEvents.h"

namespace engine {

// False means either that the record already existed or that it is missing and was not to be made,
// so a caller passing create as false has to test data for null.
bool PointerInputModule::GetPointerData(int pointerId, std::shared_ptr<PointerEventData>& data, bool create) {
    auto it = pointerData_.find(pointerId);
    if (it != pointerData_.end()) {
        data = it->second;
        return false;
    }
    if (!create) {
        data = nullptr;
        return false;
    }
    data = std::make_shared<PointerEventData>(eventSystem());
    data->set_pointerId(pointerId);
    pointerData_.emplace(pointerId, data);
    return true;
}

// Erasing an unknown id does nothing. A caller that still holds the shared pointer can go on using
// the record.
void PointerInputModule::RemovePointerData(int pointerId) { pointerData_.erase(pointerId); }

std::shared_ptr<PointerEventData> PointerInputModule::GetLastPointerEventData(int pointerId) const {
    auto it = pointerData_.find(pointerId);
    return it == pointerData_.end() ? nullptr : it->second;
}

// Reads the object recorded as entered, without a new raycast. An unknown pointer is over nothing.
bool PointerInputModule::IsPointerOverGameObject(int pointerId) const {
    auto data = GetLastPointerEventData(pointerId);
    return data && data->pointerEnter() != nullptr;
}

std::shared_ptr<PointerEventData> PointerInputModule::GetTouchPointerEventData(const Touch& touch, bool& pressed,
                                                                               bool& released) {
    std::shared_ptr<PointerEventData> data;
    const bool created = GetPointerData(touch.fingerId, data, true);
    data->Reset();
    // A finger first seen in a later phase still counts as pressed, so its drag and release have a
    // press to belong to.
    pressed = created || touch.phase == TouchPhase::Began;
    released = touch.phase == TouchPhase::Ended || touch.phase == TouchPhase::Canceled;
    if (created) data->set_position(touch.position);
    // Needs the old position, so the new one is stored only afterwards: going from (100, 200) to
    // (103, 204) gives a delta of (3, 4). A finger that has just landed has not travelled and gets
    // zero.
    data->set_delta(pressed ? Vector2{} : touch.position - data->position());
    data->set_position(touch.position);
    data->set_button(InputButton::Left);
    data->set_scrollDelta({});
    // With an empty hit, the release finds no click handler and nothing to drop on, so a canceled
    // finger cannot click or drop.
    if (touch.phase == TouchPhase::Canceled) {
        data->set_pointerCurrentRaycast({});
    } else if (EventSystem* system = eventSystem()) {
        system->RaycastAll(*data, raycastResultCache_);
        data->set_pointerCurrentRaycast(FindFirstRaycast(raycastResultCache_));
        raycastResultCache_.clear();
    }
    return data;
}

// The result refers to a member that the next call overwrites, so a caller that runs handlers
// should copy what it needs first.
PointerInputModule::MouseState& PointerInputModule::GetMousePointerEventData(Vector2 scrollDelta) {
    auto& m = mouseState_;
    const InputState& input = Input::state();
    const Vector3 mouse = input.mousePosition();
    const Vector2 pos{mouse.x, mouse.y};

    std::shared_ptr<PointerEventData> left;
    // A new record starts at the mouse, so its first delta is zero instead of a jump from its
    // initial position.
    if (GetPointerData(PointerEventData::kMouseLeftId, left, true)) left->set_position(pos);
    left->Reset();
    left->set_delta(pos - left->position());
    left->set_position(pos);
    left->set_scrollDelta(scrollDelta);
    left->set_button(InputButton::Left);
    if (EventSystem* system = eventSystem()) {
        system->RaycastAll(*left, raycastResultCache_);
        left->set_pointerCurrentRaycast(FindFirstRaycast(raycastResultCache_));
        raycastResultCache_.clear();
    }

    // Takes position, delta, hit and entered object from the left record, which must therefore be
    // complete before this runs. Press and drag objects are not copied, as each button has its
    // own.
    auto copyOf = [&](int id, InputButton button) {
        std::shared_ptr<PointerEventData> d;
        GetPointerData(id, d, true);
        d->Reset();
        d->set_position(left->position());
        d->set_delta(left->delta());
        d->set_scrollDelta(left->scrollDelta());
        d->set_pointerCurrentRaycast(left->pointerCurrentRaycast());
        d->set_pointerEnter(left->pointerEnter());
        d->set_button(button);
        return d;
    };
    auto stateOf = [&](int button) {
        const bool down = input.GetMouseButtonDown(button);
        const bool up = input.GetMouseButtonUp(button);
        // A quick click can go down and up within one frame. Reporting only one of the two would
        // lose the press or the release.
        if (down && up) return FramePressState::PressedAndReleased;
        if (down) return FramePressState::Pressed;
        if (up) return FramePressState::Released;
        return FramePressState::NotChanged;
    };
    m.left = {stateOf(0), left};
    m.right = {stateOf(1), copyOf(PointerEventData::kMouseRightId, InputButton::Right)};
    m.middle = {stateOf(2), copyOf(PointerEventData::kMouseMiddleId, InputButton::Middle)};
    return m;
}

void PointerInputModule::DeselectIfSelectionChanged(GameObject* currentOverGo, BaseEventData& data) {
    EventSystem* system = eventSystem();
    if (system == nullptr) return;
    // Pressing a child of the selected object, such as its label, finds the same select handler
    // and keeps the selection. Pressing empty space finds none and clears it.
    GameObject* selectHandler = ExecuteEvents::GetEventHandler(currentOverGo, EventTriggerType::Select);
    if (selectHandler != system->currentSelectedGameObject()) system->SetSelectedGameObject(nullptr, &data);
}

void PointerInputModule::ProcessPress(PointerEventData& data) {
    // Held as a checked handle because the deselect and down handlers run before the last use and
    // may destroy the object; get() then gives null.
    Handle<GameObject> over = data.pointerCurrentRaycast().gameObject;
    data.set_eligibleForClick(true);
    data.set_delta({});
    data.set_dragging(false);
    data.set_useDragThreshold(true);
    data.set_pressPosition(data.position());
    data.set_pointerPressRaycast(data.pointerCurrentRaycast());

    DeselectIfSelectionChanged(over.get(), data);

    // The press is counted and recorded before OnPointerDown, so the down
    // handler sees this press's clickCount and pointerPress.
    Handle<GameObject> down = ExecuteEvents::GetEventHandler(over.get(), EventTriggerType::PointerDown);
    Handle<GameObject> click = ExecuteEvents::GetEventHandler(over.get(), EventTriggerType::PointerClick);
    GameObject* pressed = down ? down.get() : click.get();

    const float now = Time::unscaledTime();
    // Compared before set_pointerPress below records the new press. A second press on the same
    // object after 0.2 s gives clickCount 2, and one after 0.5 s starts again at 1. Since
    // clickTime moves with each press, a series goes on counting while every gap stays under the
    // limit.
    if (pressed == data.lastPress() && now - data.clickTime() < kDoubleClickTime)
        data.set_clickCount(data.clickCount() + 1);
    else
        data.set_clickCount(1);
    data.set_clickTime(now);

    data.set_pointerPress(pressed);
    data.set_rawPointerPress(over.get());
    data.set_pointerClick(click.get());
    if (down) ExecuteEvents::Execute(down.get(), data, EventTriggerType::PointerDown);

    // Looked up after OnPointerDown, so a drag handler that the down handler disabled or destroyed
    // is not chosen.
    data.set_pointerDrag(ExecuteEvents::GetEventHandler(over.get(), EventTriggerType::Drag));
    if (GameObject* drag = data.pointerDrag())
        ExecuteEvents::Execute(drag, data, EventTriggerType::InitializePotentialDrag);
}

// The order decides what handlers see: OnPointerUp and OnPointerClick run with the press still
// recorded, while OnEndDrag runs after the press is cleared but with pointerDrag and dragging
// still set.
void PointerInputModule::ProcessRelease(PointerEventData& data, GameObject* currentOverGo) {
    Handle<GameObject> over(currentOverGo);
    ExecuteEvents::Execute(data.pointerPress(), data, EventTriggerType::PointerUp);

    GameObject* clickHandler = ExecuteEvents::GetEventHandler(over.get(), EventTriggerType::PointerClick);
    // The null test matters: with no click handler at the press or at the release, the two would
    // otherwise compare equal.
    if (data.pointerClick() != nullptr && data.pointerClick() == clickHandler && data.eligibleForClick())
        ExecuteEvents::Execute(data.pointerClick(), data, EventTriggerType::PointerClick);
    else if (data.pointerDrag() != nullptr && data.dragging())
        ExecuteEvents::ExecuteHierarchy(over.get(), data, EventTriggerType::Drop);

    data.set_eligibleForClick(false);
    data.set_pointerPress(nullptr);
    data.set_rawPointerPress(nullptr);
    data.set_pointerClick(nullptr);

    if (data.pointerDrag() != nullptr && data.dragging())
        ExecuteEvents::Execute(data.pointerDrag(), data, EventTriggerType::EndDrag);
    data.set_dragging(false);
    data.set_pointerDrag(nullptr);
}

void PointerInputModule::ProcessMove(PointerEventData& data) {
    HandlePointerExitAndEnter(data, data.pointerCurrentRaycast().gameObject.get());
}

bool PointerInputModule::ShouldStartDrag(Vector2 pressPos, Vector2 currentPos, float threshold, bool useDragThreshold) {
    if (!useDragThreshold) return true;
    // Squared lengths give the same answer without a square root. With a threshold of 10, a
    // distance of (6, 8) gives 36 + 64 = 100, which starts the drag; (6, 7) gives 85, which does
    // not.
    return (pressPos - currentPos).sqrMagnitude() >= threshold * threshold;
}

void PointerInputModule::ProcessDrag(PointerEventData& data) {
    // After a release in the same frame pointerDrag is already null, so nothing is sent.
    if (!data.IsPointerMoving() || data.pointerDrag() == nullptr) return;
    EventSystem* system = eventSystem();
    const float threshold = system ? static_cast<float>(system->pixelDragThreshold()) : 0.0f;
    if (!data.dragging() &&
        ShouldStartDrag(data.pressPosition(), data.position(), threshold, data.useDragThreshold())) {
        // OnBeginDrag still sees dragging as false; the OnDrag that follows in this call sees it
        // as true.
        ExecuteEvents::Execute(data.pointerDrag(), data, EventTriggerType::BeginDrag);
        data.set_dragging(true);
    }
    if (!data.dragging()) return;
    // The drag belongs to another object than the press: the press is over.
    if (data.pointerPress() != data.pointerDrag()) {
        // Later drag frames come through here too, but pointerPress is null by then and Execute
        // calls nothing for a null target, so OnPointerUp is not repeated.
        ExecuteEvents::Execute(data.pointerPress(), data, EventTriggerType::PointerUp);
        data.set_eligibleForClick(false);
        data.set_pointerPress(nullptr);
        data.set_rawPointerPress(nullptr);
        data.set_pointerClick(nullptr);
    }
    ExecuteEvents::Execute(data.pointerDrag(), data, EventTriggerType::Drag);
}

void PointerInputModule::ClearSelection() {
    // Exit handlers may change the pointers: walk a copy.
    const auto all = pointerData_;
    // The copied map shares ownership of the records, so each one outlives a handler that removes
    // it.
    for (const auto& [id, data] : all) HandlePointerExitAndEnter(*data, nullptr);
    pointerData_.clear();
    if (EventSystem* system = eventSystem()) system->SetSelectedGameObject(nullptr, &GetBaseEventData());
}

void PointerInputModule::DeactivateModule() { ClearSelection(); }

}  // namespace engine
