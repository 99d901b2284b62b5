/*
 * Registers the CommonUIGetFreeUtil component for Lua as a Behaviour, naming no methods of its
 * own.
 */
#include "engine/core/GameObject.h"
#include "engine/lua/Binder.h"
#include "native/CommonUIGetFreeUtil.h"

VELOR_LUA_BINDINGS(CommonUIGetFreeUtil) {
    using namespace engine::lua;
    Class<CommonUIGetFreeUtil>("CommonUIGetFreeUtil").Base<engine::Behaviour>().Fields();
}
