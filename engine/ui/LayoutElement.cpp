/*
 * Asks LayoutRebuilder for a new layout when the element is enabled, disabled, moved to another
 * parent or given a changed value.
 */
#include "engine/ui/LayoutElement.h"

#include "engine/core/FieldTable.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/detail/LayoutParts.h"

namespace engine {

VELOR_COMPONENT(LayoutElement)

namespace {
RectTransform* RectOf(const Component& c) { return dynamic_cast<RectTransform*>(c.transform()); }
}  // namespace

void LayoutElement::Awake() { detail::RequireRectTransform(*this); }
void LayoutElement::OnEnable() { SetDirty(); }
// Skips the active check in SetDirty, so the request goes out whatever isActiveAndEnabled answers
// at this point.
void LayoutElement::OnDisable() { LayoutRebuilder::MarkLayoutForRebuild(RectOf(*this)); }
// The group it leaves and the group it joins both change.
void LayoutElement::OnBeforeTransformParentChanged() { SetDirty(); }
void LayoutElement::OnTransformParentChanged() { SetDirty(); }

void LayoutElement::SetDirty() {
    if (isActiveAndEnabled()) LayoutRebuilder::MarkLayoutForRebuild(RectOf(*this));
}

}  // namespace engine
