// Texel sampling: wrap modes, the bilinear filter and the formats' byte layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/image/TexelView.h"
#include "engine/math/Color32.h"

using namespace engine;
using namespace engine::image;

namespace {

// 2x2 RGBA32, bottom row first: (0,0) red, (1,0) green, (0,1) blue, (1,1) white.
const std::uint8_t kTexels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};

TexelView View(FilterMode filter, TextureWrapMode wrap) {
    TexelView v;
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

TEST(TexelSample, PointFollowsTheWrapMode) {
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

TEST(TexelSample, BilinearWeighsTexelCentres) {
    const TexelView clamp = View(FilterMode::Bilinear, TextureWrapMode::Clamp);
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
    ExpectColor(Sample(TexelView{}, {0.3f, 0.3f}), Color::white());
}

// Inside the texture the filter reads texel pairs at once and skips the wrap
// rules; at the edges it wraps each texel. Both must give what weighing the
// four wrapped texels one by one gives, to the bit, whatever the alpha.
TEST(TexelSample, BilinearMatchesTexelByTexelWeighing) {
    // Columns opaque, transparent, half and nearly transparent, with colour in each.
    const std::uint8_t rgba[4 * 3 * 4] = {
        200, 10, 30, 255, 0,  255, 90,  0,   17,  140, 250, 128, 255, 255, 255, 3,
        5,   60, 90, 255, 40, 0,   200, 0,   99,  1,   77,  127, 30,  200, 10,  1,
        255, 0,  0,  255, 0,  0,   0,   0,   128, 128, 128, 129, 12,  34,  56,  2,
    };
    std::uint8_t argb[sizeof rgba];
    for (std::size_t i = 0; i < sizeof rgba; i += 4) {
        argb[i] = rgba[i + 3];
        for (int c = 0; c < 3; ++c) argb[i + 1 + c] = rgba[i + static_cast<std::size_t>(c)];
    }
    struct Size {
        int width, height;
    };
    const Size sizes[] = {{4, 3}, {1, 3}, {4, 1}};  // one-texel-wide sizes never count as inside
    const TextureWrapMode wraps[] = {TextureWrapMode::Clamp, TextureWrapMode::Repeat, TextureWrapMode::Mirror,
                                     TextureWrapMode::MirrorOnce};
    // Interior, texel centres, edge texels, outside on every side.
    const Vector2 uvs[] = {{0.4f, 0.5f},    {0.375f, 0.5f}, {0.61f, 0.37f}, {0.02f, 0.5f},  {0.98f, 0.5f},
                           {0.5f, 0.03f},   {0.5f, 0.97f},  {0.0f, 0.0f},   {1.0f, 1.0f},   {-0.3f, 0.4f},
                           {1.7f, 0.6f},    {0.45f, -2.2f}, {0.33f, 1.15f}, {-1.01f, -0.99f}, {5.123f, 0.77f}};
    for (const Size& size : sizes)
        for (TextureWrapMode wrap : wraps)
            for (const Vector2& uv : uvs) {
                SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << " wrap "
                                                << static_cast<int>(wrap) << " uv " << uv.x << "," << uv.y);
                TexelView view;
                view.data = rgba;
                view.width = size.width;
                view.height = size.height;
                view.filter = FilterMode::Bilinear;
                view.wrapU = view.wrapV = wrap;
                // The views read the first rows of the 4-wide table as packed rows of their own width.
                const float sx = uv.x * static_cast<float>(size.width) - 0.5f;
                const float sy = uv.y * static_cast<float>(size.height) - 0.5f;
                const int x0 = static_cast<int>(std::floor(sx));
                const int y0 = static_cast<int>(std::floor(sy));
                const float tx = std::clamp(sx - static_cast<float>(x0), 0.0f, 1.0f);
                const float ty = std::clamp(sy - static_cast<float>(y0), 0.0f, 1.0f);
                const Color c00 = view.Texel(x0, y0), c10 = view.Texel(x0 + 1, y0);
                const Color c01 = view.Texel(x0, y0 + 1), c11 = view.Texel(x0 + 1, y0 + 1);
                float want[4];
                for (int c = 0; c < 4; ++c) {
                    const float bottom = c00[c] + (c10[c] - c00[c]) * tx;
                    const float top = c01[c] + (c11[c] - c01[c]) * tx;
                    want[c] = bottom + (top - bottom) * ty;
                }
                const Color got = Sample(view, uv);
                view.data = argb;
                view.format = TextureFormat::ARGB32;
                const Color other = Sample(view, uv);
                for (int c = 0; c < 4; ++c) {
                    EXPECT_EQ(got[c], want[c]) << "channel " << c;
                    EXPECT_EQ(other[c], want[c]) << "ARGB32 channel " << c;
                }
            }
}

TEST(TexelSample, FormatsDecodeTheirByteLayout) {
    const std::uint8_t bytes[] = {10, 20, 30, 40};
    TexelView v;
    v.data = bytes;
    v.width = v.height = 1;
    v.format = TextureFormat::ARGB32;
    EXPECT_EQ(Color32(v.Texel(0, 0)), Color32(20, 30, 40, 10));
    v.format = TextureFormat::RGB24;
    EXPECT_EQ(Color32(v.Texel(0, 0)), Color32(10, 20, 30, 255));
    v.format = TextureFormat::Alpha8;
    EXPECT_EQ(Color32(v.Texel(0, 0)), Color32(255, 255, 255, 10));
}

}  // namespace
