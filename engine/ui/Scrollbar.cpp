/*
 * Turns pointer, drag and move input into a value from 0 to 1 and shows that value through the
 * handle's anchors inside its parent rect. Input handlers go through set_value to Set, which
 * snaps, stores, redraws and then notifies. A press starts paging, which Update repeats from the
 * stored press position until the handle covers it, a drag begins, the pointer is released or the
 * bar is disabled. Direction is reduced to an axis index and a reverse flag, which the drawing and
 * input code both consult.
 */
#include "engine/ui/Scrollbar.h"

#include <cmath>

#include "engine/core/FieldTable.h"
#include "engine/math/Mathf.h"
#include "engine/time/Time.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/events/EventData.h"

namespace engine {

VELOR_COMPONENT(Scrollbar)

namespace {
constexpr float kRepeatDelay = 0.5f;
constexpr float kRepeatInterval = 0.1f;
}  // namespace

void Scrollbar::set_handleRect(Handle<RectTransform> r) {
    handleRect_ = r;
    UpdateVisuals();
}
void Scrollbar::set_direction(Direction d) {
    direction_ = d;
    UpdateVisuals();
}
void Scrollbar::set_size(float s) {
    size_ = Mathf::Clamp01(s);
    UpdateVisuals();
}
// The stored value is snapped again under the new count, so this can fire onValueChanged. Going to
// 3 steps at 0.4 gives round(0.8) / 2 = 0.5 and notifies with 0.5.
void Scrollbar::set_numberOfSteps(int n) {
    numberOfSteps_ = n;
    Set(value_, true);
}

float Scrollbar::Snap(float v) const {
    v = Mathf::Clamp01(v);
    if (numberOfSteps_ > 1) v = std::round(v * static_cast<float>(numberOfSteps_ - 1)) / static_cast<float>(numberOfSteps_ - 1);
    return v;
}

float Scrollbar::value() const { return Snap(value_); }

void Scrollbar::Set(float v, bool notify) {
    const float next = Snap(v);
    // The comparison comes after snapping, so a request that lands on the current stop changes
    // nothing and fires no event.
    if (next == value_) return;
    value_ = next;
    // The handle moves before listeners run, so they see it already in its new place.
    UpdateVisuals();
    if (notify) onValueChanged_.Invoke(next);
}

void Scrollbar::UpdateVisuals() {
    RectTransform* handle = handleRect_.get();
    if (!handle) return;
    const int a = axis();
    // Only 1 - size of the track is free for the handle's start. Value 0.5 with size 0.2 gives
    // anchors 0.4 to 0.6. Reversed, value 0.25 gives 0.2 first, then 1 - 0.2 - 0.2 = 0.6, so 0.6
    // to 0.8. The other axis keeps 0 to 1 and fills the track.
    float start = value() * (1.0f - size_);
    if (reverseValue()) start = 1.0f - start - size_;
    Vector2 min(0, 0), max(1, 1);
    min[a] = start;
    max[a] = start + size_;
    handle->set_anchorMin(min);
    handle->set_anchorMax(max);
}

RectTransform* Scrollbar::track() const {
    RectTransform* h = handleRect_.get();
    // Null when there is no handle or its parent is not a RectTransform; OnDrag then ignores the
    // drag.
    return h ? dynamic_cast<RectTransform*>(h->parent()) : nullptr;
}

bool Scrollbar::MayDrag(const PointerEventData& eventData) const {
    return isActiveAndEnabled() && IsInteractable() && eventData.button() == InputButton::Left;
}

void Scrollbar::OnInitializePotentialDrag(PointerEventData& eventData) { eventData.set_useDragThreshold(false); }

void Scrollbar::OnBeginDrag(PointerEventData& eventData) {
    paging_ = false;
    if (!MayDrag(eventData) || !handleRect_) return;
    // A zero offset stays in force when the press was outside the handle, so the drag then centres
    // the handle on the pointer.
    grabOffset_ = Vector2();
    Vector2 local;
    Camera* cam = eventData.pressEventCamera();
    // The press position is used, not the current one, because the pointer may have moved before
    // the drag began.
    if (RectTransformUtility::RectangleContainsScreenPoint(handleRect_.get(), eventData.pressPosition(), cam) &&
        RectTransformUtility::ScreenPointToLocalPointInRectangle(handleRect_.get(), eventData.pressPosition(), cam,
                                                                 local))
        grabOffset_ = local - handleRect_->rect().center();
}

void Scrollbar::OnDrag(PointerEventData& eventData) {
    if (!MayDrag(eventData)) return;
    RectTransform* container = track();
    if (!container) return;
    const Rect r = container->rect();
    const int a = axis();
    Vector2 local;
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(container, eventData.position(),
                                                                  eventData.pressEventCamera(), local))
        return;
    // Where the handle's centre should be, from the track's min corner.
    const Vector2 centre = local - grabOffset_ - r.position();
    // Free travel of the handle in track units. A track 200 long with size 0.2 leaves 160 for a
    // handle of 40, so a centre at 100 gives (100 - 20) / 160 = 0.5. A handle that fills the track
    // has no travel, and returning here avoids dividing by zero.
    const float remaining = r.size()[a] * (1.0f - size_);
    if (remaining <= 0.0f) return;
    float v = Mathf::Clamp01((centre[a] - r.size()[a] * size_ * 0.5f) / remaining);
    set_value(reverseValue() ? 1.0f - v : v);
}

bool Scrollbar::PageTowardPointer() {
    RectTransform* handle = handleRect_.get();
    if (!handle) return false;
    if (RectTransformUtility::RectangleContainsScreenPoint(handle, pagePointer_, pageCamera_)) return false;
    Vector2 local;
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(handle, pagePointer_, pageCamera_, local))
        return false;
    const int a = axis();
    const float axisCoord = local[a];
    const Rect hr = handle->rect();
    // With steps, one page is exactly one gap between stops, 0.25 for 5 steps; a smaller amount
    // could snap back to where it started. Without steps a page is the handle's own share.
    const float step = numberOfSteps_ > 1 ? 1.0f / static_cast<float>(numberOfSteps_ - 1) : size_;
    // Past the handle's far edge in value order: up, else down.
    const bool beyond = axisCoord > hr.max()[a];
    // The far edge is the higher-value side only on a bar that is not reversed, so the test flips
    // for the other two directions.
    const bool up = reverseValue() ? !beyond : beyond;
    set_value(value() + (up ? step : -step));
    return true;
}

void Scrollbar::OnPointerDown(PointerEventData& eventData) {
    if (!MayDrag(eventData)) return;
    Selectable::OnPointerDown(eventData);
    // Update has no event data, so the position and camera of the press are kept for the repeats.
    pagePointer_ = eventData.position();
    pageCamera_ = eventData.pressEventCamera();
    // The first page happens at once. A press on the handle itself returns false and leaves paging
    // off.
    paging_ = PageTowardPointer();
    nextPage_ = Time::unscaledTime() + kRepeatDelay;
}

void Scrollbar::OnPointerUp(PointerEventData& eventData) {
    paging_ = false;
    Selectable::OnPointerUp(eventData);
}

void Scrollbar::Update() {
    // Each call pages at most once, and the next time counts from now, so a long frame does not
    // cause a burst of pages.
    if (!paging_ || Time::unscaledTime() < nextPage_) return;
    paging_ = PageTowardPointer();
    nextPage_ = Time::unscaledTime() + kRepeatInterval;
}

void Scrollbar::OnMove(AxisEventData& eventData) {
    if (!isActiveAndEnabled() || !IsInteractable()) {
        Selectable::OnMove(eventData);
        return;
    }
    // Up and right raise the value on screen; a reversed bar raises it the
    // other way.
    const float sign = reverseValue() ? -1.0f : 1.0f;
    const MoveDirection dir = eventData.moveDir();
    const bool horizontal = axis() == 0;
    // next is the neighbour in the move's direction, and delta is non-zero only along the bar's
    // own axis. The value changes only when there is a delta and no neighbour; otherwise the base
    // class navigates. On a RightToLeft bar without steps, Right at 0.5 gives 0.5 - 0.1 = 0.4,
    // which moves the handle right.
    Selectable* next = nullptr;
    float delta = 0.0f;
    switch (dir) {
        case MoveDirection::Left: next = FindSelectableOnLeft(), delta = horizontal ? -1.0f : 0.0f; break;
        case MoveDirection::Right: next = FindSelectableOnRight(), delta = horizontal ? 1.0f : 0.0f; break;
        case MoveDirection::Down: next = FindSelectableOnDown(), delta = horizontal ? 0.0f : -1.0f; break;
        case MoveDirection::Up: next = FindSelectableOnUp(), delta = horizontal ? 0.0f : 1.0f; break;
        case MoveDirection::None: return;
    }
    if (delta != 0.0f && next == nullptr) set_value(value() + sign * delta * keyStep());
    else Selectable::OnMove(eventData);
}

// Along its own axis (Automatic navigation) the bar keeps the move for its value.
Selectable* Scrollbar::FindSelectableOnLeft() const {
    // Null here makes OnMove step the value. Other modes still ask the base class, so an Explicit
    // neighbour along the axis wins over the value change.
    if (navigation().mode == Navigation::Mode::Automatic && axis() == 0) return nullptr;
    return Selectable::FindSelectableOnLeft();
}
Selectable* Scrollbar::FindSelectableOnRight() const {
    if (navigation().mode == Navigation::Mode::Automatic && axis() == 0) return nullptr;
    return Selectable::FindSelectableOnRight();
}
Selectable* Scrollbar::FindSelectableOnUp() const {
    if (navigation().mode == Navigation::Mode::Automatic && axis() == 1) return nullptr;
    return Selectable::FindSelectableOnUp();
}
Selectable* Scrollbar::FindSelectableOnDown() const {
    if (navigation().mode == Navigation::Mode::Automatic && axis() == 1) return nullptr;
    return Selectable::FindSelectableOnDown();
}

void Scrollbar::OnEnable() {
    Selectable::OnEnable();
    // Written directly rather than through Set, so enabling the bar does not notify listeners.
    value_ = Snap(value_);
    UpdateVisuals();
}

void Scrollbar::OnDisable() {
    // Without this a bar disabled during a press would go on paging when enabled again.
    paging_ = false;
    Selectable::OnDisable();
}

void Scrollbar::OnRectTransformDimensionsChange() { UpdateVisuals(); }

}  // namespace engine
