#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"
#include "engine/render/text/TextMesh.h"

VELOR_LUA_BINDINGS(TextMesh) {
    using namespace engine;
    using namespace engine::lua;
    Enum<TextAnchor>();
    Enum<TextAlignment>();
    Enum<FontStyle>();
    Class<TextMesh>("TextMesh")
        .Base<Renderer>()
        .Property("text", &TextMesh::text, &TextMesh::set_text)
        .Property("fontSize", &TextMesh::fontSize, &TextMesh::set_fontSize)
        .Property("fontStyle", &TextMesh::fontStyle, &TextMesh::set_fontStyle)
        .Property("characterSize", &TextMesh::characterSize, &TextMesh::set_characterSize)
        .Property("lineSpacing", &TextMesh::lineSpacing, &TextMesh::set_lineSpacing)
        .Property("anchor", &TextMesh::anchor, &TextMesh::set_anchor)
        .Property("alignment", &TextMesh::alignment, &TextMesh::set_alignment)
        .Property("richText", &TextMesh::richText, &TextMesh::set_richText)
        .Property("color", &TextMesh::color, &TextMesh::set_color);
}
