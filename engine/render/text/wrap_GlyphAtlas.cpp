#include <string>

#include "engine/lua/Binder.h"
#include "engine/render/text/GlyphAtlas.h"

namespace engine {
namespace {

// The font's glyph texture lives in the text renderer, above the font, so
// the members that reach it are added to Font's class here.
bool RequestCharactersInTexture(Font& font, const std::string& characters, int size, FontStyle style) {
    return GlyphAtlas::Of(font).RequestCharacters(std::string_view(characters), size, style);
}

Material* FontMaterial(Font& font) { return GlyphAtlas::Of(font).material(); }

}  // namespace
}  // namespace engine

VELOR_LUA_BINDINGS(GlyphAtlas) {
    using namespace engine::lua;
    Class<engine::Font>("Font")
        .Property("material", &engine::FontMaterial)
        .Method("RequestCharactersInTexture", &engine::RequestCharactersInTexture,
                Defaults(0, engine::FontStyle::Normal));
}
