/*
 * Draws textured quads into the active target and reads its pixels back into a texture. Blit
 * switches the target for the length of the call and fills it, ignoring the GL matrices.
 * DrawTexture stays on the current target and follows the GL matrices once one has been loaded.
 * Both set the texture on the material and then pass a four-vertex quad to render::Draw.
 * ReadPixels goes the other way and is registered with Texture2D as a callback.
 */
#include "engine/render/Graphics.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/assets/Texture2D.h"
#include "engine/log/Debug.h"
#include "engine/render/BuiltinShaders.h"
#include "engine/render/Draw.h"
#include "engine/render/GL.h"
#include "engine/render/ScreenTarget.h"

namespace engine {

namespace {

Material& BlitMaterial() { return *render::BuiltinMaterial("Blit", "Hidden/BlitCopy"); }

Material& DrawTextureMaterial() { return *render::BuiltinMaterial("DrawTexture", "Hidden/DrawTexture"); }

// Two triangles sharing the diagonal 0-2, both counter-clockwise given the corner order of Quad.
const std::uint32_t kQuad[] = {0, 1, 2, 0, 2, 3};

// Corners counter-clockwise from the bottom left.
std::array<render::MeshVertex, 4> Quad(const Rect& r, const Rect& uv) {
    std::array<render::MeshVertex, 4> q;
    q[0].position = {r.xMin(), r.yMin(), 0};
    q[1].position = {r.xMax(), r.yMin(), 0};
    q[2].position = {r.xMax(), r.yMax(), 0};
    q[3].position = {r.xMin(), r.yMax(), 0};
    q[0].uv = {uv.xMin(), uv.yMin()};
    q[1].uv = {uv.xMax(), uv.yMin()};
    q[2].uv = {uv.xMax(), uv.yMax()};
    q[3].uv = {uv.xMin(), uv.yMax()};
    return q;
}

}  // namespace

void Graphics::Blit(Texture* source, RenderTexture* dest) { Blit(source, dest, nullptr, -1); }

void Graphics::Blit(Texture* source, RenderTexture* dest, Material* material, int pass) {
    // Must precede CurrentTarget() below, which then answers dest. The previous target comes back
    // when the scope ends, on an exception too.
    render::ActiveTargetScope scope(dest);
    Material& m = material ? *material : BlitMaterial();
    // This changes the caller's material, which still has source as its main texture after the
    // call.
    m.set_mainTexture(source);
    render::ViewState view;
    view.target = &render::CurrentTarget();
    // The full-screen quad is already in device coordinates.
    const auto quad = Quad(Rect(-1, -1, 2, 2), Rect(0, 0, 1, 1));
    render::Draw(quad, kQuad, Matrix4x4::identity(), m, view, pass);
}

void Graphics::DrawTexture(const Rect& screenRect, Texture* texture, Material* material, int pass) {
    DrawTexture(screenRect, texture, Rect(0, 0, 1, 1), material, pass);
}

void Graphics::DrawTexture(const Rect& screenRect, Texture* texture, const Rect& sourceRect, Material* material,
                           int pass) {
    Material& m = material ? *material : DrawTextureMaterial();
    m.set_mainTexture(texture);
    raster::Target& target = render::CurrentTarget();
    render::ViewState view;
    view.target = &target;
    if (GL::matrixLoaded()) {
        view.view = GL::modelview();
        view.projection = GL::projection();
        const Matrix4x4& p = view.projection;
        // The same rule as in GL::End: a mirrored projection reverses the winding, and
        // GL::invertCulling flips the result once more. A top-down pixel matrix with invertCulling
        // off therefore gives true.
        view.invertCulling = (p.m00 * p.m11 - p.m01 * p.m10 < 0.0f) != GL::invertCulling();
    } else {
        // One unit per pixel with y up, computed from the target on each call, so it follows a
        // change of target.
        view.projection = Matrix4x4::Ortho(0, static_cast<float>(target.width()), 0,
                                           static_cast<float>(target.height()), -1, 100);
    }
    const auto quad = Quad(screenRect, sourceRect);
    render::Draw(quad, kQuad, Matrix4x4::identity(), m, view, pass);
}

namespace render {

namespace {
const bool kPixelReaderInstalled = [] {
    // Texture2D reaches ReadPixels through this pointer, set during static initialisation.
    Texture2D::SetPixelReader(&ReadPixels);
    return true;
}();
}  // namespace

bool ReadPixels(Texture2D& texture, const Rect& source, int destX, int destY) {
    if (!texture.isReadable()) {
        Debug::LogError("Texture '" + texture.name() + "' is not readable: ReadPixels needs the pixels kept",
                        &texture);
        return false;
    }
    const raster::Target& target = CurrentTarget();
    // floor rather than a cast, so that negative origins round the same way as positive ones: -0.5
    // becomes -1, not 0. The size is rounded to the nearest integer.
    const int sx = static_cast<int>(std::floor(source.x));
    const int sy = static_cast<int>(std::floor(source.y));
    const int sw = static_cast<int>(std::lround(source.width));
    const int sh = static_cast<int>(std::lround(source.height));
    // The part of the source inside the target.
    const int x0 = std::max(sx, 0), y0 = std::max(sy, 0);
    const int x1 = std::min(sx + sw, target.width()), y1 = std::min(sy + sh, target.height());
    if (x0 >= x1 || y0 >= y1) {
        Debug::LogError("ReadPixels: the rectangle (" + std::to_string(sx) + ", " + std::to_string(sy) + ", " +
                            std::to_string(sw) + ", " + std::to_string(sh) + ") lies outside the " +
                            std::to_string(target.width()) + "x" + std::to_string(target.height()) + " target",
                        &texture);
        return false;
    }
    // Gathered over all rows so that clipping is reported once, not per row.
    bool clipped = false;
    std::vector<Color32> row;
    for (int y = y0; y < y1; ++y) {
        // Offsets count from the requested corner, not the clipped one, so pixels keep their
        // place. With sy -5 and destY 0, target row 0 goes to texture row 5.
        const int ty = destY + (y - sy);
        if (ty < 0 || ty >= texture.height()) {
            clipped = true;
            continue;
        }
        const int tx0 = destX + (x0 - sx);
        // Trims the row to the texture. With tx0 5, 15 pixels and a texture 12 wide, columns 5 to
        // 11 are written.
        const int lo = std::max(tx0, 0), hi = std::min(tx0 + (x1 - x0), texture.width());
        if (lo != tx0 || hi != tx0 + (x1 - x0)) clipped = true;
        if (lo >= hi) continue;
        row.clear();
        // Undoes the shift: texture column tx0 corresponds to target column x0, even when lo
        // starts further right.
        for (int tx = lo; tx < hi; ++tx) row.push_back(target.GetPixel(x0 + (tx - tx0), y));
        texture.SetPixels32(lo, ty, hi - lo, 1, row);
    }
    if (clipped)
        Debug::LogError("ReadPixels: part of the rectangle falls outside texture '" + texture.name() + "' (" +
                            std::to_string(texture.width()) + "x" + std::to_string(texture.height()) + ")",
                        &texture);
    // Clipping by the texture counts as success, even if no pixel landed in it. False is kept for
    // the two early exits above.
    return true;
}

}  // namespace render
}  // namespace engine
