/*
 * Binds a small state machine and its states to Lua. A script creates a machine, adds states by
 * name, either from callbacks or from a state object it built, and then moves the machine through
 * NextState and Update. Typed parameters are set and read by string name on the machine. A state
 * leads back to its machine through Performer.
 */
#include "app/LiteSM.h"
#include "engine/core/GameObject.h"
#include "engine/lua/Binder.h"

namespace {

// The machine of a state, as scripts hold it; nil when it is not held
// shared (a machine that C++ keeps by value).
std::shared_ptr<VESKO::LiteSM> PerformerOf(const VESKO::LiteState& s) {
    // Asking through weak_from_this() matters: for a machine that no shared_ptr owns, lock() gives
    // null, where shared_from_this() would throw. When there is an owner, the result shares
    // ownership, so the machine lives at least as long as the script holds it.
    return s.Performer != nullptr ? s.Performer->weak_from_this().lock() : nullptr;
}

}  // namespace

VELOR_LUA_BINDINGS(LiteSM) {
    using namespace engine::lua;
    using VESKO::LiteSM;
    using VESKO::LiteState;
    using S = LiteState;
    using Callback = ED_1Param<LiteState*>;
    using engine::GameObject;
    using engine::Vector3;

    // Performer is bound to the helper above instead of the member, with no setter, so scripts
    // can't move a state to another machine by assigning it.
    Class<LiteState>("VESKO.LiteState")
        .Constructor<>()
        .Property("Name", &S::Name)
        .Property("LastState", &S::LastState)
        .Property("TickTime", &S::TickTime)
        .Property("LoopTimes", &S::LoopTimes)
        .Property("Performer", &PerformerOf)
        .Event("OnUpdate", &S::OnUpdate)
        .Event("OnEnter", &S::OnEnter)
        .Event("OnExit", &S::OnExit)
        .Method("OnNotifyUpdate", &S::OnNotifyUpdate)
        .Method("OnNotifyEnter", &S::OnNotifyEnter)
        .Method("OnNotifyExit", &S::OnNotifyExit);

    // Add, GetVec3Param and GetGameObjParam are overloaded, so each needs a static_cast to pick
    // one signature; a changed C++ signature must be changed here too. With the defaults,
    // Add("idle") reaches the callback form with three empty callbacks. CurState has no setter:
    // scripts ask for a change through NextState.
    Class<LiteSM>("VESKO.LiteSM")
        .Constructor<>()
        .Property("CurState", &LiteSM::CurState)
        .Property("NextState", &LiteSM::NextState, &LiteSM::set_NextState)
        .Property("StateLocked", &LiteSM::StateLocked, &LiteSM::set_StateLocked)
        // The callback form first, so Add(name, nil) makes a plain state
        // instead of passing a null one.
        .Method("Add",
                static_cast<LiteState* (LiteSM::*)(const std::string&, Callback, Callback, Callback)>(&LiteSM::Add),
                Defaults(Callback(), Callback(), Callback()))
        .Method("Add",
                static_cast<LiteState* (LiteSM::*)(const std::string&, std::shared_ptr<LiteState>)>(&LiteSM::Add))
        .Method("Update", &LiteSM::Update)
        .Method("Clear", &LiteSM::Clear)
        .Method("SetIntParam", &LiteSM::SetIntParam)
        .Method("SetFloatParam", &LiteSM::SetFloatParam)
        .Method("SetLongParam", &LiteSM::SetLongParam)
        .Method("SetBoolParam", &LiteSM::SetBoolParam)
        .Method("SetStringParam", &LiteSM::SetStringParam)
        .Method("SetVec3Param", &LiteSM::SetVec3Param)
        .Method("SetGameObjParam", &LiteSM::SetGameObjParam)
        .Method("GetIntParam", &LiteSM::GetIntParam)
        .Method("GetFloatParam", &LiteSM::GetFloatParam)
        .Method("GetLongParam", &LiteSM::GetLongParam)
        .Method("GetBoolParam", &LiteSM::GetBoolParam)
        .Method("GetStringParam", &LiteSM::GetStringParam)
        .Method("GetVec3Param", static_cast<Vector3 (LiteSM::*)(const std::string&) const>(&LiteSM::GetVec3Param))
        .Method("GetVec3Param",
                static_cast<Vector3 (LiteSM::*)(const std::string&, Vector3) const>(&LiteSM::GetVec3Param))
        .Method("GetGameObjParam",
                static_cast<GameObject* (LiteSM::*)(const std::string&) const>(&LiteSM::GetGameObjParam))
        .Method("GetGameObjParam",
                static_cast<GameObject* (LiteSM::*)(const std::string&, GameObject*) const>(&LiteSM::GetGameObjParam));
}
