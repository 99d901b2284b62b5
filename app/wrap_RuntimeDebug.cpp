/*
 * Gives Lua the runtime debug component: a static call creates the command, a callback or an event
 * reports changes of the enabled state, and properties show the touch areas and progress.
 */
#include "app/RuntimeDebug.h"
#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"

VELOR_LUA_BINDINGS(RuntimeDebug) {
    using namespace engine::lua;
    using R = RuntimeDebug;
    Class<RuntimeDebug>("RuntimeDebug")
        .Base<engine::Behaviour>()
        .Static("CreateRuntimeCommand", &R::CreateRuntimeCommand)
        .Method("SetOnEnableStateChangedCallback", &R::SetOnEnableStateChangedCallback)
        .Event("OnEnableStateChanged", &R::OnEnableStateChanged)
        .Property("areaRatio", &R::areaRatio)
        .Property("CommandPositions", &R::CommandPositions)
        .Property("areaInPixel", &R::areaInPixel)
        .Property("currentInx", &R::currentInx)
        .Property("IsSomethingEnabled", &R::IsSomethingEnabled);
    // Registered separately, since binding the class does not bind its nested enum.
    Enum<RuntimeDebug::CommandPosEnum>();
}
