#include "engine/render/RenderLoop.h"

#include <algorithm>
#include <vector>

#include "engine/core/Runtime.h"
#include "engine/render/Camera.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderModule.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/TrailRenderer.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/ScreenTarget.h"
#include "engine/render/raster/WorkerPool.h"

namespace engine {

namespace {

using OverlayPass = RenderLoopState::OverlayPass;

RenderLoopState& Loop() { return RenderModule::Get().loop; }

}  // namespace

std::uint64_t RenderLoop::frameId() { return Loop().frame; }

void RenderLoop::RenderFrame() {
    // The frame's draws are over when this returns: the raster workers
    // sleep until the next frame instead of polling for more.
    struct RestWorkers {
        ~RestWorkers() {
            if (raster::WorkerPool* pool = raster::WorkerPool::Shared()) pool->Rest();
        }
    } rest;
    RenderLoopState& loop = Loop();
    ++loop.frame;
    if (!loop.preRender.empty()) {
        // A copy, since passes may add or remove passes; its storage is kept
        // from frame to frame.
        std::vector<OverlayPass> running;
        running.swap(loop.preRenderRunning);
        running.assign(loop.preRender.begin(), loop.preRender.end());
        for (const OverlayPass& p : running) Runtime::Guard(nullptr, [&] { p.pass(); });
        running.clear();
        Loop().preRenderRunning.swap(running);
    }
    std::vector<Camera*> cameras = Camera::allCameras();
    if (cameras.empty() && loop.overlays.empty()) {
        // Clear once what the last cameras left, then stay idle.
        if (loop.screenDrawn) render::ScreenTarget().Clear(raster::ClearFlags::All, Color::black());
        loop.screenDrawn = false;
        RenderTexture::ReapTemporaries();
        return;
    }
    loop.screenDrawn = true;
    // The screen as a window shows it before any camera: opaque black.
    render::ScreenTarget().Clear(raster::ClearFlags::All, Color::black());
    std::stable_sort(cameras.begin(), cameras.end(), [](const Camera* a, const Camera* b) { return a->depth() < b->depth(); });
    std::vector<Handle<Camera>> order(cameras.begin(), cameras.end());
    for (auto& h : order)
        if (Camera* c = h.get(); c && c->isActiveAndEnabled()) Runtime::Guard(c, [&] { c->Render(); });

    // The UI canvases draw here, over every camera's picture.
    const std::vector<OverlayPass> passes = loop.overlays;
    for (const OverlayPass& p : passes) {
        render::ActiveTargetScope screen(nullptr);
        Runtime::Guard(nullptr, [&] { p.pass(); });
    }
    RenderTexture::ReapTemporaries();
}

namespace {

EventToken AddPass(std::vector<OverlayPass>& list, std::function<void()> pass, int order) {
    if (!pass) return 0;
    const EventToken token = ++Loop().lastToken;
    auto at = std::upper_bound(list.begin(), list.end(), order, [](int o, const OverlayPass& p) { return o < p.order; });
    list.insert(at, OverlayPass{token, order, std::move(pass)});
    return token;
}

void RemovePass(std::vector<OverlayPass>& list, EventToken token) {
    list.erase(std::remove_if(list.begin(), list.end(), [token](const OverlayPass& p) { return p.token == token; }),
               list.end());
}

}  // namespace

EventToken RenderLoop::AddOverlayPass(std::function<void()> pass, int order) {
    return AddPass(Loop().overlays, std::move(pass), order);
}

void RenderLoop::RemoveOverlayPass(EventToken token) {
    if (RenderModule* module = RenderModule::Find()) RemovePass(module->loop.overlays, token);
}

EventToken RenderLoop::AddPreRenderPass(std::function<void()> pass, int order) {
    return AddPass(Loop().preRender, std::move(pass), order);
}

void RenderLoop::RemovePreRenderPass(EventToken token) {
    if (RenderModule* module = RenderModule::Find()) RemovePass(module->loop.preRender, token);
}

}  // namespace engine
