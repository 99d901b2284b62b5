/*
 * Checks how glyph bitmaps are packed into a shared texture and found again. The packer is tested
 * alone first, with random boxes compared pair by pair; the atlas tests then request characters,
 * look the entries up and compare their boxes, uvs and pixels with the texture and with freshly
 * rendered bitmaps. A glyph has to be requested at a given size and style before a lookup can find
 * it. Growth is the delicate case, since it changes the texture size under glyphs already placed.
 */
#include "engine/render/text/GlyphAtlas.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <vector>

#include "engine/render/text/FontFallback.h"
#include "engine/render/text/ShelfPacker.h"
#include "support/RuntimeTest.h"

using namespace engine;
using engine::render::ShelfPacker;

namespace {

struct Box {
    int x, y, w, h;
    // Strict comparisons make the boxes half-open, so neighbours that share an edge do not count
    // as overlapping: with x = 0, w = 5 against x = 5, the test 5 < 5 fails.
    bool Overlaps(const Box& o) const { return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h; }
};

TEST(TextShelfPacker, PacksWithoutOverlapUntilFullThenGrows) {
    ShelfPacker packer(128, 128);
    // A fixed seed repeats the same boxes from run to run, so a failure can be reproduced.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> side(3, 20);
    std::vector<Box> placed;
    // Fill until the packer refuses, checking every box stays inside and apart.
    for (;;) {
        const int w = side(rng), h = side(rng);
        // An empty result is the packer's refusal, and the first one ends the loop.
        const auto at = packer.Insert(w, h);
        if (!at) break;
        const Box b{at->x, at->y, w, h};
        ASSERT_GE(b.x, 0);
        ASSERT_GE(b.y, 0);
        ASSERT_LE(b.x + w, 128);
        ASSERT_LE(b.y + h, 128);
        for (const Box& o : placed) ASSERT_FALSE(b.Overlaps(o)) << b.x << "," << b.y;
        placed.push_back(b);
    }
    // Sides average 11.5, so a box covers about 132 pixels and 128 * 128 = 16384 would hold
    // roughly 124 of them without waste. Demanding more than 40 leaves much room for gaps but
    // still catches a packer that gives up early.
    ASSERT_GT(placed.size(), 40u) << "a 128x128 area holds far more than this";
    EXPECT_FALSE(packer.Insert(200, 4)) << "wider than the area";

    // Boxes placed before growing stay in the list, so each new box is checked against the old
    // ones too; a packer that forgot its used space would fail here.
    packer.Grow(256, 256);
    EXPECT_EQ(packer.width(), 256);
    for (int k = 0; k < 60; ++k) {
        const int w = side(rng), h = side(rng);
        const auto at = packer.Insert(w, h);
        ASSERT_TRUE(at) << "room after growing, box " << k;
        const Box b{at->x, at->y, w, h};
        ASSERT_LE(b.x + w, 256);
        ASSERT_LE(b.y + h, 256);
        for (const Box& o : placed) ASSERT_FALSE(b.Overlaps(o));
        placed.push_back(b);
    }
    EXPECT_TRUE(packer.Insert(0, 5)) << "empty boxes always fit";
}

// Supplies a 16 px font, and skips on machines without it. The tests name their sizes explicitly
// in each request, so the font's own size does not decide what is found.
class TextAtlas : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        font = Font::CreateDynamicFontFromOSFont("DejaVu Sans", 16);
        if (!font) GTEST_SKIP() << "DejaVu Sans is not installed";
    }
    Font* font = nullptr;
};

TEST_F(TextAtlas, GrowsAndKeepsEveryGlyphIntactAndApart) {
    // A private atlas that starts at 64x64, instead of the font's shared one, so the starting size
    // is known and growth is certain.
    GlyphAtlas atlas(*font, 64);
    std::u32string ascii;
    // Codes 33 to 126 are the 94 printable ASCII characters without the space; at three sizes that
    // makes the 282 entries expected below.
    for (char32_t c = 33; c < 127; ++c) ascii.push_back(c);
    const std::uint64_t before = atlas.version();
    for (int size : {12, 24, 40}) ASSERT_TRUE(atlas.RequestCharacters(ascii, size));
    EXPECT_GT(atlas.version(), before) << "64x64 cannot hold this; it must have grown";
    Texture2D* tex = atlas.texture();
    ASSERT_NE(tex, nullptr);
    EXPECT_GT(tex->width(), 64);
    EXPECT_EQ(tex->format(), TextureFormat::Alpha8);
    EXPECT_EQ(atlas.glyphCount(), 3 * 94);

    const auto glyphs = atlas.Glyphs();
    std::vector<Box> boxes;
    for (const AtlasGlyph* g : glyphs) {
        const Box b{g->x, g->y, g->info.glyphWidth(), g->info.glyphHeight()};
        ASSERT_LE(b.x + b.w, tex->width());
        ASSERT_LE(b.y + b.h, tex->height());
        for (const Box& o : boxes) ASSERT_FALSE(b.Overlaps(o));
        boxes.push_back(b);
        // uvs follow the grown texture.
        EXPECT_FLOAT_EQ(g->info.uv.x, static_cast<float>(g->x) / tex->width());
        EXPECT_FLOAT_EQ(g->info.uv.yMax(), static_cast<float>(g->y + b.h) / tex->height());
    }
    // Glyphs placed before the texture grew still hold their own pixels.
    for (const auto& [c, size] : {std::pair{U'A', 12}, {U'g', 12}, {U'@', 24}, {U'W', 40}}) {
        const AtlasGlyph* g = atlas.Find(c, size);
        ASSERT_NE(g, nullptr);
        GlyphBitmap bm;
        // A fresh rendering serves as the reference. Its size must equal the stored glyph's before
        // the pixels are compared, as the loops index both by the bitmap's rows and columns.
        ASSERT_TRUE(font->RenderCharacter(c, size, FontStyle::Normal, bm));
        ASSERT_EQ(bm.width, g->info.glyphWidth());
        ASSERT_EQ(bm.height, g->info.glyphHeight());
        // Differences are counted and judged once per glyph, so a misplaced glyph gives one
        // message and not one per pixel.
        int mismatches = 0;
        for (int y = 0; y < bm.height; ++y)
            for (int x = 0; x < bm.width; ++x) {
                // GetPixel returns alpha as a float from 0 to 1; scaling by 255 and rounding
                // restores the exact stored byte, where truncation could land one lower.
                const int stored = static_cast<int>(std::lround(tex->GetPixel(g->x + x, g->y + y).a * 255.0f));
                mismatches += stored != bm.alpha[static_cast<std::size_t>(y) * bm.width + x];
            }
        EXPECT_EQ(mismatches, 0) << "glyph " << static_cast<char>(c) << " at " << size;
    }
}

TEST_F(TextAtlas, FindsOnlyRequestedGlyphsAndFallsBack) {
    GlyphAtlas& atlas = GlyphAtlas::Of(*font);
    EXPECT_EQ(&GlyphAtlas::Of(*font), &atlas) << "one atlas per font";
    EXPECT_EQ(atlas.Find(U'A', 20), nullptr);
    // The three bytes after the A are the UTF-8 form of U+4F60, so this also covers the overload
    // that decodes bytes.
    ASSERT_TRUE(atlas.RequestCharacters(std::string_view("A\xE4\xBD\xA0"), 20));
    CharacterInfo a;
    ASSERT_TRUE(atlas.GetCharacterInfo(U'A', a, 20));
    EXPECT_EQ(a.index, U'A');
    EXPECT_EQ(a.size, 20);
    EXPECT_GT(a.uv.width, 0.0f);
    EXPECT_EQ(atlas.Find(U'A', 21), nullptr) << "sizes are separate";
    EXPECT_EQ(atlas.Find(U'A', 20, FontStyle::Bold), nullptr) << "styles are separate";
    EXPECT_EQ(atlas.Find(U'A', 20)->source, font);

    // The entry must exist even when no installed font has the character, which is why this check
    // comes before the skip.
    const AtlasGlyph* ni = atlas.Find(U'你', 20);
    ASSERT_NE(ni, nullptr);
    if (!FontFallback::Resolve(*font, U'你')) GTEST_SKIP() << "no CJK font installed";
    EXPECT_NE(ni->source, font) << "DejaVu has no CJK; a fallback drew it";
    EXPECT_TRUE(ni->source->HasCharacter(U'你'));
    EXPECT_GT(ni->info.glyphWidth(), 10);

    // A code point no font has draws as U+FFFD.
    ASSERT_TRUE(atlas.RequestCharacters(std::u32string(1, U'\U0010FFFD'), 20));
    const AtlasGlyph* missing = atlas.Find(U'\U0010FFFD', 20);
    ASSERT_NE(missing, nullptr);
    // Comparing pointers shows that the missing character shares the entry of U+FFFD at that size
    // and does not take texture space of its own.
    EXPECT_EQ(missing, atlas.Find(U'\uFFFD', 20));
}

TEST_F(TextAtlas, SyntheticBoldAndItalic) {
    GlyphAtlas& atlas = GlyphAtlas::Of(*font);
    for (FontStyle s : {FontStyle::Normal, FontStyle::Bold, FontStyle::Italic, FontStyle::BoldAndItalic})
        ASSERT_TRUE(atlas.RequestCharacters(std::u32string_view(U"l"), 32, s));
    // The references are taken after all four styles were requested, so no request changes the
    // atlas while they are in use.
    const CharacterInfo& normal = atlas.Find(U'l', 32)->info;
    const CharacterInfo& bold = atlas.Find(U'l', 32, FontStyle::Bold)->info;
    const CharacterInfo& italic = atlas.Find(U'l', 32, FontStyle::Italic)->info;
    const CharacterInfo& both = atlas.Find(U'l', 32, FontStyle::BoldAndItalic)->info;
    EXPECT_GT(bold.glyphWidth(), normal.glyphWidth());
    EXPECT_GT(bold.advance, normal.advance);
    // Shearing leans the upright stem, widening its box.
    EXPECT_GT(italic.glyphWidth(), normal.glyphWidth() + 3);
    // Both effects must add up: the bold italic stem is wider than the italic one alone.
    EXPECT_GT(both.glyphWidth(), italic.glyphWidth());
}

}  // namespace
