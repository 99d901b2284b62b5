/*
 * Registers the static Time functions with Lua as static properties of a class named Time. Each
 * property just names a C++ function, so the switch to fixed-step values and the clamping in the
 * setters hold for scripts too.
 */
#include "engine/time/Time.h"
#include "engine/lua/Binder.h"

namespace engine {

VELOR_LUA_BINDINGS(Time) {
    using namespace lua;
    // Only timeScale, fixedDeltaTime and maximumDeltaTime are given a setter; the others name a
    // getter alone, as the runtime moves those values.
    Class<Time>("Time")
        .StaticProperty("time", &Time::time)
        .StaticProperty("timeAsDouble", &Time::timeAsDouble)
        .StaticProperty("deltaTime", &Time::deltaTime)
        .StaticProperty("unscaledTime", &Time::unscaledTime)
        .StaticProperty("unscaledDeltaTime", &Time::unscaledDeltaTime)
        .StaticProperty("timeScale", &Time::timeScale, &Time::set_timeScale)
        .StaticProperty("fixedDeltaTime", &Time::fixedDeltaTime, &Time::set_fixedDeltaTime)
        .StaticProperty("fixedTime", &Time::fixedTime)
        .StaticProperty("fixedUnscaledTime", &Time::fixedUnscaledTime)
        .StaticProperty("maximumDeltaTime", &Time::maximumDeltaTime, &Time::set_maximumDeltaTime)
        .StaticProperty("frameCount", &Time::frameCount)
        .StaticProperty("timeSinceLevelLoad", &Time::timeSinceLevelLoad)
        .StaticProperty("smoothDeltaTime", &Time::smoothDeltaTime)
        .StaticProperty("realtimeSinceStartup", &Time::realtimeSinceStartup)
        .StaticProperty("realtimeSinceStartupAsDouble", &Time::realtimeSinceStartupAsDouble)
        .StaticProperty("inFixedTimeStep", &Time::inFixedTimeStep);
}

}  // namespace engine
