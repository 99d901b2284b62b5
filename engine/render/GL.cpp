/*
 * Collects immediate-mode vertices on the CPU and hands them to render::Draw. The state lives in
 * the GLState of RenderModule: matrices and their stack, current uv and colour, gathered vertices,
 * chosen material and pass, and the viewport with its target. Begin empties the vertex list,
 * Vertex3 appends to it, and End builds an index list for the mode and draws the batch. Matrices,
 * material and viewport are read at End, so whatever was set last before End applies to the whole
 * batch. Clear writes the target's buffers without going through render::Draw.
 */
#include "engine/render/GL.h"

#include <cmath>
#include <vector>

#include "engine/assets/Shader.h"
#include "engine/log/Debug.h"
#include "engine/core/Runtime.h"
#include "engine/render/Draw.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/RenderModule.h"
#include "engine/render/raster/Rasterizer.h"

namespace engine {

namespace {

GLState& gl() { return RenderModule::Get().gl; }

// The initialiser runs for its side effect: it gives Material a callback that forwards to
// GL::SetPass. The bool is just something for the initialiser to fill.
const bool kPassSelector = [] {
    Material::SetPassSelector([](const Material& material, int pass) { return GL::SetPass(material, pass); });
    return true;
}();

// What immediate draws use before any SetPass: vertex colours, no culling,
// no depth, alpha blended.
const Material& FallbackMaterial() {
    // Built on first use and kept in the GLState, so later draws without a material reuse it.
    GLState& s = gl();
    if (!s.fallback) {
        Material* m = Asset::Create<Material>(Shader::Find("Hidden/Internal-Colored"), "GL Default");
        m->SetInt("_SrcBlend", static_cast<int>(raster::BlendFactor::SrcAlpha));
        m->SetInt("_DstBlend", static_cast<int>(raster::BlendFactor::OneMinusSrcAlpha));
        m->SetInt("_Cull", 0);
        m->SetInt("_ZWrite", 0);
        m->SetInt("_ZTest", static_cast<int>(raster::CompareFunc::Always));
        s.fallback = m;
    }
    return *s.fallback;
}

// The stored viewport counts only for the target it was set on, compared by address. Switching
// targets does not erase it: another target gets nullopt (its full area), and going back to the
// first target brings the viewport back.
std::optional<Rect> ViewportFor(const raster::Target& target) {
    const GLState& s = gl();
    return s.viewportTarget == &target ? s.viewport : std::nullopt;
}

// The determinant of the projection's x/y part is negative when it mirrors the image, which
// reverses the winding. With left 0, right 800, bottom 600, top 0, m00 is 2/800 and m11 is -2/600,
// so the product is below zero.
bool Mirrors(const Matrix4x4& p) { return p.m00 * p.m11 - p.m01 * p.m10 < 0.0f; }

Rect Area(const raster::Target& target, const std::optional<Rect>& viewport) {
    return viewport ? *viewport
                    : Rect(0, 0, static_cast<float>(target.width()), static_cast<float>(target.height()));
}

// Each line a b becomes a window-space quad one pixel across, wound
// counter-clockwise so no culling mode drops it; positions come out in
// normalised device coordinates.
std::vector<render::MeshVertex> LineQuads(const std::vector<render::MeshVertex>& in, const Matrix4x4& mvp,
                                          const Rect& area) {
    std::vector<render::MeshVertex> out;
    // Vertices pair up as 0-1, 2-3 and so on. An odd last one is ignored: five vertices give two
    // lines.
    for (std::size_t i = 0; i + 1 < in.size(); i += 2) {
        const Vector4 ca = mvp * Vector4(in[i].position.x, in[i].position.y, in[i].position.z, 1.0f);
        const Vector4 cb = mvp * Vector4(in[i + 1].position.x, in[i + 1].position.y, in[i + 1].position.z, 1.0f);
        // An endpoint with w at or below zero cannot be divided into window space, so the whole
        // line is dropped rather than clipped. The negated test also catches NaN.
        if (!(ca.w > 0.0f) || !(cb.w > 0.0f)) continue;
        // Clip space to target pixels, where "one pixel across" can be measured. In an area with x
        // 100 and width 200, x/w of 0 lands at 100 + 0.5 * 200 = 200.
        const auto window = [&](const Vector4& c) {
            return Vector3(area.x + (c.x / c.w + 1.0f) * 0.5f * area.width,
                           area.y + (c.y / c.w + 1.0f) * 0.5f * area.height, c.z / c.w);
        };
        const Vector3 a = window(ca), b = window(cb);
        const float dx = b.x - a.x, dy = b.y - a.y;
        const float len = std::sqrt(dx * dx + dy * dy);
        // Coinciding endpoints give no direction, and the division below would yield NaN.
        if (!(len > 0.0f)) continue;
        // Half a pixel at right angles to the line. From (0,0) to (10,0) it is (0, 0.5), so the
        // quad covers y from -0.5 to 0.5.
        const float nx = -dy / len * 0.5f, ny = dx / len * 0.5f;
        // The inverse of window for x and y. z was already divided by w there and passes through.
        const auto ndc = [&](float x, float y, float z) {
            return Vector3((x - area.x) / area.width * 2.0f - 1.0f, (y - area.y) / area.height * 2.0f - 1.0f, z);
        };
        render::MeshVertex va = in[i], vb = in[i + 1];
        const std::size_t base = out.size();
        // The order a, b, b, a matches the corners assigned below, so each corner keeps the colour
        // and uv of its own endpoint.
        out.push_back(va);
        out.push_back(vb);
        out.push_back(vb);
        out.push_back(va);
        out[base + 0].position = ndc(a.x - nx, a.y - ny, a.z);
        out[base + 1].position = ndc(b.x - nx, b.y - ny, b.z);
        out[base + 2].position = ndc(b.x + nx, b.y + ny, b.z);
        out[base + 3].position = ndc(a.x + nx, a.y + ny, a.z);
    }
    return out;
}

}  // namespace

void GL::PushMatrix() { gl().stack.push_back(gl().m); }

void GL::PopMatrix() {
    GLState& s = gl();
    if (s.stack.empty()) {
        Debug::LogError("GL.PopMatrix without a matching PushMatrix");
        return;
    }
    s.m = s.stack.back();
    s.stack.pop_back();
}

void GL::LoadOrtho() {
    GLState& s = gl();
    // Near -1 and far 100 keep vertices at z 0 inside the depth range.
    s.m.projection = Matrix4x4::Ortho(0, 1, 0, 1, -1, 100);
    s.m.modelview = Matrix4x4::identity();
    s.m.loaded = true;
}

void GL::LoadPixelMatrix() {
    // The size is read at this moment. After a change of target the matrix still has the old
    // target's pixels until it is loaded again.
    const raster::Target& t = render::CurrentTarget();
    LoadPixelMatrix(0, static_cast<float>(t.width()), 0, static_cast<float>(t.height()));
}

void GL::LoadPixelMatrix(float left, float right, float bottom, float top) {
    GLState& s = gl();
    s.m.projection = Matrix4x4::Ortho(left, right, bottom, top, -1, 100);
    s.m.modelview = Matrix4x4::identity();
    s.m.loaded = true;
}

// Also sets the loaded flag, after which Graphics::DrawTexture uses the stored projection instead
// of its own pixel projection.
void GL::LoadIdentity() {
    gl().m.modelview = Matrix4x4::identity();
    gl().m.loaded = true;
}

void GL::LoadProjectionMatrix(const Matrix4x4& projection) {
    gl().m.projection = projection;
    gl().m.loaded = true;
}

void GL::MultMatrix(const Matrix4x4& m) {
    // Vertices are column vectors, so the matrix on the right acts first: m applies to the
    // vertices before the transform already there.
    gl().m.modelview = gl().m.modelview * m;
    gl().m.loaded = true;
}

Matrix4x4 GL::modelview() { return gl().m.modelview; }

void GL::set_modelview(const Matrix4x4& m) {
    gl().m.modelview = m;
    gl().m.loaded = true;
}

Matrix4x4 GL::projection() { return gl().m.projection; }
bool GL::matrixLoaded() { return gl().m.loaded; }
bool GL::invertCulling() { return gl().invertCulling; }
void GL::set_invertCulling(bool invert) { gl().invertCulling = invert; }

void GL::Viewport(const Rect& pixelRect) {
    gl().viewport = pixelRect;
    // Remembering the target lets ViewportFor ignore this rectangle while another one is active.
    gl().viewportTarget = &render::CurrentTarget();
}

void GL::Begin(int mode) {
    GLState& s = gl();
    if (mode != LINES && mode != TRIANGLES && mode != TRIANGLE_STRIP && mode != QUADS) {
        Debug::LogError("GL.Begin: unknown mode " + std::to_string(mode));
        // The block still opens, so the Vertex and End calls that follow log no further errors.
        // End sees the negative mode and discards the vertices.
        s.mode = -1;
    } else {
        s.mode = mode;
    }
    s.inBegin = true;
    s.vertices.clear();
}

// The uv and colour are sticky: Begin and End do not reset them, and Vertex3 copies the values
// current at its call.
void GL::TexCoord2(float x, float y) { gl().uv = {x, y}; }
void GL::TexCoord(const Vector3& uv) { gl().uv = {uv.x, uv.y}; }
void GL::Color(const engine::Color& c) { gl().color = c; }
void GL::Vertex(const Vector3& v) { Vertex3(v.x, v.y, v.z); }

void GL::Vertex3(float x, float y, float z) {
    GLState& s = gl();
    // Vertices outside a Begin/End pair are dropped without a log entry.
    if (!s.inBegin) return;
    render::MeshVertex v;
    v.position = {x, y, z};
    v.uv = s.uv;
    v.color = s.color;
    s.vertices.push_back(v);
}

void GL::End() {
    GLState& s = gl();
    if (!s.inBegin) {
        Debug::LogError("GL.End without GL.Begin");
        return;
    }
    s.inBegin = false;
    const int mode = s.mode;
    // The batch leaves the shared state before drawing. The clear that follows is needed because a
    // moved-from vector has unspecified contents.
    std::vector<render::MeshVertex> vertices = std::move(s.vertices);
    s.vertices.clear();
    if (mode < 0 || vertices.empty()) return;

    const Material* material = s.material.get();
    // The stored pass belongs to the chosen material, so the fallback is drawn with pass 0.
    const int pass = material ? s.pass : 0;
    if (!material) material = &FallbackMaterial();

    raster::Target& target = render::CurrentTarget();
    render::ViewState view;
    view.target = &target;
    view.viewport = ViewportFor(target);
    const int count = static_cast<int>(vertices.size());
    std::vector<std::uint32_t> indices;
    switch (mode) {
        case TRIANGLES:
            // Leftover vertices that do not fill a triangle are ignored: seven vertices give two
            // triangles.
            for (int i = 0; i + 2 < count; i += 3)
                for (int k = 0; k < 3; ++k) indices.push_back(static_cast<std::uint32_t>(i + k));
            break;
        case TRIANGLE_STRIP:
            indices = raster::TriangulateStrip(count);
            break;
        case QUADS:
            indices = raster::TriangulateQuads(count);
            break;
        case LINES: {
            // Lines are transformed here because their width is in pixels. The branch returns
            // before the matrices and culling flag are set on the view; setting them would
            // transform the quads twice.
            vertices = LineQuads(vertices, s.m.projection * s.m.modelview, Area(target, view.viewport));
            indices = raster::TriangulateQuads(static_cast<int>(vertices.size()));
            // Already in device coordinates.
            render::Draw(vertices, indices, Matrix4x4::identity(), *material, view, pass);
            return;
        }
    }
    view.view = s.m.modelview;
    view.projection = s.m.projection;
    // The inequality works as an exclusive or: a mirrored projection and an inversion asked for by
    // the caller cancel out, and either one alone flips culling.
    view.invertCulling = Mirrors(s.m.projection) != s.invertCulling;
    render::Draw(vertices, indices, Matrix4x4::identity(), *material, view, pass);
}

void GL::Clear(bool clearDepth, bool clearColor, const engine::Color& color, float depth) {
    raster::Target& target = render::CurrentTarget();
    const std::optional<Rect> viewport = ViewportFor(target);
    raster::ClearFlags flags = raster::ClearFlags::None;
    if (clearColor) flags = flags | raster::ClearFlags::Color;
    if (clearDepth) flags = flags | raster::ClearFlags::Depth | raster::ClearFlags::Stencil;
    engine::Color fill = color;
    // Clearing does not pass through render::Draw, so the render texture that owns the target is
    // told about the change here.
    if (RenderTexture* owner = RenderTexture::OwnerOf(&target)) {
        owner->MarkChanged();
        // Opaque formats keep their alpha at one.
        if (owner->format() == RenderTextureFormat::RGB24) fill.a = 1.0f;
    }
    // A viewport that covers the target takes the same quick path as none at all.
    const bool whole = !viewport || (viewport->x <= 0 && viewport->y <= 0 &&
                                     viewport->xMax() >= static_cast<float>(target.width()) &&
                                     viewport->yMax() >= static_cast<float>(target.height()));
    if (whole) {
        target.Clear(flags, fill, depth, 0);
        return;
    }
    // Pixels whose centre lies inside the viewport, as draws see it.
    const int x0 = std::max(0, static_cast<int>(std::ceil(viewport->x - 0.5f)));
    const int y0 = std::max(0, static_cast<int>(std::ceil(viewport->y - 0.5f)));
    const int x1 = std::min(target.width(), static_cast<int>(std::ceil(viewport->xMax() - 0.5f)));
    const int y1 = std::min(target.height(), static_cast<int>(std::ceil(viewport->yMax() - 0.5f)));
    const Color32 c = fill;
    const std::size_t w = static_cast<std::size_t>(target.width());
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x);
            if (clearColor) target.colors()[i] = c;
            // A target may lack depth or stencil, so each buffer is checked before it is written.
            if (clearDepth && target.hasDepth()) target.depth()[i] = depth;
            if (clearDepth && target.hasStencil()) target.stencil()[i] = 0;
        }
}

// Records the choice for End and draws nothing itself. End does not reset it, so it also serves
// later Begin/End pairs. Naming kPassSelector marks that constant as used.
bool GL::SetPass(const Material& material, int pass) {
    (void)kPassSelector;
    GLState& s = gl();
    s.material = const_cast<Material*>(&material);
    s.pass = pass;
    return true;
}

}  // namespace engine
