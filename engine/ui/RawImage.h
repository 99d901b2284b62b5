#pragma once
// A Graphic that shows a texture (any Texture: a Texture2D or a
// RenderTexture), the uvRect part of it stretched over the rect.
#include "engine/assets/Texture.h"
#include "engine/math/Rect.h"
#include "engine/ui/Graphic.h"

namespace engine {

class RawImage : public Graphic {
public:
    Texture* texture() const { return texture_.get(); }
    void set_texture(Ref<Texture> t);
    // In 0..1 texture coordinates; (0, 0, 1, 1) shows the whole texture.
    const Rect& uvRect() const { return uvRect_; }
    void set_uvRect(const Rect& r);

    // The texture, else the material's _MainTex, else white.
    Texture* mainTexture() const override;
    // Sizes the rect to the texture's pixels times uvRect's size.
    void SetNativeSize() override;

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        Graphic::DeclareFields(f);
        f.Add("texture", &RawImage::texture_, &RawImage::set_texture);
        f.Add("uvRect", &RawImage::uvRect_, &RawImage::set_uvRect);
    }

protected:
    void OnPopulateMesh(VertexHelper& vh) override;

private:
    Ref<Texture> texture_;
    Rect uvRect_{0.0f, 0.0f, 1.0f, 1.0f};
};

}  // namespace engine
