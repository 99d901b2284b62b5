// Textured drawing, near-plane clipping and perspective-correct interpolation.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/assets/Texture2D.h"
#include "engine/math/Matrix4x4.h"
#include "support/RuntimeTest.h"
#include "tests/engine/render/RasterTestUtil.h"

using namespace raster_test;

namespace {

class RasterSampleTexture : public RuntimeTest {};

TEST_F(RasterSampleTexture, DrawsATextureWithScaleAndWrap) {
    Texture2D tex(2, 1);
    tex.SetPixel(0, 0, Color::red());
    tex.SetPixel(1, 0, Color::green());
    tex.Apply();
    tex.set_filterMode(FilterMode::Point);
    Target t(8, 1);
    TextureColorProgram program(tex.View());
    program.textureST = {2.0f, 1.0f, 0.0f, 0.0f};  // twice across
    program.tint = {1.0f, 1.0f, 1.0f, 0.5f};
    DrawFull(t, DrawState{}, program);
    const Color32 r{255, 0, 0, 128}, g{0, 255, 0, 128};
    const Color32 repeat[] = {r, r, g, g, r, r, g, g};
    for (int x = 0; x < 8; ++x) EXPECT_EQ(t.GetPixel(x, 0), repeat[x]) << x;

    tex.set_wrapMode(TextureWrapMode::Clamp);
    program.texture = tex.View();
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
