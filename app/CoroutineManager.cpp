/*
 * Gives callers outside the scene a route to frame-based work by forwarding each call to one
 * CoroutineRunner held through a handle. The constructor must build that runner first; action
 * lists and routines start on it as coroutines, while named and immediate actions wait in its
 * queues for its Update.
 */
#include "app/CoroutineManager.h"

#include "engine/core/GameObject.h"

CoroutineManager::CoroutineManager() {
    auto* go = engine::GameObject::Create("CoroutineRunner");
    m_Hoster = go->AddComponent<CoroutineRunner>();
    engine::Object::DontDestroyOnLoad(go);
}

engine::Coroutine* CoroutineManager::DoAction(std::vector<Action> actions) {
    return m_Hoster->StartCoroutine(CoroutineRunner::ActionOneByOne(std::move(actions)));
}

engine::Coroutine* CoroutineManager::DoActionWithDelay(std::vector<Action> actions, float delay) {
    return m_Hoster->StartCoroutine(CoroutineRunner::ActionOneByOneWithDelay(std::move(actions), delay));
}

engine::Coroutine* CoroutineManager::DoAction(engine::Routine routine) {
    return m_Hoster->StartCoroutine(std::move(routine));
}

void CoroutineManager::QueueAction(const std::string& taskName, Action action) {
    m_Hoster->AddActionToQueue(taskName, std::move(action));
}

void CoroutineManager::ImmediateAction(Action action) { m_Hoster->AddActionToImmediate(std::move(action)); }

void CoroutineManager::ClearQueue(const std::string& taskName) { m_Hoster->ClearQueue(taskName); }

void CoroutineManager::Dispose() {
    // Tests get() because -> fails on a dead handle; a null skips the destroy.
    if (CoroutineRunner* r = m_Hoster.get()) engine::Object::Destroy(r);
}
