#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"
#include "engine/ui/imgui/GUIEvent.h"

// Scripts know the GUI event as `Event` (Event.current, EventType).
VELOR_LUA_BINDINGS(GUIEvent) {
    using namespace engine::lua;
    using E = engine::GUIEvent;

    Enum<engine::EventType>();

    Class<E>("Event")
        .StaticProperty("current", &E::current)
        .Property("type", &E::type, &E::set_type)
        .Property("rawType", &E::rawType)
        .Property("mousePosition", &E::mousePosition, &E::set_mousePosition)
        .Property("delta", &E::delta, &E::set_delta)
        .Property("button", &E::button, &E::set_button)
        .Property("clickCount", &E::clickCount, &E::set_clickCount)
        .Property("isMouse", &E::isMouse)
        .Property("isKey", &E::isKey)
        .Property("isScrollWheel", &E::isScrollWheel)
        .Method("Use", &E::Use);
}
