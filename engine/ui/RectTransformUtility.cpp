/*
 * Maps screen points onto the planes of UI rects and mirrors or transposes a rect's layout. The
 * point queries build on each other: a ray is made from the camera, or straight along z without
 * one, met with the rect's plane, and the hit is taken into local space and tested against the
 * rect. A miss at an early stage comes back as false with the output point at zero. The flips
 * rewrite pivot, anchors and position through RectTransform's setters, children before their
 * parent when recursive. No state is kept between calls.
 */
#include "engine/ui/RectTransformUtility.h"

#include <cmath>
#include <utility>

#include "engine/math/Plane.h"
#include "engine/render/Camera.h"
#include "engine/ui/RectTransform.h"

namespace engine {

Ray RectTransformUtility::ScreenPointToRay(const Camera* cam, const Vector2& screenPoint) {
    if (cam) return cam->ScreenPointToRay({screenPoint.x, screenPoint.y, 0});
    return Ray({screenPoint.x, screenPoint.y, -100}, Vector3::forward());
}

bool RectTransformUtility::ScreenPointToWorldPointInRectangle(const RectTransform* rect, const Vector2& screenPoint,
                                                              const Camera* cam, Vector3& worldPoint) {
    worldPoint = Vector3::zero();
    if (!rect) return false;
    // The plane goes through the rect's pivot and turns with its rotation, so tilted rects are hit
    // where they really lie.
    const Plane plane(rect->rotation() * Vector3::back(), rect->position());
    const Ray ray = ScreenPointToRay(cam, screenPoint);
    // A plane (nearly) edge-on to the ray holds no point of it: rounding
    // would put the hit at a huge distance.
    if (std::abs(Vector3::Dot(ray.direction(), plane.normal)) < 1e-6f) return false;
    float enter = 0;
    // An overlay reaches the plane behind the ray's origin too; a camera
    // sees only what lies in front of it.
    if (!plane.Raycast(ray, enter) && cam) return false;
    // For an overlay, enter may be negative: a rect at z -300 lies 200 behind the ray's start at z
    // -100, and the point is found by going backwards.
    worldPoint = ray.GetPoint(enter);
    return true;
}

bool RectTransformUtility::ScreenPointToLocalPointInRectangle(const RectTransform* rect, const Vector2& screenPoint,
                                                              const Camera* cam, Vector2& localPoint) {
    localPoint = Vector2::zero();
    Vector3 world;
    if (!ScreenPointToWorldPointInRectangle(rect, screenPoint, cam, world)) return false;
    const Vector3 local = rect->InverseTransformPoint(world);
    localPoint = {local.x, local.y};
    return true;
}

bool RectTransformUtility::RectangleContainsScreenPoint(const RectTransform* rect, const Vector2& screenPoint,
                                                        const Camera* cam) {
    Vector2 local;
    return ScreenPointToLocalPointInRectangle(rect, screenPoint, cam, local) && rect->rect().Contains(local);
}

Vector2 RectTransformUtility::WorldToScreenPoint(const Camera* cam, const Vector3& worldPoint) {
    if (!cam) return {worldPoint.x, worldPoint.y};
    const Vector3 s = cam->WorldToScreenPoint(worldPoint);
    return {s.x, s.y};
}

void RectTransformUtility::FlipLayoutOnAxis(RectTransform* rect, int axis, bool keepPositioning, bool recursive) {
    if (!rect || (axis != 0 && axis != 1)) return;
    // A child that is no RectTransform casts to null, and the call returns at once, so nothing
    // below that child is flipped.
    if (recursive)
        for (std::size_t i = 0; i < rect->children().size(); ++i)
            FlipLayoutOnAxis(dynamic_cast<RectTransform*>(rect->children()[i]), axis, false, true);
    auto on = [axis](Vector2& v) -> float& { return axis == 0 ? v.x : v.y; };
    Vector2 pivot = rect->pivot();
    on(pivot) = 1.0f - on(pivot);
    rect->set_pivot(pivot);
    if (keepPositioning) return;
    Vector2 position = rect->anchoredPosition();
    on(position) = -on(position);
    Vector2 anchorMin = rect->anchorMin();
    Vector2 anchorMax = rect->anchorMax();
    const float oldMin = on(anchorMin);
    // Min and max trade places so that min stays the smaller: anchors 0.1 and 0.4 become 0.6 and
    // 0.9. oldMin is needed because this line overwrites it.
    on(anchorMin) = 1.0f - on(anchorMax);
    on(anchorMax) = 1.0f - oldMin;
    rect->SetAnchorsAndPlacement(anchorMin, anchorMax, position, rect->sizeDelta());
}

void RectTransformUtility::FlipLayoutAxes(RectTransform* rect, bool keepPositioning, bool recursive) {
    if (!rect) return;
    if (recursive)
        for (std::size_t i = 0; i < rect->children().size(); ++i)
            FlipLayoutAxes(dynamic_cast<RectTransform*>(rect->children()[i]), false, true);
    auto swapped = [](const Vector2& v) { return Vector2(v.y, v.x); };
    // set_pivot keeps the anchored position and sizeDelta, so the values read below are still the
    // old ones.
    rect->set_pivot(swapped(rect->pivot()));
    if (keepPositioning) {
        rect->set_sizeDelta(swapped(rect->sizeDelta()));
        return;
    }
    rect->SetAnchorsAndPlacement(swapped(rect->anchorMin()), swapped(rect->anchorMax()),
                                 swapped(rect->anchoredPosition()), swapped(rect->sizeDelta()));
}

}  // namespace engine
