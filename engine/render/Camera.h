#pragma once
// A view into the scene: where it looks from (the object's transform; the
// camera looks down its +z), how it projects (orthographic or perspective),
// where the picture goes (a RenderTexture or the screen, within `rect`) and
// what it shows (cullingMask).
//
// Coordinates:
//   world      the scene
//   view       camera space, right-handed as OpenGL has it: x right, y up,
//              looking down -z (worldToCameraMatrix maps world to it)
//   viewport   0..1 across the camera's rect, (0, 0) bottom-left; z is the
//              distance in front of the camera in world units
//   screen     pixels of the target, (0, 0) bottom-left; z as in viewport
//
// Hooks, sent by name to the enabled behaviours of the camera's object:
// OnPreRender before drawing, OnPostRender after. Renderers' behaviours get
// OnWillRenderObject before each draw. A behaviour that also derives from
// ImageEffect gets the camera's picture (a temporary RenderTexture) in
// OnRenderImage and writes the result to `destination`; several chain in
// component order, the last writing the camera's target (null: the screen).
#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/EnumNames.h"
#include "engine/math/Bounds.h"
#include "engine/math/Color.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Ray.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector3.h"
#include "engine/render/Draw.h"
#include "engine/render/RenderTexture.h"

namespace engine {

template <typename H>
class FieldTable;

// Skybox clears as SolidColor: there are no skyboxes here.
enum class CameraClearFlags { Skybox = 1, Color = 2, SolidColor = 2, Depth = 3, Nothing = 4 };
VELOR_ENUM_NAMES(CameraClearFlags, "CameraClearFlags", {"Skybox", CameraClearFlags::Skybox},
                 {"Color", CameraClearFlags::Color}, {"SolidColor", CameraClearFlags::SolidColor},
                 {"Depth", CameraClearFlags::Depth}, {"Nothing", CameraClearFlags::Nothing})
enum DepthTextureMode : int { kDepthTextureNone = 0, kDepthTextureDepth = 1, kDepthTextureDepthNormals = 2,
                              kDepthTextureMotionVectors = 4 };
VELOR_FLAG_NAMES(DepthTextureMode, "DepthTextureMode", {"None", kDepthTextureNone}, {"Depth", kDepthTextureDepth},
                 {"DepthNormals", kDepthTextureDepthNormals}, {"MotionVectors", kDepthTextureMotionVectors})
enum class MonoOrStereoscopicEye { Left = 0, Right = 1, Mono = 2 };

// Post-processing on a camera: mix into a Behaviour on the camera's object.
class ImageEffect {
public:
    virtual ~ImageEffect() = default;
    // `source` holds the camera's picture; write the result to `destination`
    // (null: the screen). Both are valid for this call only.
    virtual void OnRenderImage(RenderTexture* source, RenderTexture* destination) = 0;
};

class Camera : public Behaviour {
public:
    // ---- projection --------------------------------------------------
    bool orthographic() const { return orthographic_; }
    void set_orthographic(bool v) { orthographic_ = v; }
    // Half the view's height in world units.
    float orthographicSize() const { return orthographicSize_; }
    void set_orthographicSize(float v) { orthographicSize_ = v; }
    // Vertical, degrees.
    float fieldOfView() const { return fieldOfView_; }
    void set_fieldOfView(float v) { fieldOfView_ = v; }
    // Width over height: the pixel rect's until set; ResetAspect goes back.
    float aspect() const;
    void set_aspect(float v) {
        aspect_ = v;
        hasAspect_ = true;
    }
    void ResetAspect() { hasAspect_ = false; }
    float nearClipPlane() const { return near_; }
    void set_nearClipPlane(float v) { near_ = v; }
    float farClipPlane() const { return far_; }
    void set_farClipPlane(float v) { far_ = v; }

    // ---- placement of the picture -------------------------------------
    // Normalised 0..1 of the target; clamped to it when used.
    Rect rect() const { return rect_; }
    void set_rect(const Rect& r) { rect_ = r; }
    // rect in pixels of the current target (the texture's or the screen's).
    Rect pixelRect() const;
    void set_pixelRect(const Rect& r);
    int pixelWidth() const;
    int pixelHeight() const;
    // Size of what the camera draws into (the texture's or the screen's).
    int targetWidth() const;
    int targetHeight() const;
    // Lower depths draw first.
    float depth() const { return depth_; }
    void set_depth(float v) { depth_ = v; }
    CameraClearFlags clearFlags() const { return clearFlags_; }
    // Throws std::invalid_argument for a value outside CameraClearFlags.
    void set_clearFlags(CameraClearFlags f);
    const Color& backgroundColor() const { return backgroundColor_; }
    void set_backgroundColor(const Color& c) { backgroundColor_ = c; }
    // Layers drawn: bit i for layer i.
    int cullingMask() const { return cullingMask_; }
    void set_cullingMask(int mask) { cullingMask_ = mask; }
    RenderTexture* targetTexture() const { return targetTexture_.get(); }
    void set_targetTexture(Ref<RenderTexture> t) { targetTexture_ = std::move(t); }
    // Flags only: nothing here renders a depth texture.
    int depthTextureMode() const { return depthTextureMode_; }
    void set_depthTextureMode(int mode) { depthTextureMode_ = mode; }

    // ---- matrices (from the live transform unless set) ----------------
    Matrix4x4 worldToCameraMatrix() const;
    void set_worldToCameraMatrix(const Matrix4x4& m) {
        worldToCamera_ = m;
        hasWorldToCamera_ = true;
    }
    void ResetWorldToCameraMatrix() { hasWorldToCamera_ = false; }
    Matrix4x4 cameraToWorldMatrix() const { return worldToCameraMatrix().inverse(); }
    Matrix4x4 projectionMatrix() const;
    void set_projectionMatrix(const Matrix4x4& m) {
        projection_ = m;
        hasProjection_ = true;
    }
    void ResetProjectionMatrix() { hasProjection_ = false; }
    Matrix4x4 nonJitteredProjectionMatrix() const { return projectionMatrix(); }
    Vector3 velocity() const { return Vector3::zero(); }

    // ---- conversions ---------------------------------------------------
    Vector3 WorldToScreenPoint(const Vector3& world) const;
    Vector3 WorldToViewportPoint(const Vector3& world) const;
    Vector3 ScreenToWorldPoint(const Vector3& screen) const;
    Vector3 ViewportToWorldPoint(const Vector3& viewport) const;
    Vector3 ScreenToViewportPoint(const Vector3& screen) const;
    Vector3 ViewportToScreenPoint(const Vector3& viewport) const;
    // From the near plane through the point: parallel to forward when
    // orthographic.
    Ray ScreenPointToRay(const Vector3& screen) const;
    Ray ViewportPointToRay(const Vector3& viewport) const;

    // ---- drawing -------------------------------------------------------
    // Renders this camera now, enabled or not (hooks, clear, renderers).
    void Render();
    // The view this camera draws with, targeting its texture or the screen.
    render::ViewState BuildViewState() const;
    // Whether the world box is inside the view volume (the culling test).
    bool IsVisible(const Bounds& worldBounds) const;

    // ---- all cameras ---------------------------------------------------
    // The first enabled camera tagged "MainCamera", or null.
    static Camera* main();
    // Enabled cameras, in the order they were enabled.
    static std::vector<Camera*> allCameras();
    static int allCamerasCount();
    // The camera rendering right now (inside its hooks and draws), or null.
    static Camera* current();

    void OnEnable() override;
    void OnDisable() override;
    // Data fields: documents, Instantiate and scripts (engine/core/FieldTable.h).
    template <typename Fields>
    static void DeclareFields(Fields& f) {
        f.Add("orthographic", &Camera::orthographic_, &Camera::set_orthographic);
        f.Add("orthographicSize", &Camera::orthographicSize_, &Camera::set_orthographicSize);
        f.Add("fieldOfView", &Camera::fieldOfView_, &Camera::set_fieldOfView);
        f.Add("nearClipPlane", &Camera::near_, &Camera::set_nearClipPlane);
        f.Add("farClipPlane", &Camera::far_, &Camera::set_farClipPlane);
        f.Add("rect", &Camera::rect_, &Camera::set_rect);
        f.Add("depth", &Camera::depth_, &Camera::set_depth);
        f.Add("clearFlags", &Camera::clearFlags_, &Camera::set_clearFlags);
        f.Add("backgroundColor", &Camera::backgroundColor_, &Camera::set_backgroundColor);
        f.Add("cullingMask", &Camera::cullingMask_, &Camera::set_cullingMask);
        f.Add("targetTexture", &Camera::targetTexture_, &Camera::set_targetTexture);
    }

private:
    void Clear(raster::Target& target, const Rect& pixels) const;
    void DrawRenderers(const render::ViewState& view);
    void RunImageEffects(const std::vector<ImageEffect*>& effects, RenderTexture* picture);
    std::vector<ImageEffect*> LiveImageEffects() const;
    // Viewport (0..1, z distance) to world, and back.
    Vector3 ViewportToWorld(const Vector3& v) const;
    Vector3 WorldToViewport(const Vector3& w) const;

    bool orthographic_ = false;
    float orthographicSize_ = 5.0f;
    float fieldOfView_ = 60.0f;
    float aspect_ = 1.0f;
    bool hasAspect_ = false;
    float near_ = 0.3f;
    float far_ = 1000.0f;
    Rect rect_{0.0f, 0.0f, 1.0f, 1.0f};
    float depth_ = 0.0f;
    CameraClearFlags clearFlags_ = CameraClearFlags::Skybox;
    Color backgroundColor_{0.19f, 0.30f, 0.47f, 0.0f};
    int cullingMask_ = -1;
    Ref<RenderTexture> targetTexture_;
    int depthTextureMode_ = kDepthTextureNone;
    Matrix4x4 worldToCamera_;
    bool hasWorldToCamera_ = false;
    Matrix4x4 projection_;
    bool hasProjection_ = false;
};

}  // namespace engine
