/*
 * Binds LayerMask as a value type for scripts. GetMask builds an integer from layer names, while
 * the | and & operators accept masks or integers on either side and produce a LayerMask.
 */
#include <functional>

#include "engine/core/LayerMask.h"
#include "engine/lua/Binder.h"

namespace engine {
namespace {

// LayerMask.GetMask("A", "B") or LayerMask.GetMask({"A", "B"}); unknown
// names add nothing.
int GetMask(lua_State* L) {
    return lua::RunBound(L, "LayerMask.GetMask", [](lua_State* L) -> int {
        std::uint32_t mask = 0;
        auto add = [&mask](std::string_view name) {
            // Each known layer sets one bit: layers 3 and 5 give 8 | 32 = 40. Naming a layer twice
            // changes nothing.
            if (const int layer = LayerMask::NameToLayer(name); layer >= 0) mask |= 1u << layer;
        };
        if (lua_gettop(L) == 1 && lua_type(L, 1) == LUA_TTABLE) {
            for (const std::string& name : lua::Stack<std::vector<std::string>>::Get(L, 1)) add(name);
        } else {
            for (int i = 1, n = lua_gettop(L); i <= n; ++i) add(lua::CheckStringView(L, i));
        }
        // The cast keeps the 32 bits but makes them signed, as in LayerMask's value: layer 31
        // alone is pushed as -2147483648.
        lua_pushinteger(L, static_cast<std::int32_t>(mask));
        return 1;
    });
}

// An operand of | and &: a LayerMask or an integer.
std::int32_t MaskOf(lua_State* L, int idx) {
    // Integers are tested first because Lua calls the metamethod when just one side is a
    // LayerMask, and either side may be the plain number. Only the low 32 bits of the integer are
    // kept.
    if (lua_isinteger(L, idx)) return static_cast<std::int32_t>(lua_tointeger(L, idx));
    return lua::CheckClassPtr<LayerMask>(L, idx, false)->value;
}

template <typename Op>
int Combine(lua_State* L) {
    return lua::RunBound(L, "LayerMask", [](lua_State* L) -> int {
        LayerMask mask;
        mask.value = Op{}(MaskOf(L, 1), MaskOf(L, 2));
        lua::Push(L, mask);
        return 1;
    });
}

}  // namespace

VELOR_LUA_BINDINGS(LayerMask) {
    using namespace lua;
    Class<LayerMask>("LayerMask")
        .ValueType()
        .Constructor<>()
        .Constructor<std::int32_t>()
        .Property("value", &LayerMask::value)
        .Static("NameToLayer", &LayerMask::NameToLayer)
        .Static("LayerToName", &LayerMask::LayerToName)
        .RawStatic("GetMask", &GetMask)
        // mask | LayerMask.GetMask("UI"), mask & 4: a LayerMask either way.
        .Metamethod("__bor", &Combine<std::bit_or<std::int32_t>>)
        .Metamethod("__band", &Combine<std::bit_and<std::int32_t>>);
}

}  // namespace engine
