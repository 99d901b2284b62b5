#pragma once
// The plain singleton through which scripts reach one persistent
// CoroutineRunner. Every manager made with the constructor has a runner
// object of its own.
#include <string>
#include <vector>

#include "app/CoroutineRunner.h"
#include "app/Singleton.h"
#include "engine/core/Object.h"

class CoroutineManager : public Singleton<CoroutineManager> {
public:
    using Action = CoroutineRunner::Action;

    // Creates the object "CoroutineRunner", which survives scene loads.
    CoroutineManager();
    // A copy would share the runner but not its lifetime.
    CoroutineManager(const CoroutineManager&) = delete;
    CoroutineManager& operator=(const CoroutineManager&) = delete;

    engine::Coroutine* DoAction(std::vector<Action> actions);
    engine::Coroutine* DoActionWithDelay(std::vector<Action> actions, float delay);
    engine::Coroutine* DoAction(engine::Routine routine);
    void QueueAction(const std::string& taskName, Action action);
    void ImmediateAction(Action action);
    void ClearQueue(const std::string& taskName);

    // Destroys the runner component (its object stays); every later call
    // fails with a missing-reference error.
    void Dispose() override;

    CoroutineRunner* runner() const { return m_Hoster.get(); }

private:
    engine::Handle<CoroutineRunner> m_Hoster;
};
