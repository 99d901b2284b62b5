/*
 * Binds the canvas and the components that work with it: the scaler, the canvas group and the
 * rectangular mask. All four are registered on top of Behaviour, and their methods go directly to
 * the C++ members without wrappers.
 */
#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"

VELOR_LUA_BINDINGS(Canvas) {
    using namespace engine::lua;
    namespace e = engine;
    using C = e::Canvas;

    Enum<e::RenderMode>();

    // Only sortingLayerName and scaleFactor have setters here; the other listed properties are
    // read-only results of the canvas. ForceUpdateCanvases is static and is called on the class,
    // not on one canvas.
    Class<C>("Canvas")
        .Base<e::Behaviour>()
        .Fields()
        .Property("sortingLayerName", &C::sortingLayerName, &C::set_sortingLayerName)
        .Property("isRootCanvas", &C::isRootCanvas)
        .Property("rootCanvas", &C::rootCanvas)
        .Property("scaleFactor", &C::scaleFactor, &C::set_scaleFactor)
        .Property("renderOrder", &C::renderOrder)
        .Property("batchCount", &C::batchCount)
        .Property("graphics", &C::graphics)
        .Property("snapsToPixels", &C::snapsToPixels)
        .Method("SnapToPixel", &C::SnapToPixel)
        .Method("PixelAdjustPoint", &C::PixelAdjustPoint)
        .Method("PixelAdjustRect", &C::PixelAdjustRect)
        .Static("ForceUpdateCanvases", &C::ForceUpdateCanvases);

    using S = e::CanvasScaler;
    Class<S>("CanvasScaler").Base<e::Behaviour>().Fields().Method("ComputeScaleFactor", &S::ComputeScaleFactor);
    // These enumerations are nested in CanvasScaler, so they follow its registration: their tables
    // go inside the class's table.
    Enum<S::ScaleMode>();
    Enum<S::ScreenMatchMode>();
    Enum<S::Unit>();

    using G = e::CanvasGroup;
    Class<G>("CanvasGroup")
        .Base<e::Behaviour>()
        .Fields()
        .Method("IsRaycastLocationValid", &G::IsRaycastLocationValid);

    using M = e::RectMask2D;
    Class<M>("RectMask2D")
        .Base<e::Behaviour>()
        .Property("rectTransform", &M::rectTransform)
        .Method("IsRaycastLocationValid", &M::IsRaycastLocationValid);
}
