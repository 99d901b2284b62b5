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
// Tiled and Filled are named for documents and draw as Simple for now.
#include "engine/assets/Sprite.h"
#include "engine/core/EnumNames.h"
#include "engine/ui/Graphic.h"

namespace engine {

class Image : public Graphic {
public:
    enum class Type { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };
    friend VELOR_ENUM_NAMES(Type, "Image.Type", {"Simple", Type::Simple}, {"Sliced", Type::Sliced},
                            {"Tiled", Type::Tiled}, {"Filled", Type::Filled})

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
    // Sliced: the borders shrink as it grows (> 0).
    float pixelsPerUnitMultiplier() const { return pixelsPerUnitMultiplier_; }
    void set_pixelsPerUnitMultiplier(float v);

    // Sprite pixels per canvas unit: the sprite's pixelsPerUnit over the
    // canvas's referencePixelsPerUnit (100 without a canvas).
    float pixelsPerUnit() const;
    // The sprite's texture, else the material's _MainTex, else white.
    Texture* mainTexture() const override;
    // Sizes the rect to the sprite's pixels / pixelsPerUnit.
    void SetNativeSize() override;

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        Graphic::DeclareFields(f);
        f.Add("sprite", &Image::sprite_, &Image::set_sprite);
        f.Add("type", &Image::type_, &Image::set_type);
        f.Add("preserveAspect", &Image::preserveAspect_, &Image::set_preserveAspect);
        f.Add("fillCenter", &Image::fillCenter_, &Image::set_fillCenter);
        f.Add("pixelsPerUnitMultiplier", &Image::pixelsPerUnitMultiplier_, &Image::set_pixelsPerUnitMultiplier);
    }

protected:
    void OnPopulateMesh(VertexHelper& vh) override;

private:
    void PopulateSliced(VertexHelper& vh, const Sprite& s, const Rect& r);

    Ref<Sprite> sprite_;
    Ref<Sprite> overrideSprite_;
    Type type_ = Type::Simple;
    bool preserveAspect_ = false;
    bool fillCenter_ = true;
    float pixelsPerUnitMultiplier_ = 1.0f;
};

}  // namespace engine
