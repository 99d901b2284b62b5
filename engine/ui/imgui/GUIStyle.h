#pragma once
// How immediate-mode GUI controls look: GUIStyle (background per state,
// text settings, padding, margins, sizing) and what a control shows
// (GUIContent).
//
// GUI space: pixels of the screen with the origin at the top left and y
// growing downwards, before GUI::matrix maps them onto the screen.
//
// Styles and their states are shared objects (scripts and skins hold the
// same instance, so `style.normal.textColor = c` changes the style); the
// copy constructor makes an independent copy, states included.
#include <memory>
#include <string>

#include "engine/assets/Font.h"
#include "engine/assets/Texture.h"
#include "engine/core/Asset.h"
#include "engine/core/EnumNames.h"
#include "engine/math/Color.h"
#include "engine/math/Rect.h"
#include "engine/math/RectOffset.h"
#include "engine/math/Vector2.h"
#include "engine/render/text/TextGenerator.h"

namespace engine {

enum class TextClipping { Overflow = 0, Clip = 1 };
VELOR_ENUM_NAMES(TextClipping, "TextClipping", {"Overflow", TextClipping::Overflow}, {"Clip", TextClipping::Clip})

// What a control shows: a text, an image, or both (image first).
class GUIContent {
public:
    GUIContent() = default;
    explicit GUIContent(std::string text) : text_(std::move(text)) {}
    explicit GUIContent(Texture* image) : image_(image) {}
    GUIContent(std::string text, Texture* image) : text_(std::move(text)), image_(image) {}

    const std::string& text() const { return text_; }
    void set_text(std::string text) { text_ = std::move(text); }
    Texture* image() const { return image_.get(); }
    void set_image(Texture* image) { image_ = image; }
    const std::string& tooltip() const { return tooltip_; }
    void set_tooltip(std::string tooltip) { tooltip_ = std::move(tooltip); }

    static const GUIContent& none();

private:
    std::string text_;
    Ref<Texture> image_;
    std::string tooltip_;
};

// One state of a style: the background texture and the text colour.
class GUIStyleState {
public:
    Texture* background() const { return background_.get(); }
    void set_background(Texture* texture) {
        background_ = texture;
        set_ = true;
    }
    const Color& textColor() const { return textColor_; }
    void set_textColor(const Color& color) {
        textColor_ = color;
        set_ = true;
    }
    // Whether anything was assigned: a state never set draws as its
    // style's normal state.
    bool isSet() const { return set_; }

private:
    Ref<Texture> background_;
    Color textColor_ = Color::black();
    bool set_ = false;
};

// The state a control is drawn in.
struct GUIDrawState {
    bool hover = false;
    bool active = false;  // pressed
    bool on = false;      // selected (a grid's chosen cell)
    bool focused = false;
};

class GUIStyle {
public:
    GUIStyle();
    GUIStyle(const GUIStyle& other);
    GUIStyle& operator=(const GUIStyle& other);

    // A style that draws nothing and adds no padding (one per runtime).
    static std::shared_ptr<GUIStyle> none();
    static std::shared_ptr<GUIStyle> MakeNone();

    const std::string& name() const { return name_; }
    void set_name(std::string name) { name_ = std::move(name); }

    const std::shared_ptr<GUIStyleState>& normal() const { return normal_; }
    const std::shared_ptr<GUIStyleState>& hover() const { return hover_; }
    const std::shared_ptr<GUIStyleState>& active() const { return active_; }
    const std::shared_ptr<GUIStyleState>& focused() const { return focused_; }
    const std::shared_ptr<GUIStyleState>& onNormal() const { return onNormal_; }
    const std::shared_ptr<GUIStyleState>& onHover() const { return onHover_; }
    const std::shared_ptr<GUIStyleState>& onActive() const { return onActive_; }
    // Assigning a state shares it (null: a fresh one).
    void set_normal(const std::shared_ptr<GUIStyleState>& s) { normal_ = OrNew(s); }
    void set_hover(const std::shared_ptr<GUIStyleState>& s) { hover_ = OrNew(s); }
    void set_active(const std::shared_ptr<GUIStyleState>& s) { active_ = OrNew(s); }
    void set_focused(const std::shared_ptr<GUIStyleState>& s) { focused_ = OrNew(s); }
    void set_onNormal(const std::shared_ptr<GUIStyleState>& s) { onNormal_ = OrNew(s); }
    void set_onHover(const std::shared_ptr<GUIStyleState>& s) { onHover_ = OrNew(s); }
    void set_onActive(const std::shared_ptr<GUIStyleState>& s) { onActive_ = OrNew(s); }

    // Null: the skin's font (and then the default font).
    Font* font() const { return font_.get(); }
    void set_font(Font* font) { font_ = font; }
    // 0: the font's own size.
    int fontSize() const { return fontSize_; }
    void set_fontSize(int size) { fontSize_ = size < 0 ? 0 : size; }
    FontStyle fontStyle() const { return fontStyle_; }
    void set_fontStyle(FontStyle style) { fontStyle_ = style; }
    bool richText() const { return richText_; }
    void set_richText(bool on) { richText_ = on; }
    TextAnchor alignment() const { return alignment_; }
    void set_alignment(TextAnchor anchor) { alignment_ = anchor; }
    bool wordWrap() const { return wordWrap_; }
    void set_wordWrap(bool on) { wordWrap_ = on; }
    TextClipping clipping() const { return clipping_; }
    void set_clipping(TextClipping c) { clipping_ = c; }

    // Padding: between the edge and the content. Margin: the space the
    // layout keeps around the control. Border: the part of the background
    // texture that is not stretched (a sliced background).
    RectOffset padding() const { return padding_; }
    void set_padding(const RectOffset& r) { padding_ = r; }
    RectOffset margin() const { return margin_; }
    void set_margin(const RectOffset& r) { margin_ = r; }
    RectOffset border() const { return border_; }
    void set_border(const RectOffset& r) { border_ = r; }
    Vector2 contentOffset() const { return contentOffset_; }
    void set_contentOffset(Vector2 v) { contentOffset_ = v; }

    // 0: sized by the content.
    float fixedWidth() const { return fixedWidth_; }
    void set_fixedWidth(float w) { fixedWidth_ = w < 0 ? 0 : w; }
    float fixedHeight() const { return fixedHeight_; }
    void set_fixedHeight(float h) { fixedHeight_ = h < 0 ? 0 : h; }
    // Whether the layout may make it wider / taller than its content.
    bool stretchWidth() const { return stretchWidth_; }
    void set_stretchWidth(bool on) { stretchWidth_ = on; }
    bool stretchHeight() const { return stretchHeight_; }
    void set_stretchHeight(bool on) { stretchHeight_ = on; }

    // The height of one line of text in this style.
    float lineHeight() const;
    // The size the content wants, padding included, text unwrapped (a fixed
    // width or height wins).
    Vector2 CalcSize(const GUIContent& content) const;
    // The height the content needs at `width` (padding included), wrapping
    // text when wordWrap is on.
    float CalcHeight(const GUIContent& content, float width) const;
    // The narrowest and the widest the content sensibly is: a wrapping text
    // can shrink to its padding, other content wants its whole width.
    void CalcMinMaxWidth(const GUIContent& content, float& minWidth, float& maxWidth) const;

    // Text settings for laying `rect`'s content out (padding removed).
    TextGenerationSettings TextSettings(Vector2 contentSize, const Color& color, Font* skinFont) const;
    // The state a control in `s` draws with (falling back to normal for a
    // state that was never set).
    const GUIStyleState& StateFor(const GUIDrawState& s) const;

    // Draws the background and the content into `rect` (GUI space of the
    // current group); only during a Repaint event.
    void Draw(const Rect& rect, const GUIContent& content, const GUIDrawState& state) const;

private:
    static std::shared_ptr<GUIStyleState> OrNew(const std::shared_ptr<GUIStyleState>& s) {
        return s ? s : std::make_shared<GUIStyleState>();
    }
    void CopyStates(const GUIStyle& other);

    std::string name_;
    std::shared_ptr<GUIStyleState> normal_, hover_, active_, focused_, onNormal_, onHover_, onActive_;
    Ref<Font> font_;
    int fontSize_ = 0;
    FontStyle fontStyle_ = FontStyle::Normal;
    bool richText_ = true;
    TextAnchor alignment_ = TextAnchor::UpperLeft;
    bool wordWrap_ = false;
    TextClipping clipping_ = TextClipping::Overflow;
    RectOffset padding_, margin_, border_;
    Vector2 contentOffset_;
    float fixedWidth_ = 0;
    float fixedHeight_ = 0;
    bool stretchWidth_ = true;
    bool stretchHeight_ = false;
};

}  // namespace engine
