#pragma once
// Draws a Sprite as a quad in the object's XY plane (or as nine patches in
// Sliced mode), tinted by `color`. The sprite's texture reaches the shader
// as "_MainTex" through a private copy of the material, so many sprite
// renderers can share one material with different sprites.
#include <vector>

#include "engine/assets/Sprite.h"
#include "engine/core/EnumNames.h"
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/render/Draw.h"
#include "engine/render/Renderer.h"

namespace engine {

template <typename H>
class FieldTable;

enum class SpriteDrawMode { Simple = 0, Sliced = 1, Tiled = 2 };
VELOR_ENUM_NAMES(SpriteDrawMode, "SpriteDrawMode", {"Simple", SpriteDrawMode::Simple},
                 {"Sliced", SpriteDrawMode::Sliced}, {"Tiled", SpriteDrawMode::Tiled})

class SpriteRenderer : public Renderer {
public:
    // Starts with the "Sprites/Default" material.
    SpriteRenderer();
    ~SpriteRenderer() override;

    Sprite* sprite() const { return sprite_.get(); }
    void set_sprite(Ref<Sprite> sprite);
    const Color& color() const { return color_; }
    void set_color(const Color& c) { color_ = c; }
    // Mirror the picture around the pivot.
    bool flipX() const { return flipX_; }
    void set_flipX(bool v) { flipX_ = v; }
    bool flipY() const { return flipY_; }
    void set_flipY(bool v) { flipY_ = v; }
    // Tiled draws as Sliced (the border patches keep their size, the middle
    // stretches); only Sliced and Tiled use `size`.
    SpriteDrawMode drawMode() const { return drawMode_; }
    void set_drawMode(SpriteDrawMode mode);
    // World units. In Simple mode this reads the sprite's own size.
    Vector2 size() const;
    void set_size(Vector2 s) { size_ = s; }

    Bounds bounds() const override;
    void Render(const render::ViewState& view) override;

    // The quad (4 vertices) or nine patches (16) in local space, with the
    // triangles; for tests and tools.
    void BuildGeometry(std::vector<render::MeshVertex>& vertices, std::vector<std::uint32_t>& indices) const;

    // Data fields: documents, Instantiate and scripts (engine/core/FieldTable.h).
    template <typename Fields>
    static void DeclareFields(Fields& f) {
        Renderer::DeclareFields(f);
        f.Add("sprite", &SpriteRenderer::sprite_, &SpriteRenderer::set_sprite);
        f.Add("color", &SpriteRenderer::color_, &SpriteRenderer::set_color);
        f.Add("flipX", &SpriteRenderer::flipX_, &SpriteRenderer::set_flipX);
        f.Add("flipY", &SpriteRenderer::flipY_, &SpriteRenderer::set_flipY);
        f.Add("drawMode", &SpriteRenderer::drawMode_, &SpriteRenderer::set_drawMode);
        // scripts read size() (the sprite's own size in Simple mode)
        f.Add("size", &SpriteRenderer::size_, &SpriteRenderer::set_size, &SpriteRenderer::size);
    }
    // The per-runtime material new sprite renderers start with.
    static Material* DefaultMaterial();

private:
    Bounds LocalBounds() const;
    const Material* DrawMaterial();

    Ref<Sprite> sprite_;
    Color color_ = Color::white();
    bool flipX_ = false;
    bool flipY_ = false;
    SpriteDrawMode drawMode_ = SpriteDrawMode::Simple;
    Vector2 size_;

    // The material as drawn: the shared one's properties plus the sprite's
    // texture, refreshed when either changes.
    Ref<Material> drawMaterial_;
    const Material* drawSource_ = nullptr;
    std::uint64_t drawSourceVersion_ = 0;
    const Texture2D* drawTexture_ = nullptr;
    std::vector<render::MeshVertex> vertices_;
    std::vector<std::uint32_t> indices_;
};

}  // namespace engine
