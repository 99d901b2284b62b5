/*
 * Turns the size its layout elements report into the size of its own RectTransform, one axis per
 * layout pass. Setters and lifecycle callbacks only mark the rect for rebuild; the size is written
 * later, when the SetLayout methods call Fit.
 */
#include "engine/ui/ContentSizeFitter.h"

#include "engine/core/FieldTable.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/LayoutUtility.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/detail/LayoutParts.h"

namespace engine {

VELOR_COMPONENT(ContentSizeFitter)

namespace {
RectTransform* RectOf(const Component& c) { return dynamic_cast<RectTransform*>(c.transform()); }
}  // namespace

void ContentSizeFitter::set_horizontalFit(FitMode v) {
    if (v == horizontalFit_) return;
    horizontalFit_ = v;
    SetDirty();
}

void ContentSizeFitter::set_verticalFit(FitMode v) {
    if (v == verticalFit_) return;
    verticalFit_ = v;
    SetDirty();
}

void ContentSizeFitter::Awake() { detail::RequireRectTransform(*this); }
void ContentSizeFitter::OnEnable() { SetDirty(); }
// SetDirty marks nothing unless the component is active and enabled, so disabling bypasses it to
// have the layout redone without this fitter.
void ContentSizeFitter::OnDisable() { LayoutRebuilder::MarkLayoutForRebuild(RectOf(*this)); }
void ContentSizeFitter::OnRectTransformDimensionsChange() { SetDirty(); }

void ContentSizeFitter::SetDirty() {
    if (isActiveAndEnabled()) LayoutRebuilder::MarkLayoutForRebuild(RectOf(*this));
}

void ContentSizeFitter::SetLayoutHorizontal() { Fit(0); }
void ContentSizeFitter::SetLayoutVertical() { Fit(1); }

void ContentSizeFitter::Fit(int axis) {
    const FitMode mode = axis == 0 ? horizontalFit_ : verticalFit_;
    RectTransform* rt = RectOf(*this);
    // Unconstrained leaves the axis untouched, so the two axes can mix: with MinSize horizontally
    // and Unconstrained vertically, only the width is written.
    if (mode == FitMode::Unconstrained || !rt) return;
    const float size =
        mode == FitMode::MinSize ? LayoutUtility::GetMinSize(rt, axis) : LayoutUtility::GetPreferredSize(rt, axis);
    rt->SetSizeWithCurrentAnchors(axis == 0 ? RectTransform::Axis::Horizontal : RectTransform::Axis::Vertical, size);
}

}  // namespace engine
