#pragma once
// Text in the world: a string laid out by TextGenerator and drawn in the
// object's XY plane, `characterSize` world units per font pixel. The anchor
// puts the object's origin at a corner, edge middle or the centre of the
// text; alignment lines the lines up within it.
#include <string>
#include <vector>

#include "engine/assets/Font.h"
#include "engine/core/EnumNames.h"
#include "engine/math/Color.h"
#include "engine/render/Renderer.h"
#include "engine/render/text/TextGenerator.h"

namespace engine {

template <typename H>
class FieldTable;

enum class TextAlignment { Left = 0, Center = 1, Right = 2 };
VELOR_ENUM_NAMES(TextAlignment, "TextAlignment", {"Left", TextAlignment::Left}, {"Center", TextAlignment::Center},
                 {"Right", TextAlignment::Right})

class TextMesh : public Renderer {
public:
    TextMesh();

    const std::string& text() const { return text_; }
    void set_text(std::string text);
    // Null: the default font (FontFallback).
    Font* font() const { return font_.get(); }
    void set_font(Ref<Font> font);
    // Pixels; 0 takes the font's size.
    int fontSize() const { return fontSize_; }
    void set_fontSize(int size);
    FontStyle fontStyle() const { return fontStyle_; }
    void set_fontStyle(FontStyle style);
    float characterSize() const { return characterSize_; }
    void set_characterSize(float size);
    float lineSpacing() const { return lineSpacing_; }
    void set_lineSpacing(float spacing);
    TextAnchor anchor() const { return anchor_; }
    void set_anchor(TextAnchor anchor);
    TextAlignment alignment() const { return alignment_; }
    void set_alignment(TextAlignment alignment);
    bool richText() const { return richText_; }
    void set_richText(bool on);
    const Color& color() const { return color_; }
    void set_color(const Color& c);

    Bounds bounds() const override;
    // Transparent unless a material says otherwise (the font's material is).
    int SortingQueue() const override;
    void Render(const render::ViewState& view) override;

    // Data fields: documents, Instantiate and scripts (engine/core/FieldTable.h).
    template <typename Fields>
    static void DeclareFields(Fields& f) {
        Renderer::DeclareFields(f);
        f.Add("text", &TextMesh::text_, &TextMesh::set_text);
        f.Add("font", &TextMesh::font_, &TextMesh::set_font);
        f.Add("fontSize", &TextMesh::fontSize_, &TextMesh::set_fontSize);
        f.Add("fontStyle", &TextMesh::fontStyle_, &TextMesh::set_fontStyle);
        f.Add("characterSize", &TextMesh::characterSize_, &TextMesh::set_characterSize);
        f.Add("lineSpacing", &TextMesh::lineSpacing_, &TextMesh::set_lineSpacing);
        f.Add("anchor", &TextMesh::anchor_, &TextMesh::set_anchor);
        f.Add("alignment", &TextMesh::alignment_, &TextMesh::set_alignment);
        f.Add("richText", &TextMesh::richText_, &TextMesh::set_richText);
        f.Add("color", &TextMesh::color_, &TextMesh::set_color);
    }

private:
    // Lays the text out again when a setting changed or the atlas grew.
    TextGenerator& Layout() const;
    Matrix4x4 PixelsToWorld() const;

    std::string text_;
    Ref<Font> font_;
    int fontSize_ = 0;
    FontStyle fontStyle_ = FontStyle::Normal;
    float characterSize_ = 1.0f;
    float lineSpacing_ = 1.0f;
    TextAnchor anchor_ = TextAnchor::UpperLeft;
    TextAlignment alignment_ = TextAlignment::Left;
    bool richText_ = true;
    Color color_ = Color::white();
    mutable TextGenerator generator_;
    mutable bool dirty_ = true;
};

}  // namespace engine
