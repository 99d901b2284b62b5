/*
 * Registers the 3D physics material as a Lua asset class. Construction goes through a hand-written
 * Lua function, so that the name can be left out, while the properties go straight to the
 * material's getters and setters.
 */
#include <string>

#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"
#include "engine/physics/PhysicMaterial.h"

namespace engine {
namespace {
// PhysicMaterial() or PhysicMaterial(name): a new material with the defaults.
int Construct(lua_State* L) {
    // The class name is passed along with the body that RunBound is to run.
    return lua::RunBound(L, "PhysicMaterial", [](lua_State* L) -> int {
        std::string name;
        // A missing argument and an explicit nil are treated alike: both leave the name empty.
        if (!lua_isnoneornil(L, 1)) name = lua::Value<std::string>::Get(L, 1);
        lua::Value<PhysicMaterial*>::Push(L, PhysicMaterial::Create(std::move(name)));
        return 1;
    });
}
}  // namespace
}  // namespace engine

VELOR_LUA_BINDINGS(PhysicMaterial) {
    using namespace engine::lua;
    namespace e = engine;
    using M = e::PhysicMaterial;

    Enum<e::PhysicMaterialCombine>();
    Class<M>("PhysicMaterial")
        .Base<e::Asset>()
        .RawConstructor(&e::Construct)
        .Property("dynamicFriction", &M::dynamicFriction, &M::set_dynamicFriction)
        .Property("staticFriction", &M::staticFriction, &M::set_staticFriction)
        .Property("bounciness", &M::bounciness, &M::set_bounciness)
        .Property("frictionCombine", &M::frictionCombine, &M::set_frictionCombine)
        .Property("bounceCombine", &M::bounceCombine, &M::set_bounceCombine);
}
