/*
 * Turns a pointer position into ray hits on colliders and appends them to a result list shared
 * with the caller. Raycast depends on eventCamera for the ray and on finalEventMask for the
 * layers, and adds nothing when there is no usable camera.
 */
#include "engine/physics/PhysicsRaycaster.h"

#include <algorithm>

#include "engine/core/FieldTable.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/ui/events/EventData.h"

namespace engine {

VELOR_COMPONENT(PhysicsRaycaster)

Camera* PhysicsRaycaster::eventCamera() const {
    auto* cam = gameObject()->GetComponent<Camera>();
    // A disabled or inactive camera counts as no camera.
    return cam && cam->isActiveAndEnabled() ? cam : nullptr;
}

int PhysicsRaycaster::finalEventMask() const {
    const Camera* cam = eventCamera();
    // Layers must be in both masks: 0b0110 and 0b0011 leave 0b0010.
    return cam ? (cam->cullingMask() & eventMask_) : eventMask_;
}

void PhysicsRaycaster::Raycast(const PointerEventData& eventData, std::vector<RaycastResult>& resultAppendList) {
    Camera* cam = eventCamera();
    if (!cam) return;
    const Vector2 point = eventData.position();
    if (!cam->pixelRect().Contains(point)) return;
    const Ray ray = cam->ScreenPointToRay(Vector3(point.x, point.y, 0.0f));
    const float length = cam->farClipPlane() - cam->nearClipPlane();
    // Written as a negation so that a NaN length is rejected too.
    if (!(length > 0.0f)) return;
    std::vector<RaycastHit> hits = Physics::RaycastAll(ray, length, finalEventMask());
    if (maxRayIntersections_ > 0 && static_cast<int>(hits.size()) > maxRayIntersections_)
        hits.resize(static_cast<std::size_t>(maxRayIntersections_));
    for (const RaycastHit& hit : hits) {
        Collider* c = hit.collider.get();
        // The handle gives null once its collider is gone.
        if (!c) continue;
        RaycastResult r;
        r.gameObject = c->gameObject();
        r.module = this;
        r.distance = hit.distance;
        // Numbering continues from results already in the list: after three, the first hit here
        // gets 3.
        r.index = static_cast<float>(resultAppendList.size());
        r.worldPosition = hit.point;
        r.worldNormal = hit.normal;
        r.screenPosition = point;
        resultAppendList.push_back(r);
    }
}

}  // namespace engine
