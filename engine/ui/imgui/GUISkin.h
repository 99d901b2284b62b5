#pragma once
// A set of styles for the immediate-mode GUI. GUI::skin is the skin the
// controls draw with; each runtime makes a default one on first use, drawn
// from small generated textures (no image files).
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Font.h"
#include "engine/ui/imgui/GUIStyle.h"

namespace engine {

class GUISkin {
public:
    // Every style starts empty (GUIStyle()); CreateDefault fills them.
    GUISkin();
    // The look the GUI has unless a script changes GUI::skin.
    static std::shared_ptr<GUISkin> CreateDefault();

    const std::string& name() const { return name_; }
    void set_name(std::string name) { name_ = std::move(name); }
    // Null: the default font.
    Font* font() const { return font_.get(); }
    void set_font(Font* font) { font_ = font; }

#define VELOR_GUISKIN_STYLE(n)                                                   \
    const std::shared_ptr<GUIStyle>& n() const { return n##_; }                  \
    void set_##n(const std::shared_ptr<GUIStyle>& s) { n##_ = s ? s : std::make_shared<GUIStyle>(); }
    VELOR_GUISKIN_STYLE(box)
    VELOR_GUISKIN_STYLE(button)
    VELOR_GUISKIN_STYLE(toggle)
    VELOR_GUISKIN_STYLE(label)
    VELOR_GUISKIN_STYLE(textField)
    VELOR_GUISKIN_STYLE(textArea)
    VELOR_GUISKIN_STYLE(window)
    VELOR_GUISKIN_STYLE(scrollView)
    VELOR_GUISKIN_STYLE(horizontalScrollbar)
    VELOR_GUISKIN_STYLE(horizontalScrollbarThumb)
    VELOR_GUISKIN_STYLE(verticalScrollbar)
    VELOR_GUISKIN_STYLE(verticalScrollbarThumb)
#undef VELOR_GUISKIN_STYLE

    // Styles the skin defines beyond the standard ones, found by name.
    const std::vector<std::shared_ptr<GUIStyle>>& customStyles() const { return customStyles_; }
    void set_customStyles(std::vector<std::shared_ptr<GUIStyle>> styles) { customStyles_ = std::move(styles); }
    // A standard or custom style by name (case-insensitive); null when none.
    std::shared_ptr<GUIStyle> FindStyle(std::string_view styleName) const;
    // As FindStyle, but logs a warning and answers GUIStyle::none() when
    // there is no such style.
    std::shared_ptr<GUIStyle> GetStyle(std::string_view styleName) const;

private:
    std::string name_;
    Ref<Font> font_;
    std::shared_ptr<GUIStyle> box_, button_, toggle_, label_, textField_, textArea_, window_, scrollView_,
        horizontalScrollbar_, horizontalScrollbarThumb_, verticalScrollbar_, verticalScrollbarThumb_;
    std::vector<std::shared_ptr<GUIStyle>> customStyles_;
};

}  // namespace engine
