#pragma once
// Work spread over frames: named action queues that advance one action per
// queue per frame, a queue "immediate" emptied every frame, and ready-made
// routines for action lists, delays and repeat-while-true loops.
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Coroutine.h"
#include "engine/net/WebRequest.h"

class CoroutineRunner : public engine::Behaviour {
public:
    using Action = std::function<void()>;
    using Predicate = std::function<bool()>;

    static constexpr const char* IMMEDIATE_TASK = "immediate";

    // Creates the queue when missing, then appends the action.
    void AddActionToQueue(const std::string& taskName, Action action);
    void AddActionToImmediate(Action action);
    // Empties an existing queue; an empty or unknown name changes nothing.
    void ClearQueue(const std::string& taskName);
    std::size_t QueuedCount(const std::string& taskName) const;
    // Slots the queue holds room for (0 for an unknown name): what it costs in
    // memory, as opposed to what is pending.
    std::size_t QueueCapacity(const std::string& taskName) const;

    // First the actions "immediate" held when the frame began, then one
    // action of every other queue, in the order their names were first used.
    // Actions queued to "immediate" meanwhile run in the next frame.
    void Update() override;

    // Routines for any behaviour to run; the program starts none itself.
    static engine::Routine ActionOneByOne(std::vector<Action> list);
    static engine::Routine ActionOneByOneWithDelay(std::vector<Action> list, float delayTime);
    static engine::Routine ActionAfterDelay(Action action, float delayTime);
    template <typename T>
    static engine::Routine ActionAfterDelay(std::function<void(T)> action, float delayTime, T para) {
        co_yield engine::WaitForSeconds(delayTime);
        if (action) action(para);
    }
    static engine::Routine DelayBetweenActions(Action a, float delayTime, Action b);
    static engine::Routine InfiniteDoOneAction(Predicate action, float interval);
    static engine::Routine EveryFrameDoOneAction(Predicate action);
    // GETs `path` (a URL or a local path), waits until the request is done
    // and hands it to the callback, whether it succeeded or not.
    using RequestCallback = std::function<void(std::shared_ptr<engine::WebRequest>)>;
    static engine::Routine WWWLoader(std::string path, RequestCallback callback);

private:
    // A FIFO of actions on one vector: room for 128 from the start.
    struct ActionQueue {
        std::vector<Action> items;
        std::size_t head = 0;
        ActionQueue() { items.reserve(128); }
        bool empty() const { return head == items.size(); }
        std::size_t size() const { return items.size() - head; }
        Action Take();
        void Clear() {
            items.clear();
            head = 0;
        }
    };
    ActionQueue& QueueFor(const std::string& taskName);

    // Queues in first-use order, and their positions by name.
    std::vector<std::pair<std::string, ActionQueue>> mQueuedActions;
    std::unordered_map<std::string, std::size_t> mQueueIndex;
};
