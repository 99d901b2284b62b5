/*
 * Binds the event system to Lua, with the current one as a static property that scripts can also
 * assign. Selection is read through currentSelectedGameObject but changed through
 * SetSelectedGameObject, since the property has no setter.
 */
#include "engine/lua/Binder.h"
#include "engine/ui/events/BaseInputModule.h"
#include "engine/ui/events/EventSystem.h"

VELOR_LUA_BINDINGS(EventSystem) {
    using namespace engine::lua;
    namespace e = engine;
    using e::EventSystem;
    using S = EventSystem;

    // SetSelectedGameObject and IsPointerOverGameObject are overloaded, so a cast picks each
    // version by its exact signature; both versions go under one Lua name.
    Class<EventSystem>("EventSystem")
        .Base<e::Behaviour>()
        .Fields()
        .StaticProperty("current", &S::current, &S::set_current)
        .Property("currentSelectedGameObject", &S::currentSelectedGameObject)
        .Property("currentInputModule", &S::currentInputModule)
        .Property("alreadySelecting", &S::alreadySelecting)
        .Property("isFocused", &S::isFocused)
        .Method("SetSelectedGameObject", static_cast<void (S::*)(e::GameObject*)>(&S::SetSelectedGameObject))
        .Method("SetSelectedGameObject",
                static_cast<void (S::*)(e::GameObject*, e::BaseEventData*)>(&S::SetSelectedGameObject))
        .Method("IsPointerOverGameObject", static_cast<bool (S::*)() const>(&S::IsPointerOverGameObject))
        .Method("IsPointerOverGameObject", static_cast<bool (S::*)(int) const>(&S::IsPointerOverGameObject))
        .Method("RaycastAll", &S::RaycastAll)
        .Method("UpdateModules", &S::UpdateModules);
}
