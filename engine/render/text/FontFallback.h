#pragma once
// Which installed fonts text falls back on: the default font when a package
// ships none, and the chain that provides glyphs a font lacks (Chinese text
// in a Latin font, say).
//
// Default font, first installed of: DejaVu Sans, Noto Sans, Liberation Sans,
// WenQuanYi Micro Hei, Noto Sans CJK SC, then any installed font.
// Fallback chain, in order, those installed of: DejaVu Sans, WenQuanYi Micro
// Hei, Noto Sans CJK SC.
// The fonts are loaded once per runtime, on first use.
#include <string>
#include <vector>

#include "engine/assets/Font.h"

namespace engine {

class FontFallback {
public:
    static const std::vector<std::string>& DefaultFontNames();
    static const std::vector<std::string>& FallbackFontNames();

    // Null only when no font at all is installed.
    static Font* DefaultFont();
    // The installed fallback fonts, in order.
    static std::vector<Font*> Fallbacks();
    // The font that draws c for text in `font`: the font itself when it has
    // the glyph, else the first fallback that has it; null when none does.
    static Font* Resolve(Font& font, char32_t c);
};

}  // namespace engine
