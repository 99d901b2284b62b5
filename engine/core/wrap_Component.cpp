/*
 * Binds components and behaviours to Lua. Component queries start from the component's game
 * object: a class token goes straight to the shared detail helpers, while a string is first looked
 * up on the object by name. Messages, tags and timed calls go to the C++ methods, with defaults
 * filled in for arguments a script may leave out. A module registered last gives the finished
 * Behaviour table its second global name.
 */
#include <string>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/detail/LuaComponents.h"
#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"

namespace engine {
namespace {

const std::string& TagOf(const Component& c) { return c.tag(); }
// Writes to the owning game object, so the new tag belongs to the object and not to this one
// component.
void SetTagOf(Component& c, const std::string& tag) { c.gameObject()->set_tag(tag); }

// The object's own lookup goes first. Only when it finds nothing is the name tried as a bound Lua
// class, and a name that fits neither gives null.
Component* ComponentByName(const Component& self, std::string_view name) {
    if (Component* c = self.gameObject()->GetComponent(name)) return c;
    const lua::ClassInfo* cls = lua::FindClassByName(name);
    return cls ? detail::GetComponentOf(self.gameObject(), cls) : nullptr;
}

}  // namespace
}  // namespace engine

VELOR_LUA_BINDINGS(Component) {
    using namespace engine::lua;
    using engine::Behaviour;
    using engine::Component;
    using engine::SendMessageOptions;
    using engine::Variant;
    namespace d = engine::detail;
    // Stands in for the last two arguments of the three message methods: a script call with just a
    // method name sends a nil value and RequireReceiver.
    const auto message = Defaults(Variant(), SendMessageOptions::RequireReceiver);

    Enum<SendMessageOptions>();

    Class<Component>("Component")
        .Base<engine::Object>()
        .Property("gameObject", &Component::gameObject)
        .Property("transform", &Component::transform)
        .Property("tag", &engine::TagOf, &engine::SetTagOf)
        .Property("isActiveAndEnabled", &Component::isActiveAndEnabled)
        .Method("CompareTag", &Component::CompareTag)
        .Method("GetComponent",
                [](const Component& c, const ClassInfo* cls) { return d::GetComponentOf(c.gameObject(), cls); })
        .Method("GetComponent", &engine::ComponentByName)
        .Method("GetComponents",
                [](const Component& c, const ClassInfo* cls) { return d::GetComponentsOf(c.gameObject(), cls); })
        .Method("GetComponentInChildren",
                [](const Component& c, const ClassInfo* cls, bool includeInactive) {
                    return d::GetComponentInChildrenOf(c.gameObject(), cls, includeInactive);
                },
                Defaults(false))
        .Method("GetComponentsInChildren",
                [](const Component& c, const ClassInfo* cls, bool includeInactive) {
                    return d::GetComponentsInChildrenOf(c.gameObject(), cls, includeInactive);
                },
                Defaults(false))
        .Method("GetComponentInParent",
                [](const Component& c, const ClassInfo* cls, bool includeInactive) {
                    return d::GetComponentInParentOf(c.gameObject(), cls, includeInactive);
                },
                Defaults(false))
        .Method("SendMessage", &Component::SendMessage, message)
        .Method("SendMessageUpwards", &Component::SendMessageUpwards, message)
        .Method("BroadcastMessage", &Component::BroadcastMessage, message);

    // StartCoroutine and its kin are added by engine/core/wrap_Coroutine.cpp.
    Class<Behaviour>("Behaviour")
        .Base<Component>()
        .Property("enabled", &Behaviour::enabled, &Behaviour::set_enabled)
        .Method("Invoke", &Behaviour::Invoke)
        .Method("InvokeRepeating", &Behaviour::InvokeRepeating)
        .Method("CancelInvoke", static_cast<void (Behaviour::*)()>(&Behaviour::CancelInvoke))
        .Method("CancelInvoke", static_cast<void (Behaviour::*)(std::string_view)>(&Behaviour::CancelInvoke))
        .Method("IsInvoking", static_cast<bool (Behaviour::*)() const>(&Behaviour::IsInvoking))
        .Method("IsInvoking", static_cast<bool (Behaviour::*)(std::string_view) const>(&Behaviour::IsInvoking));

    // MonoBehaviour is the same class under its other name.
    RegisterModule([](lua_State* L) {
        // Both branches leave the stack level: lua_setglobal pops the table that lua_getglobal
        // pushed, and the other branch pops the unusable value. The two globals share one table,
        // so a field set through either name shows under both.
        if (lua_getglobal(L, "Behaviour") == LUA_TTABLE) lua_setglobal(L, "MonoBehaviour");
        else lua_pop(L, 1);
    });
}
