/*
 * Checks fonts parsed from bytes and fonts found among the installed system fonts, together with
 * the glyph and line metrics they report. The fixture reads a system DejaVu Sans file into a
 * buffer before each test and skips the test when that file is absent. Expected pixel metrics
 * carry a tolerance of a pixel or two, while names, sizes and failure results are compared
 * exactly. Failures are observed through null or false results and, for unusable bytes, through
 * the runtime's captured log.
 */
#include "engine/assets/Font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "support/RuntimeTest.h"

using namespace engine;

namespace {

const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* kWenQuanYi = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// A path that cannot be opened gives an empty vector, because a stream without a file yields no
// characters and raises nothing.
std::vector<std::uint8_t> ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class AssetFont : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        // GTEST_SKIP returns from SetUp and keeps the test body from running, so a body never
        // starts with a buffer left empty by an absent file.
        if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
        bytes = ReadFile(kDejaVu);
    }
    std::vector<std::uint8_t> bytes;
};

TEST_F(AssetFont, ReadsNamesAndMeasuresGlyphs) {
    Font* font = Font::FromBytes(bytes, "DejaVuSans");
    // Emptying the buffer and giving up its storage before the first query means a font that still
    // pointed into it would show up in the checks below.
    bytes.clear();  // the font has its own copy
    bytes.shrink_to_fit();
    ASSERT_NE(font, nullptr) << log().Dump();
    EXPECT_EQ(font->GetTypeName(), "Font");
    EXPECT_EQ(font->name(), "DejaVuSans");
    EXPECT_EQ(font->familyName(), "DejaVu Sans");
    EXPECT_EQ(font->fontNames(), std::vector<std::string>{"DejaVu Sans"});
    EXPECT_TRUE(font->dynamic());
    EXPECT_TRUE(font->HasCharacter(U'A'));
    EXPECT_TRUE(font->HasCharacter(U'\u00E9'));
    EXPECT_FALSE(font->HasCharacter(U'\u4E2D'));

    CharacterInfo a;
    ASSERT_TRUE(font->GetCharacterInfo(U'A', 32, a));
    EXPECT_EQ(a.index, U'A');
    EXPECT_EQ(a.size, 32);
    // DejaVu Sans 'A': advance 0.684 em, cap height 0.729 em, on the baseline.
    EXPECT_NEAR(a.advance, 22, 1);
    EXPECT_NEAR(a.minY, 0, 1);
    // The em fractions times the size give the expected pixels: 0.729 * 32 = 23.3 for the top and
    // 0.684 * 32 = 21.9 for the advance.
    EXPECT_NEAR(a.maxY, 23, 1);
    EXPECT_NEAR(a.glyphWidth(), 22, 2);
    EXPECT_GE(a.minX, -1);
    EXPECT_LE(a.maxX, a.advance + 1);

    CharacterInfo big;
    // The size follows the info here, unlike the other sized calls, so both argument orders are
    // covered.
    ASSERT_TRUE(font->GetCharacterInfo(U'A', big, 64));
    // The slack is 2 because a rounding error of one pixel at size 32 doubles along with the
    // value.
    EXPECT_NEAR(big.advance, 2 * a.advance, 2);
    EXPECT_NEAR(big.glyphHeight(), 2 * a.glyphHeight(), 2);

    CharacterInfo dot, w, space;
    ASSERT_TRUE(font->GetCharacterInfo(U'.', 32, dot));
    ASSERT_TRUE(font->GetCharacterInfo(U'W', 32, w));
    ASSERT_TRUE(font->GetCharacterInfo(U' ', 32, space));
    EXPECT_LT(dot.advance, w.advance);
    EXPECT_GT(space.advance, 0);
    // A space moves the pen but has no ink: a positive advance with zero glyph width, and still a
    // successful lookup.
    EXPECT_EQ(space.glyphWidth(), 0);
    CharacterInfo g;
    ASSERT_TRUE(font->GetCharacterInfo(U'g', 32, g));
    EXPECT_LT(g.minY, 0) << "the descender reaches below the baseline";

    EXPECT_NEAR(font->ascent(32), 30, 1);
    EXPECT_LT(font->descent(32), 0);
    EXPECT_NEAR(font->lineHeight(32), 37, 1);
    // Size 0 means the font's own size.
    font->set_fontSize(32);
    EXPECT_EQ(font->lineHeight(), font->lineHeight(32));
    ASSERT_TRUE(font->GetCharacterInfo(U'A', a));
    EXPECT_EQ(a.size, 32);
}

TEST_F(AssetFont, MissingGlyphLeavesTheInfoAlone) {
    Font* font = Font::FromBytes(bytes, "DejaVuSans");
    ASSERT_NE(font, nullptr);
    CharacterInfo info;
    // This marker survives only if the three failing lookups leave the advance unwritten.
    info.advance = 123;
    EXPECT_FALSE(font->GetCharacterInfo(U'\u4E2D', 32, info));
    EXPECT_FALSE(font->GetCharacterInfo(U'\U0010FFFF', 32, info));
    // The font does have 'A', so only the size can be the reason for this refusal.
    EXPECT_FALSE(font->GetCharacterInfo(U'A', 100000, info)) << "absurd size";
    EXPECT_EQ(info.advance, 123);
}

TEST_F(AssetFont, BadBytesGiveNullAndAnError) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    // The last case keeps the first 64 bytes of the real font, so it begins like a font file and
    // then breaks off.
    const std::vector<Case> cases = {
        {"empty", {}},
        {"text", {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'}},
        {"cut short", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 64)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case so that the count of exactly one error belongs to this case alone.
        log().Clear();
        EXPECT_EQ(Font::FromBytes(c.bytes, "broken"), nullptr);
        EXPECT_EQ(log().ErrorCount(), 1);
        EXPECT_TRUE(log().Contains(LogType::Error, "Font 'broken'")) << log().Dump();
    }
}

TEST_F(AssetFont, OsFontsAreFoundByFamily) {
    // The lower-case name still finds "DejaVu Sans", so the family lookup ignores case.
    Font* font = Font::CreateDynamicFontFromOSFont("dejavu sans", 20);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->familyName(), "DejaVu Sans");
    EXPECT_EQ(font->styleName(), "Book") << "the regular face is preferred";
    EXPECT_EQ(font->fontSize(), 20);

    // A family name followed by a style selects that face instead of the regular one.
    Font* bold = Font::CreateDynamicFontFromOSFont("DejaVu Sans Bold", 20);
    ASSERT_NE(bold, nullptr);
    EXPECT_EQ(bold->styleName(), "Bold");

    EXPECT_EQ(Font::CreateDynamicFontFromOSFont("No Such Family", 20), nullptr);
    const auto names = Font::GetOSInstalledFontNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "DejaVu Sans"), names.end());

    // Skipping this late affects only the checks that follow; the ones above have already run.
    if (!std::filesystem::exists(kWenQuanYi)) GTEST_SKIP() << "fonts-wqy-microhei is not installed";
    // Names are tried in turn: the first matches nothing, so the second supplies the font.
    Font* cjk = Font::CreateDynamicFontFromOSFont(std::vector<std::string>{"No Such Family", "WenQuanYi Micro Hei"}, 16);
    ASSERT_NE(cjk, nullptr);
    EXPECT_EQ(cjk->familyName(), "WenQuanYi Micro Hei");
    EXPECT_TRUE(cjk->HasCharacter(U'\u4E2D'));
}

TEST_F(AssetFont, DestroyReleasesTheFace) {
    Font* font = Font::FromBytes(bytes, "DejaVuSans");
    ASSERT_NE(font, nullptr);
    // Taken before Destroy so that raw() can still reach the object once the reference reads as
    // null.
    Ref<Font> ref = font;
    Object::Destroy(font);
    EXPECT_TRUE(ref.IsNull());
    // The shell answers without touching the freed face.
    EXPECT_FALSE(ref.raw()->HasCharacter(U'A'));
    CharacterInfo info;
    EXPECT_FALSE(ref.raw()->GetCharacterInfo(U'A', 16, info));
    EXPECT_EQ(ref.raw()->lineHeight(16), 0);
}

}  // namespace
