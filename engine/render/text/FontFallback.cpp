/*
 * Turns font names into loaded fonts and keeps them in the record held by RenderModule, so later
 * calls reuse them. DefaultFont and Fallbacks each fill their part of that record lazily. Resolve
 * asks the given font first and then walks the fallbacks in order.
 */
#include "engine/render/text/FontFallback.h"

#include <map>

#include "engine/render/RenderModule.h"

namespace engine {

namespace {

LoadedFonts& Loaded() { return RenderModule::Get().fonts; }

}  // namespace

const std::vector<std::string>& FontFallback::DefaultFontNames() {
    static const std::vector<std::string> names = {"DejaVu Sans", "Noto Sans", "Liberation Sans",
                                                    "WenQuanYi Micro Hei", "Noto Sans CJK SC"};
    return names;
}

const std::vector<std::string>& FontFallback::FallbackFontNames() {
    static const std::vector<std::string> names = {"DejaVu Sans", "WenQuanYi Micro Hei", "Noto Sans CJK SC"};
    return names;
}

Font* FontFallback::DefaultFont() {
    // defaultTried with a null raw pointer means an earlier search found nothing, and that search
    // is not repeated. A raw pointer behind a Ref that tests false is a destroyed font, which is
    // loaded again.
    LoadedFonts& fonts = Loaded();
    // Also remade when someone destroyed the previous one.
    if (!fonts.defaultFont && (!fonts.defaultTried || fonts.defaultFont.raw())) {
        fonts.defaultTried = true;
        Font* font = Font::CreateDynamicFontFromOSFont(DefaultFontNames(), Font::kDefaultSize);
        if (!font) {
            const std::vector<std::string> installed = Font::GetOSInstalledFontNames();
            if (!installed.empty()) font = Font::CreateDynamicFontFromOSFont(installed, Font::kDefaultSize);
        }
        fonts.defaultFont = font;
    }
    return fonts.defaultFont.get();
}

std::vector<Font*> FontFallback::Fallbacks() {
    LoadedFonts& fonts = Loaded();
    std::vector<Font*> out;
    for (const std::string& name : FallbackFontNames()) {
        auto it = fonts.fallbacks.find(name);
        // A name that failed to load stays in the map as a null entry, so it is not asked for
        // again on every call.
        if (it == fonts.fallbacks.end() || (!it->second && it->second.raw()))
            it = fonts.fallbacks.insert_or_assign(name, Ref<Font>(Font::CreateDynamicFontFromOSFont(name, Font::kDefaultSize)))
                     .first;
        if (Font* f = it->second.get()) out.push_back(f);
    }
    return out;
}

Font* FontFallback::Resolve(Font& font, char32_t c) {
    if (font.HasCharacter(c)) return &font;
    // The font itself may be in the chain; it has already answered no, so it is skipped.
    for (Font* f : Fallbacks())
        if (f != &font && f->HasCharacter(c)) return f;
    return nullptr;
}

}  // namespace engine
