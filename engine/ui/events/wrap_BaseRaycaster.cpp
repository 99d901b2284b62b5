/*
 * Binds the raycaster base class to Lua. Its camera, its two priorities and its root raycaster are
 * registered with getters alone, so scripts read them and call Raycast.
 */
#include "engine/lua/Binder.h"
#include "engine/render/Camera.h"
#include "engine/ui/events/BaseRaycaster.h"
#include "engine/ui/events/EventData.h"

VELOR_LUA_BINDINGS(BaseRaycaster) {
    using namespace engine::lua;
    namespace e = engine;
    using R = e::BaseRaycaster;

    Class<R>("BaseRaycaster")
        .Base<e::Behaviour>()
        .Property("eventCamera", &R::eventCamera)
        .Property("sortOrderPriority", &R::sortOrderPriority)
        .Property("renderOrderPriority", &R::renderOrderPriority)
        .Property("rootRaycaster", &R::rootRaycaster)
        .Method("Raycast", &R::Raycast);
}
