/*
 * Runs a callback once an asynchronous operation or a routine has ended, using a throwaway game
 * object to host the wait. Create makes that object and Do starts the matching wait routine; both
 * waits end in Finish, which calls back and then destroys the host. Start keeps the host across
 * scene loads, so a load does not cut the wait short.
 */
#include "app/CoroutineExecutor.h"

#include "engine/core/GameObject.h"

CoroutineExecutor* CoroutineExecutor::Create(std::shared_ptr<engine::AsyncOperation> ao, Action callback) {
    auto* ex = engine::GameObject::Create("")->AddComponent<CoroutineExecutor>();
    ex->Do(std::move(ao), std::move(callback));
    return ex;
}

CoroutineExecutor* CoroutineExecutor::Create(engine::Routine routine, Action callback) {
    auto* ex = engine::GameObject::Create("")->AddComponent<CoroutineExecutor>();
    ex->Do(std::move(routine), std::move(callback));
    return ex;
}

void CoroutineExecutor::Do(std::shared_ptr<engine::AsyncOperation> ao, Action callback) {
    DoneCallback = std::move(callback);
    StartCoroutine(WaitOperation(std::move(ao)));
}

void CoroutineExecutor::Do(engine::Routine routine, Action callback) {
    DoneCallback = std::move(callback);
    StartCoroutine(WaitRoutine(std::move(routine)));
}

void CoroutineExecutor::Start() { engine::Object::DontDestroyOnLoad(gameObject()); }

engine::Routine CoroutineExecutor::WaitOperation(std::shared_ptr<engine::AsyncOperation> ao) {
    while (ao && !ao->isDone()) co_yield nullptr;
    co_await Finish();
}

engine::Routine CoroutineExecutor::WaitRoutine(engine::Routine routine) {
    if (routine.valid()) co_await std::move(routine);
    co_await Finish();
}

engine::Routine CoroutineExecutor::Finish() {
    if (DoneCallback) DoneCallback();
    engine::Object::Destroy(gameObject());
    // Without this yield the body would hold no coroutine keyword and would have to return a
    // Routine itself.
    co_yield nullptr;
}
