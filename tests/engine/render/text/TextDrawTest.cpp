/*
 * Draws generated text into a small raster target and judges the result by counting pixels, so no
 * reference images are needed. The usual path is to populate a generator from the fixture's
 * settings, draw it through a translation, and compare the inked pixels with the generator's
 * bounds moved by the same offset. Other tests look at pixel colours, fallback glyphs, a layout
 * made before the atlas grew, and the font's material. Target and settings belong to the fixture,
 * so a test that draws twice has to clear in between.
 */
#include "engine/render/text/TextRenderer.h"

#include <gtest/gtest.h>

#include "engine/render/raster/Target.h"
#include "engine/render/text/FontFallback.h"
#include "engine/render/text/GlyphAtlas.h"
#include "support/RuntimeTest.h"

using namespace engine;

namespace {

struct Coverage {
    int inside = 0;
    int outside = 0;
};

// Pixels with any alpha, split by whether their centre lies in `box`
// (grown by a pixel for anti-aliased edges).
Coverage Measure(const raster::Target& t, const Rect& box) {
    Coverage c;
    for (int y = 0; y < t.height(); ++y)
        for (int x = 0; x < t.width(); ++x) {
            if (t.GetPixel(x, y).a == 0) continue;
            // Pixels are judged by their centres. With a box starting at x = 8 the limit is 7, so
            // pixel 7, centred at 7.5, is inside and pixel 6, centred at 6.5, is outside.
            const float cx = x + 0.5f, cy = y + 0.5f;
            const bool in = cx >= box.xMin() - 1 && cx <= box.xMax() + 1 && cy >= box.yMin() - 1 && cy <= box.yMax() + 1;
            (in ? c.inside : c.outside)++;
        }
    return c;
}

// Starts from 16 px text with the pivot at the rect's lower left, so layout units match target
// pixels and an origin given to a test is simply an offset.
class TextDraw : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        latin = Font::CreateDynamicFontFromOSFont("DejaVu Sans", 16);
        if (!latin) GTEST_SKIP() << "DejaVu Sans is not installed";
        settings.font = latin;
        settings.fontSize = 16;
        settings.pivot = {0.0f, 0.0f};
        settings.generationExtents = {80.0f, 30.0f};
        // Without wrapping, the short strings stay on one line whatever their width.
        settings.horizontalOverflow = HorizontalWrapMode::Overflow;
    }

    // Draws at `origin` in target pixels and checks the coverage against the
    // generator's glyph box.
    void DrawAndCheck(std::string_view text, Vector2 origin, int minInside) {
        TextGenerator gen;
        // ASSERT macros return from this helper only, not from the calling test, which carries on
        // after a failure here.
        ASSERT_TRUE(gen.Populate(text, settings));
        ASSERT_GT(gen.vertexCount(), 0);
        TextRenderer::Draw(gen, Matrix4x4::Translate({origin.x, origin.y, 0.0f}), TextRenderer::PixelView(&target));
        // The bounds are in layout space, before the matrix, so this copy gets the same offset as
        // the drawing.
        Rect box = gen.textBounds();
        box.x += origin.x;
        box.y += origin.y;
        const Coverage c = Measure(target, box);
        EXPECT_GE(c.inside, minInside) << text;
        EXPECT_EQ(c.outside, 0) << text;
        // Ink, not just a faint box: some pixels are nearly opaque.
        int solid = 0;
        for (const Color32& p : target.colors()) solid += p.a > 200;
        // The bar follows the caller's estimate with integer division: 40 expected pixels require
        // more than 10 solid ones.
        EXPECT_GT(solid, minInside / 4) << text;
    }

    raster::Target target{96, 48};
    Font* latin = nullptr;
    TextGenerationSettings settings;
};

TEST_F(TextDraw, AsciiLandsInsideItsBox) {
    DrawAndCheck("Hello", {8.0f, 10.0f}, 40);
}

TEST_F(TextDraw, ColourComesFromVertexAndMarkup) {
    settings.color = Color::red();
    DrawAndCheck("<color=blue>I</color>I", {4.0f, 4.0f}, 10);
    int red = 0, blue = 0;
    for (const Color32& p : target.colors()) {
        // Faint edge pixels are left out, so the colour limits apply to nearly solid ink.
        if (p.a < 200) continue;
        red += p.r > 200 && p.b < 50;
        blue += p.b > 200 && p.r < 50;
    }
    EXPECT_GT(red, 5);
    EXPECT_GT(blue, 5);
}

TEST_F(TextDraw, ChineseWithTheCJKFontAndThroughFallback) {
    Font* cjk = Font::CreateDynamicFontFromOSFont(std::vector<std::string>{"WenQuanYi Micro Hei", "Noto Sans CJK SC"}, 16);
    if (!cjk) GTEST_SKIP() << "no CJK font installed";
    settings.font = cjk;
    DrawAndCheck("你好", {10.0f, 8.0f}, 60);
    // The box is the whole 96x48 target, so this counts every pixel with ink.
    const int direct = Measure(target, Rect(0, 0, 96, 48)).inside;

    // The Latin font borrows the glyphs from the fallback chain.
    target.Clear(raster::ClearFlags::Color);
    settings.font = latin;
    DrawAndCheck("你好", {10.0f, 8.0f}, 60);
    // The fallback need not be the same font, so ink amounts may differ by up to half.
    EXPECT_NEAR(Measure(target, Rect(0, 0, 96, 48)).inside, direct, direct / 2);
}

TEST_F(TextDraw, RedrawsAfterTheAtlasGrew) {
    TextGenerator gen;
    // Laid out before the atlas grows, so the quads hold uvs for the old texture size.
    ASSERT_TRUE(gen.Populate("Hi", settings));
    // Fill the atlas with other glyphs until it grows.
    GlyphAtlas& atlas = GlyphAtlas::Of(*latin);
    const std::uint64_t version = atlas.version();
    std::u32string many;
    // 0x21 up to 0x17E gives 350 code points per size, and the loop below takes larger sizes until
    // the version changes.
    for (char32_t c = 0x21; c < 0x17F; ++c) many.push_back(c);
    for (int size = 30; atlas.version() == version && size < 120; size += 10) atlas.RequestCharacters(many, size);
    // If the atlas had not grown, the checks that follow would prove nothing.
    ASSERT_NE(atlas.version(), version);
    EXPECT_TRUE(gen.IsStale());
    TextRenderer::Draw(gen, Matrix4x4::Translate({8.0f, 8.0f, 0.0f}), TextRenderer::PixelView(&target));
    // Drawing itself refreshed the stale generator; the caller did not populate again. The bounds
    // are read after this, from the refreshed layout.
    EXPECT_FALSE(gen.IsStale());
    Rect box = gen.textBounds();
    box.x += 8.0f;
    box.y += 8.0f;
    const Coverage c = Measure(target, box);
    EXPECT_GT(c.inside, 15);
    EXPECT_EQ(c.outside, 0);
}

TEST_F(TextDraw, FontMaterialUsesTheTextShader) {
    Material* m = TextRenderer::FontMaterial(*latin);
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->shader(), nullptr);
    EXPECT_EQ(m->shader()->name(), TextRenderer::kTextShaderName);
    // The material has to sample the very texture the atlas fills, or the quads' uvs would refer
    // to other pixels.
    EXPECT_EQ(m->mainTexture(), GlyphAtlas::Of(*latin).texture());
    EXPECT_EQ(Shader::Find(TextRenderer::kTextShaderName), m->shader());
}

}  // namespace
