/*
 * Builds a sprite's geometry on the CPU and draws it with a material owned by the renderer. Render
 * first gets that material from DrawMaterial, which recopies the shared one only when something it
 * depends on has changed, then lets BuildGeometry refill the member buffers and submits them under
 * the object's world matrix. size() feeds both LocalBounds and BuildGeometry, so the reported box
 * and the drawn shape agree.
 */
#include "engine/render/SpriteRenderer.h"

#include <algorithm>
#include <array>

#include "engine/core/FieldTable.h"
#include "engine/core/Transform.h"
#include "engine/render/BuiltinShaders.h"

namespace engine {

VELOR_COMPONENT(SpriteRenderer)

Material* SpriteRenderer::DefaultMaterial() { return render::BuiltinMaterial("Sprites-Default", "Sprites/Default"); }

SpriteRenderer::SpriteRenderer() { set_sharedMaterial(DefaultMaterial()); }

SpriteRenderer::~SpriteRenderer() {
    // DrawMaterial created this copy for this renderer alone, so it goes with it; the shared
    // source material is left untouched.
    if (Material* m = drawMaterial_.get()) Object::DestroyImmediate(m);
}

void SpriteRenderer::set_sprite(Ref<Sprite> sprite) {
    sprite_ = std::move(sprite);
    // Sliced mode starts from the sprite's own size, as if just switched on.
    if (sprite_ && size_ == Vector2::zero()) {
        // This happens in Simple mode too, so the sprite and the draw mode can be set in either
        // order. A non-zero size is kept when the sprite changes later.
        const Vector3 s = sprite_->bounds().size();
        size_ = {s.x, s.y};
    }
}

void SpriteRenderer::set_drawMode(SpriteDrawMode mode) {
    drawMode_ = mode;
    if (mode != SpriteDrawMode::Simple && size_ == Vector2::zero() && sprite_) {
        const Vector3 s = sprite_->bounds().size();
        size_ = {s.x, s.y};
    }
}

Vector2 SpriteRenderer::size() const {
    if (drawMode_ == SpriteDrawMode::Simple) {
        if (!sprite_) return Vector2::zero();
        const Vector3 s = sprite_->bounds().size();
        return {s.x, s.y};
    }
    return size_;
}

Bounds SpriteRenderer::LocalBounds() const {
    const Sprite* s = sprite_.get();
    if (!s) return Bounds();
    const Vector2 sz = size();
    const Vector2 pivot = s->normalizedPivot();
    // The pivot sits at the local origin. With size (2, 4) and pivot (0.5, 0) the centre is (0,
    // 2), and flipY moves it to (0, -2).
    Vector3 center((0.5f - pivot.x) * sz.x, (0.5f - pivot.y) * sz.y, 0.0f);
    if (flipX_) center.x = -center.x;
    if (flipY_) center.y = -center.y;
    return Bounds(center, Vector3(sz.x, sz.y, 0.0f));
}

Bounds SpriteRenderer::bounds() const { return TransformBounds(LocalBounds(), transform()->localToWorldMatrix()); }

void SpriteRenderer::BuildGeometry(std::vector<render::MeshVertex>& vertices,
                                   std::vector<std::uint32_t>& indices) const {
    vertices.clear();
    indices.clear();
    const Sprite* s = sprite_.get();
    if (!s) return;
    const Texture2D* tex = s->texture();
    // Without a texture a divisor of 1 keeps the UV divisions below defined.
    const float tw = tex ? static_cast<float>(tex->width()) : 1.0f;
    const float th = tex ? static_cast<float>(tex->height()) : 1.0f;
    const Rect r = s->rect();
    const float ppu = s->pixelsPerUnit();
    const Vector2 sz = size();
    const Vector2 pivot = s->normalizedPivot();
    const float x0 = -pivot.x * sz.x, y0 = -pivot.y * sz.y;

    // Column and row edges: 2 for a plain quad, 4 for nine patches.
    std::array<float, 4> xs{}, ys{}, us{}, vs{};
    int n = 2;
    const bool sliced = drawMode_ != SpriteDrawMode::Simple;
    const Vector4 border = s->border();  // left, bottom, right, top in pixels
    if (sliced && (border.x > 0 || border.y > 0 || border.z > 0 || border.w > 0)) {
        n = 4;
        float l = border.x / ppu, b = border.y / ppu, rr = border.z / ppu, t = border.w / ppu;
        // Borders wider than the size shrink together so they still meet.
        if (l + rr > sz.x && l + rr > 0) {
            // With borders 1 and 3 on a width of 2, k is 0.5: they become 0.5 and 1.5, and the
            // middle column has zero width.
            const float k = sz.x / (l + rr);
            l *= k;
            rr *= k;
        }
        if (b + t > sz.y && b + t > 0) {
            const float k = sz.y / (b + t);
            b *= k;
            t *= k;
        }
        xs = {x0, x0 + l, x0 + sz.x - rr, x0 + sz.x};
        ys = {y0, y0 + b, y0 + sz.y - t, y0 + sz.y};
        // UVs use the full pixel borders even when the corners were shrunk above, so a squeezed
        // corner still shows all of its border art.
        us = {r.x / tw, (r.x + border.x) / tw, (r.xMax() - border.z) / tw, r.xMax() / tw};
        vs = {r.y / th, (r.y + border.y) / th, (r.yMax() - border.w) / th, r.yMax() / th};
    } else {
        xs[0] = x0;
        xs[1] = x0 + sz.x;
        ys[0] = y0;
        ys[1] = y0 + sz.y;
        us[0] = r.x / tw;
        us[1] = r.xMax() / tw;
        vs[0] = r.y / th;
        vs[1] = r.yMax() / th;
    }
    const float fx = flipX_ ? -1.0f : 1.0f, fy = flipY_ ? -1.0f : 1.0f;
    vertices.reserve(static_cast<std::size_t>(n * n));
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            render::MeshVertex v;
            // The edges are measured from the pivot, so negating them mirrors around it; the UVs
            // stay with their vertices and the picture flips too.
            v.position = {xs[static_cast<std::size_t>(i)] * fx, ys[static_cast<std::size_t>(j)] * fy, 0.0f};
            v.normal = {0.0f, 0.0f, -1.0f};
            v.uv = {us[static_cast<std::size_t>(i)], vs[static_cast<std::size_t>(j)]};
            v.color = color_;
            vertices.push_back(v);
        }
    // One mirror turns the winding round; swap two corners to keep it
    // counter-clockwise as seen from the camera.
    const bool mirrored = flipX_ != flipY_;
    // Flipping both axes is a half turn, which keeps the winding, hence the test for exactly one
    // flip.
    for (int j = 0; j + 1 < n; ++j)
        for (int i = 0; i + 1 < n; ++i) {
            // Vertices are stored row by row, so a is the cell's first corner, b its neighbour in
            // the row, and d and c lie one row further. With n = 4, j = 1, i = 2 they are a = 6, b
            // = 7, c = 11, d = 10.
            const auto a = static_cast<std::uint32_t>(j * n + i), b = a + 1, c = a + static_cast<std::uint32_t>(n) + 1,
                       d = a + static_cast<std::uint32_t>(n);
            if (!mirrored) indices.insert(indices.end(), {a, b, c, a, c, d});
            else indices.insert(indices.end(), {a, c, b, a, d, c});
        }
}

const Material* SpriteRenderer::DrawMaterial() {
    const Material* source = GetMaterialForDraw(0);
    if (!source) return nullptr;
    const Texture2D* tex = sprite_ ? sprite_->texture() : nullptr;
    Material* draw = drawMaterial_.get();
    // The copy is reused while source, version and texture all match the last refresh. A new
    // color_ needs no refresh because the tint travels in the vertices.
    if (!draw || drawSource_ != source || drawSourceVersion_ != source->version() || drawTexture_ != tex) {
        if (!draw) {
            draw = Asset::Create<Material>(Ref<Shader>(source->shader()), source->name());
            drawMaterial_ = draw;
        }
        draw->set_shader(Ref<Shader>(source->shader()));
        draw->set_renderQueue(source->renderQueue());
        draw->CopyPropertiesFromMaterial(*source);
        // This must follow the property copy, or the source's own _MainTex could replace the
        // sprite's texture.
        draw->SetTexture("_MainTex", Ref<Texture2D>(const_cast<Texture2D*>(tex)));
        drawSource_ = source;
        drawSourceVersion_ = source->version();
        drawTexture_ = tex;
    }
    return draw;
}

void SpriteRenderer::Render(const render::ViewState& view) {
    if (!sprite_) return;
    const Material* m = DrawMaterial();
    if (!m) return;
    BuildGeometry(vertices_, indices_);
    if (indices_.empty()) return;
    render::Draw(vertices_, indices_, transform()->localToWorldMatrix(), *m, view);
}

}  // namespace engine
