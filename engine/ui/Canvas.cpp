/*
 * Holds a canvas's settings, answers questions about the chain of canvases above it and does the
 * pixel-snapping arithmetic. Enabling registers the canvas with the canvas module, which builds
 * its batches, and as a camera drawable; DrawForCamera then hands the drawing back to the module.
 * Scale factor, pixels per unit, render mode and snapping are read from the root, which is found
 * by walking up the parents on each call, so reparenting needs no refresh here.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/core/FieldTable.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/log/Debug.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/render/SortingLayer.h"
#include "engine/ui/CanvasModule.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIModule.h"

namespace engine {

VELOR_COMPONENT(Canvas)

namespace {

// The live canvas on `go`, if any.
Canvas* LiveCanvasOn(const GameObject* go, CanvasModule* module) {
    // The module's kind bits save a dynamic_cast per component; without a module the cast itself
    // decides. Either test proves the type, so the static_cast holds.
    for (Component* c : go->components()) {
        const bool isCanvas = module ? (module->KindOf(c) & CanvasModule::kCanvas) != 0
                                     : dynamic_cast<Canvas*>(c) != nullptr;
        if (isCanvas && c->isActiveAndEnabled()) return static_cast<Canvas*>(c);
    }
    return nullptr;
}

}  // namespace

Canvas::~Canvas() {
    // These material copies were created for this canvas's batches alone, so they go with it. The
    // source materials are left untouched.
    for (DrawMaterial& d : drawMaterials_)
        if (Material* m = d.material.get()) Object::DestroyImmediate(m);
}

void Canvas::Awake() {
    if (!dynamic_cast<RectTransform*>(transform())) gameObject()->AddComponent<RectTransform>();
}

void Canvas::OnEnable() {
    CanvasModule::Get().AddCanvas(this);
    render::AddCameraDrawable(this);
}

void Canvas::OnDisable() {
    render::RemoveCameraDrawable(this);
    if (CanvasModule* m = CanvasModule::Find()) m->RemoveCanvas(this);
}

std::string Canvas::sortingLayerName() const {
    std::string name = SortingLayer::IDToName(sortingLayerID_);
    return name.empty() ? "Default" : name;
}

void Canvas::set_sortingLayerName(const std::string& name) {
    for (const auto& l : SortingLayer::layers())
        if (l.name() == name) {
            sortingLayerID_ = l.id();
            return;
        }
    Debug::LogError("unknown sorting layer '" + name + "'", this);
}

void Canvas::set_sortingOrder(int order) { sortingOrder_ = std::clamp(order, -32768, 32767); }

bool Canvas::isRootCanvas() const {
    CanvasModule* module = CanvasModule::Find();
    for (const Transform* t = transform()->parent(); t; t = t->parent())
        if (LiveCanvasOn(t->gameObject(), module)) return false;
    return true;
}

Canvas* Canvas::rootCanvas() const {
    CanvasModule* module = CanvasModule::Find();
    // The walk does not stop at the first live canvas: each one found higher up replaces the last,
    // so the outermost wins.
    const Canvas* root = this;
    for (const Transform* t = transform()->parent(); t; t = t->parent())
        if (Canvas* c = LiveCanvasOn(t->gameObject(), module)) root = c;
    return const_cast<Canvas*>(root);
}

float Canvas::scaleFactor() const {
    const Canvas* root = rootCanvas();
    return root->scaleFactor_;
}

void Canvas::set_scaleFactor(float f) {
    // Zero, negative values and NaN keep the old factor, because root placement divides the screen
    // size by it.
    if (f > 0.0f) scaleFactor_ = f;
}

float Canvas::referencePixelsPerUnit() const { return rootCanvas()->referencePixelsPerUnit_; }

void Canvas::set_pixelPerfect(bool v) {
    if (v == pixelPerfect_) return;
    pixelPerfect_ = v;
    // Meshes are built from pixel-adjusted rects.
    for (Graphic* g : graphics_) g->SetVerticesDirty();
}

bool Canvas::snapsToPixels() const {
    const Canvas* root = rootCanvas();
    return root->pixelPerfect_ && root->renderMode_ != RenderMode::WorldSpace;
}

Vector3 Canvas::SnapToPixel(const Vector3& world) const {
    if (!snapsToPixels()) return world;
    const Canvas* root = rootCanvas();
    const Camera* camera = root->renderMode_ == RenderMode::ScreenSpaceCamera ? root->worldCamera_.get() : nullptr;
    // Without a camera the canvas draws as overlay: world units are pixels.
    if (!camera) return {std::round(world.x), std::round(world.y), world.z};
    Vector3 screen = camera->WorldToScreenPoint(world);
    screen.x = std::round(screen.x);
    screen.y = std::round(screen.y);
    // The z that WorldToScreenPoint gave goes back unrounded, which is what keeps the depth.
    return camera->ScreenToWorldPoint(screen);
}

Vector2 Canvas::PixelAdjustPoint(Vector2 point, const Transform* element) const {
    if (!element || !snapsToPixels()) return point;
    const Vector3 world = SnapToPixel(element->TransformPoint(Vector3(point.x, point.y, 0.0f)));
    const Vector3 local = element->InverseTransformPoint(world);
    return {local.x, local.y};
}

Rect Canvas::PixelAdjustRect(const RectTransform* rectTransform) const {
    if (!rectTransform) return Rect();
    const Rect r = rectTransform->rect();
    if (!snapsToPixels()) return r;
    const Vector2 a = PixelAdjustPoint(r.min(), rectTransform);
    const Vector2 b = PixelAdjustPoint(r.max(), rectTransform);
    // The corners are rounded separately, so under rotation a thin rect's corners can swap sides.
    // Sorting them keeps width and height from going negative.
    const Vector2 lo = Vector2::Min(a, b), hi = Vector2::Max(a, b);
    return Rect(lo.x, lo.y, hi.x - lo.x, hi.y - lo.y);
}

bool Canvas::drawsOnItsOwn() const { return overrideSorting_ || isRootCanvas(); }

void Canvas::ForceUpdateCanvases() {
    // Passing false leaves cross-fades where they are, so forcing an update several times in a
    // frame does not speed them up. Placement comes first because meshes and batches depend on it.
    CanvasModule::Get().Prepare(false);
    UIModule::Get().BeforeRender();
}

bool Canvas::DrawsFor(const Camera& camera) const {
    if (!drawsOnItsOwn()) return false;
    const Canvas* root = rootCanvas();
    switch (root->renderMode_) {
        case RenderMode::ScreenSpaceOverlay: return false;
        // With no worldCamera this matches no camera; the module's overlay pass draws the canvas
        // instead.
        case RenderMode::ScreenSpaceCamera: return root->worldCamera_.get() == &camera;
        case RenderMode::WorldSpace: return true;
    }
    return false;
}

Bounds Canvas::drawableBounds() const {
    // Snapped vertices are already in world space, and transforming their bounds would apply the
    // canvas's matrix twice.
    if (snapped_) return localBounds_;
    return Renderer::TransformBounds(localBounds_, transform()->localToWorldMatrix());
}

void Canvas::DrawForCamera(const Camera&, const render::ViewState& view) { CanvasModule::Get().DrawCanvas(*this, view); }

}  // namespace engine
