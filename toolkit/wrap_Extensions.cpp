/*
 * Makes one C++ function callable from Lua both as a static of Extensions and as a Vector3 method.
 */
#include "engine/lua/Binder.h"
#include "toolkit/Extensions.h"

VELOR_LUA_BINDINGS(ToolkitExtensions) {
    using namespace engine::lua;
    Class<Extensions>("Extensions").Static("ToVector2", &Extensions::ToVector2);
    // v:ToVector2() on every Vector3.
    Extend<engine::Vector3>([](Class<engine::Vector3>& c) { c.Method("ToVector2", &Extensions::ToVector2); });
}
