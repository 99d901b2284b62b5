/*
 * Stores fixed layout sizes, a priority and an ignore flag, and answers them through the layout
 * interfaces. The setters share one path, SetProperty, which drops equal values and otherwise
 * stores the new one and calls SetDirty. While the component is inactive a value is stored without
 * a rebuild request; OnEnable makes that request later.
 */
#pragma once
// Sizes an object asks of the layout group it is in, over those of its
// other elements (layoutPriority 1 by default; graphics answer at 0). A
// size of -1 leaves it to the others. ignoreLayout takes the object out of
// its parent's group altogether.
#include "engine/core/Component.h"
#include "engine/ui/LayoutInterfaces.h"

namespace engine {

class LayoutElement final : public Behaviour, public ILayoutElement, public ILayoutIgnorer {
public:
    static constexpr std::string_view kTypeName = "LayoutElement";

    bool ignoreLayout() const override { return ignoreLayout_; }
    void set_ignoreLayout(bool v) { SetProperty(ignoreLayout_, v); }
    float minWidth() const override { return minWidth_; }
    void set_minWidth(float v) { SetProperty(minWidth_, v); }
    float minHeight() const override { return minHeight_; }
    void set_minHeight(float v) { SetProperty(minHeight_, v); }
    float preferredWidth() const override { return preferredWidth_; }
    void set_preferredWidth(float v) { SetProperty(preferredWidth_, v); }
    float preferredHeight() const override { return preferredHeight_; }
    void set_preferredHeight(float v) { SetProperty(preferredHeight_, v); }
    float flexibleWidth() const override { return flexibleWidth_; }
    void set_flexibleWidth(float v) { SetProperty(flexibleWidth_, v); }
    float flexibleHeight() const override { return flexibleHeight_; }
    void set_flexibleHeight(float v) { SetProperty(flexibleHeight_, v); }
    int layoutPriority() const override { return layoutPriority_; }
    void set_layoutPriority(int v) { SetProperty(layoutPriority_, v); }

    // Nothing to work out in either pass: the getters answer stored values that do not depend on
    // children.
    void CalculateLayoutInputHorizontal() override {}
    void CalculateLayoutInputVertical() override {}

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnBeforeTransformParentChanged() override;
    void OnTransformParentChanged() override;

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        using E = LayoutElement;
        // Each field is listed together with its setter, because a direct write to the member
        // would change the size without marking the layout.
        f.Add("ignoreLayout", &E::ignoreLayout_, &E::set_ignoreLayout);
        f.Add("minWidth", &E::minWidth_, &E::set_minWidth);
        f.Add("minHeight", &E::minHeight_, &E::set_minHeight);
        f.Add("preferredWidth", &E::preferredWidth_, &E::set_preferredWidth);
        f.Add("preferredHeight", &E::preferredHeight_, &E::set_preferredHeight);
        f.Add("flexibleWidth", &E::flexibleWidth_, &E::set_flexibleWidth);
        f.Add("flexibleHeight", &E::flexibleHeight_, &E::set_flexibleHeight);
        f.Add("layoutPriority", &E::layoutPriority_, &E::set_layoutPriority);
    }

private:
    // V is deduced from both arguments, so field and value must have exactly the same type.
    template <typename V>
    void SetProperty(V& field, V value) {
        // Setting the same value again costs no rebuild.
        if (field == value) return;
        // Stored before the layout is marked, so whatever SetDirty sets off reads the new value.
        field = value;
        SetDirty();
    }
    void SetDirty();

    bool ignoreLayout_ = false;
    // All six sizes start at -1, so a newly added element asks for no size until one is set.
    float minWidth_ = -1;
    float minHeight_ = -1;
    float preferredWidth_ = -1;
    float preferredHeight_ = -1;
    float flexibleWidth_ = -1;
    float flexibleHeight_ = -1;
    int layoutPriority_ = 1;
};

}  // namespace engine
