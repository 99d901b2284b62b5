#pragma once
// Per-runtime state of the canvas UI, and its once-a-frame step.
//
// Each frame, before any camera draws (a pre-render pass of the render
// loop), the UI step runs: the layouts marked for rebuild are rebuilt, then
// willRenderCanvases is raised, where the canvases rebuild their geometry.
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Module.h"
#include "engine/core/Object.h"
#include "engine/core/Runtime.h"

namespace engine {

class RectTransform;

class UIModule final : public Module {
public:
    // The order of the UI step among the pre-render passes.
    static constexpr int kPreRenderOrder = 0;

    static UIModule& Get() { return Runtime::Get().module<UIModule>(); }
    // Null when there is no runtime, or while its modules are being deleted.
    static UIModule* Find() {
        Runtime* rt = Runtime::Current();
        return rt ? rt->findModule<UIModule>() : nullptr;
    }

    void Start(Runtime& runtime) override;
    void Stop(Runtime& runtime) override;

    // Raised once a frame after the layout rebuilds and before any camera
    // draws. Handlers added while it is raised run from the next frame.
    Event<> willRenderCanvases;

    // The frame's UI step (the pre-render pass calls it).
    void BeforeRender();

    // LayoutRebuilder's state: the layout roots marked for the next
    // rebuild, and whether a rebuild runs now.
    std::vector<Handle<RectTransform>> layoutQueue;
    bool rebuildingLayout = false;

private:
    EventToken pass_ = 0;
};

}  // namespace engine
