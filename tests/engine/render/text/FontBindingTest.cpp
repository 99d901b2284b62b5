// Font from Lua, and TextMesh's font as a field of documents and scripts.
#include <gtest/gtest.h>

#include <string>

#include "engine/assets/Font.h"
#include "engine/assets/ObjectDocument.h"
#include "engine/core/GameObject.h"
#include "engine/render/text/FontFallback.h"
#include "engine/render/text/GlyphAtlas.h"
#include "engine/render/text/TextMesh.h"
#include "engine/lua/Binder.h"
#include "support/LuaScripts.h"

using namespace engine;

namespace {

// Keeps the font under test in a Ref and publishes the same object as the Lua global "font", so
// scripts and C++ assertions look at one font and one glyph atlas. The tests use this to check
// that values agree on both sides of the binding.
class FontBinding : public RuntimeLuaTest {
protected:
    void SetUp() override {
        RuntimeLuaTest::SetUp();
        font = Font::CreateDynamicFontFromOSFont("DejaVu Sans", 24);
        // A skip here returns from SetUp and the test body does not run, but TearDown still does,
        // so TearDown has to cope with a null font.
        if (!font) GTEST_SKIP() << "DejaVu Sans is not installed";
        SetObject("font", font.get());
    }
    void TearDown() override {
        // The order matters: the Lua state goes first, while the font its global refers to is
        // still held, then the Ref is dropped, and the runtime is torn down last.
        lua.reset();
        font = nullptr;
        RuntimeLuaTest::TearDown();
    }
    void SetObject(const char* name, Object* o) {
        // The push leaves one value on the Lua stack and lua_setglobal pops it, so the stack is
        // balanced afterwards.
        lua::Push(lua->raw(), o);
        lua_setglobal(lua->raw(), name);
    }
    Ref<Font> font;
};

TEST_F(FontBinding, ScriptsReadTheFaceAndItsGlyphs) {
    CharacterInfo a;
    ASSERT_TRUE(font->GetCharacterInfo(U'A', a, 48, FontStyle::Bold));
    // The bold 48 px advance is measured in C++ and handed to the script, which compares its own
    // result with it; no pixel count has to be written into the test.
    lua->SetGlobal("advanceA48", a.advance);
    // Leaving out size and style in the script must mean the font's own size, 24, and the normal
    // style. A code point works as well as a string, so 65 and "A" ask for the same glyph.
    Script(R"(
        assert(font.familyName == "DejaVu Sans" and font.fontNames[1] == "DejaVu Sans")
        assert(font.dynamic and font.fontSize == 24)
        assert(font.lineHeight > font.ascent and font.ascent > 0 and font.descent < 0)
        assert(font:HasCharacter("A") and font:HasCharacter(65) and font:HasCharacter("é"))
        assert(not font:HasCharacter("中"), "DejaVu Sans has no CJK")
        local ok, info = font:GetCharacterInfo("A")
        assert(ok and info.index == 65 and info.size == 24 and info.style == FontStyle.Normal)
        assert(info.advance > 0 and info.glyphWidth == info.maxX - info.minX and info.bearing == info.minX)
        local ok48, bold = font:GetCharacterInfo("A", 48, FontStyle.Bold)
        assert(ok48 and bold.size == 48 and bold.style == FontStyle.Bold and bold.advance == advanceA48)
        assert(not font:GetCharacterInfo("中"), "a missing glyph answers false")
        font.fontSize = 0
        assert(font.fontSize == 16, "0 is the default size")
    )");
    // None of these arguments is exactly one character: two letters, an empty string, the value
    // just past the last code point 0x10FFFF, a three-byte UTF-8 sequence cut after two bytes, and
    // a boolean. The doubled backslashes leave the escapes for Lua to decode. Each error message
    // must mention "character".
    for (const char* bad : {"font:HasCharacter('AB')", "font:HasCharacter('')", "font:HasCharacter(0x110000)",
                            "font:HasCharacter('\\xE4\\xBD')", "font:GetCharacterInfo(true)"})
        EXPECT_NE(Fail(bad).find("character"), std::string::npos) << bad;
}

TEST_F(FontBinding, ScriptsPutGlyphsIntoTheTexture) {
    Script(R"(
        assert(font:RequestCharactersInTexture("Hi", 30))
        assert(font:RequestCharactersInTexture("b", 30, FontStyle.Italic))
        assert(font.material ~= nil and font.material == font.material)
    )");
    // The atlas is shared by everything that uses this font, so glyphs the script asked for can be
    // looked up from C++.
    const GlyphAtlas& atlas = GlyphAtlas::Of(*font);
    EXPECT_NE(atlas.Find(U'H', 30), nullptr);
    EXPECT_NE(atlas.Find(U'i', 30), nullptr);
    EXPECT_NE(atlas.Find(U'b', 30, FontStyle::Italic), nullptr);
    EXPECT_EQ(atlas.Find(U'b', 30), nullptr) << "only the style asked for";
}

TEST_F(FontBinding, ScriptsFindInstalledFonts) {
    // A list of names is tried in turn, so an unknown first name gives way to the next one, while
    // an unknown name on its own gives nil.
    Script(R"(
        local names = Font.GetOSInstalledFontNames()
        local found = false
        for _, n in ipairs(names) do found = found or n == "DejaVu Sans" end
        assert(found)
        assert(Font.CreateDynamicFontFromOSFont("No Such Font", 12) == nil)
        local f = Font.CreateDynamicFontFromOSFont({ "No Such Font", "DejaVu Sans" }, 12)
        assert(f.familyName == "DejaVu Sans" and f.fontSize == 12)
    )");
}

// A TextMesh's font from a document, read and set from Lua through set_font.
TEST_F(FontBinding, TextMeshFontIsADocumentAndScriptField) {
    Ref<Font> serif = Font::CreateDynamicFontFromOSFont("DejaVu Serif", 20);
    if (!serif) GTEST_SKIP() << "DejaVu Serif is not installed";
    DocumentOptions options;
    options.fileName = "Assets/Test/label.json";
    // Stands in for the asset database: the one path used by the document yields the font already
    // loaded, and other paths yield null. The lambda reads the fixture's font through a reference
    // capture, so it must not outlive the test.
    options.resolveAsset = [&](const std::string& path, const std::string&, const std::string&) -> Ref<Asset> {
        return path == "Assets/Fonts/DejaVuSans.ttf" ? Ref<Asset>(font) : nullptr;
    };
    const auto doc = ObjectDocument::Parse(R"json({"objects": [{"name": "Label", "components": [
        {"type": "TextMesh", "fields": {"text": "AV", "font": {"asset": "Assets/Fonts/DejaVuSans.ttf"}}}]}]})json",
                                           options.fileName);
    ASSERT_TRUE(doc);
    ASSERT_EQ(ObjectDocument::Load(*doc, nullptr, nullptr, options).size(), 1u);
    auto* mesh = GameObject::Find("Label")->GetComponent<TextMesh>();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->font(), font.get());
    // Kept from before the script runs, to show later that assigning another font changed the
    // measured text and not just the stored pointer.
    const float sansWidth = mesh->bounds().size().x;

    SetObject("serif", serif.get());
    Script(R"(
        local mesh = GameObject.Find("Label"):GetComponent(TextMesh)
        assert(mesh.font == font)
        mesh.font = serif
        assert(mesh.font == serif)
    )");
    EXPECT_EQ(mesh->font(), serif.get());
    EXPECT_NE(mesh->bounds().size().x, sansWidth) << "the setter laid the text out again";
    // Lua's nil must arrive as a null font, not be refused as a wrong type.
    Script("GameObject.Find('Label'):GetComponent(TextMesh).font = nil");
    EXPECT_EQ(mesh->font(), nullptr);
}

}  // namespace
