/*
 * Registers the 2D colliders as Lua classes, with the queries common to all shapes on the base and
 * path editing on the polygon shape.
 */
#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Rigidbody2D.h"

VELOR_LUA_BINDINGS(Collider2D) {
    using namespace engine::lua;
    namespace e = engine;
    using C = e::Collider2D;
    using P = e::PolygonCollider2D;
    using E = e::EdgeCollider2D;

    // This enum belongs to the capsule shape and is registered ahead of the classes.
    Enum<e::CapsuleDirection2D>();

    // These properties are bound without a separate setter; the polygon's pathCount and points
    // below are given one.
    Class<C>("Collider2D")
        .Base<e::Behaviour>()
        .Fields()
        .Property("attachedRigidbody", &C::attachedRigidbody)
        .Property("bounds", &C::bounds)
        .Property("friction", &C::friction)
        .Property("bounciness", &C::bounciness)
        .Property("shapeCount", &C::shapeCount)
        .Method("OverlapPoint", &C::OverlapPoint);
    Class<e::BoxCollider2D>("BoxCollider2D").Base<C>().Fields();
    Class<e::CircleCollider2D>("CircleCollider2D").Base<C>().Fields();
    Class<e::CapsuleCollider2D>("CapsuleCollider2D").Base<C>().Fields();
    // A script can replace one path through SetPath or assign points as a whole; both go to the
    // collider's own methods, with no checks added here.
    Class<P>("PolygonCollider2D")
        .Base<C>()
        .Fields()
        .Property("pathCount", &P::pathCount, &P::set_pathCount)
        .Property("points", &P::points, &P::set_points)
        .Method("GetPath", &P::GetPath)
        .Method("SetPath", &P::SetPath)
        .Method("GetTotalPointCount", &P::GetTotalPointCount);
    Class<E>("EdgeCollider2D")
        .Base<C>()
        .Fields()
        .Property("pointCount", &E::pointCount)
        .Property("edgeCount", &E::edgeCount);
}
