/*
 * Runs the per-frame work of the canvases in three steps. Prepare, a pre-render pass, advances
 * cross-fades, runs the scalers and places the screen-space roots. UpdateCanvases, called when the
 * UI module raises willRenderCanvases, walks the hierarchy below each canvas that draws on its
 * own, refreshes the graphics' canvas-space vertices and merges them into batches, but only when
 * something changed. DrawCanvas then submits those batches, for a camera or from the overlay pass.
 * Graphics carry cached vertices, tint and clip between frames, and the change checks rest on
 * them.
 */
#include "engine/ui/CanvasModule.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

#include "engine/app/Screen.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/log/Debug.h"
#include "engine/math/Mathf.h"
#include "engine/render/Camera.h"
#include "engine/render/Draw.h"
#include "engine/render/RenderLoop.h"
#include "engine/render/ScreenTarget.h"
#include "engine/time/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Mask.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIModule.h"

namespace engine {

// Above the UI module: its step raises willRenderCanvases.
VELOR_MODULE(CanvasModule, 410);

namespace {

// Change checks compare bits: an approximate equality would let a slow
// drift never reach the canvas.
template <typename T>
bool SameBits(const T& a, const T& b) {
    // A NaN with the same bits counts as unchanged, so it does not cause a write every frame. Zero
    // and minus zero count as different, which costs one extra update at most.
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Counts the parents: 0 for a top-level object.
int HierarchyDepth(const Transform* t) {
    int d = 0;
    for (t = t->parent(); t; t = t->parent()) ++d;
    return d;
}

}  // namespace

void CanvasModule::Start(Runtime&) {
    preparePass_ = RenderLoop::AddPreRenderPass([this] { Prepare(true); }, kPreparePassOrder);
    willRender_ = UIModule::Get().willRenderCanvases.Add([this] { UpdateCanvases(); });
}

void CanvasModule::Stop(Runtime&) {
    RenderLoop::RemovePreRenderPass(preparePass_);
    RefreshOverlayPass(false);
    // The UI module may already be gone, hence Find and the null check.
    if (UIModule* ui = UIModule::Find()) ui->willRenderCanvases.Remove(willRender_);
    preparePass_ = willRender_ = 0;
}

std::uint8_t CanvasModule::KindOf(const Component* c) {
    // The casts run once per component type and the answer is cached under the type, which keeps
    // the per-frame walks cheap. One type can carry several bits.
    const ComponentType* type = &c->type();
    auto it = kinds_.find(type);
    if (it != kinds_.end()) return it->second;
    std::uint8_t k = kNone;
    if (dynamic_cast<const Canvas*>(c)) k |= kCanvas;
    if (dynamic_cast<const CanvasGroup*>(c)) k |= kGroup;
    if (dynamic_cast<const Graphic*>(c)) k |= kGraphic;
    if (dynamic_cast<const RectMask2D*>(c)) k |= kRectMask;
    if (dynamic_cast<const Mask*>(c)) k |= kMask;
    kinds_.emplace(type, k);
    return k;
}

// ---- registration -------------------------------------------------------------

void CanvasModule::AddCanvas(Canvas* canvas) {
    // A canvas already listed keeps its serial. One that was removed and enabled again gets a new,
    // higher serial, so it moves behind its equals in the overlay order.
    if (std::find(canvases_.begin(), canvases_.end(), canvas) != canvases_.end()) return;
    canvas->enableSerial_ = nextSerial_++;
    canvases_.push_back(canvas);
}

void CanvasModule::RemoveCanvas(Canvas* canvas) {
    std::erase(canvases_, canvas);
    // The overlay order holds raw pointers and is otherwise rebuilt only by the next update, so
    // the canvas must leave it here.
    std::erase(overlayOrder_, canvas);
    canvas->graphics_.clear();
    canvas->renderOrder_ = -1;
}

void CanvasModule::AddScaler(CanvasScaler* scaler) {
    if (std::find(scalers_.begin(), scalers_.end(), scaler) == scalers_.end()) scalers_.push_back(scaler);
}

void CanvasModule::RemoveScaler(CanvasScaler* scaler) { std::erase(scalers_, scaler); }

void CanvasModule::GraphicDisabled(Graphic* graphic) {
    // Fades and the canvases' graphics lists hold raw pointers, so the graphic is dropped from
    // both.
    StopFade(graphic);
    for (Canvas* c : canvases_) std::erase(c->graphics_, graphic);
}

bool CanvasModule::anyPixelPerfect() const {
    return std::any_of(canvases_.begin(), canvases_.end(), [](const Canvas* c) { return c->pixelPerfect(); });
}

// ---- cross-fades --------------------------------------------------------------

void CanvasModule::StartFade(Graphic* graphic, const Color& target, float duration, bool ignoreTimeScale,
                             bool useAlpha, bool useRGB) {
    // One fade per graphic. The new one starts from the colour the old one had reached, so an
    // interrupted fade goes on without a jump.
    StopFade(graphic);
    if (!useRGB && !useAlpha) return;
    const Color from = graphic->rendererColor_;
    // Channels that do not take part keep their present value as their target, so interpolating
    // the whole colour leaves them alone.
    Color to = from;
    if (useRGB) to.r = target.r, to.g = target.g, to.b = target.b;
    if (useAlpha) to.a = target.a;
    // Zero, negative and NaN durations apply the colour at once. StepFades divides by the
    // duration, so none of them may enter the list.
    if (duration <= 0.0f || !(duration == duration)) {
        graphic->rendererColor_ = to;
        return;
    }
    if (SameBits(from, to)) return;
    fades_.push_back({graphic, from, to, duration, 0.0f, ignoreTimeScale, useAlpha, useRGB});
}

void CanvasModule::StopFade(Graphic* graphic) {
    std::erase_if(fades_, [graphic](const Fade& f) { return f.graphic == graphic; });
}

void CanvasModule::StepFades() {
    for (std::size_t i = 0; i < fades_.size();) {
        // The index moves on only when the fade stays: erasing slides the next fade into this
        // slot.
        Fade& f = fades_[i];
        f.elapsed += f.ignoreTimeScale ? Time::unscaledDeltaTime() : Time::deltaTime();
        const float t = Mathf::Clamp01(f.elapsed / f.duration);
        // The last step assigns the target itself, so no rounding from Lerp remains. For example,
        // 0.05 s into a 0.2 s fade from alpha 1 to 0 gives t = 0.25 and alpha 0.75. Visit notices
        // the new colour by comparing tints.
        f.graphic->rendererColor_ = t >= 1.0f ? f.to : Color::Lerp(f.from, f.to, t);
        if (t >= 1.0f) fades_.erase(fades_.begin() + static_cast<std::ptrdiff_t>(i));
        else ++i;
    }
}

// ---- step 1: scalers and root placement ---------------------------------------

void CanvasModule::Prepare(bool stepFades) {
    if (stepFades) StepFades();
    if (!scalers_.empty()) {
        // Scalers go before the roots, since PlaceRoot reads the scale factor they set. The copy
        // in handles keeps the loop valid if a scaler is removed or destroyed on the way.
        std::vector<Handle<CanvasScaler>> scalers(scalers_.begin(), scalers_.end());
        for (auto& h : scalers)
            if (CanvasScaler* s = h.get(); s && s->isActiveAndEnabled()) Runtime::Guard(s, [&] { s->Handle(); });
    }
    if (canvases_.empty()) return;
    std::vector<Handle<Canvas>> canvases(canvases_.begin(), canvases_.end());
    for (auto& h : canvases)
        if (Canvas* c = h.get(); c && c->isActiveAndEnabled() && c->renderMode() != RenderMode::WorldSpace &&
                                 c->isRootCanvas())
            Runtime::Guard(c, [&] { PlaceRoot(*c); });
}

// Writes the root's rect so that size times scale covers the screen or the camera's view. For a
// 1920x1080 overlay with factor 2 the size is 960x540, the scale 2 and the position (960, 540).
void CanvasModule::PlaceRoot(Canvas& canvas) {
    auto* rt = dynamic_cast<RectTransform*>(canvas.transform());
    if (!rt) return;
    const float sf = canvas.scaleFactor_ > 0.0f ? canvas.scaleFactor_ : 1.0f;
    Camera* camera = canvas.renderMode() == RenderMode::ScreenSpaceCamera ? canvas.worldCamera() : nullptr;
    Vector2 pixels;
    Vector3 position;
    Quaternion rotation = Quaternion::identity();
    float scale = sf;
    if (!camera) {
        pixels = {static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
        position = {pixels.x * 0.5f, pixels.y * 0.5f, 0.0f};
    } else {
        pixels = {static_cast<float>(camera->pixelWidth()), static_cast<float>(camera->pixelHeight())};
        const float d = canvas.planeDistance();
        // Height in world units of what the camera sees at the canvas plane. A perspective view
        // grows with distance: with a 60 degree field of view at distance 100 it is 2 * 100 *
        // tan(30°), about 115.5. An orthographic view has the same height at any distance.
        const float visibleHeight = camera->orthographic()
                                        ? 2.0f * camera->orthographicSize()
                                        : 2.0f * d * std::tan(camera->fieldOfView() * 0.5f * Mathf::Deg2Rad);
        // World units per pixel times the scale factor gives world units per canvas unit. In the
        // 115.5 example with 1080 pixels and factor 1 that is about 0.107. A camera without height
        // falls back to the plain factor, which avoids a division by zero.
        scale = pixels.y > 0.0f ? visibleHeight / pixels.y * sf : sf;
        const Transform* eye = camera->transform();
        rotation = eye->rotation();
        position = eye->position() + eye->forward() * d;
    }
    const Vector2 size = pixels / sf;
    // Set only what differs: every write re-places the children.
    const Vector2 zero = Vector2::zero(), half(0.5f, 0.5f);
    // With both anchors on the same point sizeDelta is the size itself, and the centred pivot lets
    // position be the middle of the view.
    if (rt->anchorMin() != zero) rt->set_anchorMin(zero);
    if (rt->anchorMax() != zero) rt->set_anchorMax(zero);
    if (rt->pivot() != half) rt->set_pivot(half);
    if (!SameBits(rt->sizeDelta(), size)) rt->set_sizeDelta(size);
    const Vector3 s(scale, scale, scale);
    if (!SameBits(rt->localScale(), s)) rt->set_localScale(s);
    if (!SameBits(rt->rotation(), rotation)) rt->set_rotation(rotation);
    if (!SameBits(rt->position(), position)) rt->set_position(position);
}

// ---- step 2: meshes and batches -------------------------------------------------

void CanvasModule::UpdateCanvases() {
    // Visit stamps this number beside each graphic's depth, so a depth from an earlier pass can be
    // told from a current one.
    ++pass_;
    bool overlay = false;
    if (!canvases_.empty()) {
        std::vector<Handle<Canvas>> canvases(canvases_.begin(), canvases_.end());
        // All lists are emptied before the first walk. One walk also fills the lists of nested
        // canvases, so clearing inside the loop below could wipe entries just written.
        for (auto& h : canvases)
            if (Canvas* c = h.get()) c->graphics_.clear();
        std::vector<Canvas*> overlays;
        for (auto& h : canvases) {
            Canvas* c = h.get();
            // A nested canvas without overrideSorting is skipped here: the walk of the canvas it
            // draws with reaches its graphics.
            if (!c || !c->isActiveAndEnabled() || !c->drawsOnItsOwn()) continue;
            Runtime::Guard(c, [&] { UpdateCanvas(*c); });
            c->renderOrder_ = -1;
            const Canvas* root = c->rootCanvas();
            // A camera canvas without a camera joins the overlays; DrawsFor refuses it for every
            // camera, so it is not drawn twice.
            if (root->renderMode() == RenderMode::ScreenSpaceOverlay ||
                (root->renderMode() == RenderMode::ScreenSpaceCamera && !root->worldCamera()))
                overlays.push_back(c);
        }
        // Sorting order; ties: roots before nested canvases, then enable order.
        struct Key {
            Canvas* canvas;
            int order, depth;
            std::uint64_t serial;
        };
        // Depth is worked out once per canvas rather than in each comparison. With equal sorting
        // order, a root (depth 0, serial 5) comes before a nested canvas (depth 2, serial 1),
        // because depth is compared first.
        std::vector<Key> keys;
        keys.reserve(overlays.size());
        for (Canvas* c : overlays) keys.push_back({c, c->sortingOrder(), HierarchyDepth(c->transform()), c->enableSerial_});
        std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
            if (a.order != b.order) return a.order < b.order;
            if (a.depth != b.depth) return a.depth < b.depth;
            return a.serial < b.serial;
        });
        overlayOrder_.clear();
        for (const Key& k : keys) {
            k.canvas->renderOrder_ = static_cast<int>(overlayOrder_.size());
            overlayOrder_.push_back(k.canvas);
        }
        overlay = !overlayOrder_.empty();
    } else {
        overlayOrder_.clear();
    }
    // The overlay pass stays registered only while at least one canvas needs it.
    RefreshOverlayPass(overlay);
}

void CanvasModule::UpdateCanvas(Canvas& unit) {
    Transform* root = unit.transform();
    // Vertices are kept in canvas space and the canvas's own matrix is applied when drawing, so an
    // unsnapped canvas can move without new batches.
    const Matrix4x4 toCanvas = root->worldToLocalMatrix();
    // Swapping keeps last frame's list for the comparison at the end and reuses its storage.
    unit.lastDrawList_.swap(unit.drawList_);
    unit.drawList_.clear();
    // Starts with the parents only. Walk applies the groups on the canvas's own object, which
    // would otherwise count twice.
    const float alpha = root->parent() ? CanvasGroup::GetInheritedAlpha(root->parent()) : 1.0f;
    bool changed = false;
    // A nested canvas sorting on its own draws apart from the masks above
    // it: it writes their shapes again around its own graphics.
    const int outer = unit.isRootCanvas() ? 0 : CollectOuterMasks(unit, toCanvas, changed);
    if (outer == 0) unit.outerMasks_.clear();
    const auto outerMask = [&](int i) { return unit.outerMasks_[static_cast<std::size_t>(i)].graphic; };
    // Outer masks are written outermost first and undone in reverse around the walk. With two of
    // them the order is mask 1, mask 2, the graphics, unmask 2, unmask 1. The walk starts at depth
    // `outer`, so masks inside nest within these.
    for (int i = 0; i < outer; ++i) unit.drawList_.push_back({outerMask(i), StencilUse::Mask(i + 1, false), i});
    Walk(unit, root, toCanvas, alpha, nullptr, &unit, outer, true, changed);
    for (int i = outer; i-- > 0;) unit.drawList_.push_back({outerMask(i), StencilUse::Unmask(i + 1), i});
    const bool snap = unit.snapsToPixels();
    // Snapped batches hold world positions, so any move of the canvas means rounding them again.
    if (snap && !SameBits(unit.model_, root->localToWorldMatrix())) changed = true;
    if (snap != unit.snapped_) changed = true;
    // Comparing the lists catches graphics added, removed or reordered and masks that changed,
    // even when no graphic's own data did.
    if (changed || unit.drawList_ != unit.lastDrawList_) Batch(unit);
}

// Visits the subtree depth first, parents before children, which is the drawing order. Alpha,
// clip, nearest canvas and mask depth are passed by value, so what an object adds reaches its own
// subtree and not its siblings; `changed` is shared by the whole walk. `unitRoot` is true for the
// canvas's own object only.
void CanvasModule::Walk(Canvas& unit, Transform* t, const Matrix4x4& toCanvas, float alpha, const Rect* clip,
                        Canvas* nearest, int masks, bool unitRoot, bool& changed) {
    GameObject* go = t->gameObject();
    if (!go->activeInHierarchy()) return;
    bool graphics = false;
    Graphic* firstGraphic = nullptr;
    Mask* mask = nullptr;
    Rect masked;
    // Settings are gathered from the whole component list before any graphic is visited, so a
    // group or mask listed after a graphic still applies to it.
    for (Component* c : go->components()) {
        const std::uint8_t kind = KindOf(c);
        if (kind == kNone) continue;
        if ((kind & kCanvas) && c->isActiveAndEnabled()) {
            auto* canvas = static_cast<Canvas*>(c);
            // A nested canvas that sorts on its own draws its subtree itself.
            if (!unitRoot && canvas->overrideSorting()) return;
            nearest = canvas;
        }
        if ((kind & kGroup) && c->isActiveAndEnabled()) {
            const auto* group = static_cast<const CanvasGroup*>(c);
            // A group that ignores its parents replaces the alpha so far, others multiply into it:
            // 0.5 above and 0.4 here give 0.2, or 0.4 when ignoring.
            alpha = group->ignoreParentGroups() ? group->alpha() : alpha * group->alpha();
        }
        if ((kind & kRectMask) && c->isActiveAndEnabled())
            if (const auto* rt = static_cast<const RectMask2D*>(c)->rectTransform()) {
                // The box round the mask's corners in canvas space, inside
                // any mask above.
                Vector3 corners[4];
                rt->GetLocalCorners(corners);
                const Matrix4x4 m = toCanvas * rt->localToWorldMatrix();
                Vector2 lo(Mathf::Infinity, Mathf::Infinity), hi(-Mathf::Infinity, -Mathf::Infinity);
                for (const Vector3& corner : corners) {
                    const Vector3 p = m.MultiplyPoint3x4(corner);
                    lo = Vector2::Min(lo, {p.x, p.y});
                    hi = Vector2::Max(hi, {p.x, p.y});
                }
                if (clip) {
                    lo = Vector2::Max(lo, clip->min());
                    hi = Vector2::Min(hi, clip->max());
                }
                // Masks that do not overlap would give a negative size. With x from 0 to 10 above
                // and 20 to 30 here, lo is 20 and hi is 10; hi is raised to 20, so the width is 0.
                hi = Vector2::Max(hi, lo);
                masked = Rect(lo.x, lo.y, hi.x - lo.x, hi.y - lo.y);
                // Points into this call's frame, which outlives the recursion below. Visit copies
                // the rect, so nothing keeps the pointer afterwards.
                clip = &masked;
            }
        if ((kind & kMask) && !mask && c->isActiveAndEnabled()) mask = static_cast<Mask*>(c);
        if (kind & kGraphic) {
            graphics = true;
            if (!firstGraphic) firstGraphic = static_cast<Graphic*>(c);
        }
    }
    // The graphic that writes this object's mask, if it masks.
    Graphic* maskGraphic = nullptr;
    // A mask counts only with a live graphic on its object and a free stencil depth. Otherwise
    // `masks` stays as it was and the subtree is masked just by what lies above. The flags on the
    // mask keep each warning from repeating every frame.
    if (mask) {
        if (!firstGraphic) {
            if (!mask->warnedNoGraphic_) {
                mask->warnedNoGraphic_ = true;
                Debug::LogWarning("Mask on '" + go->name() + "' has no Graphic on its object: it masks nothing", mask);
            }
        } else if (!firstGraphic->isActiveAndEnabled()) {
            // Not masking while its graphic is off (MaskEnabled).
        } else if (masks >= StencilUse::kMaxDepth) {
            if (!mask->warnedTooDeep_) {
                mask->warnedTooDeep_ = true;
                Debug::LogWarning("Mask on '" + go->name() + "' is nested deeper than " +
                                      std::to_string(StencilUse::kMaxDepth) + " masks: it masks nothing",
                                  mask);
            }
        } else {
            maskGraphic = firstGraphic;
            ++masks;
        }
    }
    // The masking graphic is drawn before the other graphics on its object, wherever it stands in
    // the component list, since they are tested against the shape it writes.
    if (maskGraphic)
        Visit(unit, *maskGraphic, toCanvas, alpha, clip, *nearest, StencilUse::Mask(masks, mask->showMaskGraphic()),
              changed);
    if (graphics)
        for (Component* c : go->components())
            if (c != maskGraphic && (KindOf(c) & kGraphic) && c->isActiveAndEnabled())
                Visit(unit, *static_cast<Graphic*>(c), toCanvas, alpha, clip, *nearest, StencilUse::Masked(masks),
                      changed);
    // Children go in sibling order, so later siblings draw over earlier ones.
    for (Transform* child : t->children()) Walk(unit, child, toCanvas, alpha, clip, nearest, masks, false, changed);
    // After the last child: the mask's bit is cleared for what follows.
    if (maskGraphic) unit.drawList_.push_back({maskGraphic, StencilUse::Unmask(masks)});
}

// Finds the enabled masks above a canvas that draws on its own and keeps a copy of their vertices
// in that canvas's space. Returns how many there are, which is the stencil depth its own graphics
// start from. A change in count, graphic or any vertex sets `changed`, so the canvas is batched
// again.
int CanvasModule::CollectOuterMasks(Canvas& unit, const Matrix4x4& toCanvas, bool& changed) {
    std::vector<Graphic*> found;  // innermost first
    for (Transform* t = unit.transform()->parent(); t; t = t->parent()) {
        bool rootReached = false;
        for (Component* c : t->gameObject()->components()) {
            const std::uint8_t kind = KindOf(c);
            if ((kind & kCanvas) && c->isActiveAndEnabled() && static_cast<Canvas*>(c)->isRootCanvas())
                rootReached = true;
            if ((kind & kMask) && static_cast<Mask*>(c)->MaskEnabled()) {
                found.push_back(static_cast<Mask*>(c)->graphic());
                break;  // one mask per object
            }
        }
        if (rootReached) break;
    }
    std::reverse(found.begin(), found.end());
    // The list is now outermost first, so cutting it at the limit drops the innermost masks.
    if (found.size() > static_cast<std::size_t>(StencilUse::kMaxDepth)) found.resize(StencilUse::kMaxDepth);
    std::vector<Canvas::OuterMask>& out = unit.outerMasks_;
    if (out.size() != found.size()) changed = true;
    out.resize(found.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        Graphic& g = *found[i];
        // This canvas may be updated before the one that draws the mask, so a dirty mesh is
        // rebuilt here instead of being read out of date.
        if (g.verticesDirty_) g.Rebuild();
        // Only the shape counts (no colour is written), with the alpha the
        // mask's own canvas draws it in.
        const Matrix4x4 m = toCanvas * g.transform()->localToWorldMatrix();
        Color tint = g.rendererColor_;
        tint.a *= CanvasGroup::GetInheritedAlpha(g.transform());
        std::vector<render::MeshVertex>& vertices = out[i].vertices;
        if (out[i].graphic != &g || vertices.size() != g.localVertices_.size()) changed = true;
        out[i].graphic = &g;
        vertices.resize(g.localVertices_.size());
        for (std::size_t k = 0; k < vertices.size(); ++k) {
            const UIVertex& v = g.localVertices_[k];
            render::MeshVertex o;
            o.position = m.MultiplyPoint3x4(v.position);
            o.normal = m.MultiplyVector(v.normal);
            o.uv = v.uv0;
            o.uv2 = v.uv1;
            o.color = static_cast<Color>(v.color) * tint;
            // Vertices are compared one by one and written only when different, so a mask that
            // stands still does not cause new batches.
            if (!SameBits(o, vertices[k])) {
                vertices[k] = o;
                changed = true;
            }
        }
    }
    return static_cast<int>(found.size());
}

// Adds one graphic to the draw list and brings its cached vertices up to date, doing as little as
// the change asks for: nothing, new positions, new colours or everything. `unit` is the canvas
// that draws it, `nearest` the one whose graphics list it belongs to; they differ below a nested
// canvas without overrideSorting.
void CanvasModule::Visit(Canvas& unit, Graphic& g, const Matrix4x4& toCanvas, float alpha, const Rect* clip,
                         Canvas& nearest, StencilUse stencil, bool& changed) {
    // Taken before the push, so the depth is the index of this graphic's entry in the draw list.
    g.depth_ = static_cast<int>(unit.drawList_.size());
    g.depthPass_ = pass_;
    unit.drawList_.push_back({&g, stencil});
    nearest.graphics_.push_back(&g);
    // Lets a graphic report an outdated mesh that nobody marked dirty.
    if (!g.verticesDirty_ && g.IsMeshStale()) g.verticesDirty_ = true;
    if (g.verticesDirty_) g.Rebuild();
    // The vertices stay valid, but batches are split by material, so they must be made again.
    if (g.materialDirty_) {
        g.materialDirty_ = false;
        changed = true;
    }
    // The clip is stored on the graphic because Batch reads it there, after the walk's own rect is
    // gone.
    if (g.clipped_ != (clip != nullptr) || (clip && *clip != g.clipRect_)) {
        g.clipped_ = clip != nullptr;
        g.clipRect_ = clip ? *clip : Rect();
        changed = true;
    }
    const Matrix4x4 m = toCanvas * g.transform()->localToWorldMatrix();
    Color tint = g.rendererColor_;
    tint.a *= alpha;
    const bool moved = !SameBits(m, g.toCanvas_);
    const bool recolour = !SameBits(tint, g.appliedTint_);
    // Same matrix, same tint and a current mesh: last frame's vertices still hold, and `changed`
    // is left alone.
    if (!g.canvasStale_ && !moved && !recolour) return;
    changed = true;
    const std::vector<UIVertex>& local = g.localVertices_;
    std::vector<render::MeshVertex>& out = g.canvasVertices_;
    // A rebuilt mesh or a new vertex count needs every attribute written. Otherwise only positions
    // and normals, or only colours, are redone, and just those partial updates are counted in the
    // stats.
    const bool all = g.canvasStale_ || out.size() != local.size();
    if (all) out.resize(local.size());
    if (!all) {
        if (moved) ++stats_.retransforms;
        if (recolour) ++stats_.recolours;
    }
    for (std::size_t i = 0; i < local.size(); ++i) {
        const UIVertex& v = local[i];
        render::MeshVertex& o = out[i];
        if (all || moved) {
            o.position = m.MultiplyPoint3x4(v.position);
            o.normal = m.MultiplyVector(v.normal);
        }
        if (all) {
            o.uv = v.uv0;
            o.uv2 = v.uv1;
        }
        // The tint multiplies the mesh's own colour: an opaque vertex with renderer alpha 0.8 and
        // group alpha 0.5 ends at 0.4.
        if (all || recolour) o.color = static_cast<Color>(v.color) * tint;
    }
    // Kept for the comparisons in the next walk. They are written only after the vertices match
    // them.
    g.toCanvas_ = m;
    g.appliedTint_ = tint;
    g.canvasStale_ = false;
}

// Returns the canvas's copy of a material for this combination, making one if needed. Clipping and
// stencil belong to the key because both are settings on the material itself. The clip rect does
// not, so batches with different rects may share a copy.
Material* CanvasModule::DrawMaterialFor(Canvas& canvas, Material* source, Texture* texture, bool clipped,
                                        StencilUse stencil) {
    for (Canvas::DrawMaterial& d : canvas.drawMaterials_)
        if (d.source.get() == source && d.texture.get() == texture && d.clipped == clipped && d.stencil == stencil) {
            d.used = true;
            return d.material.get();
        }
    Canvas::DrawMaterial d;
    d.source = source;
    d.texture = texture;
    d.material = Asset::Create<Material>(Ref<Shader>(source->shader()), source->name());
    d.sourceVersion = ~std::uint64_t{0};  // copied before its first draw
    d.clipped = clipped;
    d.stencil = stencil;
    d.used = true;
    canvas.drawMaterials_.push_back(std::move(d));
    // The list may move its entries when it grows, but the material is a separate object held by
    // reference, so the pointer stored in a batch stays good.
    return canvas.drawMaterials_.back().material.get();
}

// Rebuilds the canvas's vertex and index buffers and its batches from the draw list. Material
// copies are marked unused first, marked again as batches ask for them and swept at the end, so
// copies still needed survive a rebuild.
void CanvasModule::Batch(Canvas& canvas) {
    ++stats_.batchBuilds;
    canvas.vertices_.clear();
    canvas.indices_.clear();
    canvas.batches_.clear();
    for (Canvas::DrawMaterial& d : canvas.drawMaterials_) d.used = false;
    const bool snap = canvas.snapsToPixels();
    const Matrix4x4 model = canvas.transform()->localToWorldMatrix();
    canvas.model_ = model;
    canvas.snapped_ = snap;
    // Starts inverted, with lo at plus and hi at minus infinity, so the first vertex sets both.
    Vector3 lo(Mathf::Infinity, Mathf::Infinity, Mathf::Infinity), hi = -lo;
    const Material* lastSource = nullptr;
    const Texture* lastTexture = nullptr;
    bool lastClipped = false;
    Rect lastClip;
    StencilUse lastStencil;
    for (const Canvas::DrawItem& item : canvas.drawList_) {
        Graphic* g = item.graphic;
        // A mask above the canvas is not clipped by the rect masks there.
        const std::vector<render::MeshVertex>& drawnVertices =
            item.outer >= 0 ? canvas.outerMasks_[static_cast<std::size_t>(item.outer)].vertices : g->canvasVertices_;
        const bool clipped = item.outer < 0 && g->clipped_;
        // Entries that draw nothing are skipped before the state comparison, so they do not split
        // a batch.
        if (drawnVertices.empty() || g->localIndices_.empty()) continue;
        Material* source = g->materialForRendering();
        if (!source) continue;
        Texture* texture = g->mainTexture();
        if (!texture) texture = Texture2D::whiteTexture();
        // A graphic joins only the batch directly before it. Going further back would draw it
        // beneath what lies between, so materials A, A, B, A make three batches.
        if (canvas.batches_.empty() || source != lastSource || texture != lastTexture || clipped != lastClipped ||
            (clipped && g->clipRect_ != lastClip) || item.stencil != lastStencil) {
            Canvas::Batch b;
            b.firstVertex = static_cast<std::uint32_t>(canvas.vertices_.size());
            b.firstIndex = static_cast<std::uint32_t>(canvas.indices_.size());
            b.material = DrawMaterialFor(canvas, source, texture, clipped, item.stencil);
            b.clipped = clipped;
            b.clip = g->clipRect_;
            canvas.batches_.push_back(b);
            lastSource = source;
            lastTexture = texture;
            lastClipped = clipped;
            lastClip = g->clipRect_;
            lastStencil = item.stencil;
        }
        Canvas::Batch& b = canvas.batches_.back();
        // DrawCanvas passes each batch its own slice of the vertices, so indices count from the
        // batch's first one. If the batch starts at vertex 8 and this graphic at 12, base is 4 and
        // local index 2 becomes 6.
        const auto base = static_cast<std::uint32_t>(canvas.vertices_.size()) - b.firstVertex;
        // Copied by value: snapping must not touch the cached canvas-space vertices, which later
        // frames reuse.
        for (render::MeshVertex v : drawnVertices) {
            if (snap) v.position = canvas.SnapToPixel(model.MultiplyPoint3x4(v.position));
            lo = Vector3::Min(lo, v.position);
            hi = Vector3::Max(hi, v.position);
            canvas.vertices_.push_back(v);
        }
        for (std::uint32_t i : g->localIndices_) canvas.indices_.push_back(base + i);
        b.vertexCount = static_cast<std::uint32_t>(canvas.vertices_.size()) - b.firstVertex;
        b.indexCount = static_cast<std::uint32_t>(canvas.indices_.size()) - b.firstIndex;
    }
    // Without vertices lo and hi are still infinite, so empty bounds are used instead.
    canvas.localBounds_ = canvas.vertices_.empty() ? Bounds() : Bounds((lo + hi) * 0.5f, hi - lo);
    // Copies no batch uses any more go.
    std::erase_if(canvas.drawMaterials_, [](Canvas::DrawMaterial& d) {
        if (d.used) return false;
        if (Material* m = d.material.get()) Object::DestroyImmediate(m);
        return true;
    });
}

// ---- step 3: drawing ----------------------------------------------------------

void CanvasModule::DrawCanvas(Canvas& canvas, const render::ViewState& view) {
    // Copies follow their source by version, so editing a material shows at the next draw without
    // new batches. An unchanged source costs just the comparison.
    for (Canvas::DrawMaterial& d : canvas.drawMaterials_) {
        Material* source = d.source.get();
        Material* m = d.material.get();
        if (!source || !m) continue;
        if (d.sourceVersion != source->version() || m->shader() != source->shader()) {
            m->set_shader(Ref<Shader>(source->shader()));
            m->CopyPropertiesFromMaterial(*source);
            // Texture, clip keyword and stencil go on after the copy, so that the source's
            // properties do not replace them.
            m->SetTexture("_MainTex", d.texture);
            if (d.clipped) m->EnableKeyword("UI_CLIP_RECT");
            d.stencil.ApplyTo(*m);
            d.sourceVersion = source->version();
        }
    }
    // Snapped vertices already include the canvas's matrix, so they are drawn with identity.
    const Matrix4x4 model = canvas.snapped_ ? Matrix4x4::identity() : canvas.transform()->localToWorldMatrix();
    const std::span<const render::MeshVertex> vertices(canvas.vertices_);
    const std::span<const std::uint32_t> indices(canvas.indices_);
    raster::Target& target = view.target ? *view.target : render::CurrentTarget();
    const Rect viewport = view.viewport ? *view.viewport
                                        : Rect(0, 0, static_cast<float>(target.width()), static_cast<float>(target.height()));
    // Clip rects stay in canvas space even when the vertices are snapped, so this always includes
    // the canvas's matrix.
    const Matrix4x4 toClip = view.projection * view.view * canvas.transform()->localToWorldMatrix();
    for (const Canvas::Batch& b : canvas.batches_) {
        if (!b.material || b.indexCount == 0) continue;
        if (b.clipped) {
            // The clip's corners in window pixels (the box round them).
            float x0 = Mathf::Infinity, y0 = Mathf::Infinity, x1 = -Mathf::Infinity, y1 = -Mathf::Infinity;
            for (const Vector2 c : {b.clip.min(), b.clip.max(), Vector2(b.clip.xMin(), b.clip.yMax()),
                                    Vector2(b.clip.xMax(), b.clip.yMin())}) {
                const Vector4 h = toClip * Vector4(c.x, c.y, 0.0f, 1.0f);
                // A corner at or behind the eye has no usable window position, since dividing by
                // its w would mirror it or blow it up. A NaN fails the test too.
                if (!(h.w > 0.0f)) continue;
                // Maps -1..1 to the viewport: h.x / h.w = 0.5 in a viewport 800 wide starting at 0
                // gives 0.75 * 800 = 600.
                const float px = viewport.x + (h.x / h.w * 0.5f + 0.5f) * viewport.width;
                const float py = viewport.y + (h.y / h.w * 0.5f + 0.5f) * viewport.height;
                x0 = std::min(x0, px), y0 = std::min(y0, py), x1 = std::max(x1, px), y1 = std::max(y1, py);
            }
            // Set just before each draw, because the pixels depend on the view and another batch
            // with the same material copy may have a different rect.
            b.material->SetVector("_ClipRect", Vector4(x0, y0, x1, y1));
        }
        render::Draw(vertices.subspan(b.firstVertex, b.vertexCount), indices.subspan(b.firstIndex, b.indexCount), model,
                     *b.material, view);
        ++stats_.draws;
    }
}

void CanvasModule::DrawOverlays() {
    if (overlayOrder_.empty()) return;
    raster::Target& target = render::CurrentTarget();
    const float w = static_cast<float>(target.width()), h = static_cast<float>(target.height());
    render::ViewState view;
    view.target = &target;
    // Screen pixels, y up; any depth the cameras left is passed.
    view.projection = Matrix4x4::Ortho(0.0f, w, 0.0f, h, -100000.0f, 100000.0f);
    // Drawn from a copy in handles, so a canvas destroyed or disabled during the pass is skipped
    // and changes to the order do not upset the loop.
    std::vector<Handle<Canvas>> order(overlayOrder_.begin(), overlayOrder_.end());
    for (auto& handle : order)
        if (Canvas* c = handle.get(); c && c->isActiveAndEnabled()) Runtime::Guard(c, [&] { DrawCanvas(*c, view); });
}

// Adds or removes the overlay pass only when the wanted state differs from the present one, so it
// can be called every frame. An id of 0 means not registered.
void CanvasModule::RefreshOverlayPass(bool wanted) {
    if (wanted && !overlayPass_) {
        overlayPass_ = RenderLoop::AddOverlayPass([this] { DrawOverlays(); }, kOverlayOrder);
    } else if (!wanted && overlayPass_) {
        RenderLoop::RemoveOverlayPass(overlayPass_);
        overlayPass_ = 0;
    }
}

}  // namespace engine
