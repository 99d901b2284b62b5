#pragma once
// A Graphic that shows a Sprite over its rect, tinted by `color`.
//
// Types: Simple stretches the sprite's texture rect over the rect
// (preserveAspect shrinks one side to keep the sprite's proportions, the
// pivot staying put). Sliced cuts the rect in a 3 x 3 grid at the sprite's
// border (left, bottom, right, top pixels over pixelsPerUnit times
// pixelsPerUnitMultiplier, shrunk evenly when the rect is smaller than the
// borders); corners keep their size, edges stretch one way and the centre
// (left out without fillCenter) both. Each cell is one quad, rows from the
// bottom, cells left to right, corners bottom-left, top-left, top-right,
// bottom-right (empty cells left out); uvs are the sprite's texture rect
// cut at the same border.
// Tiled repeats the sprite over the rect at its own size (sprite pixels
// over pixelsPerUnit times pixelsPerUnitMultiplier); a bordered sprite keeps
// its corners as in Sliced and repeats the rest: the edges along their
// length, the centre (left out without fillCenter) both ways. Tiles run
// from the bottom-left corner; the last tile of a row or column is cut at
// the rect's edge with its uvs cut to match, so no texture wrap is needed.
// Cells as in Sliced; inside a cell, rows from the bottom, tiles left to
// right, each a quad bottom-left, top-left, top-right, bottom-right. Above
// kMaxTiles quads the tiles grow (keeping their proportions) until the
// count fits, so a tiny sprite on a huge rect stays a small mesh.
// Filled shows the fillAmount part of the sprite's texture rect (borders
// are not used; preserveAspect as in Simple). Positions and uvs are one
// affine map of the unit square onto the rect and the texture rect, so uvs
// follow positions. Horizontal and Vertical draw one quad (bottom-left,
// top-left, top-right, bottom-right) from the origin's edge. The radial
// methods cut a wedge of 90, 180 or 360 degrees times fillAmount round the
// origin (a corner, an edge's middle or the centre); angles are measured
// in the unit square, so half of a Radial90 fill reaches the opposite
// corner whatever the rect's shape. fillClockwise turns the way a clock's
// hand does on screen. The wedge is a triangle fan: vertex 0 the centre,
// then, in the fill's turning order, where the start ray leaves the rect,
// each rect corner the wedge passes, and where the ray at the fill angle
// leaves it; triangles (0, i, i + 1). A fillAmount of 0 draws nothing.
// Start rays (clockwise; counter-clockwise starts where clockwise ends,
// Radial360 from the same ray): Radial90 BottomLeft up, TopLeft right,
// TopRight down, BottomRight left; Radial180 Bottom left, Left up, Top
// right, Right down; Radial360 Bottom down, Right right, Top up, Left left.
//
// alphaHitTestMinimumThreshold > 0 makes the raycast test the texel under
// the pointer, mapped through the same layout as the mesh: hits on texels
// whose alpha is below it, outside the drawn part (preserveAspect, a
// Sliced image's missing centre) or outside a Filled image's filled part
// are refused. At 0 (the default) none of this runs and the whole rect is
// hit, a Filled one too. The texture must be readable on the CPU; when it
// is not, the image logs one error and accepts hits.
//
// Without a sprite a Filled image fills its rect with uvs 0..1 and the
// other types draw the plain rect; a Sliced sprite without borders draws
// as Simple.
//
// As a layout element the preferred size is the native size; Sliced and
// Tiled images have their borders as the minimum size.
#include "engine/assets/Sprite.h"
#include "engine/core/EnumNames.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutInterfaces.h"

namespace engine {

class Image : public Graphic, public ILayoutElement {
public:
    enum class Type { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };
    friend VELOR_ENUM_NAMES(Type, "Image.Type", {"Simple", Type::Simple}, {"Sliced", Type::Sliced},
                            {"Tiled", Type::Tiled}, {"Filled", Type::Filled})
    enum class FillMethod { Horizontal = 0, Vertical = 1, Radial90 = 2, Radial180 = 3, Radial360 = 4 };
    friend VELOR_ENUM_NAMES(FillMethod, "Image.FillMethod", {"Horizontal", FillMethod::Horizontal},
                            {"Vertical", FillMethod::Vertical}, {"Radial90", FillMethod::Radial90},
                            {"Radial180", FillMethod::Radial180}, {"Radial360", FillMethod::Radial360})
    // The values fillOrigin takes for each method.
    enum class OriginHorizontal { Left = 0, Right = 1 };
    friend VELOR_ENUM_NAMES(OriginHorizontal, "Image.OriginHorizontal", {"Left", OriginHorizontal::Left},
                            {"Right", OriginHorizontal::Right})
    enum class OriginVertical { Bottom = 0, Top = 1 };
    friend VELOR_ENUM_NAMES(OriginVertical, "Image.OriginVertical", {"Bottom", OriginVertical::Bottom},
                            {"Top", OriginVertical::Top})
    enum class Origin90 { BottomLeft = 0, TopLeft = 1, TopRight = 2, BottomRight = 3 };
    friend VELOR_ENUM_NAMES(Origin90, "Image.Origin90", {"BottomLeft", Origin90::BottomLeft},
                            {"TopLeft", Origin90::TopLeft}, {"TopRight", Origin90::TopRight},
                            {"BottomRight", Origin90::BottomRight})
    enum class Origin180 { Bottom = 0, Left = 1, Top = 2, Right = 3 };
    friend VELOR_ENUM_NAMES(Origin180, "Image.Origin180", {"Bottom", Origin180::Bottom}, {"Left", Origin180::Left},
                            {"Top", Origin180::Top}, {"Right", Origin180::Right})
    enum class Origin360 { Bottom = 0, Right = 1, Top = 2, Left = 3 };
    friend VELOR_ENUM_NAMES(Origin360, "Image.Origin360", {"Bottom", Origin360::Bottom}, {"Right", Origin360::Right},
                            {"Top", Origin360::Top}, {"Left", Origin360::Left})

    // Most quads a Tiled image draws.
    static constexpr int kMaxTiles = 16000;

    Sprite* sprite() const { return sprite_.get(); }
    void set_sprite(Ref<Sprite> s);
    // Shown instead of sprite while set (a control's pressed look, say).
    Sprite* overrideSprite() const { return overrideSprite_ ? overrideSprite_.get() : sprite_.get(); }
    void set_overrideSprite(Ref<Sprite> s);
    Type type() const { return type_; }
    void set_type(Type t);
    bool preserveAspect() const { return preserveAspect_; }
    void set_preserveAspect(bool v);
    // Sliced: whether the centre cell is drawn.
    bool fillCenter() const { return fillCenter_; }
    void set_fillCenter(bool v);
    // Multiplies the sprite's pixels per unit for the native size, the
    // borders of Sliced and Tiled and the tile size: they shrink as it grows
    // (> 0).
    float pixelsPerUnitMultiplier() const { return pixelsPerUnitMultiplier_; }
    void set_pixelsPerUnitMultiplier(float v);
    FillMethod fillMethod() const { return fillMethod_; }
    void set_fillMethod(FillMethod m);
    // One of the method's origin values (OriginHorizontal for Horizontal,
    // Origin90 for Radial90...); a value outside them counts as 0.
    int fillOrigin() const { return fillOrigin_; }
    void set_fillOrigin(int origin);
    // 0..1 (clamped).
    float fillAmount() const { return fillAmount_; }
    void set_fillAmount(float v);
    // Radial methods only.
    bool fillClockwise() const { return fillClockwise_; }
    void set_fillClockwise(bool v);
    // 0..1 (clamped); 0 turns the alpha hit test off.
    float alphaHitTestMinimumThreshold() const { return alphaHitTestMinimumThreshold_; }
    void set_alphaHitTestMinimumThreshold(float v);

    // Sprite pixels per canvas unit: the sprite's pixelsPerUnit over the
    // canvas's referencePixelsPerUnit (100 without a canvas).
    float pixelsPerUnit() const;
    // The sprite's texture, else the material's _MainTex, else white.
    Texture* mainTexture() const override;
    // Sizes the rect to the sprite's pixels / (pixelsPerUnit times
    // pixelsPerUnitMultiplier).
    void SetNativeSize() override;
    // With a threshold > 0, the texel and filled-part test above.
    bool IsRaycastLocationValid(Vector2 screenPoint, Camera* eventCamera) override;

    // ILayoutElement: preferred = the native size (0 without a sprite); min
    // = the borders for Sliced and Tiled, else 0; no flexible size.
    void CalculateLayoutInputHorizontal() override {}
    void CalculateLayoutInputVertical() override {}
    float minWidth() const override;
    float preferredWidth() const override;
    float flexibleWidth() const override { return -1.0f; }
    float minHeight() const override;
    float preferredHeight() const override;
    float flexibleHeight() const override { return -1.0f; }
    int layoutPriority() const override { return 0; }

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        Graphic::DeclareFields(f);
        f.Add("sprite", &Image::sprite_, &Image::set_sprite);
        f.Add("type", &Image::type_, &Image::set_type);
        f.Add("preserveAspect", &Image::preserveAspect_, &Image::set_preserveAspect);
        f.Add("fillCenter", &Image::fillCenter_, &Image::set_fillCenter);
        f.Add("pixelsPerUnitMultiplier", &Image::pixelsPerUnitMultiplier_, &Image::set_pixelsPerUnitMultiplier);
        f.Add("fillMethod", &Image::fillMethod_, &Image::set_fillMethod);
        f.Add("fillOrigin", &Image::fillOrigin_, &Image::set_fillOrigin);
        f.Add("fillAmount", &Image::fillAmount_, &Image::set_fillAmount);
        f.Add("fillClockwise", &Image::fillClockwise_, &Image::set_fillClockwise);
        f.Add("alphaHitTestMinimumThreshold", &Image::alphaHitTestMinimumThreshold_,
              &Image::set_alphaHitTestMinimumThreshold);
    }

protected:
    void OnPopulateMesh(VertexHelper& vh) override;

private:
    struct Grid;
    // The rect cut at the sprite's scaled border, with the tile steps of
    // Tiled; the mesh and the hit test share it.
    Grid BorderGrid(const Sprite& s, const Rect& r, bool tiled) const;
    // The rect Simple and Filled draw in (preserveAspect applied).
    Rect DrawnRect(const Sprite* s, Rect r) const;
    void PopulateSimple(VertexHelper& vh, const Sprite* s, const Rect& r);
    void PopulateGrid(VertexHelper& vh, const Sprite& s, const Rect& r, bool tiled);
    void PopulateFilled(VertexHelper& vh, const Sprite* s, const Rect& r);
    // Whether the unit-square point lies in the filled part.
    bool InFilledPart(Vector2 p) const;
    float NativeUnitsPerPixel() const;

    Ref<Sprite> sprite_;
    Ref<Sprite> overrideSprite_;
    Type type_ = Type::Simple;
    bool preserveAspect_ = false;
    bool fillCenter_ = true;
    float pixelsPerUnitMultiplier_ = 1.0f;
    FillMethod fillMethod_ = FillMethod::Radial360;
    int fillOrigin_ = 0;
    float fillAmount_ = 1.0f;
    bool fillClockwise_ = true;
    float alphaHitTestMinimumThreshold_ = 0.0f;
    bool unreadableLogged_ = false;
};

}  // namespace engine
