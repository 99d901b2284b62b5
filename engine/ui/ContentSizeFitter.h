#pragma once
// Sizes its own RectTransform to the min or preferred size of its layout
// elements (LayoutUtility), per axis, keeping its anchors: a list's content
// grows with its items when it also has a layout group.
#include "engine/core/Component.h"
#include "engine/core/EnumNames.h"
#include "engine/ui/LayoutInterfaces.h"

namespace engine {

class RectTransform;

class ContentSizeFitter final : public Behaviour, public ILayoutSelfController {
public:
    static constexpr std::string_view kTypeName = "ContentSizeFitter";

    enum class FitMode { Unconstrained = 0, MinSize = 1, PreferredSize = 2 };
    friend VELOR_ENUM_NAMES(FitMode, "ContentSizeFitter.FitMode", {"Unconstrained", FitMode::Unconstrained},
                            {"MinSize", FitMode::MinSize}, {"PreferredSize", FitMode::PreferredSize})

    FitMode horizontalFit() const { return horizontalFit_; }
    void set_horizontalFit(FitMode v);
    FitMode verticalFit() const { return verticalFit_; }
    void set_verticalFit(FitMode v);

    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnRectTransformDimensionsChange() override;

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        f.Add("horizontalFit", &ContentSizeFitter::horizontalFit_, &ContentSizeFitter::set_horizontalFit);
        f.Add("verticalFit", &ContentSizeFitter::verticalFit_, &ContentSizeFitter::set_verticalFit);
    }

private:
    void SetDirty();
    void Fit(int axis);

    FitMode horizontalFit_ = FitMode::Unconstrained;
    FitMode verticalFit_ = FitMode::Unconstrained;
};

}  // namespace engine
