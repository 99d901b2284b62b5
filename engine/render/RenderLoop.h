#pragma once
// The frame's drawing, run by every runtime at FrameStage::Render: the
// screen is cleared, each enabled camera renders in depth order (lowest
// first), then the overlay passes run (the UI canvases install themselves
// there) on top of every camera's picture.
#include <cstdint>
#include <functional>

#include "engine/core/Event.h"

namespace engine {

class RenderLoop {
public:
    // Counts rendered frames; Renderer::isVisible compares against it.
    static std::uint64_t frameId();

    // One frame's drawing, as the runtime's render hook runs it. Does nothing
    // (and never makes the screen target) while there is no camera and no
    // overlay pass, so runtimes without rendering pay nothing.
    static void RenderFrame();

    // Passes drawn after every camera, lower order first (ties in the order
    // added). They draw into the screen target.
    static EventToken AddOverlayPass(std::function<void()> pass, int order = 0);
    static void RemoveOverlayPass(EventToken token);
};

}  // namespace engine
