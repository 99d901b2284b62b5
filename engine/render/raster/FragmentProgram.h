#pragma once
// The per-pixel stage of a draw.
#include <cstdint>
#include <functional>
#include <utility>

#include "engine/image/TexelView.h"
#include "engine/math/Color.h"
#include "engine/math/Vector4.h"
#include "engine/render/raster/Fragment.h"

namespace engine::raster {

class Target;

class FragmentProgram {
public:
    virtual ~FragmentProgram() = default;
    // Writes the fragment's colour; false discards it (no colour, depth or
    // stencil change). Called from one thread at a time unless threadSafe().
    virtual bool Shade(const Fragment& in, Color& out) const = 0;

    // True when Shade may run on several threads at once: it changes no
    // state, calls nothing that does, and gives a fragment the same result
    // whatever else is shaded around it. Only such draws are split over
    // worker threads; the default is the safe answer for programs nobody
    // has checked.
    virtual bool threadSafe() const { return false; }
    // True when the program samples the colour plane of `target` (a render
    // texture drawn from into itself). Such a draw stays on one thread:
    // another band could be writing the texels it reads.
    virtual bool ReadsTarget(const Target& target) const {
        (void)target;
        return false;
    }
};

// True when the view's texels lie in the target's colour plane.
bool ViewsTarget(const image::TexelView& view, const Target& target);

// A program from a lambda, for tests and one-off effects. Lambdas may keep
// state (recorders, counters), so these always run on one thread.
class FunctionProgram final : public FragmentProgram {
public:
    using Function = std::function<bool(const Fragment&, Color&)>;
    explicit FunctionProgram(Function f) : f_(std::move(f)) {}
    bool Shade(const Fragment& in, Color& out) const override { return f_(in, out); }

private:
    Function f_;
};

// How the texel meets the vertex colour and the tint. Float products round
// differently by order, so shaders that always multiplied in one order keep
// it and draw the same bytes on the fast path.
enum class ColorOrder : std::uint8_t {
    VertexThenTint,  // texel * vertex colour * tint
    TintThenVertex,  // texel * tint * vertex colour
    TintOnly,        // texel * tint; the vertex colour is ignored
};

// texture(uv * scale + offset) * vertex colour * tint. The material layer
// copies a texture property's scale and offset into `textureST` (x, y scale;
// z, w offset) and its `_Color` into `tint`; the vertex uvs stay untouched.
// DrawTriangles recognises this class and runs it inline, with the same
// results, several times faster than a look-alike subclass would run.
class TextureColorProgram final : public FragmentProgram {
public:
    image::TexelView texture;
    Vector4 textureST{1.0f, 1.0f, 0.0f, 0.0f};
    Color tint = Color::white();
    ColorOrder order = ColorOrder::VertexThenTint;

    TextureColorProgram() = default;
    explicit TextureColorProgram(const image::TexelView& view) : texture(view) {}

    bool Shade(const Fragment& in, Color& out) const override {
        const Vector2 uv{in.uv.x * textureST.x + textureST.z, in.uv.y * textureST.y + textureST.w};
        const Color texel = image::Sample(texture, uv);
        switch (order) {
            case ColorOrder::TintThenVertex: out = texel * tint * in.color; break;
            case ColorOrder::TintOnly: out = texel * tint; break;
            case ColorOrder::VertexThenTint:
            default: out = texel * in.color * tint; break;
        }
        return true;
    }
    bool threadSafe() const override { return true; }
    bool ReadsTarget(const Target& target) const override { return ViewsTarget(texture, target); }
};

}  // namespace engine::raster
