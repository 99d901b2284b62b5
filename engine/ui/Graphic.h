#pragma once
// Base of everything a canvas draws (Image, RawImage, Text...): a Behaviour
// on a RectTransform whose geometry comes from OnPopulateMesh.
//
// What a caller may rely on:
// - Geometry is built lazily: SetVerticesDirty (a colour, a rect size, a
//   sprite changed) makes the canvas call Rebuild before the next draw, once
//   however many changes came. A graphic that only moved (its own or a
//   parent's transform), or whose inherited alpha or cross-fade tint
//   changed, keeps its mesh: the canvas re-transforms or re-colours it.
// - The canvas of a graphic is the nearest enabled Canvas on its object or
//   a parent. It draws its graphics in hierarchy order (parents before
//   children, siblings in order); depth is that place, -1 when the graphic
//   was not drawn in the last canvas update.
// - Cross-fades (CrossFadeColor / CrossFadeAlpha) animate a tint kept apart
//   from `color` (canvasRendererColor), stepped once a frame by the canvas
//   module from the frame clock; the tint multiplies the vertex colours.
#include <cstdint>
#include <vector>

#include "engine/assets/Material.h"
#include "engine/core/Component.h"
#include "engine/math/Color.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"
#include "engine/render/Draw.h"
#include "engine/ui/ICanvasRaycastFilter.h"
#include "engine/ui/VertexHelper.h"

namespace engine {

class Camera;
class Canvas;
class RectTransform;
class Texture;

class Graphic : public Behaviour, public ICanvasRaycastFilter {
public:
    ~Graphic() override;

    const Color& color() const { return color_; }
    void set_color(const Color& c);
    // Whether the graphic raycaster may hit it.
    bool raycastTarget() const { return raycastTarget_; }
    void set_raycastTarget(bool v) { raycastTarget_ = v; }

    // The material as set, or defaultMaterial() when none is.
    Material* material() const;
    void set_material(Ref<Material> m);
    // The shared "UI/Default" material graphics draw with by default.
    static Material* defaultGraphicMaterial();
    virtual Material* defaultMaterial() const { return defaultGraphicMaterial(); }
    // What the canvas draws with: it draws a copy with the texture, the
    // clip rect and, in or under a Mask, the stencil set.
    virtual Material* materialForRendering() const { return material(); }
    // Bound to "_MainTex": the white texture unless a subclass has one.
    virtual Texture* mainTexture() const;

    Canvas* canvas() const;
    int depth() const;
    RectTransform* rectTransform() const;

    // The tint cross-fades drive (white until one runs or it is set).
    const Color& canvasRendererColor() const { return rendererColor_; }
    void set_canvasRendererColor(const Color& c) { rendererColor_ = c; }

    void SetVerticesDirty();
    void SetMaterialDirty();
    // Tells the layout system the graphic's preferred sizes may have changed.
    void SetLayoutDirty();
    void SetAllDirty();
    bool verticesDirty() const { return verticesDirty_; }

    // Rebuilds the geometry now when it is dirty (the canvas does this before
    // drawing).
    virtual void Rebuild();
    // Sizes the RectTransform to the graphic's own content; nothing here.
    virtual void SetNativeSize() {}

    // The hit test of the pointer against this graphic: false when not live
    // or when a filter on the object or a parent (up to the root canvas)
    // refuses the point. A CanvasGroup with ignoreParentGroups ends the
    // groups' say (groups above it are skipped).
    virtual bool Raycast(Vector2 screenPoint, Camera* eventCamera);
    // The graphic's own say in Raycast; true by default.
    bool IsRaycastLocationValid(Vector2 screenPoint, Camera* eventCamera) override;

    // Fades the tint to `target` over `duration` seconds (scaled time unless
    // ignoreTimeScale); useAlpha / useRGB pick which channels change. A new
    // fade replaces the running one; a duration <= 0 sets it at once.
    void CrossFadeColor(const Color& target, float duration, bool ignoreTimeScale, bool useAlpha, bool useRGB = true);
    void CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale);

    // The rect the mesh fills: the RectTransform's rect, its corners on
    // whole window pixels when the canvas snaps (Canvas::PixelAdjustRect).
    Rect GetPixelAdjustedRect() const;
    // A point in the graphic's local space on the nearest whole window
    // pixel when its canvas snaps, else as it is (Canvas::PixelAdjustPoint).
    Vector2 PixelAdjustPoint(Vector2 point) const;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnRectTransformDimensionsChange() override;
    void OnTransformParentChanged() override;

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        f.Add("color", &Graphic::color_, &Graphic::set_color);
        f.Add("raycastTarget", &Graphic::raycastTarget_, &Graphic::set_raycastTarget);
        f.Add("material", &Graphic::material_, &Graphic::set_material);
    }

protected:
    Graphic() = default;
    // The geometry in local space: by default the rect as one quad in color.
    virtual void OnPopulateMesh(VertexHelper& vh);
    // True when the mesh must be rebuilt though nothing marked it dirty (a
    // text whose font atlas grew); asked by the canvas before each draw.
    virtual bool IsMeshStale() const { return false; }

private:
    friend class CanvasModule;

    Color color_ = Color::white();
    bool raycastTarget_ = true;
    Ref<Material> material_;
    Color rendererColor_ = Color::white();

    // Kept by the canvas module (CanvasModule.cpp).
    bool verticesDirty_ = true;
    bool materialDirty_ = true;
    bool canvasStale_ = true;  // canvasVertices_ must be remade from the local ones
    Rect populatedRect_;
    std::vector<UIVertex> localVertices_;
    std::vector<std::uint32_t> localIndices_;
    std::vector<render::MeshVertex> canvasVertices_;  // in the drawing canvas's space, tinted
    Matrix4x4 toCanvas_;
    Color appliedTint_;
    int depth_ = -1;
    std::uint64_t depthPass_ = 0;
    bool clipped_ = false;  // under a RectMask2D: drawn inside clipRect_ (canvas space)
    Rect clipRect_;
};

}  // namespace engine
