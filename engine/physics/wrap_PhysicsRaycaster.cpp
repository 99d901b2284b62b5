/*
 * Registers the 3D physics raycaster with Lua as a kind of BaseRaycaster, adding its final event
 * mask.
 */
#include "engine/lua/Binder.h"
#include "engine/physics/PhysicsRaycaster.h"
#include "engine/render/Camera.h"

VELOR_LUA_BINDINGS(PhysicsRaycaster) {
    using namespace engine::lua;
    namespace e = engine;
    using R = e::PhysicsRaycaster;

    Class<R>("PhysicsRaycaster").Base<e::BaseRaycaster>().Fields().Property("finalEventMask", &R::finalEventMask);
}
