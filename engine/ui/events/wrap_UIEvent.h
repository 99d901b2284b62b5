#pragma once
// UI events for the binder: include this in a wrap_ file that binds a UI
// event member with .Event("onClick", &Button::onClick_). Scripts then see
// onClick:AddListener(fn), :RemoveListener(fn) (the same function,
// rawequal), :RemoveAllListeners(), :Invoke(...) and
// :GetPersistentEventCount(); a state's listeners leave the event when the
// state is disposed, as for engine events (docs/lua-api.md, "UI events").
#include <string>
#include <type_traits>

#include "engine/lua/Binder.h"
#include "engine/ui/events/UIEvent.h"

namespace engine::lua {

template <typename... A>
struct EventAdapter<UIEvent<A...>> {
    using E = UIEvent<A...>;
    static constexpr bool kUIEvent = true;

    static std::uint64_t Add(void* e, lua_State* L, int idx) {
        return static_cast<E*>(e)->AddListener(LuaCallable<void, A...>{LuaFunction(L, idx)});
    }
    static bool Remove(void* e, std::uint64_t token) { return static_cast<E*>(e)->RemoveListener(token); }
    static void Clear(void* e) { static_cast<E*>(e)->RemoveAllListeners(); }
    static void Invoke(void* e, lua_State* L, int first) {
        if constexpr (sizeof...(A) == 0) {
            (void)L;
            (void)first;
            static_cast<E*>(e)->Invoke();
        } else {
            static_cast<E*>(e)->Invoke(Value<std::remove_cvref_t<A>>::Get(L, first)...);
        }
    }
    static int PersistentCount(const void* e) { return static_cast<const E*>(e)->GetPersistentEventCount(); }
};

template <typename... A>
struct EventTypeName<UIEvent<A...>> {
    static std::string Name() { return "UIEvent" + Invoker<void, std::remove_cvref_t<A>...>::Signature(0, 0); }
};

}  // namespace engine::lua
