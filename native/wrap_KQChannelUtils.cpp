#include "native/KQChannelUtils.h"
#include "engine/lua/Binder.h"

VELOR_LUA_BINDINGS(KQChannelUtils) {
    using namespace engine::lua;
    using K = VESKO::KQChannelUtils;
    Class<K>("VESKO.KQChannelUtils")
        .StaticProperty("ACTION_RETURN_STR_GET_SYSTEM_LANGUAGE", [] { return K::ACTION_RETURN_STR_GET_SYSTEM_LANGUAGE; })
        .Static("CallAction_RetStr", &K::CallAction_RetStr)
        .Static("GetLanguageByChannel", &K::GetLanguageByChannel);
}
