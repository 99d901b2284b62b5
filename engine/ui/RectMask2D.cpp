/*
 * Tests a pointer against the mask's rect by bringing it into the mask's local space, so here a
 * rotated or scaled mask is hit by its true shape.
 */
#include "engine/ui/RectMask2D.h"

#include "engine/core/FieldTable.h"
#include "engine/core/GameObject.h"
#include "engine/math/Plane.h"
#include "engine/render/Camera.h"
#include "engine/ui/RectTransform.h"

namespace engine {

VELOR_COMPONENT(RectMask2D)

RectTransform* RectMask2D::rectTransform() const { return dynamic_cast<RectTransform*>(transform()); }

void RectMask2D::Awake() {
    if (!rectTransform()) gameObject()->AddComponent<RectTransform>();
}

bool RectMask2D::IsRaycastLocationValid(Vector2 sp, Camera* eventCamera) {
    const RectTransform* rt = rectTransform();
    if (!isActiveAndEnabled() || !rt) return true;
    // Without a camera the screen point itself serves as the world position, at z 0.
    Vector3 world(sp.x, sp.y, 0.0f);
    if (eventCamera) {
        // Where the pointer's ray meets the mask's plane.
        const Ray ray = eventCamera->ScreenPointToRay({sp.x, sp.y, 0.0f});
        const Plane plane(rt->forward(), rt->position());
        float enter = 0.0f;
        // A ray that does not meet the plane counts as outside.
        if (!plane.Raycast(ray, enter)) return false;
        world = ray.GetPoint(enter);
    }
    // rect() is measured from the pivot in local space, so the point must be too.
    const Vector3 local = rt->worldToLocalMatrix().MultiplyPoint3x4(world);
    return rt->rect().Contains(Vector2(local.x, local.y));
}

}  // namespace engine
