/*
 * Registers the 2D physics queries, their result types and the simulation settings with Lua. The
 * single-hit ray and line queries pass through wrappers that turn an empty hit into nil, while the
 * remaining functions are bound directly. Small accessor functions give scripts the objects behind
 * a hit as plain pointers. Omitted query arguments are filled from the defaults in the class
 * registration.
 */
#include <optional>

#include "engine/core/Transform.h"
#include "engine/lua/Binder.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/Rigidbody2D.h"

namespace engine {
namespace {

// A short local name for the limit used below both as the default distance and, with its sign
// flipped, as the lower end of the default depth range.
constexpr float kInf = kPhysics2DInfinity;

// Raycast answers nil when nothing was hit, so `if hit then` reads as in C++.
std::optional<RaycastHit2D> Raycast(Vector2 origin, Vector2 direction, float distance, int layerMask, float minDepth,
                                    float maxDepth) {
    RaycastHit2D hit = Physics2D::Raycast(origin, direction, distance, layerMask, minDepth, maxDepth);
    // The hit's own truth test decides whether something was struck. Returning the bare struct
    // would hand the script a value even on a miss, and in Lua such a value counts as true.
    if (!hit) return std::nullopt;
    return hit;
}
// Works as Raycast does, but the segment's end points set the reach, so there is no distance
// parameter.
std::optional<RaycastHit2D> Linecast(Vector2 start, Vector2 end, int layerMask, float minDepth, float maxDepth) {
    RaycastHit2D hit = Physics2D::Linecast(start, end, layerMask, minDepth, maxDepth);
    if (!hit) return std::nullopt;
    return hit;
}
// The collider sits in a wrapper inside the hit, so get() is needed to hand the binder a raw
// pointer. The two accessors after it forward to methods of the hit, which lets all three be bound
// as ordinary properties.
Collider2D* HitCollider(const RaycastHit2D& h) { return h.collider.get(); }
Rigidbody2D* HitRigidbody(const RaycastHit2D& h) { return h.rigidbody(); }
Transform* HitTransform(const RaycastHit2D& h) { return h.transform(); }

}  // namespace
}  // namespace engine

VELOR_LUA_BINDINGS(Physics2D) {
    using namespace engine::lua;
    namespace e = engine;
    using P = e::Physics2D;
    using e::kInf;
    using Hit = e::RaycastHit2D;
    using Contact = e::ContactPoint2D;
    using C = e::Collision2D;

    // No constructor is registered, unlike for the 3D RaycastHit, so this binding gives scripts
    // hits as query results. The three object properties use the accessors above instead of member
    // pointers.
    Class<Hit>("RaycastHit2D")
        .ValueType()
        .Property("point", &Hit::point)
        .Property("normal", &Hit::normal)
        .Property("distance", &Hit::distance)
        .Property("fraction", &Hit::fraction)
        .Property("collider", &e::HitCollider)
        .Property("rigidbody", &e::HitRigidbody)
        .Property("transform", &e::HitTransform);
    Class<Contact>("ContactPoint2D")
        .ValueType()
        .Property("point", &Contact::point)
        .Property("normal", &Contact::normal)
        .Property("separation", &Contact::separation);
    // Registered under Object, whereas the 3D Collision has no base.
    Class<C>("Collision2D")
        .Base<e::Object>()
        .Property("collider", &C::collider)
        .Property("otherCollider", &C::otherCollider)
        .Property("rigidbody", &C::rigidbody)
        .Property("otherRigidbody", &C::otherRigidbody)
        .Property("gameObject", &C::gameObject)
        .Property("transform", &C::transform)
        .Property("contacts", &C::contacts)
        .Property("contactCount", &C::contactCount)
        .Property("relativeVelocity", &C::relativeVelocity)
        .Method("GetContact", &C::GetContact);

    // Defaults fill the trailing parameters in order. Raycast(origin, direction) therefore runs
    // with distance kInf, mask -1 and depths from -kInf to kInf; -1 has every bit set, so no layer
    // is masked out. Linecast and the overlap queries take no distance, so their defaults start at
    // the mask, and GetRayIntersectionAll has no depth range, so its defaults stop there. A change
    // to a C++ parameter order must be repeated in these lists.
    Class<P>("Physics2D")
        .StaticProperty("gravity", &P::gravity, &P::set_gravity)
        .StaticProperty("queriesHitTriggers", &P::queriesHitTriggers, &P::set_queriesHitTriggers)
        .StaticProperty("queriesStartInColliders", &P::queriesStartInColliders, &P::set_queriesStartInColliders)
        .StaticProperty("autoSimulation", &P::autoSimulation, &P::set_autoSimulation)
        .Static("Raycast", &e::Raycast, Defaults(kInf, -1, -kInf, kInf))
        .Static("RaycastAll", &P::RaycastAll, Defaults(kInf, -1, -kInf, kInf))
        .Static("Linecast", &e::Linecast, Defaults(-1, -kInf, kInf))
        .Static("OverlapPoint", &P::OverlapPoint, Defaults(-1, -kInf, kInf))
        .Static("OverlapPointAll", &P::OverlapPointAll, Defaults(-1, -kInf, kInf))
        .Static("OverlapCircle", &P::OverlapCircle, Defaults(-1, -kInf, kInf))
        .Static("OverlapCircleAll", &P::OverlapCircleAll, Defaults(-1, -kInf, kInf))
        .Static("OverlapArea", &P::OverlapArea, Defaults(-1, -kInf, kInf))
        .Static("OverlapAreaAll", &P::OverlapAreaAll, Defaults(-1, -kInf, kInf))
        .Static("GetRayIntersectionAll", &P::GetRayIntersectionAll, Defaults(kInf, -1))
        .Static("IgnoreCollision", &P::IgnoreCollision, Defaults(true))
        .Static("GetIgnoreCollision", &P::GetIgnoreCollision)
        .Static("IgnoreLayerCollision", &P::IgnoreLayerCollision, Defaults(true))
        .Static("GetIgnoreLayerCollision", &P::GetIgnoreLayerCollision)
        .Static("Simulate", &P::Simulate)
        .Static("SyncTransforms", &P::SyncTransforms);
}
