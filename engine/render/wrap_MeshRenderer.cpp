/*
 * Exposes MeshRenderer to Lua, adding nothing to what Renderer binds.
 */
#include "engine/lua/Binder.h"
#include "engine/render/MeshRenderer.h"

VELOR_LUA_BINDINGS(MeshRenderer) {
    using namespace engine::lua;
    Class<engine::MeshRenderer>("MeshRenderer").Base<engine::Renderer>();
}
