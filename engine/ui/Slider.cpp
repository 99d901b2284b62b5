/*
 * Turns pointer drags, move events and direct setter calls into one clamped value, and shows it by
 * moving the anchors of the fill and handle rects. Input goes through set_normalizedValue or
 * set_value into Set, which clamps, stores, redraws and then notifies. UpdateVisuals is the one
 * place that writes anchors, working from normalizedValue and the direction. A press fixes
 * grabOffset_, which later drags subtract, so OnPointerDown has to come before OnDrag.
 */
#include "engine/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/FieldTable.h"
#include "engine/core/Transform.h"
#include "engine/math/Mathf.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/events/EventData.h"

namespace engine {

VELOR_COMPONENT(Slider)

void Slider::set_fillRect(Handle<RectTransform> r) {
    fillRect_ = r;
    UpdateVisuals();
}
void Slider::set_handleRect(Handle<RectTransform> r) {
    handleRect_ = r;
    UpdateVisuals();
}
void Slider::set_direction(Direction d) {
    direction_ = d;
    UpdateVisuals();
}
void Slider::set_minValue(float v) {
    minValue_ = v;
    // Set returns early when the value still fits, yet the same value now sits elsewhere in the
    // range, hence the separate UpdateVisuals. With value 5, widening 0..10 to 0..20 moves the
    // handle from 0.5 to 0.25.
    Set(value_, true);
    UpdateVisuals();
}
void Slider::set_maxValue(float v) {
    maxValue_ = v;
    Set(value_, true);
    UpdateVisuals();
}
void Slider::set_wholeNumbers(bool v) {
    wholeNumbers_ = v;
    Set(value_, true);
    UpdateVisuals();
}

float Slider::ClampValue(float v) const {
    // Ordering the bounds first lets minValue exceed maxValue. Rounding comes after the clamp, and
    // halves go away from zero, so 2.5 becomes 3.
    float c = Mathf::Clamp(v, std::min(minValue_, maxValue_), std::max(minValue_, maxValue_));
    if (wholeNumbers_) c = std::round(c);
    return c;
}

float Slider::value() const { return wholeNumbers_ ? std::round(value_) : value_; }

float Slider::normalizedValue() const {
    // Equal bounds would divide by zero. A reversed range works: min 10, max 0 and value 2.5 give
    // -7.5 / -10 = 0.75.
    if (minValue_ == maxValue_) return 0.0f;
    return Mathf::Clamp01((value() - minValue_) / (maxValue_ - minValue_));
}

void Slider::set_normalizedValue(float v) { set_value(minValue_ + (maxValue_ - minValue_) * Mathf::Clamp01(v)); }

// The tenth keeps the sign of the range, so with min 10 and max 0 the step is -1 and adding it
// still moves towards maxValue.
float Slider::stepSize() const { return wholeNumbers_ ? 1.0f : (maxValue_ - minValue_) * 0.1f; }

void Slider::Set(float v, bool notify) {
    const float next = ClampValue(v);
    // Compares after clamping, so pushing past an end that is already reached neither redraws nor
    // notifies.
    if (value_ == next) return;
    // Stored and drawn before the event fires, so a listener reads the new value, and one that
    // sets the same value again stops at the check above.
    value_ = next;
    UpdateVisuals();
    if (notify) onValueChanged_.Invoke(next);
}

void Slider::UpdateVisuals() {
    const int a = axis();
    const float nv = normalizedValue();
    if (RectTransform* fill = fillRect_.get()) {
        Vector2 min(0, 0), max(1, 1);
        // The fill grows from the end where the value is minimal. At 0.25 it spans 0..0.25, or
        // 0.75..1 when reversed; the other axis stays stretched over 0..1.
        if (reverseValue()) min[a] = 1.0f - nv;
        else max[a] = nv;
        fill->set_anchorMin(min);
        fill->set_anchorMax(max);
    }
    if (RectTransform* handle = handleRect_.get()) {
        Vector2 min(0, 0), max(1, 1);
        // Both anchors coincide along the axis, which pins the handle to a single point of its
        // parent.
        min[a] = max[a] = reverseValue() ? 1.0f - nv : nv;
        handle->set_anchorMin(min);
        handle->set_anchorMax(max);
    }
}

RectTransform* Slider::track() const {
    // A set handle decides alone: if its parent is not a RectTransform the result is null, and the
    // fill is not tried.
    if (RectTransform* h = handleRect_.get()) return dynamic_cast<RectTransform*>(h->parent());
    if (RectTransform* f = fillRect_.get()) return dynamic_cast<RectTransform*>(f->parent());
    return nullptr;
}

bool Slider::MayDrag(const PointerEventData& eventData) const {
    return isActiveAndEnabled() && IsInteractable() && eventData.button() == InputButton::Left;
}

void Slider::UpdateDrag(const PointerEventData& eventData, Camera* cam) {
    RectTransform* clickRect = track();
    if (!clickRect) return;
    const Rect r = clickRect->rect();
    const int a = axis();
    // Guards the division below while the track has no extent along the axis.
    if (r.size()[a] <= 0.0f) return;
    Vector2 local;
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(clickRect, eventData.position(), cam, local)) return;
    // Measures from the rect's own origin rather than the pivot. With a 200 wide track starting at
    // x -100, a local x of 50 and no offset, this gives 150 / 200 = 0.75.
    local = local - r.position() - grabOffset_;
    const float v = Mathf::Clamp01(local[a] / r.size()[a]);
    set_normalizedValue(reverseValue() ? 1.0f - v : v);
}

void Slider::OnPointerDown(PointerEventData& eventData) {
    if (!MayDrag(eventData)) return;
    Selectable::OnPointerDown(eventData);
    // Cleared on each accepted press, so an offset from an earlier grab cannot shift a press on
    // the track.
    grabOffset_ = Vector2();
    Camera* cam = eventData.pressEventCamera();
    RectTransform* handle = handleRect_.get();
    if (handle && RectTransformUtility::RectangleContainsScreenPoint(handle, eventData.position(), cam)) {
        // Grabbed on the handle: keep the point under the pointer.
        Vector2 local;
        if (RectTransformUtility::ScreenPointToLocalPointInRectangle(handle, eventData.position(), cam, local))
            grabOffset_ = local - handle->rect().center();
    } else {
        UpdateDrag(eventData, cam);
    }
}

void Slider::OnDrag(PointerEventData& eventData) {
    // Checked again on each event, so a slider that becomes disabled or non-interactable mid-drag
    // stops following the pointer.
    if (!MayDrag(eventData)) return;
    UpdateDrag(eventData, eventData.pressEventCamera());
}

void Slider::OnInitializePotentialDrag(PointerEventData& eventData) { eventData.set_useDragThreshold(false); }

void Slider::OnMove(AxisEventData& eventData) {
    if (!isActiveAndEnabled() || !IsInteractable()) {
        Selectable::OnMove(eventData);
        return;
    }
    const bool horizontal = axis() == 0;
    // Left and Down lower the value unless the direction is reversed. With RightToLeft over 0..1,
    // Left gives value + 0.1, which moves the handle left.
    const float sign = reverseValue() ? -1.0f : 1.0f;
    switch (eventData.moveDir()) {
        case MoveDirection::Left:
        case MoveDirection::Right:
            // A neighbour found on that side takes the move; the value steps only when there is
            // none, which the overrides below ensure in Automatic mode.
            if (horizontal && FindSelectableOnLeft() == nullptr && eventData.moveDir() == MoveDirection::Left)
                set_value(value() - sign * stepSize());
            else if (horizontal && FindSelectableOnRight() == nullptr && eventData.moveDir() == MoveDirection::Right)
                set_value(value() + sign * stepSize());
            else
                Selectable::OnMove(eventData);
            break;
        case MoveDirection::Up:
        case MoveDirection::Down:
            if (!horizontal && FindSelectableOnDown() == nullptr && eventData.moveDir() == MoveDirection::Down)
                set_value(value() - sign * stepSize());
            else if (!horizontal && FindSelectableOnUp() == nullptr && eventData.moveDir() == MoveDirection::Up)
                set_value(value() + sign * stepSize());
            else
                Selectable::OnMove(eventData);
            break;
        case MoveDirection::None: break;
    }
}

// Along its own axis (Automatic navigation) the slider keeps the move for its value.
Selectable* Slider::FindSelectableOnLeft() const {
    if (navigation().mode == Navigation::Mode::Automatic && axis() == 0) return nullptr;
    return Selectable::FindSelectableOnLeft();
}
Selectable* Slider::FindSelectableOnRight() const {
    if (navigation().mode == Navigation::Mode::Automatic && axis() == 0) return nullptr;
    return Selectable::FindSelectableOnRight();
}
Selectable* Slider::FindSelectableOnUp() const {
    if (navigation().mode == Navigation::Mode::Automatic && axis() == 1) return nullptr;
    return Selectable::FindSelectableOnUp();
}
Selectable* Slider::FindSelectableOnDown() const {
    if (navigation().mode == Navigation::Mode::Automatic && axis() == 1) return nullptr;
    return Selectable::FindSelectableOnDown();
}

void Slider::OnEnable() {
    Selectable::OnEnable();
    // Assigned directly instead of through Set, so enabling brings the value into range without
    // calling onValueChanged.
    value_ = ClampValue(value_);
    UpdateVisuals();
}

void Slider::OnRectTransformDimensionsChange() { UpdateVisuals(); }

}  // namespace engine
