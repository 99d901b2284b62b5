/*
 * Decides whether a mask is in force and whether a pointer may reach what it covers; the raycast
 * test lets every point through unless MaskEnabled holds.
 */
#include "engine/ui/Mask.h"

#include "engine/core/FieldTable.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"

namespace engine {

VELOR_COMPONENT(Mask)

RectTransform* Mask::rectTransform() const { return dynamic_cast<RectTransform*>(transform()); }

Graphic* Mask::graphic() const { return gameObject()->GetComponent<Graphic>(); }

bool Mask::MaskEnabled() const {
    if (!isActiveAndEnabled()) return false;
    const Graphic* g = graphic();
    return g && g->isActiveAndEnabled();
}

void Mask::Awake() {
    // The rect test needs a RectTransform, so an object with another transform gets one.
    if (!rectTransform()) gameObject()->AddComponent<RectTransform>();
}

bool Mask::IsRaycastLocationValid(Vector2 sp, Camera* eventCamera) {
    if (!MaskEnabled()) return true;
    if (!RectTransformUtility::RectangleContainsScreenPoint(rectTransform(), sp, eventCamera)) return false;
    // graphic() is not null here, as MaskEnabled has just found it.
    return graphic()->IsRaycastLocationValid(sp, eventCamera);
}

}  // namespace engine
