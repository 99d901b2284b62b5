// Texture sampling, near-plane clipping and perspective-correct interpolation.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/assets/Texture2D.h"
#include "engine/math/Matrix4x4.h"
#include "support/RuntimeTest.h"
#include "tests/engine/render/RasterTestUtil.h"

using namespace raster_test;

namespace {

// 2x2 RGBA32, bottom row first: (0,0) red, (1,0) green, (0,1) blue, (1,1) white.
const std::uint8_t kTexels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};

TextureView View(FilterMode filter, TextureWrapMode wrap) {
    TextureView v;
    v.data = kTexels;
    v.width = 2;
    v.height = 2;
    v.filter = filter;
    v.wrapU = v.wrapV = wrap;
    return v;
}

void ExpectColor(const Color& got, const Color& want) {
    EXPECT_NEAR(got.r, want.r, 1e-5f);
    EXPECT_NEAR(got.g, want.g, 1e-5f);
    EXPECT_NEAR(got.b, want.b, 1e-5f);
    EXPECT_NEAR(got.a, want.a, 1e-5f);
}

TEST(RasterSample, PointFollowsTheWrapMode) {
    struct Case {
        TextureWrapMode wrap;
        float u;
        Color expected;  // along the bottom row
    };
    const Color red = Color::red(), green = Color::green();
    const Case cases[] = {
        {TextureWrapMode::Repeat, 0.25f, red},   {TextureWrapMode::Repeat, 1.25f, red},
        {TextureWrapMode::Repeat, -0.25f, green}, {TextureWrapMode::Clamp, 1.25f, green},
        {TextureWrapMode::Clamp, -0.25f, red},   {TextureWrapMode::Clamp, 7.0f, green},
        {TextureWrapMode::Mirror, 1.25f, green}, {TextureWrapMode::Mirror, 1.75f, red},
        {TextureWrapMode::Mirror, -0.25f, red},  {TextureWrapMode::MirrorOnce, -0.25f, red},
        {TextureWrapMode::MirrorOnce, -0.75f, green}, {TextureWrapMode::MirrorOnce, -3.0f, green},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.wrap) << " u " << c.u);
        ExpectColor(Sample(View(FilterMode::Point, c.wrap), {c.u, 0.25f}), c.expected);
    }
}

TEST(RasterSample, BilinearWeighsTexelCentres) {
    const TextureView clamp = View(FilterMode::Bilinear, TextureWrapMode::Clamp);
    // The centre of the texture is the mean of the four texels.
    ExpectColor(Sample(clamp, {0.5f, 0.5f}), {0.5f, 0.5f, 0.5f, 1.0f});
    // On a texel centre, that texel alone.
    ExpectColor(Sample(clamp, {0.75f, 0.25f}), Color::green());
    // Halfway along the bottom row.
    ExpectColor(Sample(clamp, {0.5f, 0.25f}), {0.5f, 0.5f, 0.0f, 1.0f});
    // At the corner, clamp holds the edge texel; repeat blends in the far side.
    ExpectColor(Sample(clamp, {0.0f, 0.0f}), Color::red());
    ExpectColor(Sample(View(FilterMode::Bilinear, TextureWrapMode::Repeat), {0.0f, 0.0f}), {0.5f, 0.5f, 0.5f, 1.0f});
    // Trilinear has no mip levels to use and samples as bilinear.
    ExpectColor(Sample(View(FilterMode::Trilinear, TextureWrapMode::Clamp), {0.5f, 0.5f}), {0.5f, 0.5f, 0.5f, 1.0f});
    // No texture samples as white.
    ExpectColor(Sample(TextureView{}, {0.3f, 0.3f}), Color::white());
}

TEST(RasterSample, FormatsDecodeTheirByteLayout) {
    const std::uint8_t bytes[] = {10, 20, 30, 40};
    TextureView v;
    v.data = bytes;
    v.width = v.height = 1;
    v.format = TextureFormat::ARGB32;
    EXPECT_EQ(Color32(v.Texel(0, 0)), Color32(20, 30, 40, 10));
    v.format = TextureFormat::RGB24;
    EXPECT_EQ(Color32(v.Texel(0, 0)), Color32(10, 20, 30, 255));
    v.format = TextureFormat::Alpha8;
    EXPECT_EQ(Color32(v.Texel(0, 0)), Color32(255, 255, 255, 10));
}

class RasterSampleTexture : public RuntimeTest {};

TEST_F(RasterSampleTexture, DrawsATextureWithScaleAndWrap) {
    Texture2D tex(2, 1);
    tex.SetPixel(0, 0, Color::red());
    tex.SetPixel(1, 0, Color::green());
    tex.Apply();
    tex.set_filterMode(FilterMode::Point);
    Target t(8, 1);
    TextureColorProgram program(TextureView::Of(tex));
    program.textureST = {2.0f, 1.0f, 0.0f, 0.0f};  // twice across
    program.tint = {1.0f, 1.0f, 1.0f, 0.5f};
    DrawFull(t, DrawState{}, program);
    const Color32 r{255, 0, 0, 128}, g{0, 255, 0, 128};
    const Color32 repeat[] = {r, r, g, g, r, r, g, g};
    for (int x = 0; x < 8; ++x) EXPECT_EQ(t.GetPixel(x, 0), repeat[x]) << x;

    tex.set_wrapMode(TextureWrapMode::Clamp);
    program.texture = TextureView::Of(tex);
    DrawFull(t, DrawState{}, program);
    const Color32 clamp[] = {r, r, g, g, g, g, g, g};
    for (int x = 0; x < 8; ++x) EXPECT_EQ(t.GetPixel(x, 0), clamp[x]) << x;
}

TEST(RasterClip, NearPlaneCutsOffThePartBehindIt) {
    // w = 1 and z running -3 .. 1 left to right: z >= -w holds on the right half only.
    Target t(8, 4, true);
    const std::vector<Vertex> v = {ClipVertex(-1, -1, -3, 1), ClipVertex(1, -1, 1, 1), ClipVertex(1, 1, 1, 1), ClipVertex(-1, 1, -3, 1)};
    DrawState s;
    s.depthTest = CompareFunc::Always;
    s.depthWrite = true;
    // Added once per pixel: the diagonal, cut by the plane, neither cracks nor overlaps.
    s.blend = BlendState::Additive();
    DrawTriangles(t, s, v, TriangulateQuads(4), Solid({0.25f, 0.25f, 0.25f, 0.25f}));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(t.GetPixel(x, y).r, x >= 4 ? 64 : 0) << x << "," << y;
    // Window depth equals device x here: 0 on the near plane mid-screen.
    EXPECT_NEAR(t.GetDepth(4, 0), 0.125f, 1e-6f);
    EXPECT_NEAR(t.GetDepth(7, 0), 0.875f, 1e-6f);
}

TEST(RasterClip, VertexBehindTheCameraDrawsOnlyTheVisibleTrapezoid) {
    // Two corners 2 in front of the camera, one 3 behind it, near plane 1.
    // Clipped at z = -1 the triangle projects to a trapezoid between
    // y = -0.8 and -0.5 in device space, rows 2..4 of a 20x20 target.
    const Matrix4x4 proj = Matrix4x4::Perspective(90.0f, 1.0f, 1.0f, 100.0f);
    auto clip = [&](float x, float y, float z) {
        Vertex v;
        v.position = proj * Vector4(x, y, z, 1.0f);
        return v;
    };
    const std::vector<Vertex> v = {clip(-1, -1, -2), clip(1, -1, -2), clip(0, 0, 3)};
    Target t(20, 20);
    const std::uint32_t idx[] = {0, 1, 2};
    DrawTriangles(t, DrawState{}, v, idx, Solid(Color::white()));
    int drawn = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            if (t.GetPixel(x, y).r == 255) {
                ++drawn;
                EXPECT_TRUE(y >= 2 && y < 5) << x << "," << y;
            }
    EXPECT_GT(drawn, 30);
    EXPECT_EQ(t.GetPixel(10, 3).r, 255);

    // Entirely behind (w <= 0): nothing, and no trouble.
    const std::vector<Vertex> behind = {clip(-1, -1, 2), clip(1, -1, 2), clip(0, 1, 0)};
    Target u(20, 20);
    DrawTriangles(u, DrawState{}, behind, idx, Solid(Color::white()));
    const std::vector<Vertex> degenerate = {ClipVertex(0, 0, 0, 0), ClipVertex(1, 0, 0, 0), ClipVertex(NAN, 1, 0, 1)};
    DrawTriangles(u, DrawState{}, degenerate, idx, Solid(Color::white()));
    EXPECT_EQ(CountIf(u, Color32()), 400);
}

TEST(RasterInterpolate, UvAndColourArePerspectiveCorrect) {
    // A full-screen quad whose right side is three times as far (w = 3) as
    // its left (w = 1). Across the screen at fraction a, u = a / (3 - 2a);
    // affine interpolation would give u = a.
    const float w0 = 1.0f, w1 = 3.0f;
    std::vector<Vertex> v(4);
    v[0].position = {-w0, -w0, 0, w0};
    v[1].position = {w1, -w1, 0, w1};
    v[2].position = {w1, w1, 0, w1};
    v[3].position = {-w0, w0, 0, w0};
    v[0].uv = {0, 0};
    v[1].uv = {1, 0};
    v[2].uv = {1, 1};
    v[3].uv = {0, 1};
    v[0].color = v[3].color = Color::black();
    v[1].color = v[2].color = Color::white();
    const int size = 16;
    Target t(size, size);
    std::vector<float> us(size * size, -1.0f), reds(size * size, -1.0f);
    FunctionProgram record([&](const Fragment& f, Color& out) {
        us[f.y() * size + f.x()] = f.uv.x;
        reds[f.y() * size + f.x()] = f.color.r;
        out = Color::white();
        return true;
    });
    DrawTriangles(t, DrawState{}, v, TriangulateQuads(4), record);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float a = (x + 0.5f) / size;
            const float expected = a / (3.0f - 2.0f * a);
            EXPECT_NEAR(us[y * size + x], expected, 2e-5f) << x << "," << y;
            EXPECT_NEAR(reds[y * size + x], expected, 2e-5f) << x << "," << y;
        }
    // Mid-screen the affine answer would be about 0.53.
    EXPECT_LT(us[8], 0.3f);
}

}  // namespace
