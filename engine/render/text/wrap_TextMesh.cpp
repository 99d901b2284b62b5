#include "engine/lua/Binder.h"
#include "engine/render/text/TextMesh.h"

VELOR_LUA_BINDINGS(TextMesh) {
    using namespace engine;
    using namespace engine::lua;
    Enum<TextAnchor>("TextAnchor", {{"UpperLeft", TextAnchor::UpperLeft},
                                    {"UpperCenter", TextAnchor::UpperCenter},
                                    {"UpperRight", TextAnchor::UpperRight},
                                    {"MiddleLeft", TextAnchor::MiddleLeft},
                                    {"MiddleCenter", TextAnchor::MiddleCenter},
                                    {"MiddleRight", TextAnchor::MiddleRight},
                                    {"LowerLeft", TextAnchor::LowerLeft},
                                    {"LowerCenter", TextAnchor::LowerCenter},
                                    {"LowerRight", TextAnchor::LowerRight}});
    Enum<TextAlignment>("TextAlignment",
                        {{"Left", TextAlignment::Left}, {"Center", TextAlignment::Center}, {"Right", TextAlignment::Right}});
    Enum<FontStyle>("FontStyle", {{"Normal", FontStyle::Normal},
                                  {"Bold", FontStyle::Bold},
                                  {"Italic", FontStyle::Italic},
                                  {"BoldAndItalic", FontStyle::BoldAndItalic}});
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
