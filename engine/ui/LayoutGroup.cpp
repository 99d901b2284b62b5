/*
 * Provides what layout groups share: collecting the children to arrange, keeping the totals per
 * axis, and turning an offset from the top left corner into a child's anchored position.
 * CalculateLayoutInputHorizontal must run before rectChildren_ is used, since it alone refills the
 * list here. Changes to the group or its children lead to SetDirty, which marks the rect for a
 * rebuild while the group is active.
 */
#include "engine/ui/LayoutGroup.h"

#include "engine/core/GameObject.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/detail/LayoutParts.h"

namespace engine {

namespace {
// One active ignorer that says yes is enough, whatever the others on the object answer.
bool IgnoresLayout(const GameObject* go) {
    std::vector<ILayoutIgnorer*> ignorers;
    detail::ActiveParts(go, ignorers);
    for (const ILayoutIgnorer* i : ignorers)
        if (i->ignoreLayout()) return true;
    return false;
}
float& At(Vector2& v, int axis) { return axis == 0 ? v.x : v.y; }
}  // namespace

RectTransform* LayoutGroup::rectTransform() const { return dynamic_cast<RectTransform*>(transform()); }

void LayoutGroup::set_padding(const RectOffset& v) { SetProperty(padding_, v); }
void LayoutGroup::set_childAlignment(TextAnchor v) { SetProperty(childAlignment_, v); }

void LayoutGroup::Awake() { detail::RequireRectTransform(*this); }
void LayoutGroup::OnEnable() { SetDirty(); }
void LayoutGroup::OnDisable() { LayoutRebuilder::MarkLayoutForRebuild(rectTransform()); }
void LayoutGroup::OnTransformChildrenChanged() { SetDirty(); }

void LayoutGroup::OnRectTransformDimensionsChange() {
    // A group inside another is rebuilt with the outer one.
    if (IsRootLayoutGroup()) SetDirty();
}

// Looks at the direct parent only. A group further up does not count when the parent itself has
// none.
bool LayoutGroup::IsRootLayoutGroup() const {
    const RectTransform* rt = rectTransform();
    const RectTransform* parent = rt ? rt->parentRectTransform() : nullptr;
    return !parent || !detail::HasActivePart<ILayoutGroup>(parent->gameObject());
}

void LayoutGroup::SetDirty() {
    if (isActiveAndEnabled()) LayoutRebuilder::MarkLayoutForRebuild(rectTransform());
}

void LayoutGroup::CalculateLayoutInputHorizontal() {
    // Cleared before the early return, so without a RectTransform the list ends up empty rather
    // than stale.
    rectChildren_.clear();
    const RectTransform* rt = rectTransform();
    if (!rt) return;
    for (Transform* child : rt->children()) {
        auto* c = dynamic_cast<RectTransform*>(child);
        if (!c || !c->gameObject()->activeInHierarchy() || c->gameObject()->destroying()) continue;
        if (!IgnoresLayout(c->gameObject())) rectChildren_.push_back(c);
    }
}

void LayoutGroup::SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int axis) {
    totalMin_[axis] = totalMin;
    totalPreferred_[axis] = totalPreferred;
    totalFlexible_[axis] = totalFlexible;
}

float LayoutGroup::GetAlignmentOnAxis(int axis) const {
    // TextAnchor runs UpperLeft, UpperCenter, UpperRight, MiddleLeft ... LowerRight.
    const int a = static_cast<int>(childAlignment_);
    // Column and row of a three by three grid become 0, 0.5 or 1. MiddleLeft is 3, giving 0 across
    // and 0.5 down; LowerRight is 8, giving 1 on both.
    return axis == 0 ? static_cast<float>(a % 3) * 0.5f : static_cast<float>(a / 3) * 0.5f;
}

float LayoutGroup::GetStartOffset(int axis, float requiredSpaceWithoutPadding) const {
    const float padding = static_cast<float>(axis == 0 ? padding_.horizontal() : padding_.vertical());
    const RectTransform* rt = rectTransform();
    const float available = rt ? (axis == 0 ? rt->rect().width : rt->rect().height) : 0;
    // With width 200, padding 10 on each side and 100 required, the surplus is 80, so a centred
    // start is 10 + 40 = 50. Content that does not fit makes it negative and pulls a centred start
    // back towards or past the edge.
    const float surplus = available - (requiredSpaceWithoutPadding + padding);
    return static_cast<float>(axis == 0 ? padding_.left : padding_.top) + surplus * GetAlignmentOnAxis(axis);
}

void LayoutGroup::SetChildAlongAxis(RectTransform* child, int axis, float pos, float scaleFactor) {
    if (!child) return;
    Vector2 anchored = child->anchoredPosition();
    const float size = axis == 0 ? child->sizeDelta().x : child->sizeDelta().y;
    const float pivot = axis == 0 ? child->pivot().x : child->pivot().y;
    // pos is the child's near edge, but anchoredPosition places its pivot. With pos 10, size 40,
    // pivot 0.5 and scale 1, x becomes 30 and y becomes -30, as y grows upwards while pos runs
    // down.
    At(anchored, axis) = axis == 0 ? pos + size * pivot * scaleFactor : -pos - size * (1.0f - pivot) * scaleFactor;
    child->SetAnchorsAndPlacement(Vector2::up(), Vector2::up(), anchored, child->sizeDelta());
}

void LayoutGroup::SetChildAlongAxis(RectTransform* child, int axis, float pos, float size, float scaleFactor) {
    if (!child) return;
    Vector2 anchored = child->anchoredPosition();
    Vector2 sizeDelta = child->sizeDelta();
    // Only the given axis changes; size and position on the other axis are written back as read.
    // The size is stored unscaled, and scaleFactor affects the pivot shift alone.
    At(sizeDelta, axis) = size;
    const float pivot = axis == 0 ? child->pivot().x : child->pivot().y;
    At(anchored, axis) = axis == 0 ? pos + size * pivot * scaleFactor : -pos - size * (1.0f - pivot) * scaleFactor;
    child->SetAnchorsAndPlacement(Vector2::up(), Vector2::up(), anchored, sizeDelta);
}

}  // namespace engine
