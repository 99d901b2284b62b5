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
            if (const int layer = LayerMask::NameToLayer(name); layer >= 0) mask |= 1u << layer;
        };
        if (lua_gettop(L) == 1 && lua_type(L, 1) == LUA_TTABLE) {
            for (const std::string& name : lua::Stack<std::vector<std::string>>::Get(L, 1)) add(name);
        } else {
            for (int i = 1, n = lua_gettop(L); i <= n; ++i) add(lua::CheckStringView(L, i));
        }
        lua_pushinteger(L, static_cast<std::int32_t>(mask));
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
        .RawStatic("GetMask", &GetMask);
}

}  // namespace engine
