/*
 * Exposes Mask to Lua on top of the Behaviour bindings. Its two properties are bound with a getter
 * alone, so scripts read them but cannot assign them here.
 */
#include "engine/lua/Binder.h"
#include "engine/render/Camera.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Mask.h"
#include "engine/ui/RectTransform.h"

VELOR_LUA_BINDINGS(Mask) {
    using namespace engine::lua;
    namespace e = engine;
    using M = e::Mask;

    Class<M>("Mask")
        .Base<e::Behaviour>()
        .Fields()
        .Property("rectTransform", &M::rectTransform)
        .Property("graphic", &M::graphic)
        .Method("MaskEnabled", &M::MaskEnabled)
        .Method("IsRaycastLocationValid", &M::IsRaycastLocationValid);
}
