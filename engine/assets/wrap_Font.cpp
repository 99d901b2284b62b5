/*
 * Exposes fonts and their glyph metrics to Lua. Its main work is the character argument: a Stack
 * specialisation for CharArg lets a bound function accept a one-character string or an integer
 * code point, with OneCharacter decoding and checking the UTF-8. HasCharacter and GetCharacterInfo
 * take a CharArg and hand its plain char32_t to Font.
 */
#include <cstdint>
#include <string>
#include <vector>

#include "engine/assets/Font.h"
#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"

namespace engine {
namespace {

// A character argument: a string holding one UTF-8 character ("A", "你")
// or an integer code point. C++ takes char32_t, which has no Lua form of
// its own, and scripts write characters as strings.
struct CharArg {
    // The decoded code point, whichever form the script used.
    char32_t value = 0;
};

// The code point of a string that is exactly one well-formed UTF-8
// character; -1 otherwise.
long OneCharacter(std::string_view s) {
    if (s.empty()) return -1;
    const auto b0 = static_cast<unsigned char>(s[0]);
    // The lead byte's high bits give the sequence length. A continuation byte (0x80 to 0xBF) or a
    // byte from 0xF8 up gives 0 and is refused on the next line, as is a string with bytes missing
    // or left over.
    const std::size_t length = b0 < 0x80 ? 1 : (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : (b0 & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || s.size() != length) return -1;
    // The mask keeps the lead byte's payload, and each continuation byte then adds six bits. For
    // "你" (E4 BD A0) the length is 3 and the mask 0x0F, so code goes from 0x4 to 0x13D to 0x4F60.
    long code = length == 1 ? b0 : b0 & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) != 0x80) return -1;
        code = (code << 6) | (b & 0x3F);
    }
    // Smallest code point that needs each length, indexed by length. It refuses overlong forms: C0
    // 80 decodes to 0, below the 0x80 required of two bytes. The test below also refuses
    // surrogates and values past the end of Unicode.
    static constexpr long kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return -1;
    return code;
}

// Metrics at the font's own size.
int LineHeight(const Font& f) { return f.lineHeight(); }
int Ascent(const Font& f) { return f.ascent(); }
int Descent(const Font& f) { return f.descent(); }
// Widens char32_t to a signed integer type, since char32_t has no Lua form here.
std::int64_t CodePoint(const CharacterInfo& c) { return static_cast<std::int64_t>(c.index); }

}  // namespace

namespace lua {
template <>
struct Stack<CharArg> {
    static constexpr bool kBuiltin = true;
    // A string of digits is still a character, because lua_isinteger looks at the value's actual
    // type: "7" means U+0037 while 7 means code point 7. Floats fail both tests.
    static bool Is(lua_State* L, int idx) {
        if (lua_isinteger(L, idx)) {
            const lua_Integer v = lua_tointeger(L, idx);
            return v >= 0 && v <= 0x10FFFF;
        }
        // The type is checked before lua_tolstring, which would otherwise convert a number on the
        // stack into a string in place.
        if (lua_type(L, idx) != LUA_TSTRING) return false;
        std::size_t n = 0;
        const char* s = lua_tolstring(L, idx, &n);
        return OneCharacter({s, n}) >= 0;
    }
    // Repeating Is here means the casts below see only values it accepted, so the -1 from
    // OneCharacter cannot turn into a huge char32_t.
    static CharArg Get(lua_State* L, int idx) {
        if (!Is(L, idx)) ThrowExpected(L, idx, "character");
        if (lua_isinteger(L, idx)) return {static_cast<char32_t>(lua_tointeger(L, idx))};
        std::size_t n = 0;
        const char* s = lua_tolstring(L, idx, &n);
        return {static_cast<char32_t>(OneCharacter({s, n}))};
    }
    static std::string Name() { return "character"; }
};
}  // namespace lua

}  // namespace engine

VELOR_LUA_BINDINGS(Font) {
    using namespace engine::lua;
    using engine::CharacterInfo;
    using engine::CharArg;
    using engine::Font;
    using engine::FontStyle;

    Enum<FontStyle>();

    Class<CharacterInfo>("CharacterInfo")
        .ValueType()
        .Constructor<>()
        .Property("index", &engine::CodePoint)
        .Property("size", &CharacterInfo::size)
        .Property("style", &CharacterInfo::style)
        .Property("advance", &CharacterInfo::advance)
        .Property("minX", &CharacterInfo::minX)
        .Property("maxX", &CharacterInfo::maxX)
        .Property("minY", &CharacterInfo::minY)
        .Property("maxY", &CharacterInfo::maxY)
        .Property("uv", &CharacterInfo::uv)
        .Property("bearing", &CharacterInfo::bearing)
        .Property("glyphWidth", &CharacterInfo::glyphWidth)
        .Property("glyphHeight", &CharacterInfo::glyphHeight);

    // The casts choose between the two C++ overloads of CreateDynamicFontFromOSFont, one taking a
    // single font name and one a list of names.
    Class<Font>("Font")
        .Base<engine::Asset>()
        // installed fonts
        .Static("CreateDynamicFontFromOSFont",
                static_cast<Font* (*)(const std::string&, int)>(&Font::CreateDynamicFontFromOSFont))
        .Static("CreateDynamicFontFromOSFont",
                static_cast<Font* (*)(const std::vector<std::string>&, int)>(&Font::CreateDynamicFontFromOSFont))
        .Static("GetOSInstalledFontNames", &Font::GetOSInstalledFontNames)
        // the face
        .Property("fontNames", &Font::fontNames)
        .Property("familyName", &Font::familyName)
        .Property("styleName", &Font::styleName)
        .Property("dynamic", &Font::dynamic)
        .Property("fontSize", &Font::fontSize, &Font::set_fontSize)
        .Property("lineHeight", &engine::LineHeight)
        .Property("ascent", &engine::Ascent)
        .Property("descent", &engine::Descent)
        // glyphs; a size of 0 is fontSize
        .Method("HasCharacter", [](const Font& f, CharArg c) { return f.HasCharacter(c.value); })
        .Method("GetCharacterInfo",
                [](const Font& f, CharArg c, CharacterInfo& info, int size, FontStyle style) {
                    return f.GetCharacterInfo(c.value, info, size, style);
                },
                Defaults(0, FontStyle::Normal));
}
