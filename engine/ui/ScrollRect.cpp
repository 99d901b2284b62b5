/*
 * Scrolls a content rect inside a view by drag, wheel, glide and scrollbars. The input handlers
 * and the normalized setters write the content's anchoredPosition; LateUpdate then adds the
 * elastic return, glide or clamping and compares the result with the state saved by UpdatePrevData
 * to decide whether the bars and onValueChanged need telling. The cached view and content boxes,
 * both in the view's local space, are shared by nearly all of this, so UpdateBounds has to run
 * before CalculateOffset is asked anything. Bars report back through OnScrollbarValue, which
 * ignores changes made while UpdateScrollbars is writing.
 */
#include "engine/ui/ScrollRect.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/FieldTable.h"
#include "engine/core/GameObject.h"
#include "engine/math/Mathf.h"
#include "engine/time/Time.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/Scrollbar.h"
#include "engine/ui/UIModule.h"
#include "engine/ui/events/EventData.h"

namespace engine {

VELOR_COMPONENT(ScrollRect)

namespace {
// Drags are the left button's or a finger's (a finger reports Left).
bool DragsContent(const PointerEventData& d) { return d.button() == InputButton::Left; }
}  // namespace

void ScrollRect::set_content(RectTransform* v) {
    content_ = v;
    if (v) {
        // Taking the new content's bounds and position as the previous state keeps the swap itself
        // from counting as movement in the next LateUpdate.
        UpdateBounds();
        UpdatePrevData();
    }
}

void ScrollRect::set_viewport(RectTransform* v) {
    viewport_ = v;
    if (content_) {
        UpdateBounds();
        UpdatePrevData();
    }
}

RectTransform* ScrollRect::viewRect() const {
    if (RectTransform* v = viewport_.get()) return v;
    return dynamic_cast<RectTransform*>(transform());
}

bool ScrollRect::IsActive() const { return isActiveAndEnabled() && content_.get() != nullptr; }

void ScrollRect::OnEnable() {
    ListenToBars();
    if (content_) {
        // Visibility comes first because it may resize the viewport; the bounds, and the bar sizes
        // made from them, must see the final size.
        UpdateScrollbarVisibility();
        UpdateBounds();
        UpdatePrevData();
        UpdateScrollbars();
    }
}

void ScrollRect::OnDisable() {
    StopListening();
    // A drag cut off here stays ended: after enabling again, OnDrag does nothing until a new
    // OnBeginDrag.
    dragging_ = false;
    scrolling_ = false;
    velocity_ = {};
}

void ScrollRect::EnsureLayoutHasRebuilt() {
    // Inside a rebuild the bounds are what the rebuild is making; outside,
    // pending marks would leave them a frame behind.
    UIModule* ui = UIModule::Find();
    if (ui && !ui->rebuildingLayout && !ui->layoutQueue.empty()) LayoutRebuilder::RebuildMarked();
}

ScrollRect::Box ScrollRect::ViewBounds() const {
    RectTransform* view = viewRect();
    if (!view) return {};
    const Rect& r = view->rect();
    return {{r.xMin(), r.yMin()}, {r.xMax(), r.yMax()}};
}

ScrollRect::Box ScrollRect::ContentBounds() const {
    RectTransform* content = content_.get();
    RectTransform* view = viewRect();
    if (!content || !view) return {};
    Vector3 corners[4];
    content->GetWorldCorners(corners);
    constexpr float inf = std::numeric_limits<float>::infinity();
    // The box starts inside out, so the first corner sets both ends. Taking the extremes of all
    // four corners gives an upright box even for content rotated against the view.
    Box b{{inf, inf}, {-inf, -inf}};
    for (const Vector3& c : corners) {
        const Vector3 p = view->InverseTransformPoint(c);
        b.min = {std::min(b.min.x, p.x), std::min(b.min.y, p.y)};
        b.max = {std::max(b.max.x, p.x), std::max(b.max.y, p.y)};
    }
    return b;
}

ScrollRect::Box ScrollRect::AdjustedContentBounds(const Box& view) const {
    Box b = ContentBounds();
    if (!content_) return b;
    // Content smaller than the view fills it around the content's pivot.
    const Vector2 pivot = content_->pivot();
    for (int axis = 0; axis < 2; ++axis) {
        // With a view of 0..300, content at 200..300 and a pivot of 1, the excess is 200: min
        // drops to 0 and max stays 300. The box then matches the view and no edge pulls at the
        // content.
        const float excess = view.size()[axis] - b.size()[axis];
        if (excess <= 0) continue;
        b.min[axis] -= excess * pivot[axis];
        b.max[axis] += excess * (1 - pivot[axis]);
    }
    return b;
}

void ScrollRect::UpdateBounds() {
    // The view box is made first, as the content box is widened to it.
    viewBounds_ = ViewBounds();
    contentBounds_ = AdjustedContentBounds(viewBounds_);
}

// The result is what to add to the move to bring the content back to its edge. With a view of
// 0..300 and content of 0..900, a delta of 50 puts the content's min at 50 and gives -50. Axes
// that do not scroll give 0. One edge per axis is enough to test, since the adjusted content box
// is no smaller than the view.
Vector2 ScrollRect::CalculateOffset(Vector2 delta) const {
    Vector2 offset;
    if (movementType_ == MovementType::Unrestricted) return offset;
    for (int axis = 0; axis < 2; ++axis) {
        if (!(axis == 0 ? horizontal_ : vertical_)) continue;
        const float min = contentBounds_.min[axis] + delta[axis];
        const float max = contentBounds_.max[axis] + delta[axis];
        if (min > viewBounds_.min[axis]) offset[axis] = viewBounds_.min[axis] - min;
        else if (max < viewBounds_.max[axis]) offset[axis] = viewBounds_.max[axis] - max;
    }
    return offset;
}

float ScrollRect::RubberDelta(float overStretching, float viewSize) {
    if (viewSize <= 0) return 0;
    // The give grows ever more slowly, stays below viewSize and keeps the sign of the overstretch:
    // 100 over in a view of 100 gives (1 - 1 / 1.55) * 100, about 35.5.
    return (1 - 1 / (std::fabs(overStretching) * 0.55f / viewSize + 1)) * viewSize * Mathf::Sign(overStretching);
}

void ScrollRect::SetContentAnchoredPosition(Vector2 position) {
    RectTransform* content = content_.get();
    if (!content) return;
    // An axis that is switched off keeps its present position, whatever the caller asked for.
    if (!horizontal_) position.x = content->anchoredPosition().x;
    if (!vertical_) position.y = content->anchoredPosition().y;
    if (position != content->anchoredPosition()) {
        content->set_anchoredPosition(position);
        // The write has already placed the content, so the boxes are refreshed here for callers
        // that go on to use them.
        UpdateBounds();
    }
}

void ScrollRect::OnInitializePotentialDrag(PointerEventData& eventData) {
    if (!DragsContent(eventData)) return;
    // Pressing alone stops a glide, before any drag has begun.
    velocity_ = {};
}

void ScrollRect::OnBeginDrag(PointerEventData& eventData) {
    if (!DragsContent(eventData) || !IsActive()) return;
    UpdateBounds();
    pointerStartLocalCursor_ = {};
    // The start is measured with the same view and press camera as OnDrag uses, so the two local
    // points can be subtracted. A point that misses the view's plane leaves the start at zero.
    RectTransformUtility::ScreenPointToLocalPointInRectangle(viewRect(), eventData.position(),
                                                             eventData.pressEventCamera(), pointerStartLocalCursor_);
    contentStartPosition_ = content_->anchoredPosition();
    dragging_ = true;
}

void ScrollRect::OnEndDrag(PointerEventData& eventData) {
    if (!DragsContent(eventData)) return;
    // Velocity is left alone so that the next LateUpdate can carry on as a glide. IsActive is not
    // asked, so the flag clears even if the content went away during the drag.
    dragging_ = false;
}

void ScrollRect::OnDrag(PointerEventData& eventData) {
    if (!dragging_ || !DragsContent(eventData) || !IsActive()) return;
    Vector2 localCursor;
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(viewRect(), eventData.position(),
                                                                  eventData.pressEventCamera(), localCursor))
        return;
    UpdateBounds();
    // The position is always worked out from the start of the drag, not from the last event, so
    // elastic resistance does not add up from one event to the next.
    Vector2 position = contentStartPosition_ + (localCursor - pointerStartLocalCursor_);
    // The edges are checked from where the content is now.
    const Vector2 offset = CalculateOffset(position - content_->anchoredPosition());
    // This puts the content exactly at the edge; Elastic then lets part of the overshoot back in.
    // Pulled 100 past the edge of a view of 100, offset is -100 and the content ends about 35.5
    // past it.
    position += offset;
    if (movementType_ == MovementType::Elastic) {
        for (int axis = 0; axis < 2; ++axis)
            if (offset[axis] != 0) position[axis] -= RubberDelta(offset[axis], viewBounds_.size()[axis]);
    }
    SetContentAnchoredPosition(position);
}

void ScrollRect::OnScroll(PointerEventData& eventData) {
    if (!IsActive()) return;
    EnsureLayoutHasRebuilt();
    UpdateBounds();
    Vector2 delta = eventData.scrollDelta();
    delta.y = -delta.y;
    if (vertical_ && !horizontal_) {
        // The sideways amount replaces y after y was negated, so it keeps its own sign: a wheel
        // step of (3, 1) moves the content by +3 on y, before sensitivity.
        if (std::fabs(delta.x) > std::fabs(delta.y)) delta.y = delta.x;
        delta.x = 0;
    }
    if (horizontal_ && !vertical_) {
        if (std::fabs(delta.y) > std::fabs(delta.x)) delta.x = delta.y;
        delta.y = 0;
    }
    // The flag lasts until the end of the next LateUpdate, where it slows the elastic return.
    if (eventData.IsScrolling()) scrolling_ = true;
    Vector2 position = content_->anchoredPosition() + delta * scrollSensitivity_;
    // Only Clamped is held at the edge here; Elastic may overshoot and is drawn back by
    // LateUpdate.
    if (movementType_ == MovementType::Clamped) position += CalculateOffset(position - content_->anchoredPosition());
    SetContentAnchoredPosition(position);
    UpdateBounds();
}

Scrollbar* ScrollRect::BarOf(int axis) const {
    return axis == 0 ? horizontalScrollbar_.get() : verticalScrollbar_.get();
}

void ScrollRect::SetScrollbar(int axis, Scrollbar* bar) {
    // Listeners are dropped before the field changes and both bars are subscribed again below.
    // While disabled, that is left to OnEnable.
    StopListening();
    (axis == 0 ? horizontalScrollbar_ : verticalScrollbar_) = bar;
    if (isActiveAndEnabled()) {
        ListenToBars();
        UpdateScrollbars();
    }
}

void ScrollRect::SetVisibility(int axis, ScrollbarVisibility v) {
    (axis == 0 ? horizontalScrollbarVisibility_ : verticalScrollbarVisibility_) = v;
    // A bar hidden while it auto-hid shows again once it is permanent.
    if (v == ScrollbarVisibility::Permanent)
        if (Scrollbar* bar = BarOf(axis); bar && !bar->gameObject()->activeSelf()) bar->gameObject()->SetActive(true);
}

void ScrollRect::ListenToBars() {
    for (int axis = 0; axis < 2; ++axis) {
        Scrollbar* bar = BarOf(axis);
        // A bar already listened to is skipped, so repeated calls do not subscribe twice.
        if (!bar || listened_[axis].get() == bar) continue;
        listened_[axis] = bar;
        listenTokens_[axis] = bar->onValueChanged().AddListener([this, axis](float v) { OnScrollbarValue(axis, v); });
    }
}

void ScrollRect::StopListening() {
    for (int axis = 0; axis < 2; ++axis) {
        // Each token goes back to the bar recorded with it, which is the one that issued it.
        if (Scrollbar* bar = listened_[axis].get()) bar->onValueChanged().RemoveListener(listenTokens_[axis]);
        listened_[axis] = nullptr;
    }
}

void ScrollRect::OnScrollbarValue(int axis, float value) {
    // Without the updatingBars_ test, a value written by UpdateScrollbars could come back as a
    // request to move the content and end its glide.
    if (updatingBars_ || !IsActive()) return;
    SetNormalizedPosition(value, axis);
}

void ScrollRect::UpdateScrollbars() {
    if (!content_ || (!horizontalScrollbar_ && !verticalScrollbar_)) return;
    // A zero delta asks how far the content is past an edge right now.
    const Vector2 offset = CalculateOffset({});
    updatingBars_ = true;
    for (int axis = 0; axis < 2; ++axis) {
        Scrollbar* bar = BarOf(axis);
        if (!bar) continue;
        const float contentSize = contentBounds_.size()[axis];
        // A view of 300 on content of 900 gives a bar size of about 0.33; pulled 30 past an edge,
        // it shrinks to 270 / 900 = 0.3.
        bar->set_size(contentSize > 0 ? Mathf::Clamp01((viewBounds_.size()[axis] - std::fabs(offset[axis])) / contentSize)
                                      : 1.0f);
        bar->set_value(NormalizedPosition(axis));
    }
    updatingBars_ = false;
}

void ScrollRect::UpdateScrollbarVisibility() {
    using V = ScrollbarVisibility;
    Scrollbar* bars[2] = {horizontalScrollbar_.get(), verticalScrollbar_.get()};
    if (!bars[0] && !bars[1]) return;
    RectTransform* content = content_.get();
    RectTransform* view = viewRect();
    if (!content || !view) return;
    auto* self = dynamic_cast<RectTransform*>(transform());
    // A vertical bar takes width from the view (axis 0), a horizontal one
    // height (axis 1).
    const bool canExpand = viewport_.get() != nullptr && view != self && self != nullptr && view->parent() == self;
    auto thickness = [](Scrollbar* bar, int axis) {
        auto* rt = dynamic_cast<RectTransform*>(bar->transform());
        return rt ? rt->rect().size()[axis] : 0.0f;
    };
    bool expand[2] = {false, false};  // per view axis
    float space[2] = {0, 0};
    if (canExpand && bars[1] && verticalScrollbarVisibility_ == V::AutoHideAndExpandViewport) {
        expand[0] = true;
        space[0] = thickness(bars[1], 0) + verticalScrollbarSpacing_;
    }
    if (canExpand && bars[0] && horizontalScrollbarVisibility_ == V::AutoHideAndExpandViewport) {
        expand[1] = true;
        space[1] = thickness(bars[0], 1) + horizontalScrollbarSpacing_;
    }
    // The content's size for a view of a given size: a content stretched by
    // its anchors follows the view.
    const Vector2 current = view->rect().size();
    const Vector2 contentNow = content->rect().size();
    const Vector2 span = content->anchorMax() - content->anchorMin();
    const Vector2 full = self ? self->rect().size() : current;
    Vector2 base;
    // An expanding axis starts from the full size without bars, not from the present size, which
    // may already have a bar's room taken off.
    for (int a = 0; a < 2; ++a) base[a] = expand[a] ? full[a] : current[a];
    bool needed[2] = {false, false};  // per bar axis
    // Example: full size 300 x 200, both bars expanding and taking 20, fixed content of 290 x 400.
    // Round one needs only the vertical bar, leaving 280 x 200; round two finds 290 wider than 280
    // and adds the horizontal bar, leaving 280 x 180; round three changes nothing and ends.
    Vector2 size = base;
    // A shown bar only ever makes the other one more needed: settles within
    // three rounds.
    for (int round = 0; round < 3; ++round) {
        // This predicts the content's size for the trial view: with an anchor span of 1 it changes
        // as much as the view does, with 0 not at all. The 0.01 margin keeps rounding from showing
        // a bar for content that just fits.
        for (int a = 0; a < 2; ++a) needed[a] = contentNow[a] + span[a] * (size[a] - current[a]) > size[a] + 0.01f;
        Vector2 next = base;
        if (expand[0] && needed[1]) next.x -= space[0];
        if (expand[1] && needed[0]) next.y -= space[1];
        if (next == size) break;
        size = next;
    }
    for (int a = 0; a < 2; ++a) {
        if (!expand[a]) continue;
        Vector2 anchorMin = view->anchorMin(), anchorMax = view->anchorMax();
        Vector2 offsetMin = view->offsetMin(), offsetMax = view->offsetMax();
        anchorMin[a] = 0;
        anchorMax[a] = 1;
        // The vertical bar's room is at the right, the horizontal bar's at
        // the bottom.
        const bool shown = needed[1 - a];
        if (a == 0) {
            offsetMin.x = 0;
            offsetMax.x = shown ? -space[0] : 0;
        } else {
            offsetMin.y = shown ? space[1] : 0;
            offsetMax.y = 0;
        }
        // LateUpdate comes through here each step, so only values that differ are written and a
        // settled viewport is left untouched.
        if (anchorMin != view->anchorMin()) view->set_anchorMin(anchorMin);
        if (anchorMax != view->anchorMax()) view->set_anchorMax(anchorMax);
        if (offsetMin != view->offsetMin()) view->set_offsetMin(offsetMin);
        if (offsetMax != view->offsetMax()) view->set_offsetMax(offsetMax);
    }
    for (int a = 0; a < 2; ++a) {
        // needed is worked out for bars that do not expand the view too, so plain AutoHide uses
        // the same result.
        if (!bars[a] || VisibilityOf(a) == V::Permanent) continue;
        GameObject* go = bars[a]->gameObject();
        if (go->activeSelf() != needed[a]) go->SetActive(needed[a]);
    }
}

void ScrollRect::LateUpdate() {
    if (!content_) return;
    // The order matters: layout settles the content's size, the bars' visibility may then resize
    // the viewport, and only after that are the bounds worth measuring.
    EnsureLayoutHasRebuilt();
    UpdateScrollbarVisibility();
    UpdateBounds();
    const float dt = Time::unscaledDeltaTime();
    const Vector2 offset = CalculateOffset({});
    if (dt > 0 && !dragging_ && (offset != Vector2{} || velocity_ != Vector2{})) {
        Vector2 position = content_->anchoredPosition();
        for (int axis = 0; axis < 2; ++axis) {
            if (movementType_ == MovementType::Elastic && offset[axis] != 0) {
                float speed = velocity_[axis];
                const float smoothTime = scrolling_ ? elasticity_ * 3.0f : elasticity_;
                // The target is the edge itself, position plus offset. speed goes in as the
                // current velocity and comes out updated, so a fast release runs on past the edge
                // before it turns back.
                position[axis] = Mathf::SmoothDamp(position[axis], position[axis] + offset[axis], speed, smoothTime,
                                                   Mathf::Infinity, dt);
                if (std::fabs(speed) < 1) speed = 0;
                velocity_[axis] = speed;
            } else if (inertia_) {
                // Raising the rate to dt makes the decay independent of the frame rate: at 0.135,
                // a velocity of 1000 is down to 135 after one second, in however many steps.
                velocity_[axis] *= std::pow(decelerationRate_, dt);
                if (std::fabs(velocity_[axis]) < 1) velocity_[axis] = 0;
                position[axis] += velocity_[axis] * dt;
            } else {
                velocity_[axis] = 0;
            }
        }
        if (movementType_ == MovementType::Clamped) {
            const Vector2 clamp = CalculateOffset(position - content_->anchoredPosition());
            position += clamp;
            // Held at an edge, the glide on that axis is over.
            for (int axis = 0; axis < 2; ++axis)
                if (clamp[axis] != 0) velocity_[axis] = 0;
        }
        SetContentAnchoredPosition(position);
    }
    // Each step moves velocity part of the way to the latest speed: 5 units in 0.02 s is 250 per
    // second, and a factor of 0.2 takes velocity from 0 to 50. Holding still before release lets
    // it fade. This must come before UpdatePrevData overwrites prevPosition_.
    if (dragging_ && inertia_ && dt > 0) {
        const Vector2 moved = (content_->anchoredPosition() - prevPosition_) / dt;
        velocity_ = Vector2::Lerp(velocity_, moved, dt * 10);
    }
    if (!(viewBounds_ == prevViewBounds_) || !(contentBounds_ == prevContentBounds_) ||
        content_->anchoredPosition() != prevPosition_) {
        // The state is saved before listeners run, so content moved by a listener is noticed in
        // the next step.
        UpdatePrevData();
        UpdateScrollbars();
        onValueChanged.Invoke(normalizedPosition());
    }
    scrolling_ = false;
}

void ScrollRect::UpdatePrevData() {
    prevPosition_ = content_ ? content_->anchoredPosition() : Vector2{};
    prevViewBounds_ = viewBounds_;
    prevContentBounds_ = contentBounds_;
}

float ScrollRect::NormalizedPosition(int axis) const {
    // The boxes are measured afresh instead of read from the cache, so the answer holds between
    // steps as well.
    const Box v = ViewBounds();
    const Box c = AdjustedContentBounds(v);
    const float hidden = c.size()[axis] - v.size()[axis];
    if (hidden <= 0 || Mathf::Approximately(hidden, 0)) return v.min[axis] > c.min[axis] ? 1.0f : 0.0f;
    // With 600 hidden and the content's min 150 below the view's, this gives 0.25.
    return (v.min[axis] - c.min[axis]) / hidden;
}

void ScrollRect::set_normalizedPosition(Vector2 v) {
    SetNormalizedPosition(v.x, 0);
    SetNormalizedPosition(v.y, 1);
}

void ScrollRect::SetNormalizedPosition(float value, int axis) {
    RectTransform* content = content_.get();
    if (!content) return;
    EnsureLayoutHasRebuilt();
    UpdateBounds();
    const float hidden = contentBounds_.size()[axis] - viewBounds_.size()[axis];
    // The inverse of NormalizedPosition: 0.25 of 600 hidden puts the content's min 150 below the
    // view's. The value is not clamped, so one outside 0..1 places the content past an edge.
    const float wantedMin = viewBounds_.min[axis] - value * hidden;
    const float move = wantedMin - contentBounds_.min[axis];
    // Moves this small are dropped, which also leaves the velocity as it was.
    if (std::fabs(move) <= 0.01f) return;
    // Set directly: the axis may be one that does not scroll by hand.
    Vector2 position = content->anchoredPosition();
    position[axis] += move;
    content->set_anchoredPosition(position);
    // Only this axis stops; a glide on the other one goes on.
    velocity_[axis] = 0;
    UpdateBounds();
}

}  // namespace engine
