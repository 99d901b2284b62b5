/*
 * Runs an environment's frame functions from the engine's frame callbacks. Bind stores three
 * globals, each callback hands its own to one shared protected call, and Forget empties them so
 * that later frames do nothing.
 */
#include "app/LuaUpdater.h"

#include <string>

#include "engine/log/Debug.h"
#include "engine/time/Time.h"

VELOR_COMPONENT(LuaUpdater)

namespace {

// Calls fn with the arguments; an error is logged as prefix + message +
// "\n" + traceback.
template <typename... Args>
void CallLogged(const engine::LuaFunction& fn, const char* prefix, const Args&... args) {
    // Empty before Bind and after Forget; such frames pass without a log line.
    if (fn.empty()) return;
    engine::LuaState* state = fn.state();
    if (!state) {
        fn.Push();  // logs the skipped call of a disposed state
        return;
    }
    if (!fn.Push()) return;
    (engine::lua::PushArg(state->raw(), args), ...);
    // The argument count must match the values pushed above: 2 for Update, 0 for LateUpdate, 1 for
    // FixedUpdate. No results are kept.
    if (!state->ProtectedCall(static_cast<int>(sizeof...(Args)), 0, false))
        engine::Debug::LogError(prefix + state->lastError().message + "\n" + state->lastError().traceback);
}

}  // namespace

void LuaUpdater::Bind(engine::LuaState& env) {
    luaUpdate = engine::LuaFunction(env.GetGlobal("Update"));
    luaLateUpdate = engine::LuaFunction(env.GetGlobal("LateUpdate"));
    luaFixedUpdate = engine::LuaFunction(env.GetGlobal("FixedUpdate"));
}

void LuaUpdater::Forget() {
    luaUpdate = {};
    luaLateUpdate = {};
    luaFixedUpdate = {};
}

void LuaUpdater::Update() {
    CallLogged(luaUpdate, "luaUpdate err : ", engine::Time::deltaTime(), engine::Time::unscaledDeltaTime());
}

void LuaUpdater::LateUpdate() { CallLogged(luaLateUpdate, "luaLateUpdate err : "); }

void LuaUpdater::FixedUpdate() { CallLogged(luaFixedUpdate, "luaFixedUpdate err : ", engine::Time::fixedDeltaTime()); }
