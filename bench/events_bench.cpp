// The event system's routing: a click through a deep hierarchy.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/host/TestRuntime.h"
#include "engine/ui/events/EventSystem.h"
#include "engine/ui/events/ExecuteEvents.h"
#include "engine/ui/events/StandaloneInputModule.h"

using namespace engine;

namespace {

constexpr int kDepth = 20;

class ClickCounter : public Behaviour, public IPointerClickHandler {
public:
    int clicks = 0;
    void OnPointerClick(PointerEventData&) override { ++clicks; }
};

// The module's press and release steps, without a frame or a raycast
// around them.
class ClickModule : public StandaloneInputModule {
public:
    void Click(PointerEventData& data, GameObject* over) {
        ProcessPress(data);
        ProcessRelease(data, over);
    }
};

struct Chain {
    GameObject* outer = nullptr;
    GameObject* inner = nullptr;
};

// 20 objects, each the parent of the next; only the outermost handles clicks.
Chain MakeChain() {
    Chain c;
    Transform* parent = nullptr;
    for (int i = 0; i < kDepth; ++i) {
        GameObject* go = GameObject::Create("n");
        if (parent != nullptr) go->transform()->SetParent(parent);
        parent = go->transform();
        if (i == 0) c.outer = go;
        c.inner = go;
    }
    c.outer->AddComponent<ClickCounter>();
    return c;
}

// Down and up on the innermost object: the down, click and drag handlers
// are looked up from there, and the click reaches the outermost.
void BM_ClickThroughHierarchy(benchmark::State& state) {
    TestRuntime rt;
    GameObject* host = GameObject::Create("EventSystem");
    EventSystem* system = host->AddComponent<EventSystem>();
    auto* module = host->AddComponent<ClickModule>();
    Chain chain = MakeChain();
    rt.StepFrame();
    auto data = std::make_shared<PointerEventData>(system);
    RaycastResult hit;
    hit.gameObject = chain.inner;
    data->set_pointerCurrentRaycast(hit);
    for (auto _ : state) module->Click(*data, chain.inner);
    if (chain.outer->GetComponent<ClickCounter>()->clicks != static_cast<int>(state.iterations()))
        state.SkipWithError("the clicks did not arrive");
}
BENCHMARK(BM_ClickThroughHierarchy)->Unit(benchmark::kNanosecond);

// One ExecuteHierarchy of the click from the innermost object.
void BM_ExecuteHierarchyClick(benchmark::State& state) {
    TestRuntime rt;
    GameObject* host = GameObject::Create("EventSystem");
    EventSystem* system = host->AddComponent<EventSystem>();
    Chain chain = MakeChain();
    rt.StepFrame();
    auto data = std::make_shared<PointerEventData>(system);
    for (auto _ : state)
        benchmark::DoNotOptimize(ExecuteEvents::ExecuteHierarchy(chain.inner, *data, EventTriggerType::PointerClick));
}
BENCHMARK(BM_ExecuteHierarchyClick)->Unit(benchmark::kNanosecond);

// The anchor: 20 parent pointers walked, a virtual call at each, the
// outermost handling it.
struct Node {
    Node* parent = nullptr;
    virtual ~Node() = default;
    virtual bool HandleClick() { return false; }
};
struct HandlerNode : Node {
    int clicks = 0;
    bool HandleClick() override {
        ++clicks;
        return true;
    }
};

void BM_Anchor_RawParentWalk(benchmark::State& state) {
    std::vector<std::unique_ptr<Node>> nodes;
    nodes.push_back(std::make_unique<HandlerNode>());
    for (int i = 1; i < kDepth; ++i) {
        nodes.push_back(std::make_unique<Node>());
        nodes.back()->parent = nodes[static_cast<std::size_t>(i - 1)].get();
    }
    Node* leaf = nodes.back().get();
    for (auto _ : state) {
        benchmark::DoNotOptimize(leaf);
        for (Node* n = leaf; n != nullptr; n = n->parent)
            if (n->HandleClick()) break;
    }
    benchmark::DoNotOptimize(static_cast<HandlerNode*>(nodes.front().get())->clicks);
}
BENCHMARK(BM_Anchor_RawParentWalk)->Unit(benchmark::kNanosecond);

}  // namespace
