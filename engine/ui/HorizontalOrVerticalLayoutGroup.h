#pragma once
// Groups that lay their children out in a row (HorizontalLayoutGroup) or a
// column (VerticalLayoutGroup), in sibling order (reversed with
// reverseArrangement), `spacing` apart.
//
// Along the row each child gets, from the rect less the padding: its
// min size, more towards its preferred size as space allows, then a share of
// what is left in proportion to its flexible size. Across the row each
// child fills the inner size within its min and (flexible: the whole rect;
// else) preferred size, placed by childAlignment.
// - childControlWidth/Height: the group sets the children's sizes from
//   their layout sizes (LayoutUtility); off, a child keeps its sizeDelta,
//   which then is its min and preferred size, and is aligned in its cell.
// - childForceExpandWidth/Height: every child counts as flexible (at
//   least 1), so the children share out the spare space.
// - childScaleWidth/Height: a child's local scale counts in the space it
//   takes.
#include "engine/ui/LayoutGroup.h"

namespace engine {

class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
public:
    float spacing() const { return spacing_; }
    void set_spacing(float v) { SetProperty(spacing_, v); }
    bool childForceExpandWidth() const { return childForceExpandWidth_; }
    void set_childForceExpandWidth(bool v) { SetProperty(childForceExpandWidth_, v); }
    bool childForceExpandHeight() const { return childForceExpandHeight_; }
    void set_childForceExpandHeight(bool v) { SetProperty(childForceExpandHeight_, v); }
    bool childControlWidth() const { return childControlWidth_; }
    void set_childControlWidth(bool v) { SetProperty(childControlWidth_, v); }
    bool childControlHeight() const { return childControlHeight_; }
    void set_childControlHeight(bool v) { SetProperty(childControlHeight_, v); }
    bool childScaleWidth() const { return childScaleWidth_; }
    void set_childScaleWidth(bool v) { SetProperty(childScaleWidth_, v); }
    bool childScaleHeight() const { return childScaleHeight_; }
    void set_childScaleHeight(bool v) { SetProperty(childScaleHeight_, v); }
    bool reverseArrangement() const { return reverseArrangement_; }
    void set_reverseArrangement(bool v) { SetProperty(reverseArrangement_, v); }

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        using G = HorizontalOrVerticalLayoutGroup;
        LayoutGroup::DeclareFields(f);
        f.Add("spacing", &G::spacing_, &G::set_spacing);
        f.Add("childForceExpandWidth", &G::childForceExpandWidth_, &G::set_childForceExpandWidth);
        f.Add("childForceExpandHeight", &G::childForceExpandHeight_, &G::set_childForceExpandHeight);
        f.Add("childControlWidth", &G::childControlWidth_, &G::set_childControlWidth);
        f.Add("childControlHeight", &G::childControlHeight_, &G::set_childControlHeight);
        f.Add("childScaleWidth", &G::childScaleWidth_, &G::set_childScaleWidth);
        f.Add("childScaleHeight", &G::childScaleHeight_, &G::set_childScaleHeight);
        f.Add("reverseArrangement", &G::reverseArrangement_, &G::set_reverseArrangement);
    }

protected:
    HorizontalOrVerticalLayoutGroup() = default;

    // The layout sizes along one axis, for a row (isVertical false) or a column.
    void CalcAlongAxis(int axis, bool isVertical);
    void SetChildrenAlongAxis(int axis, bool isVertical);

private:
    void GetChildSizes(const RectTransform* child, int axis, bool controlSize, bool forceExpand, float& min,
                       float& preferred, float& flexible) const;

    float spacing_ = 0;
    bool childForceExpandWidth_ = true;
    bool childForceExpandHeight_ = true;
    bool childControlWidth_ = true;
    bool childControlHeight_ = true;
    bool childScaleWidth_ = false;
    bool childScaleHeight_ = false;
    bool reverseArrangement_ = false;
};

class HorizontalLayoutGroup final : public HorizontalOrVerticalLayoutGroup {
public:
    static constexpr std::string_view kTypeName = "HorizontalLayoutGroup";
    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override;
    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;
};

class VerticalLayoutGroup final : public HorizontalOrVerticalLayoutGroup {
public:
    static constexpr std::string_view kTypeName = "VerticalLayoutGroup";
    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override;
    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;
};

}  // namespace engine
