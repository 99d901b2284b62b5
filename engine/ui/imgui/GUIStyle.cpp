/*
 * Measures and draws the content of GUI controls according to a style. The sizing methods and Draw
 * build their text settings through the same helper and fall back to the same skin font, so that
 * measured and drawn text agree. Draw picks a state, paints the background over the whole rect,
 * then places the image and the text in what the padding leaves, handing the actual drawing to
 * GUIModule. Each style owns a full set of state objects that are never null, and copying a style
 * clones them.
 */
#include "engine/ui/imgui/GUIStyle.h"

#include <algorithm>
#include <cmath>

#include "engine/render/text/TextRenderer.h"
#include "engine/ui/imgui/GUIModule.h"

namespace engine {

namespace {

Font* SkinFont() {
    if (GUIModule* m = GUIModule::Find()) return m->skinFont();
    return TextRenderer::DefaultFont();
}

// A missing image counts as zero size, so callers can add the result without checking.
Vector2 ImageSize(const GUIContent& c) {
    Texture* image = c.image();
    return image ? Vector2(static_cast<float>(image->width()), static_cast<float>(image->height())) : Vector2();
}

}  // namespace

const GUIContent& GUIContent::none() {
    static const GUIContent empty;
    return empty;
}

GUIStyle::GUIStyle()
    : normal_(std::make_shared<GUIStyleState>()),
      hover_(std::make_shared<GUIStyleState>()),
      active_(std::make_shared<GUIStyleState>()),
      focused_(std::make_shared<GUIStyleState>()),
      onNormal_(std::make_shared<GUIStyleState>()),
      onHover_(std::make_shared<GUIStyleState>()),
      onActive_(std::make_shared<GUIStyleState>()) {}

// The states are still null at this point; operator= fills them. A field added to the class must
// be added there too, or copies silently keep its default.
GUIStyle::GUIStyle(const GUIStyle& other) { *this = other; }

GUIStyle& GUIStyle::operator=(const GUIStyle& other) {
    // Going on would replace the states with clones and cut off anyone holding a pointer to the
    // present ones.
    if (this == &other) return *this;
    name_ = other.name_;
    CopyStates(other);
    font_ = other.font_;
    fontSize_ = other.fontSize_;
    fontStyle_ = other.fontStyle_;
    richText_ = other.richText_;
    alignment_ = other.alignment_;
    wordWrap_ = other.wordWrap_;
    clipping_ = other.clipping_;
    padding_ = other.padding_;
    margin_ = other.margin_;
    border_ = other.border_;
    contentOffset_ = other.contentOffset_;
    fixedWidth_ = other.fixedWidth_;
    fixedHeight_ = other.fixedHeight_;
    stretchWidth_ = other.stretchWidth_;
    stretchHeight_ = other.stretchHeight_;
    return *this;
}

// A copy owns its states: changing the copy's normal state leaves the
// original alone.
void GUIStyle::CopyStates(const GUIStyle& other) {
    auto copy = [](const std::shared_ptr<GUIStyleState>& s) { return std::make_shared<GUIStyleState>(*s); };
    normal_ = copy(other.normal_);
    hover_ = copy(other.hover_);
    active_ = copy(other.active_);
    focused_ = copy(other.focused_);
    onNormal_ = copy(other.onNormal_);
    onHover_ = copy(other.onHover_);
    onActive_ = copy(other.onActive_);
}

std::shared_ptr<GUIStyle> GUIStyle::none() {
    if (GUIModule* m = GUIModule::Find()) return m->noneStyle();
    // Without a module each call makes a separate style, so the results can't be compared by
    // pointer.
    return MakeNone();
}

std::shared_ptr<GUIStyle> GUIStyle::MakeNone() {
    auto s = std::make_shared<GUIStyle>();
    s->set_name("none");
    // Stretching in width is on by default and has to be turned off here.
    s->set_stretchWidth(false);
    return s;
}

float GUIStyle::lineHeight() const {
    Font* f = font_ ? font_.get() : SkinFont();
    return f ? static_cast<float>(f->lineHeight(fontSize_)) : 0.0f;
}

TextGenerationSettings GUIStyle::TextSettings(Vector2 contentSize, const Color& color, Font* skinFont) const {
    TextGenerationSettings s;
    s.font = font_ ? font_.get() : skinFont;
    s.color = color;
    s.fontSize = fontSize_;
    s.fontStyle = fontStyle_;
    s.richText = richText_;
    s.textAnchor = alignment_;
    s.horizontalOverflow = wordWrap_ ? HorizontalWrapMode::Wrap : HorizontalWrapMode::Overflow;
    // Height is never limited here; cutting off text that is too tall is left to the clip flag
    // Draw passes to DrawText.
    s.verticalOverflow = VerticalWrapMode::Overflow;
    s.generationExtents = contentSize;
    s.pivot = {0.0f, 0.0f};
    return s;
}

Vector2 GUIStyle::CalcSize(const GUIContent& content) const {
    Vector2 text;
    if (!content.text().empty()) {
        TextGenerationSettings s = TextSettings({}, Color::white(), SkinFont());
        // The extents passed above are zero, so a wrapping style would otherwise be measured
        // against no width at all.
        s.horizontalOverflow = HorizontalWrapMode::Overflow;
        TextGenerator gen;
        text.x = std::ceil(gen.GetPreferredWidth(content.text(), s));
        text.y = std::ceil(gen.GetPreferredHeight(content.text(), s));
    } else if (!content.image()) {
        // Content with neither text nor image still gets one line's height, so an empty field does
        // not collapse to its padding.
        text.y = std::ceil(lineHeight());
    }
    const Vector2 image = ImageSize(content);
    // Image and text sit side by side: widths add up, while the taller one sets the height. Text
    // of 41 by 14, a 16 by 16 image and padding totalling 8 by 6 give 65 by 22.
    Vector2 size(text.x + image.x + static_cast<float>(padding_.horizontal()),
                 std::max(text.y, image.y) + static_cast<float>(padding_.vertical()));
    if (fixedWidth_ > 0) size.x = fixedWidth_;
    if (fixedHeight_ > 0) size.y = fixedHeight_;
    return size;
}

float GUIStyle::CalcHeight(const GUIContent& content, float width) const {
    if (fixedHeight_ > 0) return fixedHeight_;
    if (!wordWrap_ || content.text().empty()) return CalcSize(content).y;
    const Vector2 image = ImageSize(content);
    // The text wraps in what padding and image leave: width 100, padding 8 and a 16 pixel image
    // give 76. The minimum of 1 keeps the extent positive when the control is narrower than that.
    const float inner = std::max(1.0f, width - static_cast<float>(padding_.horizontal()) - image.x);
    TextGenerationSettings s = TextSettings({inner, 0.0f}, Color::white(), SkinFont());
    TextGenerator gen;
    const float text = std::ceil(gen.GetPreferredHeight(content.text(), s));
    return std::max(text, image.y) + static_cast<float>(padding_.vertical());
}

void GUIStyle::CalcMinMaxWidth(const GUIContent& content, float& minWidth, float& maxWidth) const {
    maxWidth = CalcSize(content).x;
    // A fixed width makes both limits equal, since CalcSize already returns it. A wrapping text
    // 200 wide with padding totalling 6 and no image gives 6 and 206.
    minWidth = wordWrap_ && !content.text().empty() && fixedWidth_ <= 0
                   ? static_cast<float>(padding_.horizontal()) + ImageSize(content).x
                   : maxWidth;
}

// Pressed wins over hover, and hover over focused; focus is ignored while the control is on. An
// unset state falls back to onNormal if the control is on and onNormal is set, otherwise to
// normal, which is returned even when unset.
const GUIStyleState& GUIStyle::StateFor(const GUIDrawState& s) const {
    const GUIStyleState* state;
    if (s.on) state = s.active ? onActive_.get() : s.hover ? onHover_.get() : onNormal_.get();
    else state = s.active ? active_.get() : s.hover ? hover_.get() : s.focused ? focused_.get() : normal_.get();
    if (!state->isSet()) state = s.on && onNormal_->isSet() ? onNormal_.get() : normal_.get();
    return *state;
}

void GUIStyle::Draw(const Rect& rect, const GUIContent& content, const GUIDrawState& state) const {
    GUIModule* m = GUIModule::Find();
    // The order of the tests matters: event() throws outside the pass, so inPass() must come
    // first.
    if (!m || !m->inPass() || m->event().type() != EventType::Repaint) return;
    const GUIStyleState& st = StateFor(state);
    if (Texture* background = st.background()) m->DrawTexture(rect, background, m->BackgroundTint(), border_);

    Rect inner = padding_.Remove(rect);
    inner.x += contentOffset_.x;
    inner.y += contentOffset_.y;
    const Color tint = m->ContentTint();
    if (Texture* image = content.image()) {
        // Scaled down to fit, never up; beside the text or placed by the
        // alignment when it is alone.
        const Vector2 size = ImageSize(content);
        // A 64 by 32 image in a 32 by 32 space gets 0.5 and is drawn 32 by 16. The inner max
        // avoids dividing by zero; the one below stops a negative size when the padding exceeds
        // the rect.
        const float scale =
            std::min({1.0f, inner.width / std::max(1.0f, size.x), inner.height / std::max(1.0f, size.y)});
        const Vector2 drawn = size * std::max(0.0f, scale);
        const int a = static_cast<int>(alignment_);
        float x = inner.x, y = inner.y + (inner.height - drawn.y) * 0.5f;
        if (content.text().empty()) {
            // This relies on TextAnchor numbering its values row by row, three to a row. Value 4
            // gives column 1 and row 1, so half the spare space goes before the image each way;
            // column 2 would push it to the right edge.
            x = inner.x + (inner.width - drawn.x) * 0.5f * static_cast<float>(a % 3);
            y = inner.y + (inner.height - drawn.y) * 0.5f * static_cast<float>(a / 3);
        }
        m->DrawTexture(Rect(std::round(x), std::round(y), drawn.x, drawn.y), image, tint);
        if (!content.text().empty()) {
            // The text starts right after the image as drawn, with no gap, and keeps only the
            // remaining width for wrapping and alignment.
            inner.x += drawn.x;
            inner.width -= drawn.x;
        }
    }
    if (content.text().empty()) return;
    const TextGenerationSettings s = TextSettings(inner.size(), st.textColor() * tint, m->skinFont());
    m->DrawText(inner, content.text(), s, clipping_ == TextClipping::Clip);
}

}  // namespace engine
