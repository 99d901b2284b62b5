#include "app/CoroutineManager.h"
#include "engine/lua/Binder.h"

VELOR_LUA_BINDINGS(CoroutineManager) {
    using namespace engine::lua;
    using M = CoroutineManager;

    // Scripts may make managers of their own (each with its own runner
    // object) or share the one behind Instance.
    Class<CoroutineManager>("CoroutineManager")
        .Constructor<>()
        .StaticProperty("Instance", &M::SharedInstance)
        .Static("Release", &M::Release)
        // A list of actions before a routine: a table is never a routine.
        .Method("DoAction", static_cast<engine::Coroutine* (M::*)(std::vector<M::Action>)>(&M::DoAction))
        .Method("DoAction", static_cast<engine::Coroutine* (M::*)(engine::Routine)>(&M::DoAction))
        .Method("DoActionWithDelay", &M::DoActionWithDelay)
        .Method("QueueAction", &M::QueueAction)
        .Method("ImmediateAction", &M::ImmediateAction)
        .Method("ClearQueue", &M::ClearQueue)
        .Method("Dispose", &M::Dispose);
}
