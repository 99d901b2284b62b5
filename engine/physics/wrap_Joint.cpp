/*
 * Registers the 3D joints as Lua classes, with the spring and fixed joints deriving from a common
 * base that is itself a component.
 */
#include "engine/lua/Binder.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Rigidbody.h"

VELOR_LUA_BINDINGS(Joint) {
    using namespace engine::lua;
    namespace e = engine;
    using J = e::Joint;

    Class<J>("Joint").Base<e::Component>().Fields();
    Class<e::SpringJoint>("SpringJoint").Base<J>().Fields();
    Class<e::FixedJoint>("FixedJoint").Base<J>();
}
