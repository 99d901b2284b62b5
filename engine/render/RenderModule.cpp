#include "engine/render/RenderModule.h"

#include "engine/render/RenderLoop.h"

namespace engine {

// Above assets: it draws with their shaders and textures.
VELOR_MODULE(RenderModule, 300);

RenderModule::RenderModule() {
    UseStage(FrameStage::Render);
    UseStage(FrameStage::EndOfFrame);
}

void RenderModule::Start(Runtime& runtime) { sortingLayers.LoadFromPackage(runtime.options().packagePath); }

void RenderModule::OnFrameStage(FrameStage stage) {
    if (stage == FrameStage::Render) RenderLoop::RenderFrame();
    else RenderTexture::ReapTemporaries();
}

}  // namespace engine
