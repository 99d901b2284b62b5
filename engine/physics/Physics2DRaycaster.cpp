/*
 * Finds the 2D colliders under the pointer for the event system. Raycast turns the pointer's
 * screen position into a ray from the object's camera and appends one result per collider hit. The
 * camera is looked up at each call and also limits the layer mask; without an active one nothing
 * is hit.
 */
#include "engine/physics/Physics2DRaycaster.h"

#include <climits>

#include "engine/core/FieldTable.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/ui/events/EventData.h"

namespace engine {

VELOR_COMPONENT(Physics2DRaycaster)

Camera* Physics2DRaycaster::eventCamera() const {
    auto* cam = gameObject()->GetComponent<Camera>();
    return cam && cam->isActiveAndEnabled() ? cam : nullptr;
}

int Physics2DRaycaster::finalEventMask() const {
    Camera* cam = eventCamera();
    return cam ? (cam->cullingMask() & eventMask_) : 0;
}

int Physics2DRaycaster::sortOrderPriority() const { return INT_MIN; }
int Physics2DRaycaster::renderOrderPriority() const { return INT_MIN; }

void Physics2DRaycaster::Raycast(const PointerEventData& eventData, std::vector<RaycastResult>& resultAppendList) {
    Camera* cam = eventCamera();
    if (!cam) return;
    const Vector2 point = eventData.position();
    // A pointer outside this camera's part of the screen hits nothing.
    if (!cam->pixelRect().Contains(point)) return;
    const Ray ray = cam->ScreenPointToRay(Vector3(point.x, point.y, 0.0f));
    // The ray reaches as far as the gap between the clip planes.
    const float distance = cam->farClipPlane() - cam->nearClipPlane();
    for (const RaycastHit2D& hit : Physics2D::GetRayIntersectionAll(ray, distance, finalEventMask())) {
        Collider2D* c = hit.collider.get();
        RaycastResult r;
        r.gameObject = c->gameObject();
        r.module = this;
        r.distance = hit.distance;
        // Numbering goes on from results already in the list, so the index stays distinct when a
        // list is passed on.
        r.index = static_cast<float>(resultAppendList.size());
        r.worldPosition = ray.GetPoint(hit.distance);
        r.worldNormal = -ray.direction();
        r.screenPosition = point;
        if (auto* renderer = c->gameObject()->GetComponent<Renderer>()) {
            r.sortingLayer = renderer->sortingLayerID();
            r.sortingOrder = renderer->sortingOrder();
        }
        resultAppendList.push_back(r);
    }
}

}  // namespace engine
