// The rasteriser's fast paths (TextureColorProgram inlined, blend factors
// resolved per draw, one divide per triangle when w is constant) against the
// general ones: the same random scenes must come out byte for byte equal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "tests/engine/render/RasterTestUtil.h"

using namespace raster_test;

namespace {

// Draws random triangles through the rasteriser's specialised path and through slower equivalents,
// and requires identical results. A TextureColorProgram passed directly takes the fast path, while
// the same program inside Wrapped is shaded through the general one. The first test adds a third
// result, built by recording fragments and blending them one at a time with BlendPixel; the second
// compares depth and stencil planes as well. The targets being compared start as copies of one
// random target, and the generator is reseeded for each case, so a case gives the same scenes
// whichever others run.
enum class WMode { One, Shared, Varying };

struct FastCase {
    const char* name;
    BlendState blend;
    TextureFormat format;
    bool textured;
    FilterMode filter;
    TextureWrapMode wrap;
    WMode w;
    std::uint8_t colorMask = kWriteAll;
    bool alphaTest = false;
};

// Uses the one op for both colour and alpha, so a row in the table can't mix them by accident.
BlendState Blend(BlendFactor src, BlendFactor dst, BlendOp op = BlendOp::Add) {
    BlendState b = BlendState::Factors(src, dst);
    b.opRGB = b.opAlpha = op;
    return b;
}

// Colour blends as in Alpha(), but alpha becomes As + Ad * (1 - As). With As = 0.5 over Ad = 1
// that gives 1, where Alpha() would give 0.75, so a fast path that reuses the colour factors for
// alpha shows up.
BlendState SeparateAlpha() {
    BlendState b = BlendState::Alpha();
    b.srcAlpha = BlendFactor::One;
    b.dstAlpha = BlendFactor::OneMinusSrcAlpha;
    return b;
}

constexpr auto kRGBA = TextureFormat::RGBA32;
constexpr auto kBilinear = FilterMode::Bilinear;
constexpr auto kPoint = FilterMode::Point;
constexpr auto kRepeat = TextureWrapMode::Repeat;
constexpr auto kClamp = TextureWrapMode::Clamp;

const FastCase kCases[] = {
    {"alpha bilinear 2D", BlendState::Alpha(), kRGBA, true, kBilinear, kRepeat, WMode::One},
    {"alpha bilinear perspective", BlendState::Alpha(), kRGBA, true, kBilinear, kRepeat, WMode::Varying},
    {"alpha shared w", BlendState::Alpha(), kRGBA, true, kBilinear, kClamp, WMode::Shared},
    {"opaque", BlendState{}, kRGBA, true, kBilinear, kRepeat, WMode::One},
    {"one zero", Blend(BlendFactor::One, BlendFactor::Zero), kRGBA, true, kPoint, kRepeat, WMode::Varying},
    {"premultiplied", Blend(BlendFactor::One, BlendFactor::OneMinusSrcAlpha), kRGBA, true, kBilinear,
     TextureWrapMode::Mirror, WMode::One},
    {"additive", BlendState::Additive(), kRGBA, true, kBilinear, kRepeat, WMode::Varying},
    {"separate alpha factors", SeparateAlpha(), kRGBA, true, kBilinear, kRepeat, WMode::One},
    {"general factors", Blend(BlendFactor::DstColor, BlendFactor::SrcAlphaSaturate), kRGBA, true, kBilinear, kRepeat,
     WMode::One},
    {"destination alpha", Blend(BlendFactor::One, BlendFactor::DstAlpha), kRGBA, true, kBilinear, kRepeat, WMode::One},
    {"one minus destination alpha", Blend(BlendFactor::OneMinusDstAlpha, BlendFactor::One), kRGBA, true, kBilinear,
     kRepeat, WMode::One},
    {"source colour factors", Blend(BlendFactor::SrcColor, BlendFactor::OneMinusSrcColor), kRGBA, true, kBilinear,
     kRepeat, WMode::Varying},
    {"general op", Blend(BlendFactor::SrcAlpha, BlendFactor::One, BlendOp::ReverseSubtract), kRGBA, true, kPoint,
     kClamp, WMode::Varying},
    {"argb32", BlendState::Alpha(), TextureFormat::ARGB32, true, kBilinear, TextureWrapMode::MirrorOnce, WMode::One},
    {"rgb24", BlendState::Alpha(), TextureFormat::RGB24, true, kPoint, kRepeat, WMode::Varying},
    {"alpha8", BlendState::Alpha(), TextureFormat::Alpha8, true, kBilinear, kClamp, WMode::One},
    {"untextured", BlendState::Alpha(), kRGBA, false, kBilinear, kRepeat, WMode::Varying},
    {"colour mask", BlendState::Alpha(), kRGBA, true, kBilinear, kRepeat, WMode::One, kWriteR | kWriteA},
    {"alpha test", BlendState{}, kRGBA, true, kBilinear, kRepeat, WMode::Varying, kWriteAll, true},
};

// A 5x3 texture: not a power of two, so Repeat takes the modulo path too.
std::vector<std::uint8_t> RandomTexels(std::mt19937& rng) {
    // Sized for four bytes per texel, the largest format in the table; tightly packed, RGB24 needs
    // 45 of these 60 bytes and Alpha8 needs 15.
    std::vector<std::uint8_t> texels(5 * 3 * 4);
    for (std::uint8_t& b : texels) b = static_cast<std::uint8_t>(rng());
    return texels;
}

// Triangles reaching past the target (so some are clipped), a third of the
// corners on pixel centres or edges, uvs well outside 0..1, colours and tint
// beyond 0..1 so the clamps matter.
std::vector<Vertex> RandomTriangles(std::mt19937& rng, const Target& t, WMode mode, int count) {
    std::vector<Vertex> v(static_cast<std::size_t>(count) * 3);
    // A shared w of 2.5 is constant but not 1, so a path that divides once per triangle still has
    // to divide.
    const float shared = mode == WMode::Shared ? 2.5f : 1.0f;
    for (Vertex& p : v) {
        const float w = mode == WMode::Varying ? Uniform(rng, 0.3f, 4.0f) : shared;
        float x = Uniform(rng, -1.2f, 1.2f);
        float y = Uniform(rng, -1.2f, 1.2f);
        if (rng() % 3 == 0) {
            // Steps of half a pixel: with a width of 23 the random number k runs from 0 to 46 and
            // lands at pixel coordinate k / 2. Odd k hits a centre and even k an edge, where the
            // fill rule decides coverage.
            x = static_cast<float>(rng() % static_cast<unsigned>(2 * t.width() + 1)) / t.width() - 1.0f;
            y = static_cast<float>(rng() % static_cast<unsigned>(2 * t.height() + 1)) / t.height() - 1.0f;
        }
        const float z = Uniform(rng, -0.9f, 0.9f);
        // Multiplying by w cancels the later perspective divide, so the corner lands at the chosen
        // x and y whatever w is; w affects only how attributes are interpolated.
        p.position = {x * w, y * w, z * w, w};
        const float u = Uniform(rng, -2.0f, 3.0f);
        const float uv = Uniform(rng, -2.0f, 3.0f);
        p.uv = {u, uv};
        const float r = Uniform(rng, -0.2f, 1.3f);
        const float g = Uniform(rng, 0.0f, 1.0f);
        const float b = Uniform(rng, 0.0f, 1.0f);
        const float a = Uniform(rng, -0.1f, 1.2f);
        p.color = {r, g, b, a};
    }
    return v;
}

// Shade through the virtual call with a full fragment: the general path.
FunctionProgram Wrapped(const FragmentProgram& p) {
    // The lambda holds a reference, so the wrapped program must outlive the result. Both callers
    // pass the result straight to a draw while the program is still in scope.
    return FunctionProgram([&p](const Fragment& f, Color& out) { return p.Shade(f, out); });
}

// A fragment's position and colour as the program gave them, before alpha test, blending and
// colour mask.
struct Shaded {
    int x, y;
    Color color;
};

TEST(RasterFastPath, TexturedDrawsMatchTheGeneralPathByteForByte) {
    constexpr int kScenes = 12;
    for (const FastCase& c : kCases) {
        SCOPED_TRACE(c.name);
        std::mt19937 rng(20240601);
        // The generator runs on from scene to scene, so the scenes of a case differ in texels,
        // background and triangles.
        for (int scene = 0; scene < kScenes; ++scene) {
            SCOPED_TRACE(scene);
            const std::vector<std::uint8_t> texels = RandomTexels(rng);
            TextureColorProgram program;
            if (c.textured) {
                program.texture.data = texels.data();
                program.texture.width = 5;
                program.texture.height = 3;
                program.texture.format = c.format;
                program.texture.filter = c.filter;
                program.texture.wrapU = program.texture.wrapV = c.wrap;
            }
            program.textureST = {1.5f, -0.75f, 0.25f, 0.1f};
            program.tint = {1.1f, 0.9f, 0.8f, 0.95f};

            Target fast(23, 17);
            RandomColors(rng, fast);
            // Copied after the random fill, because blending reads the destination and all three
            // must start from the same bytes.
            Target general = fast, replayed = fast;
            DrawState s;
            s.blend = c.blend;
            s.colorMask = c.colorMask;
            s.alphaTest = c.alphaTest;
            s.alphaCutoff = 0.4f;
            const std::vector<Vertex> v = RandomTriangles(rng, fast, c.w, 12);
            std::vector<std::uint32_t> idx(v.size());
            for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<std::uint32_t>(i);

            DrawTriangles(fast, s, v, idx, program);
            DrawTriangles(general, s, v, idx, Wrapped(program));

            // Fragments from the general path, blended one by one with
            // BlendPixel: the reference for the per-draw blend choice.
            std::vector<Shaded> shaded;
            FunctionProgram record([&](const Fragment& f, Color& out) {
                program.Shade(f, out);
                shaded.push_back({f.x(), f.y(), out});
                // Discards each fragment after recording it, so this draw leaves the replayed
                // target at its starting colours. The list keeps the order in which fragments were
                // shaded, which matters where triangles overlap.
                return false;
            });
            DrawTriangles(replayed, s, v, idx, record);
            for (const Shaded& f : shaded) {
                // The recording happens before the alpha test, so the test is repeated here, with
                // the cutoff itself passing.
                if (c.alphaTest && f.color.a < s.alphaCutoff) continue;
                // Read again for each fragment, so one that overlaps an earlier fragment blends
                // over that one's result.
                const Color32 dst = replayed.GetPixel(f.x, f.y);
                const Color32 b = BlendPixel(s.blend, f.color, dst);
                Color32 out = dst;
                for (int ch = 0; ch < 4; ++ch) {
                    // Relies on the green and blue bits lying directly below red, one shift each;
                    // alpha is picked by name. With a mask of red and alpha, channels 1 and 2 keep
                    // the destination's bytes.
                    const int bit = ch == 3 ? kWriteA : (kWriteR >> ch);
                    if (c.colorMask & bit) out[ch] = b[ch];
                }
                replayed.SetPixel(f.x, f.y, out);
            }
            // Guards against a scene that covers almost nothing, where equal targets would prove
            // little.
            ASSERT_GT(shaded.size(), 50u);

            // Counts mismatches so that a broken path gives one failure per scene instead of up to
            // 391, one for each pixel.
            int differ = 0;
            for (int y = 0; y < fast.height(); ++y)
                for (int x = 0; x < fast.width(); ++x) {
                    if (fast.GetPixel(x, y) != general.GetPixel(x, y) ||
                        fast.GetPixel(x, y) != replayed.GetPixel(x, y))
                        ++differ;
                }
            EXPECT_EQ(differ, 0);
        }
    }
}

TEST(RasterFastPath, DepthAndStencilMatchTheGeneralPath) {
    struct DepthCase {
        const char* name;
        CompareFunc depthTest;
        bool depthWrite;
        bool stencil;
    };
    const DepthCase cases[] = {
        {"less and write", CompareFunc::Less, true, false},
        {"always without write (skipped)", CompareFunc::Always, false, true},
        {"always with write", CompareFunc::Always, true, false},
        {"greater, no write, stencil", CompareFunc::Greater, false, true},
        // LEqual without stencil is the plain depth path; with it, the general one.
        {"lequal and write", CompareFunc::LEqual, true, false},
        {"lequal, no write", CompareFunc::LEqual, false, false},
        {"lequal, stencil", CompareFunc::LEqual, true, true},
    };
    for (const DepthCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 rng(99);
        const std::vector<std::uint8_t> texels = RandomTexels(rng);
        TextureColorProgram program;
        program.texture.data = texels.data();
        program.texture.width = 5;
        program.texture.height = 3;
        Target fast(19, 21, true, true);
        RandomColors(rng, fast);
        // Random stored depths make fragments of a single triangle pass at some pixels and fail at
        // others.
        for (float& d : fast.depth()) d = Uniform(rng, 0.0f, 1.0f);
        // Values 0 to 3 lie around the reference of 2, so the GEqual compare below meets both
        // passing and failing pixels.
        for (std::uint8_t& st : fast.stencil()) st = static_cast<std::uint8_t>(rng() % 4);
        Target general = fast;
        DrawState s;
        s.blend = BlendState::Alpha();
        s.depthTest = c.depthTest;
        s.depthWrite = c.depthWrite;
        s.stencil.enabled = c.stencil;
        s.stencil.ref = 2;
        s.stencil.compare = CompareFunc::GEqual;
        // Three different operations make a wrong branch visible: a stored 0 becomes 1 on a pass,
        // 255 on a stencil fail and 2 on a depth fail.
        s.stencil.pass = StencilOp::IncrSat;
        s.stencil.fail = StencilOp::Invert;
        s.stencil.zFail = StencilOp::Replace;
        const std::vector<Vertex> v = RandomTriangles(rng, fast, WMode::Varying, 10);
        std::vector<std::uint32_t> idx(v.size());
        for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<std::uint32_t>(i);
        DrawTriangles(fast, s, v, idx, program);
        DrawTriangles(general, s, v, idx, Wrapped(program));
        // The general target began as a copy of the fast one, so the planes have equal length and
        // the one-ended ranges stay in bounds. Depth is compared without a tolerance: both paths
        // must compute the very same float.
        EXPECT_TRUE(std::equal(fast.colors().begin(), fast.colors().end(), general.colors().begin()));
        EXPECT_TRUE(std::equal(fast.depth().begin(), fast.depth().end(), general.depth().begin()));
        EXPECT_TRUE(std::equal(fast.stencil().begin(), fast.stencil().end(), general.stencil().begin()));
    }
}

}  // namespace
