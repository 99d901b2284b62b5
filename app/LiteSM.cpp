/*
 * Runs named states one at a time, driven by Update. set_NextState only records a request, except
 * for "None", which exits the current state at once; the next Update then performs the exit and
 * enter calls, and later Updates tick the new state. Each state keeps its own time and update
 * count, and calls its callbacks through the OnNotify methods. Parameters live in one map per
 * type, apart from the states, so they survive transitions and Clear.
 */
#include "app/LiteSM.h"

#include "engine/core/Errors.h"
#include "engine/core/GameObject.h"

namespace VESKO {

void LiteState::OnNotifyUpdate() {
    // Counted before the callback, so the first update sees LoopTimes as 1.
    ++LoopTimes;
    if (OnUpdate) OnUpdate.Invoke(this);
}

void LiteState::OnNotifyEnter() {
    // The count is reset here and not in LiteSM::Update, so an override that skips this base
    // method keeps the old count.
    LoopTimes = 0;
    if (OnEnter) OnEnter.Invoke(this);
}

void LiteState::OnNotifyExit() {
    if (OnExit) OnExit.Invoke(this);
}

void LiteSM::set_NextState(const std::string& value) {
    // The lock blocks new requests only; one already pending is still carried out by Update.
    if (mStateLocked) return;
    if (mCurState && mCurState->Name == value) {
        mNextState = kNone;
        return;
    }
    // For "None" this clears the pending request before the exit callback runs, so a move to
    // another state requested by that callback is kept for the next Update.
    mNextState = value;
    if (value == kNone) {
        // Held across the call: the exit callback may clear the machine.
        if (std::shared_ptr<LiteState> current = mCurState) current->OnNotifyExit();
        mCurState = nullptr;
    }
}

void LiteSM::Register(const std::string& name, std::shared_ptr<LiteState> state) {
    // Both checks come before the state is touched, so a rejected state keeps its name and
    // performer.
    if (!state) throw engine::ArgumentError("LiteSM.Add: state '" + name + "' is null");
    if (mStates.contains(name)) throw engine::DuplicateKeyError("LiteSM.Add: state '" + name + "' already added");
    state->Name = name;
    state->Performer = this;
    mStates.emplace(name, std::move(state));
}

LiteState* LiteSM::Add(const std::string& name, std::shared_ptr<LiteState> state) {
    // Taken before the move, which leaves state empty.
    LiteState* raw = state.get();
    Register(name, std::move(state));
    return raw;
}

LiteState* LiteSM::Add(const std::string& name, ED_1Param<LiteState*> onEnter, ED_1Param<LiteState*> onUpdate,
                       ED_1Param<LiteState*> onExit) {
    auto state = std::make_shared<LiteState>();
    state->OnEnter = std::move(onEnter);
    state->OnUpdate = std::move(onUpdate);
    state->OnExit = std::move(onExit);
    return Add(name, std::move(state));
}

void LiteSM::Update(float deltaTime) {
    if (mNextState != kNone) {
        auto found = mStates.find(mNextState);
        if (found == mStates.end())
            throw engine::KeyNotFoundError("LiteSM.Update: no state named '" + mNextState + "'");
        // Both held across the callbacks, which may clear the machine.
        std::shared_ptr<LiteState> next = found->second;
        std::shared_ptr<LiteState> current = mCurState;
        // LastState and TickTime are set before the old state's exit runs, so the exit callback
        // already sees them on the next state.
        next->LastState = current ? current->Name : kNone;
        next->TickTime = 0.0f;
        if (current) current->OnNotifyExit();
        // Cleared after the exit and before the enter: a request made in the exit callback is
        // dropped in favour of this transition, while one made in the enter callback waits for the
        // next Update.
        mNextState = kNone;
        mCurState = next;
        next->OnNotifyEnter();
        return;
    }
    if (std::shared_ptr<LiteState> current = mCurState) {
        // Time is added before the callback. With deltas of 0.02 and 0.03 after the entering
        // Update, the second callback sees 0.05.
        current->TickTime += deltaTime;
        current->OnNotifyUpdate();
    }
}

void LiteSM::Clear() {
    mCurState = nullptr;
    mStates.clear();
}

int LiteSM::SetIntParam(const std::string& paramName, int value) {
    // Setting a name again replaces its value. Each type has its own map, so an int and a float
    // can share a name.
    mIntParams[paramName] = value;
    return value;
}
float LiteSM::SetFloatParam(const std::string& paramName, float value) {
    mFloatParams[paramName] = value;
    return value;
}
std::int64_t LiteSM::SetLongParam(const std::string& paramName, std::int64_t value) {
    mLongParams[paramName] = value;
    return value;
}
bool LiteSM::SetBoolParam(const std::string& paramName, bool value) {
    mBoolParams[paramName] = value;
    return value;
}
std::string LiteSM::SetStringParam(const std::string& paramName, std::string value) {
    mStringParams[paramName] = value;
    return value;
}
engine::Vector3 LiteSM::SetVec3Param(const std::string& paramName, engine::Vector3 value) {
    mVec3Params[paramName] = value;
    return value;
}
engine::GameObject* LiteSM::SetGameObjParam(const std::string& paramName, engine::GameObject* value) {
    // Stored as a handle, so the machine does not keep the object alive.
    mGameObjectParams[paramName] = engine::Handle<engine::GameObject>(value);
    return value;
}

namespace {
template <typename Map, typename V>
V Lookup(const Map& map, const std::string& name, V defaultValue) {
    // Uses find, so asking for an unknown name adds no entry.
    auto found = map.find(name);
    return found != map.end() ? found->second : defaultValue;
}
}  // namespace

int LiteSM::GetIntParam(const std::string& paramName, int defaultValue) const {
    return Lookup(mIntParams, paramName, defaultValue);
}
float LiteSM::GetFloatParam(const std::string& paramName, float defaultValue) const {
    return Lookup(mFloatParams, paramName, defaultValue);
}
std::int64_t LiteSM::GetLongParam(const std::string& paramName, std::int64_t defaultValue) const {
    return Lookup(mLongParams, paramName, defaultValue);
}
bool LiteSM::GetBoolParam(const std::string& paramName, bool defaultValue) const {
    return Lookup(mBoolParams, paramName, defaultValue);
}
std::string LiteSM::GetStringParam(const std::string& paramName, const std::string& defaultValue) const {
    return Lookup(mStringParams, paramName, defaultValue);
}
engine::Vector3 LiteSM::GetVec3Param(const std::string& paramName) const {
    return GetVec3Param(paramName, engine::Vector3::zero());
}
engine::Vector3 LiteSM::GetVec3Param(const std::string& paramName, engine::Vector3 defaultValue) const {
    return Lookup(mVec3Params, paramName, defaultValue);
}
engine::GameObject* LiteSM::GetGameObjParam(const std::string& paramName) const {
    return GetGameObjParam(paramName, nullptr);
}
engine::GameObject* LiteSM::GetGameObjParam(const std::string& paramName, engine::GameObject* defaultValue) const {
    // The default applies only to a name that was never set; a stored object that has been
    // destroyed gives null, not the default.
    auto found = mGameObjectParams.find(paramName);
    return found != mGameObjectParams.end() ? found->second.get() : defaultValue;
}

}  // namespace VESKO
