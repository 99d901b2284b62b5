/*
 * Provides the screen's raster target and picks between it and the active render texture. The
 * target lives in the RenderModule, is made on first request and is matched to the Screen size on
 * each later one.
 */
#include "engine/render/ScreenTarget.h"

#include <algorithm>
#include <memory>

#include "engine/core/Runtime.h"
#include "engine/app/Screen.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/RenderModule.h"

namespace engine::render {

namespace {

// Each runtime starts with a fresh (cleared) screen.
std::unique_ptr<raster::Target>& screen() { return RenderModule::Get().screen; }

// Keeps a zero or negative screen size from reaching the target: 0 becomes 1.
int ClampSize(int size) { return std::clamp(size, 1, raster::Target::kMaxSize); }

}  // namespace

// Callers should ask again rather than keep sizes or pixel spans, since a later call may resize
// the target.
raster::Target& ScreenTarget() {
    auto& target = screen();
    const int w = ClampSize(Screen::width());
    const int h = ClampSize(Screen::height());
    if (!target)
        target = std::make_unique<raster::Target>(w, h, true, true);
    else if (target->width() != w || target->height() != h)
        target->Resize(w, h);
    return *target;
}

raster::Target& CurrentTarget() {
    RenderTexture* active = RenderTexture::active();
    return active ? active->target() : ScreenTarget();
}

}  // namespace engine::render
