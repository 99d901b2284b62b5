// Texel sampling: wrap modes, the bilinear filter and the formats' byte layouts.
#include <gtest/gtest.h>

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
