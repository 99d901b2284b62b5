/*
 * Makes RectTransform usable from Lua as an extension of Transform, with its properties, sizing
 * calls and two nested enumerations. Properties bound with a getter and a setter can be assigned;
 * rect has a getter alone. The two corner calls go through adapters, because the C++ methods fill
 * a fixed array.
 */
#include <vector>

#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"
#include "engine/ui/RectTransform.h"

VELOR_LUA_BINDINGS(RectTransform) {
    using namespace engine::lua;
    using engine::RectTransform;
    using engine::Vector3;
    using T = RectTransform;

    // The class first: the enumerations are tables inside its table.
    Class<RectTransform>("RectTransform")
        .Base<engine::Transform>()
        .Fields()
        .Property("rect", &T::rect)
        .Property("anchoredPosition3D", &T::anchoredPosition3D, &T::set_anchoredPosition3D)
        .Property("offsetMin", &T::offsetMin, &T::set_offsetMin)
        .Property("offsetMax", &T::offsetMax, &T::set_offsetMax)
        // the four corners as a list (an out-parameter: nothing is passed)
        .Method("GetLocalCorners",
                [](const T& t, std::vector<Vector3>& corners) {
                    // The C++ call writes exactly four elements, so the array must keep that size;
                    // the copy replaces whatever the list held before.
                    Vector3 c[4];
                    t.GetLocalCorners(c);
                    corners.assign(c, c + 4);
                })
        .Method("GetWorldCorners",
                [](const T& t, std::vector<Vector3>& corners) {
                    Vector3 c[4];
                    t.GetWorldCorners(c);
                    corners.assign(c, c + 4);
                })
        .Method("SetSizeWithCurrentAnchors", &T::SetSizeWithCurrentAnchors)
        .Method("SetInsetAndSizeFromParentEdge", &T::SetInsetAndSizeFromParentEdge)
        .Method("ForceUpdateRectTransforms", &T::ForceUpdateRectTransforms);

    Enum<RectTransform::Axis>();
    Enum<RectTransform::Edge>();
}
