// Coverage: fill rule, shared edges, strips and quads, culling, scissor and
// viewport.
#include <gtest/gtest.h>

#include <vector>

#include "tests/engine/render/RasterTestUtil.h"

using namespace raster_test;

namespace {

// One/One of a quarter grey: a pixel hit once reads 64, twice 128.
constexpr Color kQuarter{0.25f, 0.25f, 0.25f, 0.25f};
constexpr Color32 kOnce{64, 64, 64, 64};

DrawState Additive() {
    DrawState s;
    s.blend = BlendState::Additive();
    return s;
}

TEST(RasterFill, EdgesThroughPixelCentresFollowTopLeft) {
    // Edges at x = 0.5 / 7.5 and y = 0.5 / 7.5 run through pixel centres:
    // the left and top (upper, y up) edges keep theirs, right and bottom do not.
    Target t(8, 8);
    DrawRect(t, Additive(), Solid(kQuarter), 0.5f, 0.5f, 7.5f, 7.5f);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool inside = x <= 6 && y >= 1;
            EXPECT_EQ(t.GetPixel(x, y), inside ? kOnce : Color32()) << x << "," << y;
        }
}

TEST(RasterFill, QuadHalvesCoverEachPixelOnce) {
    // The diagonal of an 8x8 quad runs through every diagonal pixel centre.
    Target t(8, 8);
    DrawFull(t, Additive(), Solid(kQuarter));
    EXPECT_EQ(CountIf(t, kOnce), 64);
}

TEST(RasterFill, JitteredMeshHasNoCracksOrOverlaps) {
    // A 6x6-cell mesh over a 24x24 target with interior corners moved off the
    // grid, some onto pixel centres and edges, cells split both ways.
    Target t(24, 24);
    const int n = 7;
    std::vector<Vertex> v;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            float x = i * 4.0f;
            float y = j * 4.0f;
            if (i > 0 && i < n - 1 && j > 0 && j < n - 1) {
                x += static_cast<float>((i * 7 + j * 3) % 5) * 0.5f - 1.0f + 0.137f * static_cast<float>(j % 2);
                y += static_cast<float>((i * 5 + j * 11) % 4) * 0.5f - 0.75f;
            }
            v.push_back(PixelVertex(t, x, y));
        }
    std::vector<std::uint32_t> idx;
    for (int j = 0; j + 1 < n; ++j)
        for (int i = 0; i + 1 < n; ++i) {
            const std::uint32_t a = j * n + i, b = a + 1, c = a + n + 1, d = a + n;
            if ((i + j) % 2 == 0)
                idx.insert(idx.end(), {a, b, c, a, c, d});
            else
                idx.insert(idx.end(), {a, b, d, b, c, d});
        }
    DrawTriangles(t, Additive(), v, idx, Solid(kQuarter));
    EXPECT_EQ(CountIf(t, kOnce), 24 * 24);
}

TEST(RasterTriangulate, StripAndQuadIndexLists) {
    EXPECT_EQ(TriangulateStrip(5), (std::vector<std::uint32_t>{0, 1, 2, 2, 1, 3, 2, 3, 4}));
    EXPECT_EQ(TriangulateStrip(4, 10), (std::vector<std::uint32_t>{10, 11, 12, 12, 11, 13}));
    EXPECT_TRUE(TriangulateStrip(2).empty());
    EXPECT_EQ(TriangulateQuads(8), (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    // A trailing incomplete quad is left out.
    EXPECT_EQ(TriangulateQuads(7, 4), (std::vector<std::uint32_t>{4, 5, 6, 4, 6, 7}));
    EXPECT_TRUE(TriangulateQuads(3).empty());
}

TEST(RasterTriangulate, StripDrawsABandWithoutGapsOrBackFaces) {
    // A strip across a 16x4 band in a 16x8 target,
    // with back faces culled: a flipped odd triangle would leave holes.
    Target t(16, 8);
    std::vector<Vertex> v;
    // Top, bottom, top, ...: the first triangle winds counter-clockwise.
    for (int i = 0; i <= 8; ++i) {
        v.push_back(PixelVertex(t, i * 2.0f, 6.0f));
        v.push_back(PixelVertex(t, i * 2.0f, 2.0f));
    }
    DrawState s = Additive();
    s.cull = CullMode::Back;
    DrawTriangles(t, s, v, TriangulateStrip(static_cast<int>(v.size())), Solid(kQuarter));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(t.GetPixel(x, y), (y >= 2 && y < 6) ? kOnce : Color32()) << x << "," << y;
}

TEST(RasterCull, FrontIsCounterClockwiseInWindowSpace) {
    struct Case {
        CullMode cull;
        bool ccwDrawn;
        bool cwDrawn;
    };
    const Case cases[] = {{CullMode::Off, true, true}, {CullMode::Back, true, false}, {CullMode::Front, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.cull));
        Target t(4, 4);
        const std::vector<Vertex> v = {PixelVertex(t, 0, 0), PixelVertex(t, 4, 0), PixelVertex(t, 0, 4)};
        DrawState s;
        s.cull = c.cull;
        bool sawFront = false, sawBack = false;
        FunctionProgram p([&](const Fragment& f, Color& out) {
            (f.frontFacing ? sawFront : sawBack) = true;
            out = Color::white();
            return true;
        });
        const std::uint32_t ccw[] = {0, 1, 2};
        const std::uint32_t cw[] = {0, 2, 1};
        DrawTriangles(t, s, v, ccw, p);
        EXPECT_EQ(t.GetPixel(0, 0).r, c.ccwDrawn ? 255 : 0);
        EXPECT_EQ(sawFront, c.ccwDrawn);
        t.Clear(ClearFlags::Color);
        DrawTriangles(t, s, v, cw, p);
        EXPECT_EQ(t.GetPixel(0, 0).r, c.cwDrawn ? 255 : 0);
        EXPECT_EQ(sawBack, c.cwDrawn);
    }
}

TEST(RasterScissor, OnlyPixelsInsideTheScissorAndViewport) {
    Target t(8, 8);
    DrawState s;
    s.scissor = Rect(2, 3, 4, 2);
    DrawFull(t, s, Solid(Color::white()));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(t.GetPixel(x, y).r, (x >= 2 && x < 6 && y >= 3 && y < 5) ? 255 : 0) << x << "," << y;

    // The viewport maps -1..1 onto its rect, and geometry beyond it stays inside.
    Target u(8, 8);
    DrawState vp;
    vp.viewport = Rect(4, 0, 4, 4);
    const std::vector<Vertex> big = {ClipVertex(-3, -3, 0, 1), ClipVertex(3, -3, 0, 1), ClipVertex(3, 3, 0, 1), ClipVertex(-3, 3, 0, 1)};
    DrawTriangles(u, vp, big, TriangulateQuads(4), Solid(Color::white()));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(u.GetPixel(x, y).r, (x >= 4 && y < 4) ? 255 : 0) << x << "," << y;
}

TEST(RasterDraw, BadIndexThrowsBeforeDrawing) {
    Target t(4, 4);
    const std::vector<Vertex> v = {PixelVertex(t, 0, 0), PixelVertex(t, 4, 0), PixelVertex(t, 0, 4)};
    const std::uint32_t idx[] = {0, 1, 2, 0, 1, 3};
    EXPECT_THROW(DrawTriangles(t, DrawState{}, v, idx, Solid(Color::white())), ArgumentError);
    EXPECT_EQ(CountIf(t, Color32()), 16);
    // A trailing incomplete triangle is ignored, not read.
    const std::uint32_t partial[] = {0, 1, 2, 9};
    DrawTriangles(t, DrawState{}, v, partial, Solid(Color::white()));
    EXPECT_EQ(t.GetPixel(0, 0).r, 255);
}

}  // namespace
