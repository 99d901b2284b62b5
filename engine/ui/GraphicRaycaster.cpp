#include "engine/ui/GraphicRaycaster.h"

#include <algorithm>
#include <climits>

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

    hits_.clear();
    for (Graphic* g : c->graphics()) {
        if (g->depth() < 0 || !g->raycastTarget() || !g->isActiveAndEnabled()) continue;
        if (!RectTransformUtility::RectangleContainsScreenPoint(g->rectTransform(), point, cam)) continue;
        if (!g->Raycast(point, cam)) continue;
        hits_.push_back(g);
    }
    std::stable_sort(hits_.begin(), hits_.end(), [](Graphic* a, Graphic* b) { return a->depth() > b->depth(); });

    const Ray ray = RectTransformUtility::ScreenPointToRay(cam, point);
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
