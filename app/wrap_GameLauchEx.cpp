/*
 * Registers two behaviour classes with Lua and names no members for them; only GameLauchEx2 asks
 * for Fields().
 */
#include "app/GameLauchEx.h"
#include "engine/core/GameObject.h"
#include "engine/lua/Binder.h"

VELOR_LUA_BINDINGS(GameLauchEx) {
    using namespace engine::lua;
    Class<GameLauchEx>("GameLauchEx").Base<engine::Behaviour>();
    Class<GameLauchEx2>("GameLauchEx2").Base<engine::Behaviour>().Fields();
}
