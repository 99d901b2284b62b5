// Blend factors, ops, colour mask and alpha test as drawn pixels.
#include <gtest/gtest.h>

#include "tests/engine/render/RasterTestUtil.h"

using namespace raster_test;

namespace {

// Draws one constant colour over a uniformly filled target and compares the stored bytes with
// results worked out by hand. The blend tests differ only in the DrawState they pass to DrawOnce,
// which fills a fresh 2x2 target, draws over all of it and returns one pixel. The alpha test cases
// draw on their own targets, because they also read depth and stencil or need a program that
// decides per pixel.
constexpr Color kSrc{0.8f, 0.4f, 0.2f, 0.6f};
constexpr Color32 kDst{51, 102, 153, 204};  // 0.2 0.4 0.6 0.8

// One factor with its two expected results; Zero on the other side of the blend isolates it. For
// DstColor as source factor, red is 0.8 * 0.2 = 0.16, which is 40.8 and is stored as 41.
struct FactorCase {
    BlendFactor factor;
    Color32 srcTimesFactor;  // src * F + dst * Zero
    Color32 dstTimesFactor;  // src * Zero + dst * F
};

// Worked out by hand from kSrc and kDst, rounded to the nearest byte.
const FactorCase kFactors[] = {
    {BlendFactor::Zero, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {BlendFactor::One, {204, 102, 51, 153}, {51, 102, 153, 204}},
    {BlendFactor::DstColor, {41, 41, 31, 122}, {10, 41, 92, 163}},
    {BlendFactor::SrcColor, {163, 41, 10, 92}, {41, 41, 31, 122}},
    {BlendFactor::OneMinusDstColor, {163, 61, 20, 31}, {41, 61, 61, 41}},
    {BlendFactor::SrcAlpha, {122, 61, 31, 92}, {31, 61, 92, 122}},
    {BlendFactor::OneMinusSrcColor, {41, 61, 41, 61}, {10, 61, 122, 82}},
    {BlendFactor::DstAlpha, {163, 82, 41, 122}, {41, 82, 122, 163}},
    {BlendFactor::OneMinusDstAlpha, {41, 20, 10, 31}, {10, 20, 31, 41}},
    // Colour: min(As, 1 - Ad) = 0.2; alpha: 1.
    {BlendFactor::SrcAlphaSaturate, {41, 20, 10, 153}, {10, 20, 31, 204}},
    {BlendFactor::OneMinusSrcAlpha, {82, 41, 20, 61}, {20, 41, 61, 82}},
};

// The target is new on each call, so several draws in one test never blend over each other's
// results.
Color32 DrawOnce(const DrawState& s, Color src, Color32 dst) {
    Target t(2, 2);
    for (Color32& p : t.colors()) p = dst;
    DrawFull(t, s, Solid(src));
    // Every pixel went the same way.
    EXPECT_EQ(CountIf(t, t.GetPixel(0, 0)), 4);
    return t.GetPixel(1, 1);
}

TEST(RasterBlend, FactorsKeepTheirNumbers) {
    // Ties each row's position to the enum value, so the rows must stay in enum order. The bound
    // is the table's length and has to grow with it.
    for (int i = 0; i < 11; ++i) EXPECT_EQ(static_cast<int>(kFactors[i].factor), i);
}

TEST(RasterBlend, EachFactorOnSourceAndDestination) {
    for (const FactorCase& c : kFactors) {
        SCOPED_TRACE(static_cast<int>(c.factor));
        DrawState s;
        s.blend = BlendState::Factors(c.factor, BlendFactor::Zero);
        EXPECT_EQ(DrawOnce(s, kSrc, kDst), c.srcTimesFactor);
        // BlendPixel must agree with the drawn result, since the fast path tests use it as their
        // reference.
        EXPECT_EQ(BlendPixel(s.blend, kSrc, kDst), c.srcTimesFactor);
        s.blend = BlendState::Factors(BlendFactor::Zero, c.factor);
        EXPECT_EQ(DrawOnce(s, kSrc, kDst), c.dstTimesFactor);
    }
}

TEST(RasterBlend, AlphaBlendOverOpaque) {
    DrawState s;
    s.blend = BlendState::Alpha();
    // r = 0.5 -> 127.5 rounds to the even 128; a = 0.25 + 0.5 = 0.75 -> 191.25.
    EXPECT_EQ(DrawOnce(s, {1, 0, 0, 0.5f}, {0, 0, 255, 255}), Color32(128, 0, 128, 191));
}

TEST(RasterBlend, SeparateAlphaFactorsAndOps) {
    DrawState s;
    s.blend.enabled = true;
    s.blend.srcRGB = BlendFactor::One;
    s.blend.dstRGB = BlendFactor::One;
    // Red is 0.2 - 0.8, which clamps to 0; green cancels out; blue is 0.6 - 0.2 = 0.4, stored as
    // 102.
    s.blend.opRGB = BlendOp::ReverseSubtract;  // dst - src
    s.blend.srcAlpha = BlendFactor::Zero;
    s.blend.dstAlpha = BlendFactor::One;  // keeps the stored alpha
    EXPECT_EQ(DrawOnce(s, kSrc, kDst), Color32(0, 0, 102, 204));
    s.blend.opRGB = BlendOp::Subtract;  // src - dst
    EXPECT_EQ(DrawOnce(s, kSrc, kDst), Color32(153, 0, 0, 204));
    // Min and Max ignore the factors. Alpha is min(0.6, 0.8) = 0.6, stored as 153; with srcAlpha
    // still Zero, applying the factors would give 0.
    s.blend.opRGB = BlendOp::Max;
    s.blend.opAlpha = BlendOp::Min;
    EXPECT_EQ(DrawOnce(s, kSrc, kDst), Color32(204, 102, 153, 153));
}

TEST(RasterBlend, SourceAndResultClampToUnitRange) {
    DrawState off;
    EXPECT_EQ(DrawOnce(off, {2.0f, -1.0f, 0.5f, 1.0f}, kDst), Color32(255, 0, 128, 255));
    DrawState add;
    add.blend = BlendState::Additive();
    // Source clamped to 1 before blending: 1 + 0.2 saturates, -1 adds nothing.
    EXPECT_EQ(DrawOnce(add, {2.0f, -1.0f, 0.0f, 0.0f}, kDst), Color32(255, 102, 153, 204));
}

TEST(RasterBlend, ColorMaskKeepsUnmaskedChannels) {
    DrawState s;
    // Blending is off, so the written channels take the source's 255 while green and blue keep 102
    // and 153.
    s.colorMask = kWriteR | kWriteA;
    EXPECT_EQ(DrawOnce(s, {1, 1, 1, 1}, kDst), Color32(255, 102, 153, 255));
    s.colorMask = 0;
    EXPECT_EQ(DrawOnce(s, {1, 1, 1, 1}, kDst), kDst);
}

TEST(RasterAlphaTest, DiscardsBelowTheCutoffOnly) {
    struct Case {
        bool enabled;
        float alpha;
        bool drawn;
    };
    // The cutoff itself passes: 0.5 is drawn and 0.49 is not. With the test off, even alpha 0 is
    // drawn.
    const Case cases[] = {{true, 0.49f, false}, {true, 0.5f, true}, {true, 0.9f, true}, {false, 0.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alpha);
        Target t(2, 2, true, true);
        DrawState s;
        s.alphaTest = c.enabled;
        s.alphaCutoff = 0.5f;
        s.depthWrite = true;
        s.stencil.enabled = true;
        s.stencil.ref = 7;
        // Replace would store 7 for a surviving fragment, so a 0 read back shows that the discard
        // came before the stencil update.
        s.stencil.pass = StencilOp::Replace;
        DrawFull(t, s, Solid({1, 1, 1, c.alpha}), 0.25f);
        EXPECT_EQ(t.GetPixel(0, 1).r, c.drawn ? 255 : 0);
        // A discarded fragment leaves depth and stencil alone too.
        EXPECT_EQ(t.GetDepth(0, 1), c.drawn ? 0.25f : 1.0f);
        EXPECT_EQ(t.GetStencil(0, 1), c.drawn ? 7 : 0);
    }
}

TEST(RasterAlphaTest, ProgramDiscardMasksPixels) {
    Target t(4, 1);
    FunctionProgram checker([](const Fragment& f, Color& out) {
        out = Color::white();
        // Returning false drops the fragment even though its colour is already set, so odd columns
        // keep the cleared zeros.
        return f.x() % 2 == 0;
    });
    DrawFull(t, DrawState{}, checker);
    EXPECT_EQ(t.GetPixel(0, 0), Color32(255, 255, 255, 255));
    EXPECT_EQ(t.GetPixel(1, 0), Color32(0, 0, 0, 0));
    EXPECT_EQ(t.GetPixel(2, 0), Color32(255, 255, 255, 255));
    EXPECT_EQ(t.GetPixel(3, 0), Color32(0, 0, 0, 0));
}

}  // namespace
