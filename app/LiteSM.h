#pragma once
// A small string-keyed state machine that a component drives from its own
// per-frame step. A transition is requested by naming the next state and is
// carried out at the next Update; the machine also keeps named parameters of
// seven types for its states to share.
//
// The name "None" is reserved: it means no state, both in the pending
// request and in a state's LastState.
//
// The machine owns its states. They are held shared so that a callback which
// clears the machine cannot destroy the state that is running it, and so
// that scripts can hold a state (or a machine they made) safely.
// Not synchronised: use it from the thread that drives it.
#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "app/ED_Void.h"
#include "engine/core/Object.h"
#include "engine/math/Vector3.h"

namespace engine {
class GameObject;
}

namespace VESKO {

class LiteSM;

class LiteState : public std::enable_shared_from_this<LiteState> {
public:
    LiteState() = default;
    virtual ~LiteState() = default;
    LiteState(const LiteState&) = delete;
    LiteState& operator=(const LiteState&) = delete;

    std::string Name = "None";
    std::string LastState = "None";
    float TickTime = 0.0f;     // seconds since entered: the sum of update deltas
    int LoopTimes = 0;         // updates since entered
    LiteSM* Performer = nullptr;
    ED_1Param<LiteState*> OnUpdate;
    ED_1Param<LiteState*> OnEnter;
    ED_1Param<LiteState*> OnExit;

    // Subclasses may override these instead of setting the callbacks.
    virtual void OnNotifyUpdate();
    virtual void OnNotifyEnter();
    virtual void OnNotifyExit();
};

class LiteSM : public std::enable_shared_from_this<LiteSM> {
public:
    static inline const std::string kNone = "None";

    LiteSM() = default;
    // States point back at their machine.
    LiteSM(const LiteSM&) = delete;
    LiteSM& operator=(const LiteSM&) = delete;

    LiteState* CurState() const { return mCurState.get(); }
    const std::string& NextState() const { return mNextState; }
    // Asking for the current state cancels a pending move; asking for "None"
    // leaves the current state at once. Ignored while the state is locked.
    void set_NextState(const std::string& value);
    bool StateLocked() const { return mStateLocked; }
    void set_StateLocked(bool locked) { mStateLocked = locked; }

    // Takes ownership, names the state and registers it. A name already
    // registered throws DuplicateKeyError and keeps the first state.
    template <typename S>
        requires std::derived_from<S, LiteState>
    S* Add(const std::string& name, std::unique_ptr<S> state) {
        S* raw = state.get();
        Register(name, std::shared_ptr<LiteState>(std::move(state)));
        return raw;
    }
    LiteState* Add(const std::string& name, std::shared_ptr<LiteState> state);
    // A new plain state with these callbacks (any may be empty).
    LiteState* Add(const std::string& name, ED_1Param<LiteState*> onEnter, ED_1Param<LiteState*> onUpdate,
                   ED_1Param<LiteState*> onExit);

    // Makes a pending transition (and nothing else), or else updates the
    // current state. A pending name that was never added throws
    // KeyNotFoundError before anything changes and stays pending.
    void Update(float deltaTime);

    // Drops the current state without its exit and forgets every state;
    // parameters and a pending request stay.
    void Clear();

    int SetIntParam(const std::string& paramName, int value);
    float SetFloatParam(const std::string& paramName, float value);
    std::int64_t SetLongParam(const std::string& paramName, std::int64_t value);
    bool SetBoolParam(const std::string& paramName, bool value);
    std::string SetStringParam(const std::string& paramName, std::string value);
    engine::Vector3 SetVec3Param(const std::string& paramName, engine::Vector3 value);
    engine::GameObject* SetGameObjParam(const std::string& paramName, engine::GameObject* value);

    int GetIntParam(const std::string& paramName, int defaultValue) const;
    float GetFloatParam(const std::string& paramName, float defaultValue) const;
    std::int64_t GetLongParam(const std::string& paramName, std::int64_t defaultValue) const;
    bool GetBoolParam(const std::string& paramName, bool defaultValue) const;
    std::string GetStringParam(const std::string& paramName, const std::string& defaultValue) const;
    engine::Vector3 GetVec3Param(const std::string& paramName) const;
    engine::Vector3 GetVec3Param(const std::string& paramName, engine::Vector3 defaultValue) const;
    // A stored object that has since been destroyed reads as null.
    engine::GameObject* GetGameObjParam(const std::string& paramName) const;
    engine::GameObject* GetGameObjParam(const std::string& paramName, engine::GameObject* defaultValue) const;

private:
    void Register(const std::string& name, std::shared_ptr<LiteState> state);

    std::unordered_map<std::string, std::shared_ptr<LiteState>> mStates;
    std::unordered_map<std::string, int> mIntParams;
    std::unordered_map<std::string, float> mFloatParams;
    std::unordered_map<std::string, std::int64_t> mLongParams;
    std::unordered_map<std::string, bool> mBoolParams;
    std::unordered_map<std::string, std::string> mStringParams;
    std::unordered_map<std::string, engine::Vector3> mVec3Params;
    std::unordered_map<std::string, engine::Handle<engine::GameObject>> mGameObjectParams;
    std::shared_ptr<LiteState> mCurState;
    std::string mNextState = kNone;
    bool mStateLocked = false;
};

}  // namespace VESKO
