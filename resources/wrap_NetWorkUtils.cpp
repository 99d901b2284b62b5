/*
 * Gives Lua the static GetIP call and the ADDRESSFAM enum, whose script names are spelled out
 * here.
 */
#include "engine/lua/Binder.h"
#include "resources/NetWorkUtils.h"

VELOR_LUA_BINDINGS(NetWorkUtils) {
    using namespace engine::lua;
    using VESKO::NetWorkUtils;
    using F = NetWorkUtils::ADDRESSFAM;
    Enum<F>("VESKO.NetWorkUtils.ADDRESSFAM", {{"IPv4", F::IPv4}, {"IPv6", F::IPv6}});
    Class<NetWorkUtils>("VESKO.NetWorkUtils").Static("GetIP", &NetWorkUtils::GetIP);
}
