/*
 * Binds the types that describe what a GUI control shows and how it looks. A GUIContent carries
 * text, image and tooltip. A GUIStyle combines text and box settings with several GUIStyleState
 * objects, each holding a background and a text color. The measuring methods bring the two
 * together: they belong to a style and work out sizes for a content.
 */
#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"
#include "engine/ui/imgui/GUIStyle.h"

// Styles and contents: shared objects, so `style.normal.textColor = c`
// changes the style, and GUIStyle(other) copies one (states included).
VELOR_LUA_BINDINGS(GUIStyle) {
    using namespace engine::lua;
    using engine::GUIContent;
    using engine::GUIStyle;
    using engine::GUIStyleState;
    using engine::Texture;
    using S = GUIStyle;

    // This enumeration is not nested in a class, so it can be registered ahead of the classes.
    Enum<engine::TextClipping>();

    // A content can be built empty, from text, from an image or from both; the tooltip has no
    // constructor and is set afterwards. The lambda for "none" returns by value, so a script that
    // changes the result changes a copy and not the shared empty content.
    Class<GUIContent>("GUIContent")
        .Constructor<>()
        .Constructor<std::string>()
        .Constructor<Texture*>()
        .Constructor<std::string, Texture*>()
        .Property("text", &GUIContent::text, &GUIContent::set_text)
        .Property("image", &GUIContent::image, &GUIContent::set_image)
        .Property("tooltip", &GUIContent::tooltip, &GUIContent::set_tooltip)
        .StaticProperty("none", [] { return GUIContent::none(); });

    // States can be created on their own and then assigned to a style through setters such as
    // normal or hover.
    Class<GUIStyleState>("GUIStyleState")
        .Constructor<>()
        .Property("background", &GUIStyleState::background, &GUIStyleState::set_background)
        .Property("textColor", &GUIStyleState::textColor, &GUIStyleState::set_textColor);

    // The "none" style and lineHeight have no setter and are read-only for scripts. CalcSize and
    // CalcHeight have a second overload that wraps a string, so CalcHeight("Hi", 100) runs as
    // CalcHeight(GUIContent("Hi"), 100). CalcMinMaxWidth has no such overload.
    Class<GUIStyle>("GUIStyle")
        .Constructor<>()
        .Constructor<const GUIStyle&>()
        .StaticProperty("none", &S::none)
        .Property("name", &S::name, &S::set_name)
        // states
        .Property("normal", &S::normal, &S::set_normal)
        .Property("hover", &S::hover, &S::set_hover)
        .Property("active", &S::active, &S::set_active)
        .Property("focused", &S::focused, &S::set_focused)
        .Property("onNormal", &S::onNormal, &S::set_onNormal)
        .Property("onHover", &S::onHover, &S::set_onHover)
        .Property("onActive", &S::onActive, &S::set_onActive)
        // text
        .Property("fontSize", &S::fontSize, &S::set_fontSize)
        .Property("fontStyle", &S::fontStyle, &S::set_fontStyle)
        .Property("richText", &S::richText, &S::set_richText)
        .Property("alignment", &S::alignment, &S::set_alignment)
        .Property("wordWrap", &S::wordWrap, &S::set_wordWrap)
        .Property("clipping", &S::clipping, &S::set_clipping)
        .Property("lineHeight", &S::lineHeight)
        // box
        .Property("padding", &S::padding, &S::set_padding)
        .Property("margin", &S::margin, &S::set_margin)
        .Property("border", &S::border, &S::set_border)
        .Property("contentOffset", &S::contentOffset, &S::set_contentOffset)
        .Property("fixedWidth", &S::fixedWidth, &S::set_fixedWidth)
        .Property("fixedHeight", &S::fixedHeight, &S::set_fixedHeight)
        .Property("stretchWidth", &S::stretchWidth, &S::set_stretchWidth)
        .Property("stretchHeight", &S::stretchHeight, &S::set_stretchHeight)
        // measuring; a string stands for its GUIContent
        .Method("CalcSize", &S::CalcSize)
        .Method("CalcSize", [](const S& s, const std::string& text) { return s.CalcSize(GUIContent(text)); })
        .Method("CalcHeight", &S::CalcHeight)
        .Method("CalcHeight",
                [](const S& s, const std::string& text, float width) { return s.CalcHeight(GUIContent(text), width); })
        .Method("CalcMinMaxWidth", &S::CalcMinMaxWidth);
}
