#pragma once
// A Graphic that shows a Sprite over its rect, tinted by `color`.
//
// Types: Simple stretches the sprite's texture rect over the rect
// (preserveAspect shrinks one side to keep the sprite's proportions, the
// pivot staying put). Sliced, Tiled and Filled are named for documents and
// draw as Simple for now.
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
    }

protected:
    void OnPopulateMesh(VertexHelper& vh) override;

private:
    Ref<Sprite> sprite_;
    Ref<Sprite> overrideSprite_;
    Type type_ = Type::Simple;
    bool preserveAspect_ = false;
};

}  // namespace engine
