/*
 * Turns a camera's settings and transform into matrices, converts points between world, viewport
 * and screen space, and draws the camera's picture. Render goes from the pre-render hook through
 * the view state, the clear and the sorted draw to the post-render hook, and then through the
 * image effects if there are some. Hooks may destroy or disable objects, so the drawing code holds
 * handles and checks them again before use. Enabled cameras, the current camera and the registered
 * drawables are kept in RenderModule's camera list, which the functions here share.
 */
#include "engine/render/Camera.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/core/FieldTable.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/app/Screen.h"
#include "engine/core/Transform.h"
#include "engine/render/CameraDrawable.h"
#include "engine/render/RenderLoop.h"
#include "engine/render/RenderModule.h"
#include "engine/render/Renderer.h"
#include "engine/render/ScreenTarget.h"
#include "engine/render/SortingLayer.h"

namespace engine {

VELOR_COMPONENT(Camera)

namespace {

CameraList& Cameras() { return RenderModule::Get().cameras; }

// Named hooks go to the enabled behaviours of the object (scripted ones
// answer through their script table). The list is taken first: a hook may
// add or remove components.
void SendHook(GameObject* go, std::string_view method) {
    // The first eight receivers fit on the stack, so an object with few behaviours needs no
    // allocation; the rest go to the vector.
    Handle<Component> receivers[8];
    std::vector<Handle<Component>> more;
    int n = 0;
    for (Component* c : go->components()) {
        if (!c->isActiveAndEnabled() || !dynamic_cast<Behaviour*>(c)) continue;
        if (n < 8) receivers[n++] = c;
        else more.emplace_back(c);
    }
    static const Variant kNone;
    // Checked again just before the call, since an earlier receiver may have destroyed or disabled
    // this one.
    for (int i = 0; i < n; ++i)
        if (Component* c = receivers[i].get(); c && c->isActiveAndEnabled()) c->ReceiveMessage(method, kNone);
    for (auto& h : more)
        if (Component* c = h.get(); c && c->isActiveAndEnabled()) c->ReceiveMessage(method, kNone);
}

// Makes a camera the current one for a scope. A hook that renders another camera gets the outer
// one back afterwards, or null if the outer one was destroyed meanwhile, because it is held by
// handle.
class CurrentCameraScope {
public:
    explicit CurrentCameraScope(Camera* c) : previous_(Cameras().current) { Cameras().current = c; }
    ~CurrentCameraScope() { Cameras().current = previous_.get(); }

private:
    Handle<Camera> previous_;
};

}  // namespace

void Camera::set_clearFlags(CameraClearFlags f) {
    const int v = static_cast<int>(f);
    // An integer cast to the enum can hold any number. Refusing values outside 1 to 4 here means
    // that Clear only has to deal with the named cases.
    if (v < 1 || v > 4) throw std::invalid_argument("Camera.clearFlags: " + std::to_string(v) + " is not a CameraClearFlags");
    clearFlags_ = f;
}

// ---- sizes ----------------------------------------------------------------

int Camera::targetWidth() const {
    if (RenderTexture* t = targetTexture_.get()) return t->width();
    // At least 1, so that set_pixelRect never divides by zero while the screen reports no size.
    return std::max(1, Screen::width());
}
int Camera::targetHeight() const {
    if (RenderTexture* t = targetTexture_.get()) return t->height();
    return std::max(1, Screen::height());
}

// The part of the target this camera covers, in pixels. The edges are clamped, not the size: on an
// 800 pixel wide target, a rect at x 0.5 with width 1 has its right edge cut from 1.5 to 1 and
// covers 400 to 800. A negative size collapses to zero through std::max.
Rect Camera::pixelRect() const {
    const float w = static_cast<float>(targetWidth()), h = static_cast<float>(targetHeight());
    const float x0 = std::clamp(rect_.xMin(), 0.0f, 1.0f), x1 = std::clamp(rect_.xMax(), 0.0f, 1.0f);
    const float y0 = std::clamp(rect_.yMin(), 0.0f, 1.0f), y1 = std::clamp(rect_.yMax(), 0.0f, 1.0f);
    return Rect::MinMaxRect(x0 * w, y0 * h, std::max(x0, x1) * w, std::max(y0, y1) * h);
}

void Camera::set_pixelRect(const Rect& r) {
    const float w = static_cast<float>(targetWidth()), h = static_cast<float>(targetHeight());
    // Stored as fractions of the present target and without clamping, so the rect follows later
    // size changes, and pixelRect may read back smaller than what was set.
    rect_ = Rect(r.x / w, r.y / h, r.width / w, r.height / h);
}

// At least one pixel, even for an empty rect, since Render sizes its temporary texture with these
// two.
int Camera::pixelWidth() const { return std::max(1, static_cast<int>(std::lround(pixelRect().width))); }
int Camera::pixelHeight() const { return std::max(1, static_cast<int>(std::lround(pixelRect().height))); }

// An aspect set by hand wins; otherwise it follows the pixel rect, with 1 standing in when the
// height is zero.
float Camera::aspect() const {
    if (hasAspect_) return aspect_;
    const Rect r = pixelRect();
    return r.height > 0.0f ? r.width / r.height : 1.0f;
}

// ---- matrices -------------------------------------------------------------

Matrix4x4 Camera::worldToCameraMatrix() const {
    if (hasWorldToCamera_) return worldToCamera_;
    const Transform* t = transform();
    // Scale does not reach the view; z flips because view space looks down -z.
    const Matrix4x4 worldToLocal = Matrix4x4::TRS(t->position(), t->rotation(), Vector3::one()).inverse();
    // The flip is on the left and so applies last: a point 5 units in front has local z 5 and view
    // z -5.
    return Matrix4x4::Scale({1.0f, 1.0f, -1.0f}) * worldToLocal;
}

Matrix4x4 Camera::projectionMatrix() const {
    if (hasProjection_) return projection_;
    const float a = aspect();
    if (orthographic_) {
        // The orthographic size is half the visible height. Size 5 with aspect 2 shows y from -5
        // to 5 and x from -10 to 10.
        const float h = orthographicSize_, w = h * a;
        return Matrix4x4::Ortho(-w, w, -h, h, near_, far_);
    }
    return Matrix4x4::Perspective(fieldOfView_, a, near_, far_);
}

// ---- conversions ----------------------------------------------------------

Vector3 Camera::WorldToViewport(const Vector3& w) const {
    // View space first, then clip space, then the divide by w and the step from -1..1 to 0..1, so
    // a point on the view axis normally gives 0.5, 0.5. The returned z is the distance along the
    // view direction, not a depth buffer value, and is negative behind the camera.
    const Vector3 v = worldToCameraMatrix().MultiplyPoint3x4(w);
    const Vector4 clip = projectionMatrix() * Vector4(v.x, v.y, v.z, 1.0f);
    // A zero w has no projection; a factor of zero then gives 0.5, 0.5 and not infinities.
    const float iw = clip.w != 0.0f ? 1.0f / clip.w : 0.0f;
    return {(clip.x * iw + 1.0f) * 0.5f, (clip.y * iw + 1.0f) * 0.5f, -v.z};
}

Vector3 Camera::ViewportToWorld(const Vector3& vp) const {
    const Matrix4x4 p = projectionMatrix();
    // The depth of a point `z` in front of the camera, in normalised device
    // units, so the inverse projection lands on that plane.
    const Vector4 onPlane = p * Vector4(0.0f, 0.0f, -vp.z, 1.0f);
    const float ndcZ = onPlane.w != 0.0f ? onPlane.z / onPlane.w : 0.0f;
    // Reverses WorldToViewport: x and y go from 0..1 back to -1..1, and the unprojected point must
    // be divided by its own w before it is a position in view space.
    const Vector4 h = p.inverse() * Vector4(vp.x * 2.0f - 1.0f, vp.y * 2.0f - 1.0f, ndcZ, 1.0f);
    const Vector3 view = h.w != 0.0f ? Vector3(h.x / h.w, h.y / h.w, h.z / h.w) : Vector3(h.x, h.y, h.z);
    return cameraToWorldMatrix().MultiplyPoint3x4(view);
}

Vector3 Camera::ScreenToViewportPoint(const Vector3& s) const {
    const Rect r = pixelRect();
    // The z passes through unchanged, as both spaces measure it in world units from the camera.
    // With a rect from 400 to 800, screen x 600 gives 0.5; an empty rect gives 0 and avoids the
    // division.
    return {r.width != 0.0f ? (s.x - r.x) / r.width : 0.0f, r.height != 0.0f ? (s.y - r.y) / r.height : 0.0f, s.z};
}

Vector3 Camera::ViewportToScreenPoint(const Vector3& v) const {
    const Rect r = pixelRect();
    return {r.x + v.x * r.width, r.y + v.y * r.height, v.z};
}

Vector3 Camera::WorldToViewportPoint(const Vector3& world) const { return WorldToViewport(world); }
Vector3 Camera::WorldToScreenPoint(const Vector3& world) const { return ViewportToScreenPoint(WorldToViewport(world)); }
Vector3 Camera::ViewportToWorldPoint(const Vector3& viewport) const { return ViewportToWorld(viewport); }
Vector3 Camera::ScreenToWorldPoint(const Vector3& screen) const { return ViewportToWorld(ScreenToViewportPoint(screen)); }

// Both ends are unprojected, so the same code serves perspective and orthographic cameras, whose
// rays do not meet in the eye. The ray starts on the near plane, not at the camera's position.
Ray Camera::ViewportPointToRay(const Vector3& viewport) const {
    const Vector3 nearPoint = ViewportToWorld({viewport.x, viewport.y, near_});
    const Vector3 farPoint = ViewportToWorld({viewport.x, viewport.y, far_});
    return Ray(nearPoint, farPoint - nearPoint);
}

Ray Camera::ScreenPointToRay(const Vector3& screen) const { return ViewportPointToRay(ScreenToViewportPoint(screen)); }

// ---- culling --------------------------------------------------------------

bool Camera::IsVisible(const Bounds& b) const {
    const Matrix4x4 m = projectionMatrix() * worldToCameraMatrix();
    const Vector4 r0 = m.GetRow(0), r1 = m.GetRow(1), r2 = m.GetRow(2), r3 = m.GetRow(3);
    // The view volume's six planes (inside: dot >= 0), from the rows of the
    // combined matrix.
    const Vector4 planes[6] = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    for (const Vector4& p : planes) {
        // The value of the plane equation at the box centre. The planes are not normalised, which
        // does no harm because `radius` carries the same scale and only the sign of the sum
        // matters.
        const float dist = p.x * b.center.x + p.y * b.center.y + p.z * b.center.z + p.w;
        const float radius = std::abs(p.x) * b.extents.x + std::abs(p.y) * b.extents.y + std::abs(p.z) * b.extents.z;
        // `radius` is how far the box reaches towards the inside of the plane. With dist -0.5 and
        // radius 0.3 the whole box is outside; with radius 0.6 it still reaches in. The test errs
        // towards visible: a box near a corner of the volume can pass all six planes and yet be
        // outside.
        if (dist + radius < 0.0f) return false;
    }
    return true;
}

// ---- drawing --------------------------------------------------------------

render::ViewState Camera::BuildViewState() const {
    render::ViewState v;
    v.view = worldToCameraMatrix();
    v.projection = projectionMatrix();
    // Only a pointer is stored, so the view must not be used after the target texture has gone.
    v.target = targetTexture_ ? &targetTexture_->target() : &render::ScreenTarget();
    v.viewport = pixelRect();
    v.cameraPosition = transform()->position();
    return v;
}

void Camera::Clear(raster::Target& target, const Rect& pixels) const {
    raster::ClearFlags flags = raster::ClearFlags::None;
    switch (clearFlags_) {
        // No sky is drawn here: Skybox clears to the background colour just as SolidColor does.
        case CameraClearFlags::Skybox:
        case CameraClearFlags::SolidColor: flags = raster::ClearFlags::All; break;
        case CameraClearFlags::Depth: flags = raster::ClearFlags::Depth | raster::ClearFlags::Stencil; break;
        case CameraClearFlags::Nothing: return;
    }
    // The edges are rounded, not the width, so neighbouring cameras agree on a shared border. On a
    // target 801 wide split in half, both round 400.5 to 401, which leaves no gap and no overlap.
    const int x0 = std::clamp(static_cast<int>(std::lround(pixels.xMin())), 0, target.width());
    const int x1 = std::clamp(static_cast<int>(std::lround(pixels.xMax())), 0, target.width());
    const int y0 = std::clamp(static_cast<int>(std::lround(pixels.yMin())), 0, target.height());
    const int y1 = std::clamp(static_cast<int>(std::lround(pixels.yMax())), 0, target.height());
    if (x0 == 0 && y0 == 0 && x1 == target.width() && y1 == target.height()) {
        target.Clear(flags, backgroundColor_);
        return;
    }
    // Only the camera's rect: a split-screen camera keeps the other's picture.
    const Color32 c(backgroundColor_);
    const auto w = static_cast<std::size_t>(target.width());
    auto colors = target.colors();
    auto depth = target.depth();
    auto stencil = target.stencil();
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            // Rows follow each other in memory: at width 800, the pixel x 3, y 2 has index 1603.
            const std::size_t i = static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x);
            if (raster::HasFlag(flags, raster::ClearFlags::Color)) colors[i] = c;
            // Not checked against the flags, because every mode that gets this far clears depth
            // and stencil. A target without one of these buffers returns an empty span.
            if (!depth.empty()) depth[i] = 1.0f;
            if (!stencil.empty()) stencil[i] = 0;
        }
}

// Works in three steps: collect what the culling mask and the view volume let through, sort it,
// then draw it. The sort keys are copied into the items, so hooks that run during drawing cannot
// disturb the order.
void Camera::DrawRenderers(const render::ViewState& view) {
    struct Item {
        Handle<Renderer> renderer;
        int queue;
        int layer;
        int order;
        float distance;
        std::uint64_t serial;
        // Set for a CameraDrawable (renderer empty); owner tells it is alive.
        render::CameraDrawable* drawable = nullptr;
        Handle<Component> owner;
    };
    std::vector<Item> items;
    const auto& live = Renderer::LiveRenderers();
    items.reserve(live.size());
    const auto mask = static_cast<std::uint32_t>(cullingMask_);
    const Vector3 camPos = view.cameraPosition;
    const Matrix4x4 w2c = view.view;
    for (Renderer* r : live) {
        const int layer = r->gameObject()->layer();
        // The range check comes first because shifting a 32-bit value by 32 or more, or by a
        // negative number, is undefined. Layer 5 tests the bit worth 32.
        if (layer < 0 || layer > 31 || (mask & (1u << layer)) == 0) continue;
        const Bounds b = r->bounds();
        if (!IsVisible(b)) continue;
        // Orthographic views sort along the view direction, perspective ones
        // by distance from the eye.
        const float distance = orthographic_ ? -w2c.MultiplyPoint3x4(b.center).z : (b.center - camPos).magnitude();
        items.push_back({r, r->SortingQueue(), SortingLayer::GetLayerValueFromID(r->sortingLayerID()),
                         r->sortingOrder(), distance, r->liveSerial(), nullptr, {}});
    }
    // Drawables sort after renderers on equal keys (their serials follow).
    std::uint64_t drawableSerial = ~std::uint64_t{0} >> 1;
    for (render::CameraDrawable* d : Cameras().drawables) {
        Component* owner = d->drawableOwner();
        if (!owner || !owner->isActiveAndEnabled()) continue;
        const int layer = owner->gameObject()->layer();
        // DrawsFor comes last in the condition, so it is asked only for drawables whose layer this
        // camera shows.
        if (layer < 0 || layer > 31 || (mask & (1u << layer)) == 0 || !d->DrawsFor(*this)) continue;
        const Bounds b = d->drawableBounds();
        if (!IsVisible(b)) continue;
        const float distance = orthographic_ ? -w2c.MultiplyPoint3x4(b.center).z : (b.center - camPos).magnitude();
        // The counter is raised before use, so the first drawable gets 2^63 and each later one a
        // higher serial. On equal keys they therefore keep their order of registration.
        items.push_back({nullptr, d->drawableQueue(), SortingLayer::GetLayerValueFromID(d->drawableSortingLayerID()),
                         d->drawableSortingOrder(), distance, ++drawableSerial, d, owner});
    }
    constexpr int kLastOpaqueQueue = 2500;
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        // Opaque items come before all blended ones, whatever their sorting layer, so that
        // blending finds the finished background.
        const bool oa = a.queue <= kLastOpaqueQueue, ob = b.queue <= kLastOpaqueQueue;
        if (oa != ob) return oa;
        // Opaque items ignore sorting layer and order. Near ones go first, so the depth test can
        // reject the hidden parts of those behind.
        if (oa) {
            if (a.queue != b.queue) return a.queue < b.queue;
            if (a.distance != b.distance) return a.distance < b.distance;  // front to back
            return a.serial < b.serial;
        }
        // For blended items the sorting layer and order count for more than the queue: order 0 in
        // queue 3100 is drawn before order 1 in queue 3000. Far ones go first, because each blends
        // over what is already there.
        if (a.layer != b.layer) return a.layer < b.layer;
        if (a.order != b.order) return a.order < b.order;
        if (a.queue != b.queue) return a.queue < b.queue;
        if (a.distance != b.distance) return a.distance > b.distance;  // back to front
        return a.serial < b.serial;
    });
    const std::uint64_t frame = RenderLoop::frameId();
    for (Item& item : items) {
        if (item.drawable) {
            // The drawable is a bare pointer, so it is touched only after its owner is known to be
            // alive and enabled.
            Component* owner = item.owner.get();
            if (!owner || !owner->isActiveAndEnabled()) continue;
            Runtime::Guard(owner, [&] { item.drawable->DrawForCamera(*this, view); });
            continue;
        }
        Renderer* r = item.renderer.get();
        if (!r || !r->isActiveAndEnabled()) continue;
        SendHook(r->gameObject(), "OnWillRenderObject");
        r = item.renderer.get();  // a hook may have destroyed it
        if (!r || !r->isActiveAndEnabled()) continue;
        // Reached only after the hook and the second check, so a renderer that its own hook
        // disabled does not count as seen in this frame.
        r->MarkSeen(frame);
        Runtime::Guard(r, [&] { r->Render(view); });
    }
}

std::vector<ImageEffect*> Camera::LiveImageEffects() const {
    std::vector<ImageEffect*> out;
    // Component order is also the order in which the effects are chained.
    for (Component* c : gameObject()->components())
        if (auto* e = dynamic_cast<ImageEffect*>(c); e && c->isActiveAndEnabled()) out.push_back(e);
    return out;
}

// Passes the picture from effect to effect. With two effects the first draws from the picture into
// a temporary texture, and the second from that into the camera's target, where null means the
// screen. The caller keeps ownership of `picture`.
void Camera::RunImageEffects(const std::vector<ImageEffect*>& effects, RenderTexture* picture) {
    RenderTexture* source = picture;
    const int w = picture->width(), h = picture->height();
    for (std::size_t i = 0; i < effects.size(); ++i) {
        const bool last = i + 1 == effects.size();
        RenderTexture* destination = last ? targetTexture_.get() : RenderTexture::GetTemporary(w, h, 24);
        ImageEffect* effect = effects[i];
        Runtime::Guard(dynamic_cast<Object*>(effect), [&] { effect->OnRenderImage(source, destination); });
        if (destination) destination->MarkChanged();
        // An intermediate texture is given back as soon as the effect that read it has finished.
        // The picture is left for Render to release, and the last destination is the camera's own
        // target, which is never released here.
        if (source != picture) RenderTexture::ReleaseTemporary(source);
        source = destination;
    }
}

void Camera::Render() {
    CurrentCameraScope current(this);
    // A hook may destroy this camera. The handle then turns empty, and the checks on it below keep
    // members from being used through a dead object.
    Handle<Camera> self(this);
    SendHook(gameObject(), "OnPreRender");
    if (!self) return;

    // Built after OnPreRender, so changes that hook makes to the camera or its transform count in
    // this picture.
    render::ViewState view = BuildViewState();
    const std::vector<ImageEffect*> effects = LiveImageEffects();
    RenderTexture* picture = nullptr;
    raster::Target* target = view.target;
    Rect pixels = *view.viewport;
    if (!effects.empty()) {
        // The effects get the picture alone, in a texture of its own size.
        picture = RenderTexture::GetTemporary(pixelWidth(), pixelHeight(), 24);
        raster::Target& into = picture->target();
        // These two modes keep the old colours, and a temporary texture does not contain them.
        if (clearFlags_ == CameraClearFlags::Depth || clearFlags_ == CameraClearFlags::Nothing) {
            // Nothing cleared: the picture starts as what the target shows there.
            const int ox = static_cast<int>(std::lround(pixels.x)), oy = static_cast<int>(std::lround(pixels.y));
            for (int y = 0; y < into.height(); ++y)
                for (int x = 0; x < into.width(); ++x) {
                    // Shifts by the corner of the camera's rect; pixels that rounding puts beyond
                    // the target are skipped.
                    const int sx = ox + x, sy = oy + y;
                    if (sx >= 0 && sy >= 0 && sx < target->width() && sy < target->height())
                        into.SetPixel(x, y, target->GetPixel(sx, sy));
                }
        }
        target = &into;
        // In its own texture the picture starts at 0, 0: a camera covering 400 to 800 on screen
        // draws to 0 to 400 here. The projection was built earlier from the real rect and stays
        // the same.
        pixels = Rect(0.0f, 0.0f, static_cast<float>(into.width()), static_cast<float>(into.height()));
        view.target = target;
        view.viewport = pixels;
    }
    {
        render::ActiveTargetScope active(picture ? picture : targetTexture_.get());
        Clear(*target, pixels);
        DrawRenderers(view);
        if (RenderTexture* rt = picture ? picture : targetTexture_.get()) rt->MarkChanged();
        // Still inside the target scope, so whatever this hook draws lands in the picture and goes
        // through the image effects.
        if (self) SendHook(gameObject(), "OnPostRender");
    }
    if (picture) {
        // The effects need a living camera, but the temporary texture is released below in either
        // case.
        if (self) {
            render::ActiveTargetScope active(targetTexture_.get());
            RunImageEffects(effects, picture);
        }
        RenderTexture::ReleaseTemporary(picture);
    }
}

// ---- drawables --------------------------------------------------------------

void render::AddCameraDrawable(CameraDrawable* drawable) {
    auto& list = Cameras().drawables;
    // Null and repeated registrations are ignored. The list holds bare pointers, so a drawable has
    // to be removed before it is destroyed.
    if (drawable && std::find(list.begin(), list.end(), drawable) == list.end()) list.push_back(drawable);
}

void render::RemoveCameraDrawable(CameraDrawable* drawable) {
    // Uses Find, not Get, since a drawable may be removed when there is no module any more; then
    // there is no list to clean.
    RenderModule* module = RenderModule::Find();
    if (module) std::erase(module->cameras.drawables, drawable);
}

// ---- all cameras ----------------------------------------------------------

void Camera::OnEnable() {
    auto& live = Cameras().live;
    // Listed once even if enabled again, and in the order of enabling, which Camera::main depends
    // on.
    if (std::find(live.begin(), live.end(), this) == live.end()) live.push_back(this);
}

void Camera::OnDisable() {
    auto& live = Cameras().live;
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

Camera* Camera::main() {
    // With several tagged cameras, the one enabled first wins. Disabled cameras are not in the
    // list and are never found.
    for (Camera* c : Cameras().live)
        if (c->CompareTag("MainCamera")) return c;
    return nullptr;
}

// Returns a copy, so a caller can enable or disable cameras while walking through it.
std::vector<Camera*> Camera::allCameras() { return Cameras().live; }
int Camera::allCamerasCount() { return static_cast<int>(Cameras().live.size()); }
Camera* Camera::current() { return Cameras().current; }

}  // namespace engine
