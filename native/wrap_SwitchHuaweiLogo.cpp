/*
 * Makes the component known to Lua as a Behaviour, adding no members.
 */
#include "engine/lua/Binder.h"
#include "native/SwitchHuaweiLogo.h"

VELOR_LUA_BINDINGS(SwitchHuaweiLogo) {
    using namespace engine::lua;
    Class<SwitchHuaweiLogo>("SwitchHuaweiLogo").Base<engine::Behaviour>();
}
