#pragma once
// A Graphic that shows a string laid out by TextGenerator inside its rect.
//
// The text is laid out at the canvas's scaleFactor so glyphs are rendered
// at screen pixel size, while positions stay in canvas units. Each glyph is
// one quad (bottom-left, bottom-right, top-right, top-left) sampling the
// font's atlas, which is the graphic's mainTexture. When the atlas grows for
// other text the layout goes stale and the canvas rebuilds it before the
// next draw. As a layout element the preferred width is the widest line
// unwrapped and the preferred height the lines as wrapped to the rect.
#include <string>

#include "engine/assets/Font.h"
#include "engine/render/text/TextGenerator.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutInterfaces.h"

namespace engine {

class Texture2D;

class Text : public Graphic, public ILayoutElement {
public:
    const std::string& text() const { return text_; }
    void set_text(std::string t);
    // Null: the default font.
    Font* font() const { return font_.get(); }
    void set_font(Ref<Font> f);
    int fontSize() const { return fontSize_; }
    void set_fontSize(int s);
    FontStyle fontStyle() const { return fontStyle_; }
    void set_fontStyle(FontStyle s);
    float lineSpacing() const { return lineSpacing_; }
    void set_lineSpacing(float s);
    bool supportRichText() const { return supportRichText_; }
    void set_supportRichText(bool v);
    TextAnchor alignment() const { return alignment_; }
    void set_alignment(TextAnchor a);
    HorizontalWrapMode horizontalOverflow() const { return horizontalOverflow_; }
    void set_horizontalOverflow(HorizontalWrapMode m);
    VerticalWrapMode verticalOverflow() const { return verticalOverflow_; }
    void set_verticalOverflow(VerticalWrapMode m);
    // Lines align by their drawn glyphs' edges rather than their advance box.
    bool alignByGeometry() const { return alignByGeometry_; }
    void set_alignByGeometry(bool v);
    bool resizeTextForBestFit() const { return resizeTextForBestFit_; }
    void set_resizeTextForBestFit(bool v);
    int resizeTextMinSize() const { return resizeTextMinSize_; }
    void set_resizeTextMinSize(int s);
    int resizeTextMaxSize() const { return resizeTextMaxSize_; }
    void set_resizeTextMaxSize(int s);

    // The generator of the last layout (laid out on demand).
    TextGenerator& cachedTextGenerator();
    // The settings the text lays out with in a rect of `extents`.
    TextGenerationSettings GetGenerationSettings(Vector2 extents) const;
    // The font's atlas, else white.
    Texture* mainTexture() const override;

    // ILayoutElement.
    void CalculateLayoutInputHorizontal() override {}
    void CalculateLayoutInputVertical() override {}
    float minWidth() const override { return 0.0f; }
    float preferredWidth() const override;
    float flexibleWidth() const override { return -1.0f; }
    float minHeight() const override { return 0.0f; }
    float preferredHeight() const override;
    float flexibleHeight() const override { return -1.0f; }
    int layoutPriority() const override { return 0; }

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        Graphic::DeclareFields(f);
        f.Add("text", &Text::text_, &Text::set_text);
        f.Add("font", &Text::font_, &Text::set_font);
        f.Add("fontSize", &Text::fontSize_, &Text::set_fontSize);
        f.Add("fontStyle", &Text::fontStyle_, &Text::set_fontStyle);
        f.Add("lineSpacing", &Text::lineSpacing_, &Text::set_lineSpacing);
        f.Add("supportRichText", &Text::supportRichText_, &Text::set_supportRichText);
        f.Add("alignment", &Text::alignment_, &Text::set_alignment);
        f.Add("horizontalOverflow", &Text::horizontalOverflow_, &Text::set_horizontalOverflow);
        f.Add("verticalOverflow", &Text::verticalOverflow_, &Text::set_verticalOverflow);
        f.Add("resizeTextForBestFit", &Text::resizeTextForBestFit_, &Text::set_resizeTextForBestFit);
        f.Add("resizeTextMinSize", &Text::resizeTextMinSize_, &Text::set_resizeTextMinSize);
        f.Add("resizeTextMaxSize", &Text::resizeTextMaxSize_, &Text::set_resizeTextMaxSize);
        f.Add("alignByGeometry", &Text::alignByGeometry_, &Text::set_alignByGeometry);
    }

protected:
    void OnPopulateMesh(VertexHelper& vh) override;
    // Also when the canvas's scaleFactor changed since the layout.
    bool IsMeshStale() const override;

private:
    void Changed();
    float Scale() const;

    std::string text_;
    Ref<Font> font_;
    int fontSize_ = 14;
    FontStyle fontStyle_ = FontStyle::Normal;
    float lineSpacing_ = 1.0f;
    bool supportRichText_ = true;
    TextAnchor alignment_ = TextAnchor::UpperLeft;
    HorizontalWrapMode horizontalOverflow_ = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow_ = VerticalWrapMode::Truncate;
    bool resizeTextForBestFit_ = false;
    int resizeTextMinSize_ = 10;
    int resizeTextMaxSize_ = 40;
    bool alignByGeometry_ = false;
    TextGenerator generator_;
    mutable TextGenerator measure_;
    const Texture2D* drawnTexture_ = nullptr;
    float laidOutScale_ = 0.0f;
};

}  // namespace engine
