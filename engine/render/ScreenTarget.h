#pragma once
// The screen as a render target. Its size follows engine::Screen: asking for
// it after the screen size changed resizes (and so clears) it. A front end
// presents it; a capture reads it.
#include "engine/render/raster/Target.h"

namespace engine::render {

// Has depth and stencil, like a window's default framebuffer.
raster::Target& ScreenTarget();
// RenderTexture::active()'s target, or the screen.
raster::Target& CurrentTarget();

}  // namespace engine::render
