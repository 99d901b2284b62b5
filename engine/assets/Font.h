#pragma once
// A TrueType/OpenType font read by FreeType. Glyphs are measured at any pixel
// size on request; rendering them into a texture is the text renderer's job.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/Asset.h"
#include "engine/core/EnumNames.h"
#include "engine/math/Rect.h"

namespace engine {

enum class FontStyle { Normal, Bold, Italic, BoldAndItalic };
VELOR_ENUM_NAMES(FontStyle, "FontStyle", {"Normal", FontStyle::Normal}, {"Bold", FontStyle::Bold},
                 {"Italic", FontStyle::Italic}, {"BoldAndItalic", FontStyle::BoldAndItalic})

// Glyph metrics in whole pixels, y up from the baseline.
struct CharacterInfo {
    char32_t index = 0;  // the character
    int size = 0;        // pixel size measured at
    FontStyle style = FontStyle::Normal;
    int advance = 0;  // pen movement to the next character
    int minX = 0;     // glyph box relative to the pen position
    int maxX = 0;
    int minY = 0;
    int maxY = 0;
    // Where the glyph box sits in its atlas texture (0..1, y up); zero until
    // the text renderer has put the glyph into an atlas.
    Rect uv;

    int bearing() const { return minX; }
    int glyphWidth() const { return maxX - minX; }
    int glyphHeight() const { return maxY - minY; }
};

// One rendered glyph: 8-bit coverage, rows bottom row first (as textures
// store them), width * height bytes. The info box is the bitmap's box, so
// it may differ by a pixel from GetCharacterInfo's outline box.
struct GlyphBitmap {
    CharacterInfo info;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> alpha;
};

class Font : public Asset {
public:
    static constexpr int kDefaultSize = 16;

    // Font file bytes (.ttf, .otf, or one face of a .ttc). Logs an error and
    // returns null when FreeType cannot read them.
    static Font* FromBytes(std::vector<std::uint8_t> bytes, std::string name, int faceIndex = 0);
    // Looks the family up among the fonts installed under /usr/share/fonts
    // and /usr/local/share/fonts ("DejaVu Sans", "WenQuanYi Micro Hei"...);
    // null when none matches. Case is ignored; the regular style is preferred.
    static Font* CreateDynamicFontFromOSFont(const std::string& fontName, int size);
    // The first of the names that is installed.
    static Font* CreateDynamicFontFromOSFont(const std::vector<std::string>& fontNames, int size);
    static std::vector<std::string> GetOSInstalledFontNames();

    ~Font() override;
    std::string_view GetTypeName() const override { return "Font"; }

    std::vector<std::string> fontNames() const { return {familyName_}; }
    const std::string& familyName() const { return familyName_; }
    const std::string& styleName() const { return styleName_; }
    // Every glyph is made on demand.
    bool dynamic() const { return true; }
    // The size used when a call passes 0.
    int fontSize() const { return fontSize_; }
    void set_fontSize(int size) { fontSize_ = size > 0 ? size : kDefaultSize; }

    bool HasCharacter(char32_t c) const;
    // False when the font has no glyph for c (or the size is unusable).
    // The style is recorded only: synthetic bold and italic are drawn later.
    bool GetCharacterInfo(char32_t c, CharacterInfo& info, int size = 0, FontStyle style = FontStyle::Normal) const;
    bool GetCharacterInfo(char32_t c, int size, CharacterInfo& info, FontStyle style = FontStyle::Normal) const {
        return GetCharacterInfo(c, info, size, style);
    }
    // Rasterises c. Bold and italic are synthetic (outline emboldened or
    // sheared), which also widens the advance of bold glyphs. False when the
    // font has no glyph for c or the size is unusable. Whitespace gives an
    // empty bitmap with a valid advance.
    bool RenderCharacter(char32_t c, int size, FontStyle style, GlyphBitmap& out) const;
    // Whether the font has kerning pairs (FreeType's kerning table).
    bool hasKerning() const;
    // How much closer (negative) or further apart, in whole pixels at that
    // size, `right` sits after `left` than their advances say; 0 without
    // kerning or when the font lacks either glyph.
    int GetKerning(char32_t left, char32_t right, int size = 0) const;
    // Baseline to the top of the tallest glyphs, and baseline-to-baseline
    // distance, in pixels.
    int ascent(int size = 0) const;
    int descent(int size = 0) const;  // negative: below the baseline
    int lineHeight(int size = 0) const;

    // Data the renderer keeps per font (its glyph atlas), so it lives and
    // dies with the font. Owned by the font; freed when it is destroyed.
    struct RenderData {
        virtual ~RenderData() = default;
    };
    RenderData* renderData() const { return renderData_.get(); }
    void set_renderData(std::unique_ptr<RenderData> data) { renderData_ = std::move(data); }

protected:
    void OnDestroyAsset() override;

private:
    friend class Asset;
    struct FreeTypeFace;
    Font(std::string name, std::unique_ptr<FreeTypeFace> face);
    bool SetSize(int size) const;

    std::unique_ptr<FreeTypeFace> face_;
    std::unique_ptr<RenderData> renderData_;
    std::string familyName_;
    std::string styleName_;
    int fontSize_ = kDefaultSize;
};

}  // namespace engine
