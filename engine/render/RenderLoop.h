#pragma once
// The frame's drawing, run by every runtime at FrameStage::Render: the
// pre-render passes run (UI layout and canvas rebuilds), the screen is
// cleared, each enabled camera renders in depth order (lowest first), then
// the overlay passes run (the UI canvases install themselves there) on top
// of every camera's picture.
#include <cstdint>
#include <functional>

#include "engine/core/Event.h"

namespace engine {

class RenderLoop {
public:
    // Counts rendered frames; Renderer::isVisible compares against it.
    static std::uint64_t frameId();

    // One frame's drawing, as the runtime's render hook runs it. Runs only
    // the pre-render passes (and never makes the screen target) while there
    // is no camera and no overlay pass, so runtimes without rendering pay
    // nothing.
    static void RenderFrame();

    // Passes run once a frame before any camera draws, lower order first
    // (ties in the order added); they draw nothing. A pass added or removed
    // by a pass counts from the next frame.
    static EventToken AddPreRenderPass(std::function<void()> pass, int order = 0);
    static void RemovePreRenderPass(EventToken token);

    // Passes drawn after every camera, lower order first (ties in the order
    // added). They draw into the screen target.
    static EventToken AddOverlayPass(std::function<void()> pass, int order = 0);
    static void RemoveOverlayPass(EventToken token);
};

}  // namespace engine
