/*
 * Derives an object's rect and its local x and y from anchors, pivot, sizeDelta and
 * anchoredPosition, measured against the parent's rect. Field setters store their values and call
 * Place, which does the arithmetic, passes a new size down to child RectTransforms, notifies the
 * components and marks the layout. Data also runs the other way: when the local position is what
 * was given, anchoredPosition is worked out from it. parentRect_ holds the parent that all this is
 * measured from, so it has to be set before Place runs.
 */
#include "engine/ui/RectTransform.h"

#include "engine/core/FieldTable.h"
#include "engine/core/GameObject.h"
#include "engine/ui/LayoutRebuilder.h"

namespace engine {

VELOR_COMPONENT(RectTransform)

namespace {
// Exact, with no tolerance, so the setters let even the smallest change through.
bool Same(const Vector2& a, const Vector2& b) { return a.x == b.x && a.y == b.y; }
Vector2 Mul(const Vector2& a, const Vector2& b) { return {a.x * b.x, a.y * b.y}; }
float& At(Vector2& v, int axis) { return axis == 0 ? v.x : v.y; }
float At(const Vector2& v, int axis) { return axis == 0 ? v.x : v.y; }
// The rect of `size` around `pivot` (0 - x rather than -x: no negative zero
// for scripts to print).
Rect AroundPivot(const Vector2& pivot, const Vector2& size) {
    // Pivot (0.5, 0.5) and size (100, 40) give a rect from (-50, -20) to (50, 20), with the pivot
    // at the local origin.
    return {0.0f - pivot.x * size.x, 0.0f - pivot.y * size.y, size.x, size.y};
}
}  // namespace

RectTransform::RectTransform() { watchesLocalPosition_ = true; }

// ---- placement ---------------------------------------------------------------

Rect RectTransform::ParentRect() const { return parentRect_ ? parentRect_->rect_ : Rect(); }

// The point in the parent's space that anchoredPosition counts from: the pivot's share of the way
// from the min anchor to the max anchor. Place uses the same point, written as aMin plus span
// times pivot.
Vector2 RectTransform::AnchorReference() const {
    const Rect p = ParentRect();
    const Vector2 aMin = p.min() + Mul(p.size(), anchorMin_);
    const Vector2 aMax = p.min() + Mul(p.size(), anchorMax_);
    return aMin + Mul(aMax - aMin, pivot_);
}

// On x, with a parent from -100 to 100, anchors 0 and 1, sizeDelta -20, pivot 0.5 and
// anchoredPosition 5: span is 200, size 180, the position -100 + 100 + 5 = 5, and the rect runs
// from -90 to 90.
void RectTransform::Place(bool force) {
    const Rect p = ParentRect();
    const Vector2 aMin = p.min() + Mul(p.size(), anchorMin_);
    const Vector2 span = Mul(p.size(), anchorMax_ - anchorMin_);
    const Vector2 size = span + sizeDelta_;
    const Rect r = AroundPivot(pivot_, size);
    const Vector2 at = aMin + Mul(span, pivot_) + anchoredPosition_;
    const bool moved = at.x != localPosition_.x || at.y != localPosition_.y;
    const bool resized = r != rect_;
    // This also ends the walk down the tree: a child whose size did not change does not pass the
    // call on, unless forced.
    if (!moved && !resized && !force) return;
    // Stored before the children are placed, because they read it through parentRect_.
    rect_ = r;
    if (moved) {
        // Only x and y follow from the anchors; z is left as it is.
        localPosition_.x = at.x;
        localPosition_.y = at.y;
        Invalidate();
    }
    // Handlers may change the hierarchy, even destroy this object: children
    // go by index, and each step checks that this is still there.
    Handle<RectTransform> self(this);
    // A pure move skips the children: their positions are relative to this object and their rects
    // depend only on its size.
    if (resized || force) {
        for (std::size_t i = 0; self && i < children().size(); ++i)
            if (auto* c = dynamic_cast<RectTransform*>(children()[i])) c->Place(force);
    }
    if (self) gameObject()->NotifyComponents(&Component::OnRectTransformDimensionsChange);
    // Only a new size marks the layout; a move does not.
    if (resized && self) LayoutRebuilder::MarkLayoutForRebuild(this);
}

void RectTransform::OnEnable() { LayoutRebuilder::MarkLayoutForRebuild(this); }

void RectTransform::OnDisable() { LayoutRebuilder::MarkLayoutForRebuild(this); }

void RectTransform::OnLocalPositionWritten() {
    // The inverse of Place: anchoredPosition takes up the difference, so the next Place keeps the
    // object where it was put. The rect does not depend on position and needs no update.
    const Vector2 reference = AnchorReference();
    anchoredPosition_ = Vector2(localPosition_.x, localPosition_.y) - reference;
    gameObject()->NotifyComponents(&Component::OnRectTransformDimensionsChange);
}

// The anchored fields are kept, so under a new parent the object moves and resizes to fit them.
// OnTookOver does the opposite and keeps the position.
void RectTransform::OnAttached() {
    parentRect_ = dynamic_cast<RectTransform*>(parent());
    Place();
}

void RectTransform::OnTookOver() {
    // The object keeps its local pose: anchoredPosition follows from it.
    parentRect_ = dynamic_cast<RectTransform*>(parent());
    const Rect p = ParentRect();
    const Vector2 size = Mul(p.size(), anchorMax_ - anchorMin_) + sizeDelta_;
    // Must be set before the loop, whose Place calls measure from it.
    rect_ = AroundPivot(pivot_, size);
    anchoredPosition_ = Vector2(localPosition_.x, localPosition_.y) - AnchorReference();
    // Children that are RectTransforms now measure from this rect.
    for (std::size_t i = 0; i < children().size(); ++i)
        if (auto* c = dynamic_cast<RectTransform*>(children()[i])) {
            c->parentRect_ = this;
            c->Place();
        }
    gameObject()->NotifyComponents(&Component::OnRectTransformDimensionsChange);
}

// Forced, so the whole chain of RectTransforms below is placed and notified even where nothing
// changed.
void RectTransform::ForceUpdateRectTransforms() { Place(true); }

// ---- fields ---------------------------------------------------------------------

void RectTransform::set_anchorMin(const Vector2& v) {
    if (Same(v, anchorMin_)) return;
    anchorMin_ = v;
    Place();
}

void RectTransform::set_anchorMax(const Vector2& v) {
    if (Same(v, anchorMax_)) return;
    anchorMax_ = v;
    Place();
}

void RectTransform::set_pivot(const Vector2& v) {
    if (Same(v, pivot_)) return;
    pivot_ = v;
    Place();
}

void RectTransform::set_sizeDelta(const Vector2& v) {
    if (Same(v, sizeDelta_)) return;
    sizeDelta_ = v;
    Place();
}

void RectTransform::set_anchoredPosition(const Vector2& v) {
    if (Same(v, anchoredPosition_)) return;
    anchoredPosition_ = v;
    Place();
}

void RectTransform::set_anchoredPosition3D(const Vector3& v) {
    if (v.z != localPosition_.z) {
        // Place neither looks at z nor invalidates for it, so that is done here.
        localPosition_.z = v.z;
        Invalidate();
    }
    anchoredPosition_ = Vector2(v.x, v.y);
    Place(false);
}

// Where the rect's min corner lies from the min anchor; the anchor span cancels out. On x,
// sizeDelta 100, pivot 0.5 and anchoredPosition 10 give -40 here and 60 for offsetMax.
Vector2 RectTransform::offsetMin() const { return anchoredPosition_ - Mul(sizeDelta_, pivot_); }

Vector2 RectTransform::offsetMax() const { return anchoredPosition_ + Mul(sizeDelta_, Vector2::one() - pivot_); }

void RectTransform::set_offsetMin(const Vector2& v) {
    // Taken before the fields change, as offsetMin() reads them. Moving the min edge must leave
    // the max edge alone: from -40 to -20 the shift is 20, sizeDelta goes from 100 to 80 and
    // anchoredPosition from 10 to 20, and offsetMax is still 60.
    const Vector2 shift = v - offsetMin();
    sizeDelta_ = sizeDelta_ - shift;
    anchoredPosition_ = anchoredPosition_ + Mul(shift, Vector2::one() - pivot_);
    Place();
}

void RectTransform::set_offsetMax(const Vector2& v) {
    const Vector2 shift = v - offsetMax();
    sizeDelta_ = sizeDelta_ + shift;
    // The position moves by the pivot's share of the growth, which keeps offsetMin fixed.
    anchoredPosition_ = anchoredPosition_ + Mul(shift, pivot_);
    Place();
}

// ---- corners and sizing ---------------------------------------------------------

void RectTransform::GetLocalCorners(Vector3 (&corners)[4]) const {
    // Same corner order as RawImage's quad: min-min, then max y, max-max, then max x.
    const Rect& r = rect_;
    corners[0] = {r.xMin(), r.yMin(), 0};
    corners[1] = {r.xMin(), r.yMax(), 0};
    corners[2] = {r.xMax(), r.yMax(), 0};
    corners[3] = {r.xMax(), r.yMin(), 0};
}

void RectTransform::GetWorldCorners(Vector3 (&corners)[4]) const {
    GetLocalCorners(corners);
    const Matrix4x4& m = localToWorldMatrix();
    for (Vector3& c : corners) c = m.MultiplyPoint3x4(c);
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
    const int a = static_cast<int>(axis);
    const float parentSize = At(ParentRect().size(), a);
    // Solves size = span + sizeDelta for sizeDelta: 150 wide in a parent of 200 with anchors 0.25
    // and 0.75 gives 150 - 100 = 50.
    At(sizeDelta_, a) = size - parentSize * (At(anchorMax_, a) - At(anchorMin_, a));
    Place();
}

void RectTransform::SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size) {
    const int a = edge == Edge::Top || edge == Edge::Bottom ? 1 : 0;
    const bool far = edge == Edge::Top || edge == Edge::Right;  // the edge at anchor 1
    const float anchor = far ? 1.0f : 0.0f;
    // The fields are written directly, with one Place at the end, so that no handler sees a
    // half-changed state.
    At(anchorMin_, a) = anchor;
    At(anchorMax_, a) = anchor;
    At(sizeDelta_, a) = size;
    const float pivot = At(pivot_, a);
    // The inset runs inward from the edge, so it is negative at the far ones. With inset 10, size
    // 40 and pivot 0.5, Left gives 30 and Top gives -30.
    At(anchoredPosition_, a) = far ? -inset - size * (1.0f - pivot) : inset + size * pivot;
    Place();
}

void RectTransform::SetAnchorsAndPlacement(const Vector2& anchorMin, const Vector2& anchorMax,
                                           const Vector2& anchoredPosition, const Vector2& sizeDelta) {
    anchorMin_ = anchorMin;
    anchorMax_ = anchorMax;
    anchoredPosition_ = anchoredPosition;
    sizeDelta_ = sizeDelta;
    Place();
}

// ---- copies ---------------------------------------------------------------------

void RectTransform::CopyFrom(const Component& original) {
    Transform::CopyFrom(original);
    const auto& o = static_cast<const RectTransform&>(original);
    anchorMin_ = o.anchorMin_;
    anchorMax_ = o.anchorMax_;
    anchoredPosition_ = o.anchoredPosition_;
    sizeDelta_ = o.sizeDelta_;
    pivot_ = o.pivot_;
    // rect_ and parentRect_ are not copied: the copy works out its rect from its own parent.
    Place();
}

}  // namespace engine
