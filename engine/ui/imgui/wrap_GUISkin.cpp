/*
 * Makes GUISkin available to Lua as a class that scripts can create empty and then fill. A skin
 * exposes one style for each kind of control, plus a customStyles collection for others. FindStyle
 * and GetStyle are bound straight to the C++ methods, so how they treat an unknown name is decided
 * there.
 */
#include "engine/lua/Binder.h"
#include "engine/ui/imgui/GUISkin.h"

VELOR_LUA_BINDINGS(GUISkin) {
    using namespace engine::lua;
    using K = engine::GUISkin;
    // Each property has a setter as well as a getter, so a script can replace one style and leave
    // the rest of the skin alone.
    Class<K>("GUISkin")
        .Constructor<>()
        .Property("name", &K::name, &K::set_name)
        .Property("box", &K::box, &K::set_box)
        .Property("button", &K::button, &K::set_button)
        .Property("toggle", &K::toggle, &K::set_toggle)
        .Property("label", &K::label, &K::set_label)
        .Property("textField", &K::textField, &K::set_textField)
        .Property("textArea", &K::textArea, &K::set_textArea)
        .Property("window", &K::window, &K::set_window)
        .Property("scrollView", &K::scrollView, &K::set_scrollView)
        .Property("horizontalScrollbar", &K::horizontalScrollbar, &K::set_horizontalScrollbar)
        .Property("horizontalScrollbarThumb", &K::horizontalScrollbarThumb, &K::set_horizontalScrollbarThumb)
        .Property("verticalScrollbar", &K::verticalScrollbar, &K::set_verticalScrollbar)
        .Property("verticalScrollbarThumb", &K::verticalScrollbarThumb, &K::set_verticalScrollbarThumb)
        .Property("customStyles", &K::customStyles, &K::set_customStyles)
        .Method("FindStyle", &K::FindStyle)
        .Method("GetStyle", &K::GetStyle);
}
