#include "engine/ui/UIModule.h"

#include "engine/render/RenderLoop.h"
#include "engine/ui/LayoutRebuilder.h"

namespace engine {

// Above render: the UI step is one of its pre-render passes.
VELOR_MODULE(UIModule, 400);

void UIModule::Start(Runtime&) {
    pass_ = RenderLoop::AddPreRenderPass([this] { BeforeRender(); }, kPreRenderOrder);
}

void UIModule::Stop(Runtime&) {
    RenderLoop::RemovePreRenderPass(pass_);
    pass_ = 0;
}

void UIModule::BeforeRender() {
    // Layout first: the canvases draw what it placed.
    LayoutRebuilder::RebuildMarked();
    willRenderCanvases.Invoke();
}

}  // namespace engine
