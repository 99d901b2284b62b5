/*
 * Keeps the dirty state, mesh and hit test of one drawable UI element. Changes only raise flags;
 * Rebuild later turns them into local vertices through OnPopulateMesh and marks the canvas-space
 * copy stale. Canvas lookup and hit testing both walk up the parents, using the canvas module's
 * component kinds where the module exists. Depth, fades and layout notices also go through that
 * module.
 */
#include "engine/ui/Graphic.h"

#include "engine/assets/Texture2D.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/BuiltinShaders.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/CanvasModule.h"
#include "engine/ui/RectTransform.h"

namespace engine {

Graphic::~Graphic() {
    // The module is told here as well as in OnDisable, before this pointer dies. Find may give
    // null, in which case there is nothing to tell.
    if (CanvasModule* m = CanvasModule::Find()) m->GraphicDisabled(this);
}

void Graphic::set_color(const Color& c) {
    if (c.r == color_.r && c.g == color_.g && c.b == color_.b && c.a == color_.a) return;
    color_ = c;
    // The colour is baked into the vertices by OnPopulateMesh, so a new one needs a new mesh but
    // neither a material nor a layout update.
    SetVerticesDirty();
}

Material* Graphic::defaultGraphicMaterial() { return render::BuiltinMaterial("Default UI Material", "UI/Default"); }

Material* Graphic::material() const {
    if (Material* m = material_.get()) return m;
    return defaultMaterial();
}

void Graphic::set_material(Ref<Material> m) {
    // Compares with the material as set, not with the resolved one: clearing a custom material
    // still marks it dirty, and material() then falls back to the default.
    if (m.get() == material_.get()) return;
    material_ = std::move(m);
    SetMaterialDirty();
}

Texture* Graphic::mainTexture() const { return Texture2D::whiteTexture(); }

Canvas* Graphic::canvas() const {
    CanvasModule* module = CanvasModule::Find();
    for (const Transform* t = transform(); t; t = t->parent())
        for (Component* c : t->gameObject()->components()) {
            // The kind bits spare a dynamic_cast per component; the static_cast below relies on
            // this test. A disabled canvas does not end the walk, so a parent's canvas can still
            // be found.
            const bool isCanvas = module ? (module->KindOf(c) & CanvasModule::kCanvas) != 0
                                         : dynamic_cast<Canvas*>(c) != nullptr;
            if (isCanvas && c->isActiveAndEnabled()) return static_cast<Canvas*>(c);
        }
    return nullptr;
}

int Graphic::depth() const {
    const CanvasModule* module = CanvasModule::Find();
    // A depth counts only for the pass that wrote it. A graphic left out of the current pass reads
    // as -1 without its old depth_ having to be reset.
    return module && depthPass_ == module->pass() ? depth_ : -1;
}

RectTransform* Graphic::rectTransform() const { return dynamic_cast<RectTransform*>(transform()); }

void Graphic::SetVerticesDirty() { verticesDirty_ = true; }

void Graphic::SetMaterialDirty() { materialDirty_ = true; }

void Graphic::SetLayoutDirty() {
    if (CanvasModule* m = CanvasModule::Find())
        if (RectTransform* rt = rectTransform()) m->layoutDirtied.Invoke(rt);
}

void Graphic::SetAllDirty() {
    SetVerticesDirty();
    SetMaterialDirty();
    SetLayoutDirty();
    // The canvas-space vertices may belong to a former parent's canvas, so they are remade too.
    canvasStale_ = true;
}

void Graphic::Rebuild() {
    if (!verticesDirty_) return;
    // Cleared before OnPopulateMesh runs, so an override that marks the vertices dirty again keeps
    // that mark for the next rebuild.
    verticesDirty_ = false;
    CanvasModule& module = CanvasModule::Get();
    // The helper belongs to the module and may hold earlier geometry, hence the Clear before
    // filling it.
    VertexHelper& vh = module.scratch();
    vh.Clear();
    // Remembers the unsnapped rect this mesh is built for; OnRectTransformDimensionsChange
    // compares against it.
    if (const RectTransform* rt = rectTransform()) populatedRect_ = rt->rect();
    OnPopulateMesh(vh);
    vh.TakeInto(localVertices_, localIndices_);
    module.CountMeshRebuild();
    canvasStale_ = true;
}

void Graphic::OnPopulateMesh(VertexHelper& vh) {
    const Rect r = GetPixelAdjustedRect();
    const Color32 c = color_;
    vh.AddVert({r.xMin(), r.yMin(), 0.0f}, c, {0.0f, 0.0f});
    vh.AddVert({r.xMin(), r.yMax(), 0.0f}, c, {0.0f, 1.0f});
    vh.AddVert({r.xMax(), r.yMax(), 0.0f}, c, {1.0f, 1.0f});
    vh.AddVert({r.xMax(), r.yMin(), 0.0f}, c, {1.0f, 0.0f});
    // Vertices run bottom-left, top-left, top-right, bottom-right. The two triangles share the
    // diagonal from 0 to 2 and wind the same way, so an override that reorders the vertices must
    // change the indices too.
    vh.AddTriangle(0, 1, 2);
    vh.AddTriangle(2, 3, 0);
}

Rect Graphic::GetPixelAdjustedRect() const {
    const RectTransform* rt = rectTransform();
    if (!rt) return Rect();
    // Meshes are rebuilt often and snapping is rare: spare the walk up to
    // the canvas when no canvas snaps.
    const CanvasModule* module = CanvasModule::Find();
    if (!module || !module->anyPixelPerfect()) return rt->rect();
    const Canvas* c = canvas();
    return c ? c->PixelAdjustRect(rt) : rt->rect();
}

Vector2 Graphic::PixelAdjustPoint(Vector2 point) const {
    const Canvas* c = canvas();
    return c ? c->PixelAdjustPoint(point, transform()) : point;
}

bool Graphic::IsRaycastLocationValid(Vector2, Camera*) { return true; }

bool Graphic::Raycast(Vector2 screenPoint, Camera* eventCamera) {
    if (!isActiveAndEnabled()) return false;
    CanvasModule* module = CanvasModule::Find();
    bool groupsDone = false;
    for (const Transform* t = transform(); t; t = t->parent()) {
        bool rootReached = false;
        // The list is read by index: a filter could change it.
        const auto& components = t->gameObject()->components();
        for (std::size_t i = 0; i < components.size(); ++i) {
            Component* c = components[i];
            // Without a module every kind is 0: groups are then asked like plain filters, and the
            // walk goes on to the top of the hierarchy.
            const std::uint8_t kind = module ? module->KindOf(c) : 0;
            if ((kind & CanvasModule::kCanvas) && c->isActiveAndEnabled() && static_cast<Canvas*>(c)->isRootCanvas())
                rootReached = true;
            // The graphic is itself a filter, so its own IsRaycastLocationValid is asked on the
            // first object.
            auto* filter = dynamic_cast<ICanvasRaycastFilter*>(c);
            if (!filter || !c->isActiveAndEnabled()) continue;
            if (kind & CanvasModule::kGroup) {
                if (groupsDone) continue;
                // Set before the group is asked, so this group still has its say and only the
                // groups met after it are skipped.
                if (static_cast<CanvasGroup*>(c)->ignoreParentGroups()) groupsDone = true;
            }
            if (!filter->IsRaycastLocationValid(screenPoint, eventCamera)) return false;
        }
        // Tested after the inner loop so that filters on the root canvas's own object are asked
        // too, whatever their component order.
        if (rootReached) break;
    }
    return true;
}

void Graphic::CrossFadeColor(const Color& target, float duration, bool ignoreTimeScale, bool useAlpha, bool useRGB) {
    CanvasModule::Get().StartFade(this, target, duration, ignoreTimeScale, useAlpha, useRGB);
}

void Graphic::CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale) {
    // The white is a filler: with useRGB false only the alpha is faded.
    CanvasModule::Get().StartFade(this, Color(1.0f, 1.0f, 1.0f, alpha), duration, ignoreTimeScale, true, false);
}

void Graphic::Awake() {
    if (!dynamic_cast<RectTransform*>(transform())) gameObject()->AddComponent<RectTransform>();
}

void Graphic::OnEnable() { SetAllDirty(); }

void Graphic::OnDisable() {
    if (CanvasModule* m = CanvasModule::Find()) m->GraphicDisabled(this);
}

void Graphic::OnRectTransformDimensionsChange() {
    const RectTransform* rt = rectTransform();
    // Notices that leave the rect as it was last meshed, such as a pure move, cost no rebuild.
    if (!rt || rt->rect() == populatedRect_) return;
    SetVerticesDirty();
    SetLayoutDirty();
}

void Graphic::OnTransformParentChanged() { SetAllDirty(); }

}  // namespace engine
