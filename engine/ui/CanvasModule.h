#pragma once
// The canvases' per-runtime state and their once-a-frame work.
//
// Each frame, in the render loop:
//  1. a pre-render pass before the UI step (kPreparePassOrder): the scalers
//     set their canvases' factors, the root canvases in screen-space modes
//     take the screen's (or their camera's) size and place, and running
//     cross-fades step;
//  2. in UIModule::willRenderCanvases (after layout): each canvas that draws
//     on its own walks its hierarchy, rebuilds the dirty graphics' meshes,
//     re-transforms the moved ones, re-tints the re-coloured ones, and
//     re-batches only when one of those happened or the order changed
//     (masks and their stencil use are part of the order);
//  3. overlay canvases draw from one overlay pass (kOverlayOrder, under the
//     immediate-mode GUI), camera and world canvases as CameraDrawables.
// The registry of graphics per canvas (Canvas::graphics) is refreshed in 2.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Module.h"
#include "engine/core/Runtime.h"
#include "engine/math/Color.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Rect.h"
#include "engine/ui/StencilUse.h"
#include "engine/ui/VertexHelper.h"

namespace engine {

class Canvas;
class CanvasGroup;
class CanvasScaler;
class Graphic;
class Material;
class RectTransform;
class Texture;
class Transform;
struct ComponentType;
namespace render {
struct ViewState;
}

class CanvasModule final : public Module {
public:
    static constexpr int kPreparePassOrder = -10;
    static constexpr int kOverlayOrder = 0;

    static CanvasModule& Get() { return Runtime::Get().module<CanvasModule>(); }
    static CanvasModule* Find() {
        Runtime* rt = Runtime::Current();
        return rt ? rt->findModule<CanvasModule>() : nullptr;
    }

    void Start(Runtime& runtime) override;
    void Stop(Runtime& runtime) override;

    // Work done so far, for tests and benchmarks: each counts graphics (or
    // canvases for batchBuilds, draw calls for draws).
    struct Stats {
        std::uint64_t meshRebuilds = 0;  // OnPopulateMesh calls
        std::uint64_t retransforms = 0;  // meshes moved into canvas space again
        std::uint64_t recolours = 0;     // meshes re-tinted
        std::uint64_t batchBuilds = 0;   // canvases whose batches were remade
        std::uint64_t draws = 0;         // render::Draw calls
    };
    const Stats& stats() const { return stats_; }

    // Raised when a graphic asks for a layout rebuild (the layout system
    // listens).
    Event<RectTransform*> layoutDirtied;

    // Steps 1 and 2 now (Canvas::ForceUpdateCanvases).
    void Prepare(bool stepFades);
    void UpdateCanvases();
    // Draws a canvas's batches (Canvas::DrawForCamera and the overlay pass).
    void DrawCanvas(Canvas& canvas, const render::ViewState& view);
    // Where Graphic::Rebuild populates (its storage is reused).
    VertexHelper& scratch() { return scratch_; }
    void CountMeshRebuild() { ++stats_.meshRebuilds; }

    // ---- for the UI components -------------------------------------------
    void AddCanvas(Canvas* canvas);
    void RemoveCanvas(Canvas* canvas);
    void AddScaler(CanvasScaler* scaler);
    void RemoveScaler(CanvasScaler* scaler);
    void GraphicDisabled(Graphic* graphic);
    void StartFade(Graphic* graphic, const Color& target, float duration, bool ignoreTimeScale, bool useAlpha,
                   bool useRGB);
    void StopFade(Graphic* graphic);
    // Whether an enabled canvas has pixelPerfect on: when none has, graphics
    // need not look for their canvas to adjust their rects.
    bool anyPixelPerfect() const;
    // Bumped by each UpdateCanvases: a graphic's depth holds for that pass.
    std::uint64_t pass() const { return pass_; }

    // What a component is to the canvas walk, known once per type.
    enum Kind : std::uint8_t { kNone = 0, kCanvas = 1, kGroup = 2, kGraphic = 4, kRectMask = 8, kMask = 16 };
    std::uint8_t KindOf(const Component* c);

private:
    struct Fade {
        Graphic* graphic;
        Color from, to;
        float duration, elapsed;
        bool ignoreTimeScale, useAlpha, useRGB;
    };

    void StepFades();
    void PlaceRoot(Canvas& canvas);
    void UpdateCanvas(Canvas& canvas);
    void Batch(Canvas& canvas);
    // The masks above a canvas that draws on its own (outermost first, at
    // most StencilUse::kMaxDepth) into unit.outerMasks_; answers how many.
    int CollectOuterMasks(Canvas& unit, const Matrix4x4& toCanvas, bool& changed);
    // `masks`: how many masks the graphics at t are inside.
    void Walk(Canvas& unit, Transform* t, const Matrix4x4& toCanvas, float alpha, const Rect* clip, Canvas* nearest,
              int masks, bool unitRoot, bool& changed);
    void Visit(Canvas& unit, Graphic& g, const Matrix4x4& toCanvas, float alpha, const Rect* clip, Canvas& nearest,
               StencilUse stencil, bool& changed);
    Material* DrawMaterialFor(Canvas& canvas, Material* source, Texture* texture, bool clipped, StencilUse stencil);
    void DrawOverlays();
    void RefreshOverlayPass(bool wanted);

    std::vector<Canvas*> canvases_;  // enable order
    std::vector<CanvasScaler*> scalers_;
    std::vector<Fade> fades_;
    std::unordered_map<const ComponentType*, std::uint8_t> kinds_;
    std::uint64_t nextSerial_ = 1;
    std::uint64_t pass_ = 0;
    Stats stats_;
    EventToken preparePass_ = 0;
    EventToken willRender_ = 0;
    EventToken overlayPass_ = 0;
    std::vector<Canvas*> overlayOrder_;  // last frame's overlay canvases, drawn in this order
    VertexHelper scratch_;
};

}  // namespace engine
