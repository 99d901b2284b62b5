/*
 * Sizes and places the children of a row or column, one axis at a time. Both kinds of group
 * forward to the same two routines, with a flag that tells which axis runs along the children.
 * CalcAlongAxis folds the children's sizes into totals stored through SetLayoutInputForAxis;
 * SetChildrenAlongAxis reads the totals back and divides the actual rect by them. An axis
 * therefore has to be calculated before it is set, or the shares don't add up to the rect.
 */
#include "engine/ui/HorizontalOrVerticalLayoutGroup.h"

#include <algorithm>

#include "engine/core/FieldTable.h"
#include "engine/math/Mathf.h"
#include "engine/ui/LayoutUtility.h"
#include "engine/ui/RectTransform.h"

namespace engine {

VELOR_COMPONENT(HorizontalLayoutGroup)
VELOR_COMPONENT(VerticalLayoutGroup)

namespace {
float On(const Vector2& v, int axis) { return axis == 0 ? v.x : v.y; }
float On(const Vector3& v, int axis) { return axis == 0 ? v.x : v.y; }
}  // namespace

void HorizontalOrVerticalLayoutGroup::GetChildSizes(const RectTransform* child, int axis, bool controlSize,
                                                    bool forceExpand, float& min, float& preferred,
                                                    float& flexible) const {
    if (controlSize) {
        min = LayoutUtility::GetMinSize(child, axis);
        preferred = LayoutUtility::GetPreferredSize(child, axis);
        flexible = LayoutUtility::GetFlexibleSize(child, axis);
    } else {
        // An uncontrolled child has one fixed size: with min equal to preferred, the later blend
        // between the two leaves it unchanged.
        min = On(child->sizeDelta(), axis);
        preferred = min;
        flexible = 0;
    }
    // Raises a flexible size of 0 to 1 but keeps a larger one: a child with 3 still gets three
    // times the share of a child with 1.
    if (forceExpand) flexible = std::max(flexible, 1.0f);
}

void HorizontalOrVerticalLayoutGroup::CalcAlongAxis(int axis, bool isVertical) {
    const float pad = static_cast<float>(axis == 0 ? padding().horizontal() : padding().vertical());
    const bool control = axis == 0 ? childControlWidth_ : childControlHeight_;
    const bool useScale = axis == 0 ? childScaleWidth_ : childScaleHeight_;
    const bool expand = axis == 0 ? childForceExpandWidth_ : childForceExpandHeight_;
    // Across the row the largest child counts; along it, the sum.
    const bool across = isVertical != (axis == 1);
    // Starting at the padding makes an empty group report just its padding.
    float totalMin = pad;
    float totalPreferred = pad;
    float totalFlexible = 0;
    for (const RectTransform* child : rectChildren_) {
        float min, preferred, flexible;
        GetChildSizes(child, axis, control, expand, min, preferred, flexible);
        if (useScale) {
            const float scale = On(child->localScale(), axis);
            min *= scale;
            preferred *= scale;
            // Flexible is scaled too because placing multiplies the share by the scale again: with
            // a surplus of 30 and one child of flexible 1 and scale 2, the total is 2, the share
            // 15, and 15 * 2 fills the 30.
            flexible *= scale;
        }
        if (across) {
            totalMin = std::max(min + pad, totalMin);
            totalPreferred = std::max(preferred + pad, totalPreferred);
            totalFlexible = std::max(flexible, totalFlexible);
        } else {
            totalMin += min + spacing_;
            totalPreferred += preferred + spacing_;
            totalFlexible += flexible;
        }
    }
    // The loop added a spacing after each child, one more than there are gaps: three children of
    // 10 at spacing 5 give 45, less 5 is 40.
    if (!across && !rectChildren_.empty()) {
        totalMin -= spacing_;
        totalPreferred -= spacing_;
    }
    // A child may prefer less than its min; the total must not, as SetChildrenAlongAxis divides by
    // preferred minus min.
    totalPreferred = std::max(totalMin, totalPreferred);
    SetLayoutInputForAxis(totalMin, totalPreferred, totalFlexible, axis);
}

void HorizontalOrVerticalLayoutGroup::SetChildrenAlongAxis(int axis, bool isVertical) {
    const RectTransform* rt = rectTransform();
    if (!rt) return;
    const float size = On(rt->rect().size(), axis);
    const float pad = static_cast<float>(axis == 0 ? padding().horizontal() : padding().vertical());
    const bool control = axis == 0 ? childControlWidth_ : childControlHeight_;
    const bool useScale = axis == 0 ? childScaleWidth_ : childScaleHeight_;
    const bool expand = axis == 0 ? childForceExpandWidth_ : childForceExpandHeight_;
    const float alignment = GetAlignmentOnAxis(axis);
    const bool across = isVertical != (axis == 1);
    const int count = static_cast<int>(rectChildren_.size());
    auto childAt = [&](int i) { return rectChildren_[reverseArrangement_ ? count - 1 - i : i]; };

    if (across) {
        const float inner = size - pad;
        for (int i = 0; i < count; ++i) {
            RectTransform* child = childAt(i);
            float min, preferred, flexible;
            GetChildSizes(child, axis, control, expand, min, preferred, flexible);
            const float scale = useScale ? On(child->localScale(), axis) : 1.0f;
            // With a rect of 100, padding 20, min 20 and preferred 50, a rigid child gets 50 and a
            // flexible one the inner 80. A min of 120 wins over both and overflows the rect. The
            // inner max keeps the clamp's bounds in order, which std::clamp requires.
            const float required = std::clamp(inner, min, std::max(min, flexible > 0 ? size : preferred));
            const float start = GetStartOffset(axis, required * scale);
            if (control) {
                SetChildAlongAxis(child, axis, start, required, scale);
            } else {
                const float offsetInCell = (required - On(child->sizeDelta(), axis)) * alignment;
                SetChildAlongAxis(child, axis, start + offsetInCell, scale);
            }
        }
        return;
    }

    float pos = static_cast<float>(axis == 0 ? padding().left : padding().top);
    float flexibleShare = 0;  // spare space per unit of flexible size
    const float totalPreferred = GetTotalPreferredSize(axis);
    const float totalMin = GetTotalMinSize(axis);
    const float totalFlexible = GetTotalFlexibleSize(axis);
    const float surplus = size - totalPreferred;
    if (surplus > 0) {
        // With nothing flexible the spare space stays empty, and the children move as one block to
        // where the alignment puts it.
        if (totalFlexible == 0) pos = GetStartOffset(axis, totalPreferred - pad);
        else if (totalFlexible > 0) flexibleShare = surplus / totalFlexible;
    }
    // Below the preferred total, every child shrinks alike towards its min.
    float towardsPreferred = 0;
    // A rect of 150 between totals of 100 and 200 gives 0.5, so each child stops halfway. Below
    // the total min the clamp gives 0 and the children overflow at their min sizes. Equal totals
    // are left out, as they would divide by zero.
    if (totalMin != totalPreferred) towardsPreferred = Mathf::Clamp01((size - totalMin) / (totalPreferred - totalMin));
    for (int i = 0; i < count; ++i) {
        RectTransform* child = childAt(i);
        float min, preferred, flexible;
        GetChildSizes(child, axis, control, expand, min, preferred, flexible);
        const float scale = useScale ? On(child->localScale(), axis) : 1.0f;
        const float childSize = Mathf::Lerp(min, preferred, towardsPreferred) + flexible * flexibleShare;
        if (control) {
            SetChildAlongAxis(child, axis, pos, childSize, scale);
        } else {
            const float offsetInCell = (childSize - On(child->sizeDelta(), axis)) * alignment;
            SetChildAlongAxis(child, axis, pos + offsetInCell, scale);
        }
        pos += childSize * scale + spacing_;
    }
}

void HorizontalLayoutGroup::CalculateLayoutInputHorizontal() {
    LayoutGroup::CalculateLayoutInputHorizontal();
    CalcAlongAxis(0, false);
}
void HorizontalLayoutGroup::CalculateLayoutInputVertical() { CalcAlongAxis(1, false); }
void HorizontalLayoutGroup::SetLayoutHorizontal() { SetChildrenAlongAxis(0, false); }
void HorizontalLayoutGroup::SetLayoutVertical() { SetChildrenAlongAxis(1, false); }

void VerticalLayoutGroup::CalculateLayoutInputHorizontal() {
    LayoutGroup::CalculateLayoutInputHorizontal();
    CalcAlongAxis(0, true);
}
void VerticalLayoutGroup::CalculateLayoutInputVertical() { CalcAlongAxis(1, true); }
void VerticalLayoutGroup::SetLayoutHorizontal() { SetChildrenAlongAxis(0, true); }
void VerticalLayoutGroup::SetLayoutVertical() { SetChildrenAlongAxis(1, true); }

}  // namespace engine
