#include "engine/render/raster/Rasterizer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <string>

#include "engine/core/Errors.h"
#include "engine/image/Texel.h"
#include "engine/math/Float4.h"
#include "engine/render/raster/WorkerPool.h"

namespace engine::raster {

namespace {

constexpr int kSubBits = 8;
constexpr std::int64_t kSub = 1 << kSubBits;
constexpr std::int64_t kHalf = kSub / 2;
constexpr float kMinW = 1e-6f;
constexpr float kViewportLimit = 1048576.0f;  // 2^20
// The guard band keeps window coordinates within about 2^21 pixels, so
// snapped coordinates fit 30 bits and edge products an int64.
constexpr float kGuardPixels = 1048576.0f;

// Draws split over threads from about this many pixels (a 23x23 sprite):
// with the workers polling between draws a split costs a few microseconds,
// about what one thread takes for this many pixels. Measured on the sprite
// frame at several sprite sizes (bench/render_bench.cpp).
constexpr double kMinParallelPixels = 512.0;
// With the workers asleep a split costs the caller a wake-up call and the
// workers tens of microseconds to arrive, so a draw wakes them only from
// this many pixels (a 45x45 sprite); smaller ones are drawn inline.
constexpr double kMinWakePixels = 2048.0;
// Bands are claimed one at a time, so thin ones keep every thread busy to
// the end of a draw even when the triangles cover the rows unevenly or a
// thread is held up. Every band looks at every triangle, though, so a band
// gets at least this many pixels per triangle of the draw, and there are
// at most kMaxBands.
constexpr double kBandPixelsPerTriangle = 0.5;
constexpr int kMaxBands = 256;

// 0: the default (one per CPU the process may use, capped).
std::atomic<int> g_threadCount{0};

// Clipping never yields more than the three corners plus one per plane.
constexpr int kPlanes = 7;
constexpr int kMaxPolygon = 3 + kPlanes;
using Polygon = std::array<Vertex, kMaxPolygon + 1>;

Vertex Lerp(const Vertex& a, const Vertex& b, float t) {
    Vertex v;
    v.position = {a.position.x + (b.position.x - a.position.x) * t, a.position.y + (b.position.y - a.position.y) * t,
                  a.position.z + (b.position.z - a.position.z) * t, a.position.w + (b.position.w - a.position.w) * t};
    v.uv = {a.uv.x + (b.uv.x - a.uv.x) * t, a.uv.y + (b.uv.y - a.uv.y) * t};
    v.uv2 = {a.uv2.x + (b.uv2.x - a.uv2.x) * t, a.uv2.y + (b.uv2.y - a.uv2.y) * t};
    v.color = Color::LerpUnclamped(a.color, b.color, t);
    return v;
}

// Signed distance to clip plane p; inside when >= 0.
float PlaneDistance(int plane, const Vector4& p, float guard) {
    switch (plane) {
        case 0: return p.z + p.w;  // near
        case 1: return p.w - p.z;  // far
        case 2: return p.w - kMinW;
        case 3: return guard * p.w - p.x;
        case 4: return guard * p.w + p.x;
        case 5: return guard * p.w - p.y;
        default: return guard * p.w + p.y;
    }
}

bool Inside(const Vertex& v, float guard) {
    for (int p = 0; p < kPlanes; ++p)
        if (!(PlaneDistance(p, v.position, guard) >= 0.0f)) return false;
    return true;
}

// Sutherland-Hodgman. The crossing point is always interpolated from the
// inside corner towards the outside one, so an edge shared by two triangles
// is cut at the same point whichever way round each walks it.
int ClipPolygon(Polygon& poly, int count, float guard) {
    Polygon out;
    for (int plane = 0; plane < kPlanes && count > 0; ++plane) {
        int n = 0;
        for (int i = 0; i < count; ++i) {
            const Vertex& a = poly[static_cast<std::size_t>(i)];
            const Vertex& b = poly[static_cast<std::size_t>((i + 1) % count)];
            const float da = PlaneDistance(plane, a.position, guard);
            const float db = PlaneDistance(plane, b.position, guard);
            const bool ina = da >= 0.0f;
            const bool inb = db >= 0.0f;
            if (ina) out[static_cast<std::size_t>(n++)] = a;
            if (ina != inb) {
                out[static_cast<std::size_t>(n++)] = ina ? Lerp(a, b, da / (da - db)) : Lerp(b, a, db / (db - da));
            }
        }
        poly = out;
        count = n;
    }
    return count;
}

struct ScreenVertex {
    std::int64_t x = 0;
    std::int64_t y = 0;
    float z = 0.0f;
    float invW = 0.0f;
    // Attributes divided by w, for perspective-correct interpolation.
    Vector2 uv;
    Vector2 uv2;
    Color color;
};

struct PixelBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // half-open
};

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Pixels whose centre lies in [lo, hi).
void CentreRange(float lo, float hi, int& first, int& end) {
    first = static_cast<int>(std::ceil(lo - 0.5f));
    end = static_cast<int>(std::ceil(hi - 0.5f));
}

[[gnu::always_inline]] inline bool Compare(CompareFunc f, float a, float b) {
    switch (f) {
        case CompareFunc::Never: return false;
        case CompareFunc::Less: return a < b;
        case CompareFunc::Equal: return a == b;
        case CompareFunc::LEqual: return a <= b;
        case CompareFunc::Greater: return a > b;
        case CompareFunc::NotEqual: return a != b;
        case CompareFunc::GEqual: return a >= b;
        case CompareFunc::Disabled:
        case CompareFunc::Always:
        default: return true;
    }
}

std::uint8_t StencilResult(StencilOp op, std::uint8_t s, std::uint8_t ref) {
    switch (op) {
        case StencilOp::Zero: return 0;
        case StencilOp::Replace: return ref;
        case StencilOp::IncrSat: return s == 255 ? s : static_cast<std::uint8_t>(s + 1);
        case StencilOp::DecrSat: return s == 0 ? s : static_cast<std::uint8_t>(s - 1);
        case StencilOp::Invert: return static_cast<std::uint8_t>(~s);
        case StencilOp::IncrWrap: return static_cast<std::uint8_t>(s + 1);
        case StencilOp::DecrWrap: return static_cast<std::uint8_t>(s - 1);
        case StencilOp::Keep:
        default: return s;
    }
}

void ApplyStencil(const StencilState& st, StencilOp op, std::uint8_t& stored) {
    if (op == StencilOp::Keep) return;
    const std::uint8_t v = StencilResult(op, stored, st.ref);
    stored = static_cast<std::uint8_t>((stored & ~st.writeMask) | (v & st.writeMask));
}

float Clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }  // NaN -> 0

// Nearest byte, ties to even, the same as Color32's conversion; v in 0..1.
std::uint8_t UnitToByte(float v) {
    const float t = v * 255.0f;
    int i = static_cast<int>(t + 0.5f);
    if (static_cast<float>(i) - t == 0.5f && (i & 1) != 0) --i;
    return static_cast<std::uint8_t>(i);
}

float FactorRGB(BlendFactor f, float s, float d, float sa, float da) {
    switch (f) {
        case BlendFactor::Zero: return 0.0f;
        case BlendFactor::One: return 1.0f;
        case BlendFactor::DstColor: return d;
        case BlendFactor::SrcColor: return s;
        case BlendFactor::OneMinusDstColor: return 1.0f - d;
        case BlendFactor::SrcAlpha: return sa;
        case BlendFactor::OneMinusSrcColor: return 1.0f - s;
        case BlendFactor::DstAlpha: return da;
        case BlendFactor::OneMinusDstAlpha: return 1.0f - da;
        case BlendFactor::SrcAlphaSaturate: return std::min(sa, 1.0f - da);
        case BlendFactor::OneMinusSrcAlpha: return 1.0f - sa;
    }
    return 0.0f;
}

// For alpha the colour factors read the alpha channels, and SrcAlphaSaturate is 1.
float FactorA(BlendFactor f, float sa, float da) {
    return f == BlendFactor::SrcAlphaSaturate ? 1.0f : FactorRGB(f, sa, da, sa, da);
}

float Combine(BlendOp op, float s, float sf, float d, float df) {
    switch (op) {
        case BlendOp::Subtract: return s * sf - d * df;
        case BlendOp::ReverseSubtract: return d * df - s * sf;
        case BlendOp::Min: return std::min(s, d);
        case BlendOp::Max: return std::max(s, d);
        case BlendOp::Add:
        default: return s * sf + d * df;
    }
}

Color32 Blend(const BlendState& b, const Color& srcIn, Color32 dst) {
    const float s[4] = {Clamp01(srcIn.r), Clamp01(srcIn.g), Clamp01(srcIn.b), Clamp01(srcIn.a)};
    if (!b.enabled) return {UnitToByte(s[0]), UnitToByte(s[1]), UnitToByte(s[2]), UnitToByte(s[3])};
    constexpr float kInv255 = 1.0f / 255.0f;
    const float d[4] = {dst.r * kInv255, dst.g * kInv255, dst.b * kInv255, dst.a * kInv255};
    Color32 out;
    for (int c = 0; c < 3; ++c) {
        const float sf = FactorRGB(b.srcRGB, s[c], d[c], s[3], d[3]);
        const float df = FactorRGB(b.dstRGB, s[c], d[c], s[3], d[3]);
        out[c] = UnitToByte(Clamp01(Combine(b.opRGB, s[c], sf, d[c], df)));
    }
    out.a = UnitToByte(Clamp01(Combine(b.opAlpha, s[3], FactorA(b.srcAlpha, s[3], d[3]), d[3],
                                       FactorA(b.dstAlpha, s[3], d[3]))));
    return out;
}

// How a draw blends, resolved once per draw.
enum class BlendPath : std::uint8_t {
    Replace,    // blending off, or One/Zero with Add: the clamped source
    Alpha,      // SrcAlpha, OneMinusSrcAlpha, Add: the common case, its factors written out
    Broadcast,  // Add, each factor Zero, One, SrcAlpha or OneMinusSrcAlpha
    General,    // anything else: Blend() per pixel
};

// A factor that depends on the source alpha alone, as k0 + k1 * srcAlpha.
// The sums are exact (1 + -1 * a is 1 - a, 0 + 1 * a is a), so a channel
// blends to the same bits as FactorRGB/FactorA give.
bool AlphaFactor(BlendFactor f, float& k0, float& k1) {
    switch (f) {
        case BlendFactor::Zero: k0 = 0.0f; k1 = 0.0f; return true;
        case BlendFactor::One: k0 = 1.0f; k1 = 0.0f; return true;
        case BlendFactor::SrcAlpha: k0 = 0.0f; k1 = 1.0f; return true;
        case BlendFactor::OneMinusSrcAlpha: k0 = 1.0f; k1 = -1.0f; return true;
        default: return false;
    }
}

struct BlendSetup {
    BlendPath path = BlendPath::General;
    // Broadcast: per channel, source factor src0 + src1 * As, destination
    // factor dst0 + dst1 * As.
    Float4 src0{}, src1{}, dst0{}, dst1{};

    explicit BlendSetup(const BlendState& b) {
        if (!b.enabled) {
            path = BlendPath::Replace;
            return;
        }
        if (b.opRGB != BlendOp::Add || b.opAlpha != BlendOp::Add) return;
        float s[4], s1[4], d[4], d1[4];
        if (!AlphaFactor(b.srcRGB, s[0], s1[0]) || !AlphaFactor(b.srcAlpha, s[3], s1[3]) ||
            !AlphaFactor(b.dstRGB, d[0], d1[0]) || !AlphaFactor(b.dstAlpha, d[3], d1[3]))
            return;
        // src * 1 + dst * 0 is src exactly.
        if (b.srcRGB == BlendFactor::One && b.srcAlpha == BlendFactor::One && b.dstRGB == BlendFactor::Zero &&
            b.dstAlpha == BlendFactor::Zero) {
            path = BlendPath::Replace;
            return;
        }
        const BlendState alpha = BlendState::Alpha();
        path = b.srcRGB == alpha.srcRGB && b.dstRGB == alpha.dstRGB && b.srcAlpha == alpha.srcAlpha &&
                       b.dstAlpha == alpha.dstAlpha
                   ? BlendPath::Alpha
                   : BlendPath::Broadcast;
        src0 = Float4::Set(s[0], s[0], s[0], s[3]);
        src1 = Float4::Set(s1[0], s1[0], s1[0], s1[3]);
        dst0 = Float4::Set(d[0], d[0], d[0], d[3]);
        dst1 = Float4::Set(d1[0], d1[0], d1[0], d1[3]);
    }
};

// How a draw's depth, stencil, alpha test and colour mask act, resolved once
// per draw. Off and LEqual are the plain cases (no alpha test, no stencil,
// all channels written), which skip the other tests' checks.
enum class DepthPath : std::uint8_t {
    Off,     // plain, no depth test or write
    LEqual,  // plain, depth LEqual
    General, // anything else: every test in order
};

// Everything after the program, in the documented order, with the draw's
// state copied in: Walk keeps a copy on its stack, which the colour stores
// cannot alias.
struct PixelSink {
    Color32* colors;
    float* depthPlane;
    std::uint8_t* stencilPlane;
    BlendSetup blend;
    BlendState blendState;
    StencilState stencil;
    float alphaCutoff;
    CompareFunc depthTest;
    std::uint8_t colorMask;
    bool alphaTest;
    bool depthWrite;
    bool useDepth;
    bool useStencil;
    DepthPath depthPath = DepthPath::General;

    PixelSink(Target& target, const DrawState& state)
        : colors(target.colors().data()),
          depthPlane(target.depth().data()),
          stencilPlane(target.stencil().data()),
          blend(state.blend),
          blendState(state.blend),
          stencil(state.stencil),
          alphaCutoff(state.alphaCutoff),
          depthTest(state.depthTest),
          colorMask(state.colorMask),
          alphaTest(state.alphaTest),
          depthWrite(state.depthWrite) {
        // A depth test that always passes and writes nothing changes nothing.
        const bool depthTests = state.depthTest != CompareFunc::Always && state.depthTest != CompareFunc::Disabled;
        useDepth = target.hasDepth() && (depthTests || state.depthWrite);
        useStencil = target.hasStencil() && state.stencil.enabled;
        if (!alphaTest && !useStencil && colorMask == kWriteAll) {
            if (!useDepth)
                depthPath = DepthPath::Off;
            else if (depthTest == CompareFunc::LEqual)
                depthPath = DepthPath::LEqual;
        }
    }

    template <BlendPath kPath, DepthPath kDepth>
    [[gnu::always_inline]] void Put(std::size_t index, Float4 out, float depth) const {
        if constexpr (kDepth == DepthPath::LEqual) {
            float& d = depthPlane[index];
            if (!(depth <= d)) return;
            if (depthWrite) d = depth;
        } else if constexpr (kDepth == DepthPath::General) {
            if (!Tests(index, out, depth)) return;
        }
        Color32& dst = colors[index];
        Color32 c;
        if constexpr (kPath == BlendPath::Replace) {
            c = out.Clamp01().ToBytes();
        } else if constexpr (kPath == BlendPath::Alpha) {
            // The Broadcast sums with their constants: 0 + 1 * As is As, 1 + -1 * As is 1 - As.
            const Float4 src = out.Clamp01();
            const Float4 d = Float4::FromBytes(reinterpret_cast<const std::uint8_t*>(&dst)) * image::kInv255;
            const Float4 sa = src.BroadcastW();
            c = (src * sa + d * (Float4::Broadcast(1.0f) - sa)).Clamp01().ToBytes();
        } else if constexpr (kPath == BlendPath::Broadcast) {
            const Float4 src = out.Clamp01();
            const Float4 d = Float4::FromBytes(reinterpret_cast<const std::uint8_t*>(&dst)) * image::kInv255;
            const Float4 sa = src.BroadcastW();
            c = (src * (blend.src0 + blend.src1 * sa) + d * (blend.dst0 + blend.dst1 * sa)).Clamp01().ToBytes();
        } else {
            c = Blend(blendState, out.ToColor(), dst);
        }
        if (kDepth != DepthPath::General || colorMask == kWriteAll) {
            dst = c;
        } else {
            if (colorMask & kWriteR) dst.r = c.r;
            if (colorMask & kWriteG) dst.g = c.g;
            if (colorMask & kWriteB) dst.b = c.b;
            if (colorMask & kWriteA) dst.a = c.a;
        }
    }

    // Alpha test, stencil and depth in the documented order, with their
    // plane updates; false when the colour is not to be written.
    [[gnu::always_inline]] bool Tests(std::size_t index, Float4 out, float depth) const {
        if (alphaTest && out.w() < alphaCutoff) return false;

        const StencilState& st = stencil;
        if (useStencil) {
            std::uint8_t& s = stencilPlane[index];
            const bool pass = Compare(st.compare, static_cast<float>(st.ref & st.readMask),
                                      static_cast<float>(s & st.readMask));
            if (!pass) {
                ApplyStencil(st, st.fail, s);
                return false;
            }
        }
        if (useDepth) {
            float& d = depthPlane[index];
            if (!Compare(depthTest, depth, d)) {
                if (useStencil) ApplyStencil(st, st.zFail, stencilPlane[index]);
                return false;
            }
            if (depthWrite) d = depth;
        }
        if (useStencil) ApplyStencil(st, st.pass, stencilPlane[index]);
        return colorMask != 0;
    }
};

// Attributes over a triangle as corner 0 plus weighted differences, so a
// constant attribute (flat depth, w = 1) interpolates exactly.
struct Gradients {
    Float4 uvBase, uvD1, uvD2;           // uv.x, uv.y, uv2.x, uv2.y, divided by w
    Float4 colorBase, colorD1, colorD2;  // divided by w
    float zBase, zD1, zD2;
    float invWBase, invWD1, invWD2;
    // All three corners share w (the 2D case): the divide gives the same
    // value at every pixel, so it is done once.
    bool constantW;
    float w;

    Gradients(const ScreenVertex& v0, const ScreenVertex& v1, const ScreenVertex& v2) {
        const Float4 uv0 = Float4::Set(v0.uv.x, v0.uv.y, v0.uv2.x, v0.uv2.y);
        uvBase = uv0;
        uvD1 = Float4::Set(v1.uv.x, v1.uv.y, v1.uv2.x, v1.uv2.y) - uv0;
        uvD2 = Float4::Set(v2.uv.x, v2.uv.y, v2.uv2.x, v2.uv2.y) - uv0;
        colorBase = Float4::Of(v0.color);
        colorD1 = Float4::Of(v1.color) - colorBase;
        colorD2 = Float4::Of(v2.color) - colorBase;
        zBase = v0.z;
        zD1 = v1.z - v0.z;
        zD2 = v2.z - v0.z;
        invWBase = v0.invW;
        invWD1 = v1.invW - v0.invW;
        invWD2 = v2.invW - v0.invW;
        // With both differences zero, base + b1 * 0 + b2 * 0 is base.
        constantW = invWD1 == 0.0f && invWD2 == 0.0f;
        w = 1.0f / invWBase;
    }

    float W(float b1, float b2) const { return constantW ? w : 1.0f / (invWBase + b1 * invWD1 + b2 * invWD2); }
    Float4 Uvs(float b1, float b2, float w_) const { return (uvBase + uvD1 * b1 + uvD2 * b2) * w_; }
    Float4 Colors(float b1, float b2, float w_) const { return (colorBase + colorD1 * b1 + colorD2 * b2) * w_; }
    float Depth(float b1, float b2) const { return Clamp01(zBase + b1 * zD1 + b2 * zD2); }
};

// Any program, through Shade with the whole fragment.
class GeneralShader {
public:
    static constexpr bool kInline = false;
    GeneralShader(const FragmentProgram& program, const Gradients& g, bool front) : program_(program), g_(g) {
        frag_.frontFacing = front;
    }

    bool operator()(int x, int y, float b1, float b2, Float4& out, float& depth) {
        const float w = g_.W(b1, b2);
        float uvs[4];
        g_.Uvs(b1, b2, w).Store(uvs);
        frag_.uv = {uvs[0], uvs[1]};
        frag_.uv2 = {uvs[2], uvs[3]};
        frag_.color = g_.Colors(b1, b2, w).ToColor();
        frag_.position = {static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
        frag_.depth = depth = g_.Depth(b1, b2);
        Color c;
        if (!program_.Shade(frag_, c)) return false;
        out = Float4::Of(c);
        return true;
    }

private:
    const FragmentProgram& program_;
    const Gradients& g_;
    Fragment frag_;
};

// TextureColorProgram inlined: the same operations as its Shade and Sample,
// without the call, the fragment or (kTexture 1) the texel format switch.
// kTexture: 0 no texture (white), 1 RGBA32, 2 any other format.
template <int kTexture, ColorOrder kOrder>
class TextureColorShader {
public:
    static constexpr bool kInline = true;
    TextureColorShader(const TextureColorProgram& p, const Gradients& g, bool needDepth)
        : texture_(p.texture), st_(p.textureST), tint_(Float4::Of(p.tint)), g_(g), needDepth_(needDepth) {}

    // Forced inline into the span walk, as the rest of the pixel path is.
    [[gnu::always_inline]] bool operator()(int, int, float b1, float b2, Float4& out, float& depth) {
        const float w = g_.W(b1, b2);
        float uvs[4];
        g_.Uvs(b1, b2, w).Store(uvs);
        Float4 sampled;
        if constexpr (kTexture == 0) {
            sampled = Float4::Broadcast(1.0f);
        } else {
            const Vector2 uv{uvs[0] * st_.x + st_.z, uvs[1] * st_.y + st_.w};
            sampled = image::Filter<kTexture == 1>(texture_, uv);
        }
        if constexpr (kOrder == ColorOrder::TintThenVertex)
            out = sampled * tint_ * g_.Colors(b1, b2, w);
        else if constexpr (kOrder == ColorOrder::TintOnly)
            out = sampled * tint_;
        else
            out = sampled * g_.Colors(b1, b2, w) * tint_;
        if (needDepth_) depth = g_.Depth(b1, b2);
        return true;
    }

private:
    const image::TexelView texture_;
    const Vector4 st_;
    const Float4 tint_;
    // A copy, not a reference: Walk keeps its own copy of the shader, and
    // values it owns stay in registers across the pixel stores.
    const Gradients g_;
    const bool needDepth_;
};

std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return -FloorDiv(-a, b); }  // b > 0

// A triangle ready to rasterise: projected, snapped, culled, wound
// counter-clockwise, with the pixel rows and columns it may cover.
struct ScreenTriangle {
    ScreenVertex v[3];
    std::int64_t area = 0;  // twice the area, in 1/256 pixel squared
    bool front = true;
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;  // inclusive pixel bounds within the draw's box

    // Pixels the bounds hold, or the triangle's area when that is smaller.
    double PixelEstimate() const {
        const double boxPixels = static_cast<double>(x1 - x0 + 1) * static_cast<double>(y1 - y0 + 1);
        return std::min(boxPixels, static_cast<double>(area) / (2.0 * kSub * kSub));
    }
};

// False when the triangle covers nothing (degenerate, culled, outside the box).
bool SetUpTriangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, CullMode cull,
                   const PixelBox& box, ScreenTriangle& t) {
    std::int64_t area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    if (area == 0) return false;
    const bool front = area > 0;
    if ((cull == CullMode::Back && !front) || (cull == CullMode::Front && front)) return false;
    t.v[0] = a;
    t.v[1] = front ? b : c;
    t.v[2] = front ? c : b;
    t.area = front ? area : -area;
    t.front = front;

    const std::int64_t minX = std::min({a.x, b.x, c.x});
    const std::int64_t maxX = std::max({a.x, b.x, c.x});
    const std::int64_t minY = std::min({a.y, b.y, c.y});
    const std::int64_t maxY = std::max({a.y, b.y, c.y});
    // Pixels whose centre px * 256 + 128 lies within the bounds.
    t.x0 = static_cast<int>(std::max<std::int64_t>(box.x0, -FloorDiv(kHalf - minX, kSub)));
    t.x1 = static_cast<int>(std::min<std::int64_t>(box.x1 - 1, FloorDiv(maxX - kHalf, kSub)));
    t.y0 = static_cast<int>(std::max<std::int64_t>(box.y0, -FloorDiv(kHalf - minY, kSub)));
    t.y1 = static_cast<int>(std::min<std::int64_t>(box.y1 - 1, FloorDiv(maxY - kHalf, kSub)));
    return t.x0 <= t.x1 && t.y0 <= t.y1;
}

class TriangleRasterizer {
public:
    TriangleRasterizer(Target& target, const DrawState& state, const FragmentProgram& program)
        : target_(target), program_(program), sink_(target, state) {
        textured_ = dynamic_cast<const TextureColorProgram*>(&program);
    }

    // The triangle's pixels in rows rowLo..rowHi (inclusive). Every value a
    // pixel gets comes from exact integer edge values at its own centre and
    // from the corners, never from neighbouring rows, so a pixel comes out
    // the same whichever band of rows it is drawn in.
    void Draw(const ScreenTriangle& t, int rowLo, int rowHi) const {
        Setup s;
        s.x0 = t.x0;
        s.x1 = t.x1;
        s.y0 = std::max(t.y0, rowLo);
        s.y1 = std::min(t.y1, rowHi);
        if (s.y0 > s.y1) return;

        const ScreenVertex* sv[3] = {&t.v[0], &t.v[1], &t.v[2]};
        // Edge k runs from corner k+1 to k+2 and weighs corner k.
        const std::int64_t px = static_cast<std::int64_t>(s.x0) * kSub + kHalf;
        const std::int64_t py = static_cast<std::int64_t>(s.y0) * kSub + kHalf;
        for (int k = 0; k < 3; ++k) {
            const ScreenVertex& a = *sv[(k + 1) % 3];
            const ScreenVertex& b = *sv[(k + 2) % 3];
            const std::int64_t dx = b.x - a.x;
            const std::int64_t dy = b.y - a.y;
            const bool topLeft = dy < 0 || (dy == 0 && dx < 0);
            // Interior is left of a -> b; off top-left edges a centre needs E > 0.
            s.bias[k] = topLeft ? 0 : 1;
            s.e[k] = dx * (py - a.y) - dy * (px - a.x) - s.bias[k];
            s.stepX[k] = -dy * kSub;
            s.stepY[k] = dx * kSub;
        }
        // The weights use the edge values without the top-left bias.
        s.invArea = 1.0 / static_cast<double>(t.area);

        const Gradients g(t.v[0], t.v[1], t.v[2]);
        if (textured_) {
            switch (textured_->order) {
                case ColorOrder::TintThenVertex: DrawTextured<ColorOrder::TintThenVertex>(s, g); break;
                case ColorOrder::TintOnly: DrawTextured<ColorOrder::TintOnly>(s, g); break;
                case ColorOrder::VertexThenTint:
                default: DrawTextured<ColorOrder::VertexThenTint>(s, g); break;
            }
        } else {
            GeneralShader shader(program_, g, t.front);
            WalkBlended(s, shader);
        }
    }

private:
    struct Setup {
        int x0 = 0, x1 = 0, y0 = 0, y1 = 0;  // inclusive pixel bounds
        // Edge values at (x0, y0), less the top-left bias, and their steps.
        std::int64_t e[3], stepX[3], stepY[3], bias[3];
        double invArea = 0.0;
    };

    template <ColorOrder kOrder>
    void DrawTextured(const Setup& s, const Gradients& g) const {
        if (textured_->texture.empty()) {
            TextureColorShader<0, kOrder> shader(*textured_, g, sink_.useDepth);
            WalkBlended(s, shader);
        } else if (textured_->texture.format == TextureFormat::RGBA32) {
            TextureColorShader<1, kOrder> shader(*textured_, g, sink_.useDepth);
            WalkBlended(s, shader);
        } else {
            TextureColorShader<2, kOrder> shader(*textured_, g, sink_.useDepth);
            WalkBlended(s, shader);
        }
    }

    // The blend path as a template argument keeps its choice out of the pixel loop.
    template <class Shader>
    void WalkBlended(const Setup& s, Shader& shade) const {
        switch (sink_.blend.path) {
            case BlendPath::Replace: WalkDepth<BlendPath::Replace>(s, shade); break;
            case BlendPath::Alpha: WalkDepth<BlendPath::Alpha>(s, shade); break;
            case BlendPath::Broadcast: Walk<BlendPath::Broadcast, DepthPath::General>(s, shade); break;
            case BlendPath::General:
            default: Walk<BlendPath::General, DepthPath::General>(s, shade); break;
        }
    }

    // The plain depth paths for the inlined program's common blends; the
    // general program's virtual call outweighs the checks they save.
    template <BlendPath kPath, class Shader>
    void WalkDepth(const Setup& s, Shader& shade) const {
        if constexpr (Shader::kInline) {
            switch (sink_.depthPath) {
                case DepthPath::Off: Walk<kPath, DepthPath::Off>(s, shade); return;
                case DepthPath::LEqual: Walk<kPath, DepthPath::LEqual>(s, shade); return;
                case DepthPath::General: break;
            }
        }
        Walk<kPath, DepthPath::General>(s, shade);
    }

    // Row by row, only the covered span: each edge value is linear in x, so
    // where it is >= 0 follows by exact integer division.
    // The shader and the per-draw state are copied into locals: the colour
    // stores are byte stores, which may alias anything reached through a
    // pointer, so members read through `this` would be reloaded every pixel.
    template <BlendPath kPath, DepthPath kDepth, class Shader>
    void Walk(Setup s, const Shader& shader) const {
        Shader shade = shader;
        const PixelSink sink = sink_;
        const std::size_t width = static_cast<std::size_t>(target_.width());
        for (int y = s.y0; y <= s.y1; ++y) {
            std::int64_t first = s.x0, last = s.x1;
            for (int k = 0; k < 3; ++k) {
                const std::int64_t e = s.e[k], step = s.stepX[k];
                if (step > 0) {
                    if (e < 0) first = std::max(first, s.x0 + CeilDiv(-e, step));
                } else if (step < 0) {
                    last = std::min(last, s.x0 + FloorDiv(e, -step));
                } else if (e < 0) {
                    last = first - 1;
                }
            }
            if (first <= last) {
                const std::int64_t skip = first - s.x0;
                std::int64_t r1 = s.e[1] + skip * s.stepX[1];
                std::int64_t r2 = s.e[2] + skip * s.stepX[2];
                const std::size_t row = static_cast<std::size_t>(y) * width;
                for (int x = static_cast<int>(first); x <= static_cast<int>(last); ++x) {
                    const float b1 = static_cast<float>(static_cast<double>(r1 + s.bias[1]) * s.invArea);
                    const float b2 = static_cast<float>(static_cast<double>(r2 + s.bias[2]) * s.invArea);
                    Float4 out;
                    float depth = 0.0f;
                    if (shade(x, y, b1, b2, out, depth)) sink.Put<kPath, kDepth>(row + static_cast<std::size_t>(x), out, depth);
                    r1 += s.stepX[1];
                    r2 += s.stepX[2];
                }
            }
            for (int k = 0; k < 3; ++k) s.e[k] += s.stepY[k];
        }
    }

    Target& target_;
    const FragmentProgram& program_;
    PixelSink sink_;
    const TextureColorProgram* textured_ = nullptr;
};

bool Finite(const Vector4& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(p.w);
}

}  // namespace

Color32 BlendPixel(const BlendState& blend, const Color& src, Color32 dst) { return Blend(blend, src, dst); }

void DrawTriangles(Target& target, const DrawState& state, std::span<const Vertex> vertices,
                   std::span<const std::uint32_t> indices, const FragmentProgram& program) {
    const std::size_t count = indices.size() / 3 * 3;
    for (std::size_t i = 0; i < count; ++i)
        if (indices[i] >= vertices.size())
            throw ArgumentError("triangle index " + std::to_string(indices[i]) + " is outside the " +
                                std::to_string(vertices.size()) + " vertices");

    const Rect vp = state.viewport.value_or(
        Rect(0.0f, 0.0f, static_cast<float>(target.width()), static_cast<float>(target.height())));
    const float vpLimit = std::max({std::fabs(vp.x), std::fabs(vp.y), std::fabs(vp.xMax()), std::fabs(vp.yMax())});
    if (!(vpLimit <= kViewportLimit)) throw ArgumentError("viewport beyond 2^20 pixels");
    if (!(vp.width > 0.0f && vp.height > 0.0f) || count == 0) return;

    PixelBox box{0, 0, target.width(), target.height()};
    auto intersect = [&box](const Rect& r) {
        int x0, x1, y0, y1;
        CentreRange(r.xMin(), r.xMax(), x0, x1);
        CentreRange(r.yMin(), r.yMax(), y0, y1);
        box.x0 = std::max(box.x0, x0);
        box.x1 = std::min(box.x1, x1);
        box.y0 = std::max(box.y0, y0);
        box.y1 = std::min(box.y1, y1);
    };
    intersect(vp);
    if (state.scissor) {
        const Rect& s = *state.scissor;
        if (!(std::fabs(s.x) <= kViewportLimit && std::fabs(s.y) <= kViewportLimit &&
              std::fabs(s.xMax()) <= kViewportLimit && std::fabs(s.yMax()) <= kViewportLimit))
            return;
        intersect(s);
    }
    if (box.x0 >= box.x1 || box.y0 >= box.y1) return;

    const float guard = std::max(1.0f, kGuardPixels / std::max(vp.width, vp.height));
    const float halfW = vp.width * 0.5f;
    const float halfH = vp.height * 0.5f;
    auto project = [&](const Vertex& v) {
        ScreenVertex s;
        const float iw = 1.0f / v.position.w;
        const double sx = vp.x + (static_cast<double>(v.position.x) * iw + 1.0) * halfW;
        const double sy = vp.y + (static_cast<double>(v.position.y) * iw + 1.0) * halfH;
        s.x = std::llround(sx * static_cast<double>(kSub));
        s.y = std::llround(sy * static_cast<double>(kSub));
        s.z = Clamp01(v.position.z * iw * 0.5f + 0.5f);
        s.invW = iw;
        s.uv = v.uv * iw;
        s.uv2 = v.uv2 * iw;
        s.color = v.color * iw;
        return s;
    };

    // Clips, projects and sets up every triangle in index order, handing
    // each one that covers a pixel to `emit`.
    auto forEachTriangle = [&](auto&& emit) {
        Polygon poly;
        std::array<ScreenVertex, kMaxPolygon + 1> screen;
        ScreenTriangle tri;
        for (std::size_t t = 0; t < count; t += 3) {
            const Vertex& a = vertices[indices[t]];
            const Vertex& b = vertices[indices[t + 1]];
            const Vertex& c = vertices[indices[t + 2]];
            if (!Finite(a.position) || !Finite(b.position) || !Finite(c.position)) continue;
            if (Inside(a, guard) && Inside(b, guard) && Inside(c, guard)) {
                if (SetUpTriangle(project(a), project(b), project(c), state.cull, box, tri)) emit(tri);
                continue;
            }
            poly[0] = a;
            poly[1] = b;
            poly[2] = c;
            const int n = ClipPolygon(poly, 3, guard);
            if (n < 3) continue;
            for (int i = 0; i < n; ++i)
                screen[static_cast<std::size_t>(i)] = project(poly[static_cast<std::size_t>(i)]);
            for (int i = 1; i + 1 < n; ++i)
                if (SetUpTriangle(screen[0], screen[static_cast<std::size_t>(i)],
                                  screen[static_cast<std::size_t>(i + 1)], state.cull, box, tri))
                    emit(tri);
        }
    };

    const TriangleRasterizer raster(target, state, program);
    const int threads = ThreadCount();
    const int rows = box.y1 - box.y0;
    if (threads <= 1 || rows < 2 || !program.threadSafe() || program.ReadsTarget(target)) {
        forEachTriangle([&](const ScreenTriangle& tri) { raster.Draw(tri, tri.y0, tri.y1); });
        return;
    }

    // Kept between draws; a nested draw (from inside a program) gets its own.
    thread_local std::vector<ScreenTriangle> kept;
    thread_local bool keptInUse = false;
    std::vector<ScreenTriangle> own;
    std::vector<ScreenTriangle>& tris = keptInUse ? own : kept;
    struct InUse {
        bool& flag;
        bool was;
        ~InUse() { flag = was; }
    } inUse{keptInUse, keptInUse};
    keptInUse = true;
    tris.clear();
    double pixels = 0.0;
    int rowLo = box.y1, rowHi = box.y0 - 1;
    forEachTriangle([&](const ScreenTriangle& tri) {
        tris.push_back(tri);
        pixels += tri.PixelEstimate();
        rowLo = std::min(rowLo, tri.y0);
        rowHi = std::max(rowHi, tri.y1);
    });
    if (tris.empty()) return;
    WorkerPool* pool = WorkerPool::Shared();
    if (!pool || pixels < (pool->workersAwake() ? kMinParallelPixels : kMinWakePixels)) {
        for (const ScreenTriangle& tri : tris) raster.Draw(tri, tri.y0, tri.y1);
        return;
    }

    // Bands of rows, each drawn by one thread over all the triangles in
    // order: a pixel sees the same operations in the same order as on one
    // thread, so the bytes are the same. Bands are cut at multiples of
    // their height and numbered from row 0, so a row goes to the same
    // thread draw after draw and stays in its cache.
    const int covered = rowHi - rowLo + 1;
    const double byScan = pixels / (kBandPixelsPerTriangle * static_cast<double>(tris.size()));
    const int wanted =
        static_cast<int>(std::min({static_cast<double>(covered), byScan, static_cast<double>(kMaxBands)}));
    if (wanted < 2) {
        for (const ScreenTriangle& tri : tris) raster.Draw(tri, tri.y0, tri.y1);
        return;
    }
    const int height = (covered + wanted - 1) / wanted;
    const int firstBand = rowLo / height;
    const int bands = rowHi / height - firstBand + 1;
    auto drawBand = [&](int band) {
        const int lo = std::max(rowLo, (firstBand + band) * height);
        const int hi = std::min(rowHi, (firstBand + band + 1) * height - 1);
        for (const ScreenTriangle& tri : tris)
            if (tri.y0 <= hi && tri.y1 >= lo) raster.Draw(tri, lo, hi);
    };
    pool->Run(bands, threads, drawBand, firstBand);
}

int ThreadCount() {
    const int n = g_threadCount.load(std::memory_order_relaxed);
    if (n > 0) return n;
    // The caller draws a share, so one thread per CPU the process may use.
    static const int fallback = WorkerPool::WorkersForCpus(WorkerPool::AllowedCpus()) + 1;
    return fallback;
}

void SetThreadCount(int n) {
    g_threadCount.store(std::clamp(n, 0, WorkerPool::kMaxThreads), std::memory_order_relaxed);
}

bool ViewsTarget(const image::TexelView& view, const Target& target) {
    if (view.empty()) return false;
    const std::size_t texel = view.format == TextureFormat::Alpha8  ? 1
                              : view.format == TextureFormat::RGB24 ? 3
                                                                    : 4;
    // Addresses as integers: the two ranges belong to unrelated arrays.
    const auto viewBegin = reinterpret_cast<std::uintptr_t>(view.data);
    const auto viewEnd =
        viewBegin + static_cast<std::size_t>(view.width) * static_cast<std::size_t>(view.height) * texel;
    const auto planeBegin = reinterpret_cast<std::uintptr_t>(target.colors().data());
    const auto planeEnd = planeBegin + target.colors().size_bytes();
    return viewBegin < planeEnd && planeBegin < viewEnd;
}

std::vector<std::uint32_t> TriangulateStrip(int vertexCount, std::uint32_t first) {
    std::vector<std::uint32_t> out;
    if (vertexCount < 3) return out;
    out.reserve(static_cast<std::size_t>(vertexCount - 2) * 3);
    for (int i = 0; i + 2 < vertexCount; ++i) {
        const std::uint32_t v = first + static_cast<std::uint32_t>(i);
        if (i % 2 == 0)
            out.insert(out.end(), {v, v + 1, v + 2});
        else
            out.insert(out.end(), {v + 1, v, v + 2});
    }
    return out;
}

std::vector<std::uint32_t> TriangulateQuads(int vertexCount, std::uint32_t first) {
    std::vector<std::uint32_t> out;
    if (vertexCount < 4) return out;
    out.reserve(static_cast<std::size_t>(vertexCount / 4) * 6);
    for (int q = 0; q + 3 < vertexCount; q += 4) {
        const std::uint32_t a = first + static_cast<std::uint32_t>(q);
        out.insert(out.end(), {a, a + 1, a + 2, a, a + 2, a + 3});
    }
    return out;
}

}  // namespace engine::raster
