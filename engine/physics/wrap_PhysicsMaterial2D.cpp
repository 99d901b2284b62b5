/*
 * Registers the 2D physics material as a Lua asset class, with a hand-written constructor that
 * takes an optional name.
 */
#include <string>

#include "engine/lua/Binder.h"
#include "engine/physics/PhysicsMaterial2D.h"

namespace engine {
namespace {

// PhysicsMaterial2D() or PhysicsMaterial2D(name): a new material with the
// defaults (friction 0.4, bounciness 0).
int Construct(lua_State* L) {
    return lua::Guarded(L, [](lua_State* L) -> int {
        auto* m = DataAsset::Create<PhysicsMaterial2D>();
        // The name is set when a first argument exists and isn't nil; otherwise the material keeps
        // the name it was created with.
        if (lua_gettop(L) >= 1 && !lua_isnil(L, 1)) m->set_name(lua::Value<std::string>::Get(L, 1));
        // Leaves the new material on the stack as the single result that the return value
        // announces.
        lua::Value<PhysicsMaterial2D*>::Push(L, m);
        return 1;
    });
}

}  // namespace
}  // namespace engine

VELOR_LUA_BINDINGS(PhysicsMaterial2D) {
    using namespace engine::lua;
    namespace e = engine;
    using M = e::PhysicsMaterial2D;
    Class<M>("PhysicsMaterial2D")
        .Base<e::Asset>()
        .RawConstructor(&e::Construct)
        .Property("friction", &M::friction, &M::set_friction)
        .Property("bounciness", &M::bounciness, &M::set_bounciness);
}
