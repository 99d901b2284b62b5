#pragma once
// Screen points and RectTransforms.
//
// A camera maps screen pixels to the world (engine/render/Camera.h). A null
// camera stands for a screen-space overlay, where a screen pixel is a world
// unit of the canvas: the point (x, y) lies straight along z from the
// screen, and every rect's plane is reached whatever its z.
#include "engine/math/Ray.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace engine {

class Camera;
class RectTransform;

class RectTransformUtility {
public:
    // The ray through a screen point: the camera's, or for none a ray from
    // (x, y, -100) along +z.
    static Ray ScreenPointToRay(const Camera* cam, const Vector2& screenPoint);
    // Where the screen point meets the plane of the rect (false: it does not,
    // the plane is edge-on or behind the camera).
    static bool ScreenPointToWorldPointInRectangle(const RectTransform* rect, const Vector2& screenPoint,
                                                   const Camera* cam, Vector3& worldPoint);
    // The same point in the rect's local space (x and y).
    static bool ScreenPointToLocalPointInRectangle(const RectTransform* rect, const Vector2& screenPoint,
                                                   const Camera* cam, Vector2& localPoint);
    // Whether the point falls inside rect.rect (min edges in, max edges out,
    // so neighbouring rects never both hold a point).
    static bool RectangleContainsScreenPoint(const RectTransform* rect, const Vector2& screenPoint,
                                             const Camera* cam = nullptr);
    static Vector2 WorldToScreenPoint(const Camera* cam, const Vector3& worldPoint);

    // Mirrors the layout on one axis (0 horizontal, 1 vertical): the pivot
    // flips and, unless keepPositioning, the anchors and anchored position
    // too, so the rect lands mirrored in its parent. recursive flips the
    // children as well (always with their positions).
    static void FlipLayoutOnAxis(RectTransform* rect, int axis, bool keepPositioning, bool recursive);
    // Swaps x and y of the pivot and size (and, unless keepPositioning, of
    // the anchors and anchored position).
    static void FlipLayoutAxes(RectTransform* rect, bool keepPositioning, bool recursive);
};

}  // namespace engine
