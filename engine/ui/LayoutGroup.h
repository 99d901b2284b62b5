#pragma once
// Base of the components that lay out their object's children (horizontal,
// vertical and grid groups).
//
// The children laid out are the direct children that are RectTransforms,
// active in the hierarchy and not ignoring layout (an active and enabled
// ILayoutIgnorer with ignoreLayout set), in sibling order. Inside the
// object's rect less the padding, childAlignment places what the children
// do not fill. Positions along y are measured down from the top edge.
//
// As an ILayoutElement the group asks its own parent for the space its
// children need (with padding), at priority 0.
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/RectOffset.h"
#include "engine/render/text/TextGenerator.h"
#include "engine/ui/LayoutInterfaces.h"

namespace engine {

class RectTransform;

class LayoutGroup : public Behaviour, public ILayoutElement, public ILayoutGroup {
public:
    const RectOffset& padding() const { return padding_; }
    void set_padding(const RectOffset& v);
    TextAnchor childAlignment() const { return childAlignment_; }
    void set_childAlignment(TextAnchor v);

    // The object's RectTransform (null until it has one).
    RectTransform* rectTransform() const;
    // The children of the last layout pass.
    const std::vector<RectTransform*>& rectChildren() const { return rectChildren_; }

    // ILayoutElement: the base gathers the children to lay out.
    void CalculateLayoutInputHorizontal() override;
    float minWidth() const override { return totalMin_[0]; }
    float preferredWidth() const override { return totalPreferred_[0]; }
    float flexibleWidth() const override { return totalFlexible_[0]; }
    float minHeight() const override { return totalMin_[1]; }
    float preferredHeight() const override { return totalPreferred_[1]; }
    float flexibleHeight() const override { return totalFlexible_[1]; }
    int layoutPriority() const override { return 0; }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnRectTransformDimensionsChange() override;
    void OnTransformChildrenChanged() override;

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        f.Add("padding", &LayoutGroup::padding_, &LayoutGroup::set_padding);
        f.Add("childAlignment", &LayoutGroup::childAlignment_, &LayoutGroup::set_childAlignment);
    }

protected:
    LayoutGroup() = default;

    // Marks the layout for the next rebuild (nothing while disabled).
    void SetDirty();
    template <typename V>
    void SetProperty(V& field, const V& value) {
        if (field == value) return;
        field = value;
        SetDirty();
    }

    float GetTotalMinSize(int axis) const { return totalMin_[axis]; }
    float GetTotalPreferredSize(int axis) const { return totalPreferred_[axis]; }
    float GetTotalFlexibleSize(int axis) const { return totalFlexible_[axis]; }
    void SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int axis);
    // Where content of `requiredSpaceWithoutPadding` starts on the axis:
    // the padding, plus the alignment's share of the space left over.
    float GetStartOffset(int axis, float requiredSpaceWithoutPadding) const;
    // 0, 0.5 or 1: left / centre / right, or top / middle / bottom.
    float GetAlignmentOnAxis(int axis) const;
    // Anchors a child to the top-left and places it `pos` from the left
    // (axis 0) or top (axis 1) edge; with a size, also sets its size on the
    // axis. scaleFactor is the child's own scale on the axis, which the
    // space it takes includes.
    static void SetChildAlongAxis(RectTransform* child, int axis, float pos, float scaleFactor = 1);
    static void SetChildAlongAxis(RectTransform* child, int axis, float pos, float size, float scaleFactor);

    std::vector<RectTransform*> rectChildren_;

private:
    bool IsRootLayoutGroup() const;

    RectOffset padding_;
    TextAnchor childAlignment_ = TextAnchor::UpperLeft;
    float totalMin_[2] = {0, 0};
    float totalPreferred_[2] = {0, 0};
    float totalFlexible_[2] = {0, 0};
};

}  // namespace engine
