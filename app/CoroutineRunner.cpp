#include "app/CoroutineRunner.h"

CoroutineRunner::Action CoroutineRunner::ActionQueue::Take() {
    Action a = std::move(items[head++]);
    if (head == items.size()) {
        items.clear();
        head = 0;
    } else if (head * 2 >= items.size()) {
        // A queue that never quite empties would otherwise keep every taken
        // slot. Dropping them once they are half the vector moves at most as
        // many actions as were taken, and keeps the vector under twice what
        // is pending.
        items.erase(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(head));
        head = 0;
    }
    return a;
}

CoroutineRunner::ActionQueue& CoroutineRunner::QueueFor(const std::string& taskName) {
    auto it = mQueueIndex.find(taskName);
    if (it != mQueueIndex.end()) return mQueuedActions[it->second].second;
    mQueueIndex.emplace(taskName, mQueuedActions.size());
    mQueuedActions.emplace_back(taskName, ActionQueue{});
    return mQueuedActions.back().second;
}

void CoroutineRunner::AddActionToQueue(const std::string& taskName, Action action) {
    QueueFor(taskName).items.push_back(std::move(action));
}

void CoroutineRunner::AddActionToImmediate(Action action) { AddActionToQueue(IMMEDIATE_TASK, std::move(action)); }

void CoroutineRunner::ClearQueue(const std::string& taskName) {
    if (taskName.empty()) return;
    auto it = mQueueIndex.find(taskName);
    if (it != mQueueIndex.end()) mQueuedActions[it->second].second.Clear();
}

std::size_t CoroutineRunner::QueuedCount(const std::string& taskName) const {
    auto it = mQueueIndex.find(taskName);
    return it == mQueueIndex.end() ? 0 : mQueuedActions[it->second].second.size();
}

std::size_t CoroutineRunner::QueueCapacity(const std::string& taskName) const {
    auto it = mQueueIndex.find(taskName);
    return it == mQueueIndex.end() ? 0 : mQueuedActions[it->second].second.items.capacity();
}

void CoroutineRunner::Update() {
    // An action may add queues (moving the vector): look queues up by index
    // each time, and take the action out before running it. An action that
    // throws ends this frame's pass; the rest goes on next frame.
    auto immediate = mQueueIndex.find(IMMEDIATE_TASK);
    const std::size_t immediateIndex = immediate == mQueueIndex.end() ? SIZE_MAX : immediate->second;
    if (immediateIndex != SIZE_MAX) {
        for (std::size_t n = mQueuedActions[immediateIndex].second.size(); n > 0; --n) {
            Action a = mQueuedActions[immediateIndex].second.Take();
            if (a) a();
        }
    }
    // Queues created by this pass's actions wait for the next frame.
    const std::size_t count = mQueuedActions.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (i == immediateIndex) continue;
        ActionQueue& q = mQueuedActions[i].second;
        if (q.empty()) continue;
        Action a = q.Take();
        if (a) a();
    }
}

engine::Routine CoroutineRunner::ActionOneByOne(std::vector<Action> list) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i]) list[i]();
        co_yield nullptr;
    }
}

engine::Routine CoroutineRunner::ActionOneByOneWithDelay(std::vector<Action> list, float delayTime) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i]) list[i]();
        co_yield engine::WaitForSeconds(delayTime);
    }
}

engine::Routine CoroutineRunner::ActionAfterDelay(Action action, float delayTime) {
    co_yield engine::WaitForSeconds(delayTime);
    if (action) action();
}

engine::Routine CoroutineRunner::DelayBetweenActions(Action a, float delayTime, Action b) {
    if (a) a();
    co_yield engine::WaitForSeconds(delayTime);
    if (b) b();
}

engine::Routine CoroutineRunner::InfiniteDoOneAction(Predicate action, float interval) {
    do {
        co_yield engine::WaitForSeconds(interval);
    } while (action && action());
}

engine::Routine CoroutineRunner::EveryFrameDoOneAction(Predicate action) {
    do {
        co_yield nullptr;
    } while (action && action());
}

engine::Routine CoroutineRunner::WWWLoader(std::string path, RequestCallback callback) {
    auto request = engine::WebRequest::Get(path);
    co_yield request->SendWebRequest();
    if (callback) callback(request);
}
