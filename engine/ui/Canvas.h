#pragma once
// The root of a UI: the graphics on its object and below draw through it,
// in hierarchy order, batched.
//
// What a caller may rely on:
// - renderMode: ScreenSpaceOverlay draws over every camera's picture (the
//   render loop's overlay pass), canvases in sortingOrder order (ties: the
//   order they were enabled, a nested canvas after its parent);
//   ScreenSpaceCamera draws with worldCamera, on its plane at planeDistance,
//   sorted with that camera's transparent renderers (like overlay when no
//   worldCamera is set); WorldSpace draws in every camera that sees it,
//   sorted like a transparent renderer by sorting layer and order.
// - A root canvas in a screen-space mode drives its RectTransform each frame
//   before layout: size = screen (or the camera's pixel rect) / scaleFactor,
//   scale = scaleFactor, placed so that overlay canvas units times
//   scaleFactor are screen pixels from the bottom-left corner (the rect's
//   centre at the screen's centre), and camera canvases fill the view at
//   planeDistance. A world-space canvas is placed by its RectTransform.
// - A nested canvas draws in its parent's order, as part of it, unless it
//   sets overrideSorting: then it is drawn on its own, sorted by its own
//   sortingLayer / sortingOrder among the canvases of its root's mode. Its
//   render mode is always its root's.
// - pixelPerfect, in the screen-space modes, snaps the drawn vertices to
//   whole window pixels (overlay: whole canvas-world units, which are
//   pixels; camera canvases: through the root's worldCamera); world-space
//   canvases never snap. A nested canvas snaps as its root does.
//   PixelAdjustPoint / PixelAdjustRect say where a point or a rect lands.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/assets/Material.h"
#include "engine/core/Component.h"
#include "engine/core/EnumNames.h"
#include "engine/core/Object.h"
#include "engine/math/Bounds.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/render/CameraDrawable.h"
#include "engine/render/Draw.h"
#include "engine/ui/StencilUse.h"

namespace engine {

class Camera;
class Graphic;
class RectTransform;
class Texture;
class Transform;

enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };
VELOR_ENUM_NAMES(RenderMode, "RenderMode", {"ScreenSpaceOverlay", RenderMode::ScreenSpaceOverlay},
                 {"ScreenSpaceCamera", RenderMode::ScreenSpaceCamera}, {"WorldSpace", RenderMode::WorldSpace})

class Canvas : public Behaviour, public render::CameraDrawable {
public:
    ~Canvas() override;

    RenderMode renderMode() const { return renderMode_; }
    void set_renderMode(RenderMode mode) { renderMode_ = mode; }
    Camera* worldCamera() const { return worldCamera_.get(); }
    void set_worldCamera(Handle<Camera> camera) { worldCamera_ = camera; }
    // World units in front of worldCamera (ScreenSpaceCamera).
    float planeDistance() const { return planeDistance_; }
    void set_planeDistance(float d) { planeDistance_ = d; }
    bool pixelPerfect() const { return pixelPerfect_; }
    void set_pixelPerfect(bool v);
    bool overrideSorting() const { return overrideSorting_; }
    void set_overrideSorting(bool v) { overrideSorting_ = v; }
    int sortingLayerID() const { return sortingLayerID_; }
    void set_sortingLayerID(int id) { sortingLayerID_ = id; }
    std::string sortingLayerName() const;
    // An unknown name logs and keeps the layer.
    void set_sortingLayerName(const std::string& name);
    // Clamped to -32768..32767.
    int sortingOrder() const { return sortingOrder_; }
    void set_sortingOrder(int order);

    // No enabled Canvas on a parent.
    bool isRootCanvas() const;
    // The outermost enabled canvas of this one's chain (itself for a root).
    Canvas* rootCanvas() const;
    // Canvas units to screen pixels; set by a CanvasScaler when there is one.
    // Nested canvases answer their root's.
    float scaleFactor() const;
    void set_scaleFactor(float f);
    float referencePixelsPerUnit() const;
    void set_referencePixelsPerUnit(float v) { referencePixelsPerUnit_ = v; }
    // The place of this canvas among the overlay canvases in the last frame
    // drawn (0 first), -1 when it was not drawn on its own as overlay.
    int renderOrder() const { return renderOrder_; }
    // Whether it draws by itself (a root, or nested with overrideSorting).
    bool drawsOnItsOwn() const;

    // Pixel snapping: whether this canvas snaps (its root's pixelPerfect,
    // the root in a screen-space mode); a world point moved to the nearest whole window
    // pixel, its depth kept; a point in `element`'s local space moved so,
    // answered in that space; the rect of `rectTransform` (its local space)
    // with both corners moved so. When the canvas does not snap, the point
    // or rect comes back as it is.
    bool snapsToPixels() const;
    Vector3 SnapToPixel(const Vector3& world) const;
    Vector2 PixelAdjustPoint(Vector2 point, const Transform* element) const;
    Rect PixelAdjustRect(const RectTransform* rectTransform) const;

    // Places the root canvases and rebuilds every dirty graphic and the
    // batches now, as the frame's UI step would.
    static void ForceUpdateCanvases();

    // The graphics whose nearest canvas this is, in drawing order, as of
    // the last canvas update (the graphic raycaster asks this).
    const std::vector<Graphic*>& graphics() const { return graphics_; }
    // The draws this canvas makes when it draws on its own: its graphics
    // merged where material, texture, clip and mask stencil agree (last
    // canvas update).
    int batchCount() const { return static_cast<int>(batches_.size()); }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

    // CameraDrawable
    Component* drawableOwner() override { return this; }
    bool DrawsFor(const Camera& camera) const override;
    Bounds drawableBounds() const override;
    int drawableSortingLayerID() const override { return sortingLayerID_; }
    int drawableSortingOrder() const override { return sortingOrder_; }
    void DrawForCamera(const Camera& camera, const render::ViewState& view) override;

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        f.Add("renderMode", &Canvas::renderMode_, &Canvas::set_renderMode);
        f.Add("worldCamera", &Canvas::worldCamera_, &Canvas::set_worldCamera);
        f.Add("planeDistance", &Canvas::planeDistance_, &Canvas::set_planeDistance);
        f.Add("pixelPerfect", &Canvas::pixelPerfect_, &Canvas::set_pixelPerfect);
        f.Add("overrideSorting", &Canvas::overrideSorting_, &Canvas::set_overrideSorting);
        f.Add("sortingLayerID", &Canvas::sortingLayerID_, &Canvas::set_sortingLayerID);
        f.Add("sortingOrder", &Canvas::sortingOrder_, &Canvas::set_sortingOrder);
        f.Add("referencePixelsPerUnit", &Canvas::referencePixelsPerUnit_, &Canvas::set_referencePixelsPerUnit);
    }

private:
    friend class CanvasModule;

    struct Batch {
        std::uint32_t firstVertex = 0, vertexCount = 0;
        std::uint32_t firstIndex = 0, indexCount = 0;
        Material* material = nullptr;  // one of drawMaterials_
        bool clipped = false;
        Rect clip;  // canvas space
    };
    // A copy of a graphic's material with its texture bound, shared by the
    // batches that draw with that pair.
    struct DrawMaterial {
        Ref<Material> source;
        std::uint64_t sourceVersion = 0;
        Ref<Texture> texture;
        Ref<Material> material;
        bool clipped = false;
        StencilUse stencil;
        bool used = false;
    };
    // One draw of a graphic in hierarchy order; a mask's graphic comes twice
    // (its stencil write, then the clear after its subtree). `outer` >= 0:
    // a mask above this canvas, drawn from outerMasks_[outer].
    struct DrawItem {
        Graphic* graphic = nullptr;
        StencilUse stencil;
        int outer = -1;
        bool operator==(const DrawItem&) const = default;
    };
    // A mask's graphic above a canvas that draws on its own, in this
    // canvas's space: the canvas writes it before its graphics and clears
    // it after them.
    struct OuterMask {
        Graphic* graphic = nullptr;
        std::vector<render::MeshVertex> vertices;
    };

    RenderMode renderMode_ = RenderMode::ScreenSpaceOverlay;
    Handle<Camera> worldCamera_;
    float planeDistance_ = 100.0f;
    bool pixelPerfect_ = false;
    bool overrideSorting_ = false;
    int sortingLayerID_ = 0;
    int sortingOrder_ = 0;
    float scaleFactor_ = 1.0f;
    float referencePixelsPerUnit_ = 100.0f;

    // Kept by the canvas module.
    std::uint64_t enableSerial_ = 0;
    int renderOrder_ = -1;
    std::vector<Graphic*> graphics_;    // nearest canvas is this one
    std::vector<DrawItem> drawList_;  // drawn with this canvas when it draws on its own
    std::vector<DrawItem> lastDrawList_;
    std::vector<OuterMask> outerMasks_;
    std::vector<render::MeshVertex> vertices_;
    std::vector<std::uint32_t> indices_;
    std::vector<Batch> batches_;
    std::vector<DrawMaterial> drawMaterials_;
    Matrix4x4 model_;       // this canvas's local to world when the batches were made
    Bounds localBounds_;    // of the batched vertices, canvas space
    bool snapped_ = false;  // the batches hold world positions snapped to pixels
};

}  // namespace engine
