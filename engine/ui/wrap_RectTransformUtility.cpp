/*
 * Exposes the conversions between screen points and rectangles to Lua, along with the layout
 * flipping helpers. Three functions are registered twice under one name: once directly for Vector2
 * points and once through an adapter that cuts a Vector3 down to x and y.
 */
#include "engine/lua/Binder.h"
#include "engine/render/Camera.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"

VELOR_LUA_BINDINGS(RectTransformUtility) {
    using namespace engine::lua;
    using engine::Camera;
    using engine::RectTransform;
    using engine::Vector2;
    using engine::Vector3;
    using U = engine::RectTransformUtility;
    // The cast matters: a bare nullptr would give the default the type nullptr_t instead of a
    // camera pointer. Only RectangleContainsScreenPoint receives this default, in both of its
    // overloads.
    const auto noCamera = Defaults(static_cast<const Camera*>(nullptr));

    // Screen points come as Vector2 or as Input.mousePosition's Vector3
    // (its z is ignored); out-parameters are extra results.
    Class<U>("RectTransformUtility")
        .Static("ScreenPointToRay", &U::ScreenPointToRay)
        .Static("ScreenPointToWorldPointInRectangle", &U::ScreenPointToWorldPointInRectangle)
        .Static("ScreenPointToWorldPointInRectangle",
                [](const RectTransform* r, const Vector3& p, const Camera* cam, Vector3& world) {
                    // A point of (120, 80, 5) goes on as (120, 80); the result and the
                    // out-parameter are those of the Vector2 form.
                    return U::ScreenPointToWorldPointInRectangle(r, {p.x, p.y}, cam, world);
                })
        .Static("ScreenPointToLocalPointInRectangle", &U::ScreenPointToLocalPointInRectangle)
        .Static("ScreenPointToLocalPointInRectangle",
                [](const RectTransform* r, const Vector3& p, const Camera* cam, Vector2& local) {
                    return U::ScreenPointToLocalPointInRectangle(r, {p.x, p.y}, cam, local);
                })
        .Static("RectangleContainsScreenPoint", &U::RectangleContainsScreenPoint, noCamera)
        .Static("RectangleContainsScreenPoint",
                [](const RectTransform* r, const Vector3& p, const Camera* cam) {
                    return U::RectangleContainsScreenPoint(r, {p.x, p.y}, cam);
                },
                noCamera)
        .Static("WorldToScreenPoint", &U::WorldToScreenPoint)
        .Static("FlipLayoutOnAxis", &U::FlipLayoutOnAxis)
        .Static("FlipLayoutAxes", &U::FlipLayoutAxes);
}
