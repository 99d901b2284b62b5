#pragma once
// A one-shot object that waits for an asynchronous operation or a routine,
// calls back, and removes itself. It survives scene loads from its first
// frame on, so the load it waits for does not take it away.
#include <functional>
#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Coroutine.h"

class CoroutineExecutor : public engine::Behaviour {
public:
    using Action = std::function<void()>;

    // Creates a new unnamed object with an executor waiting for `ao`.
    static CoroutineExecutor* Create(std::shared_ptr<engine::AsyncOperation> ao, Action callback);
    static CoroutineExecutor* Create(engine::Routine routine, Action callback);

    void Do(std::shared_ptr<engine::AsyncOperation> ao, Action callback);
    void Do(engine::Routine routine, Action callback);

    void Start() override;

    Action DoneCallback;

private:
    engine::Routine WaitOperation(std::shared_ptr<engine::AsyncOperation> ao);
    engine::Routine WaitRoutine(engine::Routine routine);
    engine::Routine Finish();
};
