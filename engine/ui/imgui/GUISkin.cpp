/*
 * Builds the default skin and finds a skin's styles by name. The constructor gives each standard
 * slot an empty, named style; CreateDefault then fills these in place, generating small bordered
 * textures for the backgrounds and deriving related styles by copying one that is already filled.
 * That makes the order of its blocks matter: a source style must be complete before it is assigned
 * to another. Lookups compare the name stored in each style, not the slot it sits in, so names
 * have to be kept right after a copy.
 */
#include "engine/ui/imgui/GUISkin.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "engine/assets/Texture2D.h"
#include "engine/log/Debug.h"

namespace engine {

namespace {

// The sizes are compared first because this form of std::equal reads as many characters from b as
// a has. The casts are needed since std::tolower is undefined for negative char values.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A small square texture: `fill` inside a one-pixel `edge`, drawn sliced
// (RectOffset 2 on each side) so the edge stays one pixel at any size.
Texture2D* Frame(const char* name, Color fill, Color edge) {
    // Six pixels less the two-pixel slice on each side leaves a 2 by 2 centre to stretch. Each
    // slice holds one edge pixel and one fill pixel, so kSize must stay above 4 while the slice is
    // 2.
    constexpr int kSize = 6;
    auto* t = Asset::Create<Texture2D>(kSize, kSize, TextureFormat::RGBA32, false);
    t->set_name(std::string("GUISkin/") + name);
    std::vector<Color> px(kSize * kSize, fill);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if (x == 0 || y == 0 || x == kSize - 1 || y == kSize - 1)
                px[static_cast<std::size_t>(y * kSize + x)] = edge;
    t->SetPixels(px);
    t->Apply(false);
    // Point filtering keeps the edge colour from blending into the fill when the texture is
    // scaled.
    t->set_filterMode(FilterMode::Point);
    t->set_wrapMode(TextureWrapMode::Clamp);
    return t;
}

Color Grey(float v, float a = 1.0f) { return {v, v, v, a}; }

std::shared_ptr<GUIStyle> Named(const char* name) {
    auto s = std::make_shared<GUIStyle>();
    s->set_name(name);
    return s;
}

}  // namespace

// No slot is ever null: the setters swap null for a new style, and CreateDefault and FindStyle
// dereference the slots unchecked. A style put in by a setter keeps its own name, so it may no
// longer be found under the slot's name.
GUISkin::GUISkin()
    : box_(Named("box")),
      button_(Named("button")),
      toggle_(Named("toggle")),
      label_(Named("label")),
      textField_(Named("textfield")),
      textArea_(Named("textarea")),
      window_(Named("window")),
      scrollView_(Named("scrollview")),
      horizontalScrollbar_(Named("horizontalscrollbar")),
      horizontalScrollbarThumb_(Named("horizontalscrollbarthumb")),
      verticalScrollbar_(Named("verticalscrollbar")),
      verticalScrollbarThumb_(Named("verticalscrollbarthumb")) {}

// A dark, translucent look for developer panels drawn over a game.
std::shared_ptr<GUISkin> GUISkin::CreateDefault() {
    auto skin = std::make_shared<GUISkin>();
    skin->set_name("Default");
    const RectOffset slice(2, 2, 2, 2);
    const Color text = Grey(0.9f);

    GUIStyle& box = *skin->box();
    box.normal()->set_background(Frame("box", Grey(0.1f, 0.75f), Grey(0.4f, 0.9f)));
    box.normal()->set_textColor(text);
    box.set_border(slice);
    box.set_padding({4, 4, 4, 4});
    box.set_margin({4, 4, 4, 4});
    box.set_alignment(TextAnchor::UpperCenter);

    GUIStyle& button = *skin->button();
    // No focused state is set, so StateFor draws a focused button that is neither hovered nor
    // pressed as normal.
    button.normal()->set_background(Frame("button", Grey(0.26f), Grey(0.5f)));
    button.normal()->set_textColor(text);
    button.hover()->set_background(Frame("button hover", Grey(0.34f), Grey(0.62f)));
    button.hover()->set_textColor(Color::white());
    button.active()->set_background(Frame("button active", Grey(0.16f), Grey(0.7f)));
    button.active()->set_textColor(Color::white());
    button.onNormal()->set_background(Frame("button on", {0.18f, 0.34f, 0.56f, 1.0f}, {0.4f, 0.6f, 0.85f, 1.0f}));
    button.onNormal()->set_textColor(Color::white());
    button.onHover()->set_background(Frame("button on hover", {0.23f, 0.42f, 0.66f, 1.0f}, {0.5f, 0.7f, 0.95f, 1.0f}));
    button.onHover()->set_textColor(Color::white());
    button.onActive()->set_background(
        Frame("button on active", {0.12f, 0.26f, 0.45f, 1.0f}, {0.5f, 0.7f, 0.95f, 1.0f}));
    button.onActive()->set_textColor(Color::white());
    button.set_border(slice);
    button.set_padding({6, 6, 3, 3});
    button.set_margin({4, 4, 3, 3});
    button.set_alignment(TextAnchor::MiddleCenter);

    GUIStyle& toggle = *skin->toggle();
    // The assignment copies everything, the name included, and gives the toggle its own state
    // objects that still point to the button's textures. Without the rename, looking up "toggle"
    // would fail, as both styles would be called "button".
    toggle = button;
    toggle.set_name("toggle");
    toggle.set_alignment(TextAnchor::MiddleLeft);

    GUIStyle& label = *skin->label();
    label.normal()->set_textColor(text);
    label.set_padding({3, 3, 3, 3});
    label.set_margin({4, 4, 4, 4});
    label.set_wordWrap(true);

    GUIStyle& field = *skin->textField();
    field.normal()->set_background(Frame("text field", Grey(0.06f, 0.9f), Grey(0.45f)));
    field.normal()->set_textColor(text);
    field.set_border(slice);
    field.set_padding({4, 4, 3, 3});
    field.set_margin({4, 4, 4, 4});
    field.set_clipping(TextClipping::Clip);

    GUIStyle& area = *skin->textArea();
    area = field;
    area.set_name("textarea");
    area.set_wordWrap(true);

    GUIStyle& window = *skin->window();
    // Taken from the box after its setup, so background, border, margin and the upper centre
    // alignment carry over; only what differs is set below.
    window = box;
    window.set_name("window");
    window.set_padding({8, 8, 22, 8});
    window.set_stretchHeight(true);

    GUIStyle& view = *skin->scrollView();
    // No background is set, so drawing this style paints nothing behind the content.
    view.set_stretchHeight(true);

    GUIStyle& vbar = *skin->verticalScrollbar();
    vbar.normal()->set_background(Frame("scrollbar", Grey(0.08f, 0.8f), Grey(0.3f, 0.9f)));
    vbar.set_border(slice);
    vbar.set_fixedWidth(12);
    vbar.set_stretchHeight(true);
    GUIStyle& hbar = *skin->horizontalScrollbar();
    // The copy also brings the vertical bar's fixed width and height stretching. Both must be
    // undone here, or the horizontal bar would stay 12 pixels wide; 0 means the width is not
    // fixed.
    hbar = vbar;
    hbar.set_name("horizontalscrollbar");
    hbar.set_fixedWidth(0);
    hbar.set_fixedHeight(12);
    hbar.set_stretchHeight(false);

    GUIStyle& vthumb = *skin->verticalScrollbarThumb();
    // Only normal and active are set, so a hovered thumb that is not held looks the same as an
    // idle one.
    vthumb.normal()->set_background(Frame("thumb", Grey(0.45f), Grey(0.6f)));
    vthumb.active()->set_background(Frame("thumb active", Grey(0.6f), Grey(0.75f)));
    vthumb.set_border(slice);
    vthumb.set_fixedWidth(12);
    GUIStyle& hthumb = *skin->horizontalScrollbarThumb();
    hthumb = vthumb;
    hthumb.set_name("horizontalscrollbarthumb");
    hthumb.set_fixedWidth(0);
    hthumb.set_fixedHeight(12);
    return skin;
}

// Standard styles are tried before custom ones, so a custom style named "Button" is hidden as long
// as the standard button keeps its name.
std::shared_ptr<GUIStyle> GUISkin::FindStyle(std::string_view styleName) const {
    for (const std::shared_ptr<GUIStyle>* s :
         {&box_, &button_, &toggle_, &label_, &textField_, &textArea_, &window_, &scrollView_, &horizontalScrollbar_,
          &horizontalScrollbarThumb_, &verticalScrollbar_, &verticalScrollbarThumb_})
        if (SameName((*s)->name(), styleName)) return *s;
    // set_customStyles stores the list as given, so it may hold null entries, which are skipped.
    for (const auto& s : customStyles_)
        if (s && SameName(s->name(), styleName)) return s;
    return nullptr;
}

std::shared_ptr<GUIStyle> GUISkin::GetStyle(std::string_view styleName) const {
    if (auto s = FindStyle(styleName)) return s;
    Debug::LogWarning("Unable to find style '" + std::string(styleName) + "' in skin '" + name_ + "'");
    // The style returned here can be the one instance the runtime shares, so changing it would
    // show wherever else it is used.
    return GUIStyle::none();
}

}  // namespace engine
