/*
 * Exposes a behaviour to Lua with one static flag, readable and writable from scripts and shared
 * by all instances.
 */
#include "engine/lua/Binder.h"
#include "native/UpdateGetfreeRewardStatu.h"

VELOR_LUA_BINDINGS(UpdateGetfreeRewardStatu) {
    using namespace engine::lua;
    using U = UpdateGetfreeRewardStatu;
    Class<U>("UpdateGetfreeRewardStatu")
        .Base<engine::Behaviour>()
        .StaticProperty("isGetfreeRewardReady", [] { return U::isGetfreeRewardReady; },
                        [](bool v) { U::isGetfreeRewardReady = v; });
}
