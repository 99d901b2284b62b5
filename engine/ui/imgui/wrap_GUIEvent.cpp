#include <string>

#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"
#include "engine/render/text/Utf8.h"
#include "engine/ui/imgui/GUIEvent.h"

namespace {

// Scripts see the character as a string of that one character ("" for none).
std::string CharacterOf(const engine::GUIEvent& e) {
    if (e.character() == 0) return {};
    return engine::render::EncodeUtf8(std::u32string(1, e.character()));
}

// The first character of `text`; "" clears it. The event comes as a
// pointer: a free setter's reference parameter would be handed a copy.
void SetCharacter(engine::GUIEvent* e, const std::string& text) {
    const std::u32string chars = engine::render::DecodeUtf8(text);
    e->set_character(chars.empty() ? 0 : chars.front());
}

}  // namespace

// Scripts know the GUI event as `Event` (Event.current, EventType).
VELOR_LUA_BINDINGS(GUIEvent) {
    using namespace engine::lua;
    using E = engine::GUIEvent;

    Enum<engine::EventType>();
    Enum<engine::EventModifiers>();

    Class<E>("Event")
        .StaticProperty("current", &E::current)
        .Property("type", &E::type, &E::set_type)
        .Property("rawType", &E::rawType)
        .Property("mousePosition", &E::mousePosition, &E::set_mousePosition)
        .Property("delta", &E::delta, &E::set_delta)
        .Property("button", &E::button, &E::set_button)
        .Property("clickCount", &E::clickCount, &E::set_clickCount)
        .Property("keyCode", &E::keyCode, &E::set_keyCode)
        .Property("character", &CharacterOf, &SetCharacter)
        .Property("modifiers", &E::modifiers, &E::set_modifiers)
        .Property("shift", &E::shift)
        .Property("control", &E::control)
        .Property("alt", &E::alt)
        .Property("command", &E::command)
        .Property("isMouse", &E::isMouse)
        .Property("isKey", &E::isKey)
        .Property("isScrollWheel", &E::isScrollWheel)
        .Method("Use", &E::Use);
}
