#include "engine/ui/GraphicRaycaster.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/core/FieldTable.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/events/EventData.h"

namespace engine {

VELOR_COMPONENT(GraphicRaycaster)

namespace {

// Where the pointer's ray meets the plane of a rect whose local-to-world
// matrix is m, in the rect's local units: what
// RectTransformUtility::ScreenPointToLocalPointInRectangle answers, solved
// from the transform's kept matrix (o + t d = T + a X + b Y) instead of a
// rotation and an inverse per graphic. False when the ray runs along the
// plane, and for a camera when the plane is not in front of it.
bool LocalPointOnPlane(const Matrix4x4& m, const Ray& ray, bool camera, Vector2& local) {
    const Vector4 cx = m.GetColumn(0), cy = m.GetColumn(1), ct = m.GetColumn(3);
    const Vector3 x(cx.x, cx.y, cx.z), y(cy.x, cy.y, cy.z);
    const Vector3 n = Vector3::Cross(x, y);
    const float nn = n.sqrMagnitude();
    const Vector3& d = ray.direction();
    const float dn = Vector3::Dot(d, n);
    // Edge-on (the same bound as the utility's, on unit vectors).
    if (!(nn > 0.0f) || std::abs(dn) < 1e-6f * std::sqrt(nn)) return false;
    const Vector3 r = ray.origin() - Vector3(ct.x, ct.y, ct.z);
    const float t = -Vector3::Dot(r, n) / dn;
    if (camera && !(t > 0.0f)) return false;
    const Vector3 q = r + d * t;
    local = {Vector3::Dot(Vector3::Cross(q, y), n) / nn, Vector3::Dot(Vector3::Cross(x, q), n) / nn};
    return true;
}

}  // namespace

Canvas* GraphicRaycaster::canvas() const {
    auto* c = gameObject()->GetComponent<Canvas>();
    return c && c->isActiveAndEnabled() ? c : nullptr;
}

Camera* GraphicRaycaster::eventCamera() const {
    Canvas* c = canvas();
    if (!c) return nullptr;
    Canvas* root = c->rootCanvas();
    if (root->renderMode() == RenderMode::ScreenSpaceOverlay) return nullptr;
    Camera* cam = root->worldCamera();
    // A camera canvas without a camera is drawn as overlay; so it is hit.
    if (root->renderMode() == RenderMode::ScreenSpaceCamera && cam == nullptr) return nullptr;
    return cam;
}

int GraphicRaycaster::sortOrderPriority() const {
    Canvas* c = canvas();
    if (c && eventCamera() == nullptr) return c->sortingOrder();
    return INT_MIN;
}

int GraphicRaycaster::renderOrderPriority() const {
    Canvas* c = canvas();
    if (c && eventCamera() == nullptr) return c->rootCanvas()->renderOrder();
    return INT_MIN;
}

void GraphicRaycaster::Raycast(const PointerEventData& eventData, std::vector<RaycastResult>& resultAppendList) {
    Canvas* c = canvas();
    if (!c) return;
    Camera* cam = eventCamera();
    const Vector2 point = eventData.position();
    if (cam != nullptr && !cam->pixelRect().Contains(point)) return;

    const Ray ray = RectTransformUtility::ScreenPointToRay(cam, point);
    hits_.clear();
    for (Graphic* g : c->graphics()) {
        if (g->depth() < 0 || !g->raycastTarget() || !g->isActiveAndEnabled()) continue;
        const RectTransform* rt = g->rectTransform();
        Vector2 local;
        if (!rt || !LocalPointOnPlane(rt->localToWorldMatrix(), ray, cam != nullptr, local) ||
            !rt->rect().Contains(local))
            continue;
        if (!g->Raycast(point, cam)) continue;
        hits_.push_back(g);
    }
    std::stable_sort(hits_.begin(), hits_.end(), [](Graphic* a, Graphic* b) { return a->depth() > b->depth(); });

    const Vector3 facing = cam ? cam->transform()->forward() : Vector3::forward();
    for (Graphic* g : hits_) {
        const Transform* t = g->transform();
        const Vector3 normal = t->forward();
        if (ignoreReversedGraphics_ && Vector3::Dot(normal, facing) <= 0.0f) continue;
        float distance = 0.0f;
        if (cam != nullptr) {
            // Along the pointer's ray to the graphic's plane; behind the camera is no hit.
            const float denom = Vector3::Dot(normal, ray.direction());
            if (denom == 0.0f) continue;
            distance = Vector3::Dot(normal, t->position() - ray.origin()) / denom;
            if (distance < 0.0f) continue;
        }
        RaycastResult r;
        r.gameObject = g->gameObject();
        r.module = this;
        r.distance = distance;
        r.index = static_cast<float>(resultAppendList.size());
        r.depth = g->depth();
        r.sortingLayer = c->sortingLayerID();
        r.sortingOrder = c->sortingOrder();
        r.worldPosition = ray.GetPoint(distance);
        r.worldNormal = -normal;
        r.screenPosition = point;
        resultAppendList.push_back(r);
    }
}

}  // namespace engine
