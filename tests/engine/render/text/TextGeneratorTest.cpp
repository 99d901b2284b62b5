/*
 * Checks how a string becomes positioned glyph quads, lines and character cursors. Each test
 * adjusts the fixture's settings, populates the generator and reads the result, or asks for a
 * preferred size. Expected numbers are computed from the font's own metrics and atlas entries, not
 * written down as constants, so they hold for the installed font file. Settings carry over between
 * steps of a test, so a step that needs a default has to set it back. Character indices count the
 * raw text, tags and breaks included, while quads count drawn glyphs.
 */
#include "engine/render/text/TextGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "engine/render/text/FontFallback.h"
#include "engine/render/text/GlyphAtlas.h"
#include "engine/render/text/Utf8.h"
#include "support/RuntimeTest.h"

using namespace engine;

namespace {

// Gives a 20 px font and a 200x100 rect whose lower left corner is the origin, with y pointing up.
// Positions can then be read directly as distances from the rect's left and bottom edges.
class TextLayout : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        font = Font::CreateDynamicFontFromOSFont("DejaVu Sans", 20);
        if (!font) GTEST_SKIP() << "DejaVu Sans is not installed";
        settings.font = font;
        settings.fontSize = 20;
        settings.pivot = {0.0f, 0.0f};
        settings.generationExtents = {200.0f, 100.0f};
    }

    // Requests the glyph before looking it up, since a lookup does not add anything and would
    // return null for a glyph not yet in the atlas.
    const CharacterInfo& Glyph(char32_t c, int size = 20, FontStyle style = FontStyle::Normal) {
        GlyphAtlas& atlas = GlyphAtlas::Of(*font);
        atlas.RequestCharacters(std::u32string(1, c), size, style);
        return atlas.Find(c, size, style)->info;
    }
    // Quad q's corners: bottom-left and top-right.
    static Vector3 Min(const TextGenerator& g, int q) { return g.verts()[q * 4].position; }
    // Each quad takes four consecutive vertices, the first at the bottom left and the third at the
    // top right. Quad 1 thus has its corners at vertices 4 and 6.
    static Vector3 Max(const TextGenerator& g, int q) { return g.verts()[q * 4 + 2].position; }
    static int Quads(const TextGenerator& g) { return g.vertexCount() / 4; }

    Font* font = nullptr;
    TextGenerationSettings settings;
    TextGenerator gen;
};

// ---- alignment ----------------------------------------------------------

struct AnchorCase {
    TextAnchor anchor;
    int column;  // 0 left, 1 center, 2 right
    int row;     // 0 upper, 1 middle, 2 lower
};

// Runs the fixture once per anchor, with the column and row telling the test which formula
// applies.
class TextLayoutAnchor : public TextLayout, public ::testing::WithParamInterface<AnchorCase> {};

TEST_P(TextLayoutAnchor, PlacesTheFirstGlyphBox) {
    const AnchorCase c = GetParam();
    settings.textAnchor = c.anchor;
    ASSERT_TRUE(gen.Populate("H", settings));
    ASSERT_EQ(Quads(gen), 1);
    const CharacterInfo& h = Glyph(U'H');
    const float lineH = static_cast<float>(font->lineHeight(20));
    // Centring rounds the pen to a whole pixel: an advance of 15 in the 200 wide rect gives
    // round(185 / 2) = 93.
    const float pen = c.column == 0 ? 0.0f : c.column == 1 ? std::round((200.0f - h.advance) / 2) : 200.0f - h.advance;
    // The line's top is measured upward from the rect's bottom. With a line height of 24, an upper
    // anchor gives 100, a middle one 100 - round(76 / 2) = 62, and a lower one 24.
    const float lineTop = c.row == 0 ? 100.0f : c.row == 1 ? 100.0f - std::round((100.0f - lineH) / 2) : lineH;
    // Glyph boxes hang from the baseline, which lies one ascent below the top of the line.
    const float baseline = lineTop - static_cast<float>(font->ascent(20));
    EXPECT_FLOAT_EQ(Min(gen, 0).x, pen + h.minX);
    EXPECT_FLOAT_EQ(Max(gen, 0).x, pen + h.maxX);
    EXPECT_FLOAT_EQ(Min(gen, 0).y, baseline + h.minY);
    EXPECT_FLOAT_EQ(Max(gen, 0).y, baseline + h.maxY);
    ASSERT_EQ(gen.lineCount(), 1);
    EXPECT_FLOAT_EQ(gen.lines()[0].topY, lineTop);
    // The cursor marks the pen position, before the glyph's own left bearing is added.
    EXPECT_FLOAT_EQ(gen.characters()[0].cursorPos.x, pen);
}

INSTANTIATE_TEST_SUITE_P(All, TextLayoutAnchor,
                         ::testing::Values(AnchorCase{TextAnchor::UpperLeft, 0, 0}, AnchorCase{TextAnchor::UpperCenter, 1, 0},
                                           AnchorCase{TextAnchor::UpperRight, 2, 0}, AnchorCase{TextAnchor::MiddleLeft, 0, 1},
                                           AnchorCase{TextAnchor::MiddleCenter, 1, 1}, AnchorCase{TextAnchor::MiddleRight, 2, 1},
                                           AnchorCase{TextAnchor::LowerLeft, 0, 2}, AnchorCase{TextAnchor::LowerCenter, 1, 2},
                                           AnchorCase{TextAnchor::LowerRight, 2, 2}));

TEST_F(TextLayout, PivotMovesTheRectAndScaleKeepsUnits) {
    ASSERT_TRUE(gen.Populate("H", settings));
    const Vector3 at = Min(gen, 0);
    // With this pivot the rect spans -100 to 100 across and -100 to 0 upward, so the glyph shifts
    // by -100 on both axes compared with the pivot at the lower left.
    settings.pivot = {0.5f, 1.0f};
    ASSERT_TRUE(gen.Populate("H", settings));
    EXPECT_FLOAT_EQ(Min(gen, 0).x, at.x - 100.0f);
    EXPECT_FLOAT_EQ(Min(gen, 0).y, at.y - 100.0f);
    EXPECT_FLOAT_EQ(gen.rectExtents().x, -100.0f);
    EXPECT_FLOAT_EQ(gen.rectExtents().yMax(), 0.0f);

    // Twice the pixels per unit: glyphs come from the 40 px size, drawn at
    // about the same size in units.
    settings.pivot = {0.0f, 0.0f};
    ASSERT_TRUE(gen.Populate("H", settings));
    const float height1 = Max(gen, 0).y - Min(gen, 0).y;
    settings.scaleFactor = 2.0f;
    ASSERT_TRUE(gen.Populate("H", settings));
    // The 20 px size times the scale factor 2 selects the 40 px glyph, whose measures are then
    // divided by 2 again. Hinting and pixel rounding differ between the sizes, hence the tolerance
    // of one unit below.
    EXPECT_NE(GlyphAtlas::Of(*font).Find(U'H', 40), nullptr);
    EXPECT_NEAR(Max(gen, 0).y - Min(gen, 0).y, height1, 1.0f);
    EXPECT_NEAR(gen.lines()[0].height, font->lineHeight(40) / 2.0f, 0.01f);
}

// ---- wrapping -----------------------------------------------------------

TEST_F(TextLayout, WrapsAtSpacesWithinTheWidth) {
    const std::string text = "the quick brown fox jumps over the lazy dog again and again";
    settings.generationExtents = {120.0f, 400.0f};
    ASSERT_TRUE(gen.Populate(text, settings));
    ASSERT_GT(gen.lineCount(), 3);
    EXPECT_EQ(gen.visibleLineCount(), gen.lineCount());
    for (int l = 1; l < gen.lineCount(); ++l) {
        const int start = gen.lines()[l].startCharIdx;
        EXPECT_NE(text[start], ' ') << "line " << l;
        // The breaking space stays at the end of the upper line, so the next line starts with a
        // letter at the left edge.
        EXPECT_EQ(text[start - 1], ' ') << "line " << l << " starts mid-word";
        EXPECT_LT(gen.lines()[l].topY, gen.lines()[l - 1].topY);
    }
    // Every glyph box within the width (one pixel of overhang allowed).
    for (int q = 0; q < Quads(gen); ++q) {
        EXPECT_GE(Min(gen, q).x, -1.0f);
        EXPECT_LE(Max(gen, q).x, 121.0f);
    }
    // The same text without wrapping is one line, wider than the rect.
    settings.horizontalOverflow = HorizontalWrapMode::Overflow;
    ASSERT_TRUE(gen.Populate(text, settings));
    EXPECT_EQ(gen.lineCount(), 1);
    EXPECT_GT(gen.textBounds().xMax(), 300.0f);
}

TEST_F(TextLayout, BreaksWordsWiderThanTheRect) {
    settings.generationExtents = {50.0f, 400.0f};
    // There is no space to break at, so the word itself must be split. One pixel beyond the 50
    // wide rect is tolerated.
    ASSERT_TRUE(gen.Populate("abcdefghijklmnopqrstuvwxyz", settings));
    EXPECT_GT(gen.lineCount(), 3);
    for (int q = 0; q < Quads(gen); ++q) EXPECT_LE(Max(gen, q).x, 51.0f);
    EXPECT_EQ(Quads(gen), 26) << "no character lost at the breaks";
}

TEST_F(TextLayout, WrapsCJKBetweenAnyCharacters) {
    if (!FontFallback::Resolve(*font, U'你')) GTEST_SKIP() << "no CJK font installed";
    const CharacterInfo& ni = Glyph(U'你');
    // Room for two and a half characters puts two on a line, so the eight characters fill four
    // lines starting at indices 0, 2, 4 and 6.
    settings.generationExtents = {ni.advance * 2.5f, 400.0f};
    ASSERT_TRUE(gen.Populate("你好世界你好世界", settings));
    ASSERT_EQ(gen.lineCount(), 4);
    for (int l = 0; l < 4; ++l) EXPECT_EQ(gen.lines()[l].startCharIdx, 2 * l);
    // Closing punctuation stays with the character before it.
    settings.generationExtents = {ni.advance * 2.2f, 400.0f};
    ASSERT_TRUE(gen.Populate("你好。世界", settings));
    ASSERT_GE(gen.lineCount(), 2);
    EXPECT_EQ(gen.lines()[1].startCharIdx, 1) << "the full stop may not start a line";
}

TEST_F(TextLayout, ExplicitBreaksTruncationAndCursors) {
    // Two and a half line heights: the third line exists in the layout but is cut from the
    // drawing.
    settings.generationExtents = {200.0f, font->lineHeight(20) * 2.5f};
    ASSERT_TRUE(gen.Populate("ab\ncd\nef", settings));
    ASSERT_EQ(gen.lineCount(), 3);
    EXPECT_EQ(gen.lines()[1].startCharIdx, 3);
    EXPECT_EQ(gen.lines()[2].startCharIdx, 6);
    EXPECT_EQ(gen.visibleLineCount(), 2) << "the third line does not fit";
    // The visible characters are a, b, break, c, d, break. The two breaks draw nothing, which
    // leaves the four quads checked next.
    EXPECT_EQ(gen.characterCountVisible(), 6);
    EXPECT_EQ(Quads(gen), 4);
    // Eight characters in the text plus one entry for the cursor after the last of them.
    EXPECT_EQ(gen.characterCount(), 9);
    // Cursors advance by the characters' advances.
    const CharacterInfo& a = Glyph(U'a');
    EXPECT_FLOAT_EQ(gen.characters()[1].cursorPos.x, gen.characters()[0].cursorPos.x + a.advance);
    EXPECT_FLOAT_EQ(gen.characters()[0].charWidth, static_cast<float>(a.advance));
    // Index 3 is the c, the first character after the break at index 2.
    EXPECT_FLOAT_EQ(gen.characters()[3].cursorPos.y, gen.lines()[1].topY);

    settings.verticalOverflow = VerticalWrapMode::Overflow;
    ASSERT_TRUE(gen.Populate("ab\ncd\nef", settings));
    EXPECT_EQ(gen.visibleLineCount(), 3);
    EXPECT_EQ(Quads(gen), 6);

    // A trailing break starts an empty line holding the end cursor.
    ASSERT_TRUE(gen.Populate("ab\n", settings));
    EXPECT_EQ(gen.lineCount(), 2);
    // The last entry is the end cursor, which must sit on the new empty line at its left edge, not
    // behind the break on the line above.
    EXPECT_FLOAT_EQ(gen.characters().back().cursorPos.y, gen.lines()[1].topY);
    EXPECT_FLOAT_EQ(gen.characters().back().cursorPos.x, 0.0f);
}

// ---- rich text ----------------------------------------------------------

struct MarkupCase {
    const char* text;
    int quads;  // drawn glyphs
};

class TextLayoutMarkup : public TextLayout, public ::testing::WithParamInterface<MarkupCase> {};

TEST_P(TextLayoutMarkup, TagsDrawNothingAndBadTagsPrint) {
    ASSERT_TRUE(gen.Populate(GetParam().text, settings));
    EXPECT_EQ(Quads(gen), GetParam().quads) << GetParam().text;
    // The count covers every code point of the raw text, tags too, plus the end cursor. Hiding a
    // tag must not shift the indices of the characters after it.
    EXPECT_EQ(gen.characterCount(), static_cast<int>(render::DecodeUtf8(GetParam().text).size()) + 1);
}

// Tags that pair up and have a valid value vanish. An unclosed, unopened or unknown tag, or a bad
// value, prints as text: in the foo case that is 5 + 1 + 6 = 12 glyphs. In the crossed tags case
// one pair of 3 + 4 characters vanishes, leaving 8 of 15. Spaces draw no quad, so "a < b > c"
// counts 5.
INSTANTIATE_TEST_SUITE_P(
    Table, TextLayoutMarkup,
    ::testing::Values(MarkupCase{"<b>Bold</b>", 4}, MarkupCase{"<i>it</i>", 2}, MarkupCase{"<size=30>big</size>", 3},
                      MarkupCase{"<color=red>r</color>", 1}, MarkupCase{"<color=#00ff0080>g</color>", 1},
                      MarkupCase{"<color=\"blue\">b</color>", 1}, MarkupCase{"<b><i><size=8>x</size></i></b>", 1},
                      MarkupCase{"<b>x", 4}, MarkupCase{"x</b>", 5}, MarkupCase{"<foo>x</foo>", 12},
                      MarkupCase{"<color=nocolor>x</color>", 24}, MarkupCase{"<size=abc>x</size>", 18},
                      MarkupCase{"<b><i>x</b></i>", 8}, MarkupCase{"a < b > c", 5}, MarkupCase{"<>", 2}));

TEST_F(TextLayout, MarkupAppliesColourSizeAndStyle) {
    settings.color = Color(0.2f, 0.4f, 0.6f, 1.0f);
    ASSERT_TRUE(gen.Populate("<color=red>A</color>A<color=#00FF0080>A</color><color=orange>A</color>", settings));
    ASSERT_EQ(Quads(gen), 4);
    // Vertices 0, 4, 8 and 12 begin the four letters. The second letter stands after a closing
    // tag, so it must return to the colour from the settings.
    EXPECT_EQ(gen.verts()[0].color, Color::red());
    EXPECT_EQ(gen.verts()[4].color, settings.color);
    // The last two hex digits are alpha: 0x80 is 128, so 128 / 255.
    EXPECT_EQ(gen.verts()[8].color, Color(0.0f, 1.0f, 0.0f, 128.0f / 255.0f));
    EXPECT_EQ(gen.verts()[12].color, Color(1.0f, 165.0f / 255.0f, 0.0f, 1.0f));

    ASSERT_TRUE(gen.Populate("<size=40>H</size>H", settings));
    ASSERT_EQ(Quads(gen), 2);
    const float big = Max(gen, 0).y - Min(gen, 0).y, small = Max(gen, 1).y - Min(gen, 1).y;
    EXPECT_NEAR(big, 2 * small, 2.0f);
    // Taking the left bearing off the box's edge gives back the pen position, which for the second
    // letter is the advance of the 40 px one.
    EXPECT_FLOAT_EQ(Min(gen, 1).x - Glyph(U'H').minX, Glyph(U'H', 40).advance) << "pen moved by the big advance";
    EXPECT_FLOAT_EQ(gen.lines()[0].height, static_cast<float>(font->lineHeight(40))) << "the line fits its largest size";

    ASSERT_TRUE(gen.Populate("<b>l</b>l", settings));
    // Index 3 is the bold letter, since the opening tag takes indices 0 to 2.
    EXPECT_EQ(gen.characters()[3].charWidth, static_cast<float>(Glyph(U'l', 20, FontStyle::Bold).advance));
    EXPECT_EQ(gen.characters()[0].charWidth, 0.0f) << "tags have no width";

    settings.richText = false;
    ASSERT_TRUE(gen.Populate("<b>l</b>", settings));
    // With rich text off, all 3 + 1 + 4 characters are drawn.
    EXPECT_EQ(Quads(gen), 8);
}

// ---- preferred size -----------------------------------------------------

TEST_F(TextLayout, PreferredSize) {
    float hello = 0.0f;
    // A plain sum of advances is the right width because none of the neighbouring pairs in this
    // word is kerned; other words would need their kerning added.
    for (char c : std::string("Hello")) hello += Glyph(static_cast<char32_t>(c)).advance;
    EXPECT_FLOAT_EQ(gen.GetPreferredWidth("Hello", settings), hello);
    EXPECT_FLOAT_EQ(gen.GetPreferredWidth("Hello \nHi", settings), hello) << "widest line, trailing space left out";
    // An empty tag pair adds no width.
    EXPECT_FLOAT_EQ(gen.GetPreferredWidth("<b></b>Hello", settings), hello);
    const float lh = static_cast<float>(font->lineHeight(20));
    EXPECT_FLOAT_EQ(gen.GetPreferredHeight("Hello", settings), lh);
    EXPECT_FLOAT_EQ(gen.GetPreferredHeight("a\nb\nc\nd\ne\nf", settings), 6 * lh) << "taller than the rect is fine";
    settings.lineSpacing = 2.0f;
    // Spacing of 2 doubles the height of both lines, the last included, so two lines take four
    // line heights.
    EXPECT_FLOAT_EQ(gen.GetPreferredHeight("a\nb", settings), 4 * lh);
    settings.lineSpacing = 1.0f;
    // One and a half words of width holds one word per line, so three words take three lines. The
    // rect's height of 10 is less than one line and must not limit the result.
    settings.generationExtents = {hello * 1.5f, 10.0f};
    EXPECT_FLOAT_EQ(gen.GetPreferredHeight("Hello Hello Hello", settings), 3 * lh) << "wrapped to the width";
    EXPECT_GT(gen.GetPreferredWidth("Hello Hello Hello", settings), hello * 1.5f) << "width ignores wrapping";
}

// ---- kerning ------------------------------------------------------------

TEST_F(TextLayout, KernsPairsOfOneFontSizeAndStyle) {
    ASSERT_TRUE(font->hasKerning());
    const int av = font->GetKerning(U'A', U'V', 20);
    const int to = font->GetKerning(U'T', U'o', 20);
    // Negative kerning pulls the second glyph towards the first, so it is added to the advances,
    // not subtracted.
    ASSERT_LT(av, 0);
    ASSERT_LT(to, av) << "DejaVu Sans pulls 'o' under the 'T' further";
    EXPECT_EQ(font->GetKerning(U'H', U'H', 20), 0);
    EXPECT_EQ(font->GetKerning(U'A', U'\U0010FFFD', 20), 0) << "a glyph the font lacks";
    EXPECT_LT(font->GetKerning(U'A', U'V', 60), av) << "kerning grows with the size";

    const float a = Glyph(U'A').advance, v = Glyph(U'V').advance;
    EXPECT_FLOAT_EQ(gen.GetPreferredWidth("AV", settings), a + v + av) << "narrower than the two advances";
    ASSERT_TRUE(gen.Populate("AV", settings));
    // Kerning moves the pen of the second glyph, while the first character's width below remains
    // its full advance. Code that sums the widths would therefore not arrive at the cursor
    // position.
    EXPECT_FLOAT_EQ(gen.characters()[1].cursorPos.x, a + av);
    EXPECT_FLOAT_EQ(gen.characters()[0].charWidth, a) << "the advance stays the glyph's own";
    EXPECT_FLOAT_EQ(gen.characters()[2].cursorPos.x, a + v + av);
    EXPECT_FLOAT_EQ(Min(gen, 1).x, a + av + Glyph(U'V').minX);

    // Only glyphs with the same size and style, and next to each other once tags are dropped, form
    // a pair; the last three cases expect the plain advance. Indices count the raw text: in the
    // first case A is 0 and the tag takes 1 to 11, so V is 12.
    const struct {
        const char* text;
        int vIndex;  // the V's character index
        float vPen;  // where the V starts
    } cases[] = {
        {"A<color=red>V</color>", 12, a + av},   // a tag between them keeps the pair
        {"<b>A</b>V", 8, static_cast<float>(Glyph(U'A', 20, FontStyle::Bold).advance)},
        {"<size=30>A</size>V", 17, static_cast<float>(Glyph(U'A', 30).advance)},
        {"A V", 2, a + Glyph(U' ').advance},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(gen.Populate(c.text, settings)) << c.text;
        EXPECT_FLOAT_EQ(gen.characters()[c.vIndex].cursorPos.x, c.vPen) << c.text;
    }
}

TEST_F(TextLayout, WrappingCountsKerningOnlyWithinALine) {
    const float t = Glyph(U'T').advance, o = Glyph(U'o').advance;
    const int to = font->GetKerning(U'T', U'o', 20);
    // Wide enough for "To" only with its kerning.
    settings.generationExtents = {t + o + to, 100.0f};
    ASSERT_TRUE(gen.Populate("To", settings));
    EXPECT_EQ(gen.lineCount(), 1);
    // Too narrow: the 'o' starts the next line, unkerned at its start.
    settings.generationExtents = {t + 1.0f, 100.0f};
    ASSERT_TRUE(gen.Populate("To", settings));
    ASSERT_EQ(gen.lineCount(), 2);
    EXPECT_FLOAT_EQ(gen.characters()[1].cursorPos.x, 0.0f);
    // The end cursor follows the single letter on the second line, so it lies one plain advance
    // from the left edge.
    EXPECT_FLOAT_EQ(gen.characters()[2].cursorPos.x, o);
}

TEST_F(TextLayout, FontWithoutKerningLaysOutByAdvances) {
    Font* mono = Font::CreateDynamicFontFromOSFont("DejaVu Sans Mono", 20);
    if (!mono) GTEST_SKIP() << "DejaVu Sans Mono is not installed";
    EXPECT_FALSE(mono->hasKerning());
    EXPECT_EQ(mono->GetKerning(U'A', U'V', 20), 0);
    settings.font = mono;
    CharacterInfo a;
    ASSERT_TRUE(mono->GetCharacterInfo(U'A', a, 20));
    // In a monospaced font both letters share one advance, so twice the A's is the whole width.
    EXPECT_FLOAT_EQ(gen.GetPreferredWidth("AV", settings), 2.0f * a.advance);
}

// ---- best fit -----------------------------------------------------------

class TextBestFit : public TextLayout {
protected:
    void SetUp() override {
        TextLayout::SetUp();
        // A skip in the base SetUp returns from that function only and this one carries on, so it
        // has to leave by itself when there is no font.
        if (!font) return;
        settings.resizeTextForBestFit = true;
        settings.resizeTextMinSize = 6;
        settings.resizeTextMaxSize = 60;
    }
    // The size best fit chose for a rect.
    int Chosen(const std::string& text, Vector2 rect) {
        // Changes the shared settings and leaves the layout in gen, so callers can inspect the
        // lines and quads of the rect passed last.
        settings.generationExtents = rect;
        // EXPECT is needed here, as the ASSERT macros do not compile in a function that returns a
        // value.
        EXPECT_TRUE(gen.Populate(text, settings));
        return gen.fontSizeUsedForBestFit();
    }
    // Settings for measuring at a fixed size with best fit off. The extents remain those of the
    // last call to Chosen, so text wraps at the same width there; call Chosen first.
    TextGenerationSettings At(int size) const {
        TextGenerationSettings s = settings;
        s.resizeTextForBestFit = false;
        s.fontSize = size;
        return s;
    }

    const std::string story = "Once upon a time a little fox found a shiny red ball in the tall grass";
};

TEST_F(TextBestFit, ChoosesTheLargestSizeThatFits) {
    const int small = Chosen(story, {120.0f, 60.0f});
    const int big = Chosen(story, {400.0f, 300.0f});
    EXPECT_LT(small, big);
    // Strictly between the limits, so both results come from fitting the text and not from
    // clamping.
    EXPECT_GT(small, settings.resizeTextMinSize);
    EXPECT_LT(big, settings.resizeTextMaxSize);
    for (const Vector2 rect : {Vector2{120.0f, 60.0f}, Vector2{400.0f, 300.0f}}) {
        const int size = Chosen(story, rect);
        EXPECT_EQ(gen.visibleLineCount(), gen.lineCount()) << "every line shows at " << size;
        EXPECT_GT(gen.lineCount(), 1);
        for (int q = 0; q < Quads(gen); ++q) EXPECT_LE(Max(gen, q).x, rect.x + 1.0f);
        // Laid out at that size, and one size more would be too tall.
        EXPECT_EQ(gen.lines()[0].height, static_cast<float>(font->lineHeight(size)));
        // The pair of checks pins the size from both sides: this one fits and the next one does
        // not, so it is the largest that does. Half a unit of tolerance is allowed on the height.
        EXPECT_LE(gen.GetPreferredHeight(story, At(size)), rect.y + 0.5f);
        EXPECT_GT(gen.GetPreferredHeight(story, At(size + 1)), rect.y + 0.5f) << size + 1 << " fits too";
    }
}

TEST_F(TextBestFit, WidthDecidesWithoutWrapping) {
    // Without wrapping, the text stays on one line, and the 200 high rect leaves the width of 150
    // as the deciding limit.
    settings.horizontalOverflow = HorizontalWrapMode::Overflow;
    const int size = Chosen("Hello world", {150.0f, 200.0f});
    EXPECT_EQ(gen.lineCount(), 1);
    EXPECT_LE(gen.GetPreferredWidth("Hello world", At(size)), 150.0f);
    EXPECT_GT(gen.GetPreferredWidth("Hello world", At(size + 1)), 150.0f);
}

TEST_F(TextBestFit, ShrinksRatherThanBreakAWord) {
    // Tall enough for many lines, so only the word's width limits it.
    const int size = Chosen("Wonderful", {90.0f, 400.0f});
    // Breaking the word would allow a larger size in so tall a rect, so one line shows that whole
    // words take priority.
    EXPECT_EQ(gen.lineCount(), 1) << "not broken at " << size;
    EXPECT_LE(gen.GetPreferredWidth("Wonderful", At(size)), 90.0f);
    EXPECT_GT(gen.GetPreferredWidth("Wonderful", At(size + 1)), 90.0f);
}

TEST_F(TextBestFit, KeepsWithinMinAndMax) {
    EXPECT_EQ(Chosen("Hi", {400.0f, 300.0f}), 60) << "fits at the maximum";
    EXPECT_EQ(gen.lines()[0].height, static_cast<float>(font->lineHeight(60)));
    // Twice the story in a 40x20 rect cannot fit even at 6, so the size stops at the minimum and
    // the surplus lines are cut as usual.
    const int tiny = Chosen(story + " " + story, {40.0f, 20.0f});
    EXPECT_EQ(tiny, 6) << "does not fit even at the minimum";
    EXPECT_GT(Quads(gen), 0) << "laid out anyway";
    EXPECT_LT(gen.visibleLineCount(), gen.lineCount());
    // A zero-size rect is a point: no limit, the maximum.
    EXPECT_EQ(Chosen(story, {0.0f, 0.0f}), 60);

    settings.resizeTextForBestFit = false;
    settings.fontSize = 17;
    // The size from the settings is reported unchanged, even though the story does not fit this
    // rect.
    EXPECT_EQ(Chosen(story, {40.0f, 20.0f}), 17) << "without best fit: the size asked for";
}

TEST_F(TextLayout, SurvivesArbitraryBytes) {
    // Markup characters and breaks weighted in, so tags, lines and bad
    // sequences meet in every combination.
    std::mt19937 rng(11);
    const std::string alphabet = "<>/=#b i size color\n\xE4\xBD\xA0\xF0\x80\xFF";
    settings.generationExtents = {60.0f, 40.0f};
    for (int round = 0; round < 200; ++round) {
        std::string text;
        const int length = static_cast<int>(rng() % 40);
        // About one byte in three is fully random and the others come from the alphabet, so tag
        // characters and pieces of UTF-8 sequences turn up often. Lengths run from 0 to 39, so
        // empty text is covered as well.
        for (int k = 0; k < length; ++k)
            text.push_back(rng() % 3 == 0 ? static_cast<char>(rng() & 0xFF) : alphabet[rng() % alphabet.size()]);
        ASSERT_TRUE(gen.Populate(text, settings));
        // The layout has to count malformed bytes the same way the decoder does, or character
        // indices would drift from the decoded text.
        ASSERT_EQ(gen.characterCount(), static_cast<int>(render::DecodeUtf8(text).size()) + 1);
        ASSERT_LE(gen.characterCountVisible(), gen.characterCount());
        // Quads must be complete whatever is cut off or treated as a tag.
        ASSERT_EQ(gen.vertexCount() % 4, 0);
    }
}

TEST_F(TextLayout, DefaultFontWhenNoneIsGiven) {
    settings.font = nullptr;
    ASSERT_TRUE(gen.Populate("Hi", settings));
    // The generator reports the font it really used, not the null it was given.
    EXPECT_EQ(gen.font(), FontFallback::DefaultFont());
    EXPECT_EQ(gen.font()->familyName(), "DejaVu Sans") << "first of the default names";
    EXPECT_EQ(Quads(gen), 2);
}

}  // namespace
