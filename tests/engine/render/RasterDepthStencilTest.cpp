// Depth test and write, stencil compare and update, and the target planes.
#include <gtest/gtest.h>

#include "tests/engine/render/RasterTestUtil.h"

using namespace raster_test;

namespace {

// Checks a target's planes and the depth and stencil tests that read and update them. The target
// tests cover starting values, clears, resizing and rejected arguments. The depth and stencil
// tests mostly preload a plane with Clear, draw at a chosen depth and read the planes back. The
// stencil compare comes before the depth test, and the two outcomes together pick which of the
// fail, zFail and pass operations changes the stored value.
TEST(RasterTarget, StartsClearAndClearsByPlane) {
    Target t(3, 2, true, true);
    EXPECT_EQ(t.GetPixel(2, 1), Color32());
    EXPECT_EQ(t.GetDepth(2, 1), 1.0f);
    EXPECT_EQ(t.GetStencil(2, 1), 0);
    // A depth value is passed too, but without the Depth flag that plane must stay at 1.
    t.Clear(ClearFlags::Color | ClearFlags::Stencil, Color::red(), 0.25f, 9);
    EXPECT_EQ(t.GetPixel(0, 0), Color32(255, 0, 0, 255));
    EXPECT_EQ(t.GetDepth(0, 0), 1.0f);
    EXPECT_EQ(t.GetStencil(0, 0), 9);
    // The reverse case: the clear colour is given but not flagged, so the red from before must
    // survive.
    t.Clear(ClearFlags::Depth, Color::clear(), 0.25f);
    EXPECT_EQ(t.GetDepth(1, 1), 0.25f);
    EXPECT_EQ(t.GetPixel(1, 1), Color32(255, 0, 0, 255));
    // Rows run bottom up in the flat plane.
    t.SetPixel(1, 1, {1, 2, 3, 4});
    // The index is y * width + x, so pixel (1, 1) of a target 3 wide is element 4.
    EXPECT_EQ(t.colors()[1 * 3 + 1], Color32(1, 2, 3, 4));
    // Resizing starts the planes afresh: depth reads 1 again, not the 0.25 cleared above.
    t.Resize(5, 4);
    EXPECT_EQ(t.width(), 5);
    EXPECT_EQ(t.colors().size(), 20u);
    EXPECT_EQ(t.GetDepth(4, 3), 1.0f);
}

// Clears write whole blocks of pixels, or bytes when all four of a value's
// bytes are equal; every pixel up to the last gets the value either way.
TEST(RasterTarget, ClearReachesEveryPixelForAnyValue) {
    struct Case {
        int width, height;
        Color color;
        float depth;
    };
    // The first colour becomes the bytes 51, 102, 153, 204, which differ and so need the block
    // path. The last becomes four bytes of 128, equal but neither 0 nor 255. The 13x5 and 7x7
    // targets have 65 and 49 pixels, one more than a multiple of 16, so a tail of a single pixel
    // is covered.
    const Case cases[] = {
        {1, 1, Color(0.2f, 0.4f, 0.6f, 0.8f), 0.25f},  // less than one block
        {17, 3, Color(0.2f, 0.4f, 0.6f, 0.8f), 1.0f},  // three blocks and a tail of three
        {16, 2, Color::white(), 0.0f},                 // equal bytes: 255s, and depth 0's zero bytes
        {13, 5, Color::clear(), 0.5f},
        {7, 7, Color(128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 128 / 255.0f), 0.75f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        Target t(c.width, c.height, true, false);
        // Prefills both planes with values that none of the clears write, so a pixel the clear
        // misses can't match by chance.
        for (std::size_t i = 0; i < t.colors().size(); ++i) {
            t.colors()[i] = Color32(static_cast<std::uint8_t>(i), 7, 9, 11);
            t.depth()[i] = -3.0f;
        }
        t.Clear(ClearFlags::Color | ClearFlags::Depth, c.color, c.depth);
        const Color32 want(c.color);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                EXPECT_EQ(t.GetPixel(x, y), want) << x << "," << y;
                EXPECT_EQ(t.GetDepth(x, y), c.depth) << x << "," << y;
            }
    }
}

TEST(RasterTarget, RejectsBadSizesPixelsAndMissingPlanes) {
    EXPECT_THROW(Target(0, 4), ArgumentError);
    EXPECT_THROW(Target(4, Target::kMaxSize + 1), ArgumentError);
    Target t(2, 2);
    EXPECT_THROW(t.GetPixel(2, 0), ArgumentError);
    EXPECT_THROW(t.GetPixel(0, -1), ArgumentError);
    EXPECT_THROW(t.GetDepth(0, 0), ArgumentError);
    EXPECT_THROW(t.GetStencil(0, 0), ArgumentError);
    // The plane accessor returns an empty range for a missing plane, whereas GetDepth above
    // throws.
    EXPECT_TRUE(t.depth().empty());
}

// Compares the incoming depth with the stored one, in that order: Less at 0.25 against 0.5 passes.
// Disabled behaves like Always here, and with depthWrite on it still writes the new depth.
TEST(RasterDepth, CompareAndWriteTable) {
    struct Case {
        CompareFunc func;
        float depth;
        bool pass;
    };
    // Stored depth 0.5 throughout.
    const Case cases[] = {
        {CompareFunc::Less, 0.25f, true},     {CompareFunc::Less, 0.5f, false},     {CompareFunc::Less, 0.75f, false},
        {CompareFunc::LEqual, 0.5f, true},    {CompareFunc::LEqual, 0.75f, false},  {CompareFunc::Equal, 0.5f, true},
        {CompareFunc::Equal, 0.25f, false},   {CompareFunc::GEqual, 0.5f, true},    {CompareFunc::GEqual, 0.25f, false},
        {CompareFunc::Greater, 0.75f, true},  {CompareFunc::Greater, 0.5f, false},  {CompareFunc::NotEqual, 0.5f, false},
        {CompareFunc::NotEqual, 0.75f, true}, {CompareFunc::Never, 0.25f, false},   {CompareFunc::Always, 0.75f, true},
        {CompareFunc::Disabled, 0.75f, true},
    };
    for (const Case& c : cases)
        for (bool write : {false, true}) {
            SCOPED_TRACE(testing::Message() << static_cast<int>(c.func) << " at " << c.depth << " write " << write);
            Target t(4, 4, true);
            t.Clear(ClearFlags::Depth, Color::clear(), 0.5f);
            DrawState s;
            s.depthTest = c.func;
            s.depthWrite = write;
            DrawFull(t, s, Solid(Color::white()), c.depth);
            EXPECT_EQ(CountIf(t, Color32(255, 255, 255, 255)), c.pass ? 16 : 0);
            // Depth changes only when the fragment passes and writing is on; either one alone
            // leaves 0.5.
            EXPECT_EQ(t.GetDepth(2, 1), (c.pass && write) ? c.depth : 0.5f);
        }
}

// The green quad covers only columns 2 and 3, behind the red one. Drawn first, it is overwritten
// because 0.3 < 0.6; drawn second, it fails because 0.6 is not less than 0.3. Both orders end with
// 16 red pixels.
TEST(RasterDepth, NearerQuadWinsWhicheverComesFirst) {
    for (bool nearFirst : {false, true}) {
        Target t(4, 4, true);
        DrawState s;
        s.depthTest = CompareFunc::Less;
        s.depthWrite = true;
        auto nearQuad = [&] { DrawRect(t, s, Solid(Color::red()), 0, 0, 4, 4, 0.3f); };
        auto farQuad = [&] { DrawRect(t, s, Solid(Color::green()), 2, 0, 4, 4, 0.6f); };
        if (nearFirst) {
            nearQuad();
            farQuad();
        } else {
            farQuad();
            nearQuad();
        }
        EXPECT_EQ(CountIf(t, Color32(255, 0, 0, 255)), 16);
    }
    // Without a depth buffer the test does not apply.
    Target plain(2, 2);
    DrawState s;
    // Never would reject each fragment if there were a depth plane, so a white pixel proves that
    // the test was skipped.
    s.depthTest = CompareFunc::Never;
    DrawFull(plain, s, Solid(Color::white()));
    EXPECT_EQ(plain.GetPixel(0, 0).r, 255);
}

TEST(RasterStencil, ReplaceThenEqualMasksLaterDraws) {
    Target t(8, 2, false, true);
    DrawState mark;
    // With no colour channel writable, this draw changes only the stencil, setting columns 0 to 2
    // to 1 for the draws below.
    mark.colorMask = 0;
    mark.stencil.enabled = true;
    mark.stencil.ref = 1;
    mark.stencil.pass = StencilOp::Replace;
    DrawRect(t, mark, Solid(Color::white()), 0, 0, 3, 2);
    EXPECT_EQ(CountIf(t, Color32()), 16);  // colour untouched
    EXPECT_EQ(t.GetStencil(2, 1), 1);
    EXPECT_EQ(t.GetStencil(3, 1), 0);

    DrawState inside;
    inside.stencil.enabled = true;
    inside.stencil.ref = 1;
    inside.stencil.compare = CompareFunc::Equal;
    DrawFull(t, inside, Solid(Color::red()));
    // Shares the reference with the first draw. This works because that draw leaves the stencil
    // values as they were, so the two compares split the target without overlap.
    DrawState outside = inside;
    outside.stencil.compare = CompareFunc::NotEqual;
    DrawFull(t, outside, Solid(Color::blue()));
    for (int x = 0; x < 8; ++x) EXPECT_EQ(t.GetPixel(x, 0), x < 3 ? Color32(255, 0, 0, 255) : Color32(0, 0, 255, 255));
}

TEST(RasterStencil, OperationsWithMasks) {
    struct Case {
        StencilOp op;
        std::uint8_t stored, ref, writeMask, expected;
    };
    // Saturating operations stop at 0 and 255 where the wrapping ones roll over. In the last row
    // only the low four bits may change: the stored 0x30 keeps its high half and takes 0x0f from
    // the reference, giving 0x3f.
    const Case cases[] = {
        {StencilOp::Keep, 5, 9, 0xff, 5},        {StencilOp::Zero, 5, 9, 0xff, 0},
        {StencilOp::Replace, 5, 9, 0xff, 9},     {StencilOp::IncrSat, 255, 0, 0xff, 255},
        {StencilOp::IncrSat, 4, 0, 0xff, 5},     {StencilOp::DecrSat, 0, 0, 0xff, 0},
        {StencilOp::IncrWrap, 255, 0, 0xff, 0},  {StencilOp::DecrWrap, 0, 0, 0xff, 255},
        {StencilOp::Invert, 0x0f, 0, 0xff, 0xf0}, {StencilOp::Replace, 0x30, 0xff, 0x0f, 0x3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.op));
        Target t(2, 2, false, true);
        t.Clear(ClearFlags::Stencil, Color::clear(), 1.0f, c.stored);
        DrawState s;
        s.stencil.enabled = true;
        s.stencil.ref = c.ref;
        s.stencil.writeMask = c.writeMask;
        s.stencil.pass = c.op;
        DrawFull(t, s, Solid(Color::white()));
        EXPECT_EQ(t.GetStencil(1, 1), c.expected);
    }
}

TEST(RasterStencil, FailAndDepthFailOpsAndReadMask) {
    Target t(2, 2, true, true);
    t.Clear(ClearFlags::Stencil | ClearFlags::Depth, Color::clear(), 0.5f, 0x23);
    DrawState s;
    s.stencil.enabled = true;
    s.stencil.ref = 0x13;
    s.stencil.readMask = 0x0f;  // 3 == 3
    s.stencil.compare = CompareFunc::Equal;
    s.stencil.pass = StencilOp::Zero;
    s.stencil.fail = StencilOp::Invert;
    s.stencil.zFail = StencilOp::IncrSat;
    s.depthTest = CompareFunc::Less;
    // The read mask applies to the compare only. IncrSat works on the whole stored byte, so 0x23
    // becomes 0x24.
    DrawFull(t, s, Solid(Color::white()), 0.75f);  // stencil passes, depth fails
    EXPECT_EQ(t.GetStencil(0, 0), 0x24);
    EXPECT_EQ(t.GetPixel(0, 0), Color32());
    s.stencil.readMask = 0xff;  // 0x13 != 0x24
    // Depth 0.25 would pass, but the stencil compare has already failed, so Invert runs and turns
    // 0x24 into 0xdb, and no colour is written.
    DrawFull(t, s, Solid(Color::white()), 0.25f);
    EXPECT_EQ(t.GetStencil(0, 0), 0xdb);
    EXPECT_EQ(t.GetPixel(0, 0), Color32());
    // Matches the inverted value just stored. Depth is still 0.5 because no fragment has passed
    // yet, so 0.25 passes as well and the pass operation zeroes the stencil.
    s.stencil.ref = 0xdb;
    DrawFull(t, s, Solid(Color::white()), 0.25f);  // both pass
    EXPECT_EQ(t.GetStencil(0, 0), 0);
    EXPECT_EQ(t.GetPixel(0, 0), Color32(255, 255, 255, 255));
}

}  // namespace
