#pragma once
// The per-pixel stage of a draw.
#include <functional>
#include <utility>

#include "engine/core/math/Color.h"
#include "engine/core/math/Vector4.h"
#include "engine/render/raster/Fragment.h"
#include "engine/render/raster/TextureView.h"

namespace engine::raster {

class FragmentProgram {
public:
    virtual ~FragmentProgram() = default;
    // Writes the fragment's colour; false discards it (no colour, depth or
    // stencil change). Called from one thread at a time.
    virtual bool Shade(const Fragment& in, Color& out) const = 0;
};

// A program from a lambda, for tests and one-off effects.
class FunctionProgram final : public FragmentProgram {
public:
    using Function = std::function<bool(const Fragment&, Color&)>;
    explicit FunctionProgram(Function f) : f_(std::move(f)) {}
    bool Shade(const Fragment& in, Color& out) const override { return f_(in, out); }

private:
    Function f_;
};

// texture(uv * scale + offset) * vertex colour * tint. The material layer
// copies a texture property's scale and offset into `textureST` (x, y scale;
// z, w offset) and its `_Color` into `tint`; the vertex uvs stay untouched.
// DrawTriangles recognises this class and runs it inline, with the same
// results, several times faster than a look-alike subclass would run.
class TextureColorProgram final : public FragmentProgram {
public:
    TextureView texture;
    Vector4 textureST{1.0f, 1.0f, 0.0f, 0.0f};
    Color tint = Color::white();

    TextureColorProgram() = default;
    explicit TextureColorProgram(const TextureView& view) : texture(view) {}

    bool Shade(const Fragment& in, Color& out) const override {
        const Vector2 uv{in.uv.x * textureST.x + textureST.z, in.uv.y * textureST.y + textureST.w};
        out = Sample(texture, uv) * in.color * tint;
        return true;
    }
};

}  // namespace engine::raster
