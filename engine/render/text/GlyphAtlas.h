#pragma once
// The glyph texture of one font: every glyph text in that font has asked
// for, at every size and style, packed into one Alpha8 texture, so a string
// (rich text with several sizes included) draws from one texture.
//
// Glyphs the font lacks come from the fallback fonts (FontFallback) and are
// stored here too; characters no font has are drawn as U+FFFD. When the
// texture is full it doubles in size (up to kMaxSize): glyphs keep their
// texel position but their uvs change, which `version()` tells.
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/assets/Font.h"
#include "engine/assets/Material.h"
#include "engine/assets/Texture2D.h"
#include "engine/render/text/ShelfPacker.h"

namespace engine {

struct AtlasGlyph {
    // Metrics of the rendered bitmap (its box, y up from the baseline);
    // info.uv is kept current by the atlas.
    CharacterInfo info;
    // Bottom-left texel of the box in the texture.
    int x = 0;
    int y = 0;
    // The font that drew it: the atlas' own or a fallback.
    const Font* source = nullptr;
};

class GlyphAtlas final : public Font::RenderData {
public:
    static constexpr int kInitialSize = 256;
    static constexpr int kMaxSize = 4096;
    // Empty texels between glyphs, so bilinear sampling never bleeds.
    static constexpr int kPadding = 1;

    explicit GlyphAtlas(Font& font, int initialSize = kInitialSize);
    ~GlyphAtlas() override;

    // The font's atlas, made on first use.
    static GlyphAtlas& Of(Font& font);

    // Adds the glyphs of `text` at that pixel size and style (size 0: the
    // font's size). False when some did not fit even at kMaxSize; those are
    // missing from the atlas and draw as nothing.
    bool RequestCharacters(std::u32string_view text, int size = 0, FontStyle style = FontStyle::Normal);
    bool RequestCharacters(std::string_view utf8, int size = 0, FontStyle style = FontStyle::Normal);

    // A requested glyph; null when it was not requested (or did not fit).
    // Characters no font has answer with the U+FFFD glyph.
    const AtlasGlyph* Find(char32_t c, int size = 0, FontStyle style = FontStyle::Normal) const;
    // Like Font::GetCharacterInfo with the uv filled in; false when not requested.
    bool GetCharacterInfo(char32_t c, CharacterInfo& info, int size = 0, FontStyle style = FontStyle::Normal) const;

    Font& font() const { return *font_; }
    Texture2D* texture() const { return texture_.get(); }
    int glyphCount() const { return static_cast<int>(glyphs_.size()); }
    // Every stored glyph, in no particular order (tests, debugging).
    std::vector<const AtlasGlyph*> Glyphs() const;
    // Changes whenever stored uvs change (the texture grew); a layout made
    // with an older version must be made again.
    std::uint64_t version() const { return version_; }
    // The text material over this atlas ("GUI/Text Shader"), made on first use.
    Material* material();

private:
    struct Key {
        char32_t c;
        int size;
        FontStyle style;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const {
            return (static_cast<std::size_t>(k.c) * 1000003u) ^ (static_cast<std::size_t>(k.size) << 3) ^
                   static_cast<std::size_t>(k.style);
        }
    };

    int ResolveSize(int size) const { return size > 0 ? size : font_->fontSize(); }
    // Adds one glyph; false when it did not fit.
    bool Add(char32_t c, int size, FontStyle style);
    bool GrowOnce();
    void UpdateUVs();

    Font* font_;
    Ref<Texture2D> texture_;
    Ref<Material> material_;
    std::vector<std::uint8_t> pixels_;  // CPU copy, uploaded after each request that added glyphs
    render::ShelfPacker packer_;
    std::unordered_map<Key, AtlasGlyph, KeyHash> glyphs_;
    // What each character (of a size and style) was drawn as: itself or U+FFFD.
    std::unordered_map<Key, char32_t, KeyHash> substitutes_;
    std::uint64_t version_ = 0;
};

}  // namespace engine
