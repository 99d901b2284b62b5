/*
 * Registers the 3D physics queries, their result types and the layer and collision settings with
 * Lua. Thin wrappers turn the C++ pattern of a bool plus a hit reference into an optional hit, and
 * the script's arguments pass through them to the static Physics functions. The query that fills a
 * caller's list reads the Lua stack itself, so it must repeat by hand the defaults that the other
 * ray queries get from the binder.
 */
#include <optional>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"

namespace engine {
namespace {

using Q = QueryTriggerInteraction;

// Scripts get (true, hit) or (false, nil).
bool RaycastRay(const Ray& ray, std::optional<RaycastHit>& hit, float maxDistance, int mask, Q q) {
    // The query writes to a local, and the optional is assigned after a success; on a miss it is
    // not touched.
    RaycastHit h;
    if (!Physics::Raycast(ray, h, maxDistance, mask, q)) return false;
    hit = h;
    return true;
}
bool RaycastFrom(const Vector3& origin, const Vector3& direction, std::optional<RaycastHit>& hit, float maxDistance,
                 int mask, Q q) {
    // Packing both vectors into a Ray lets the two script overloads share one query and one way of
    // reporting the hit.
    return RaycastRay(Ray(origin, direction), hit, maxDistance, mask, q);
}
// Same contract as RaycastRay, with the sphere's radius placed between the ray and the hit.
bool SphereCastRay(const Ray& ray, float radius, std::optional<RaycastHit>& hit, float maxDistance, int mask, Q q) {
    RaycastHit h;
    if (!Physics::SphereCast(ray, radius, h, maxDistance, mask, q)) return false;
    hit = h;
    return true;
}
// Fills the script's list from index 1 and answers the count; the list
// keeps its length (entries past the count stay as they were).
int RaycastNonAlloc(lua_State* L) {
    // Arguments are read by stack position: 1 the ray, 2 the list to fill, 3 to 5 the optional
    // distance, layer mask and trigger mode.
    return lua::RunBound(L, "Physics.RaycastNonAlloc", [](lua_State* L) -> int {
        const Ray ray = lua::Value<Ray>::Get(L, 1);
        // Anything but a table raises a Lua error here, before its length is read or a query runs.
        luaL_checktype(L, 2, LUA_TTABLE);
        // The fallbacks here and in the next two lines must match rayDefaults below, or this query
        // would treat omitted arguments differently from Raycast. An explicit nil also selects the
        // fallback, so a script can skip the distance and still pass a mask.
        const float maxDistance = lua_isnoneornil(L, 3) ? Physics::kInfinity : static_cast<float>(luaL_checknumber(L, 3));
        const int mask = lua_isnoneornil(L, 4) ? Physics::kAllLayers : static_cast<int>(luaL_checkinteger(L, 4));
        const Q q = lua_isnoneornil(L, 5) ? Q::UseGlobal : static_cast<Q>(luaL_checkinteger(L, 5));
        // The list's current length is its capacity: a table holding 8 entries asks for up to 8
        // hits, and an empty one leaves no room for a hit. The raw length ignores a __len
        // metamethod.
        const auto size = static_cast<std::size_t>(lua_rawlen(L, 2));
        // Built after the argument checks, so a Lua error raised by one of them cannot skip this
        // vector's destructor.
        std::vector<RaycastHit> hits(size);
        const int n = Physics::RaycastNonAlloc(ray, hits, maxDistance, mask, q);
        for (int i = 0; i < n; ++i) {
            lua::Value<RaycastHit>::Push(L, hits[static_cast<std::size_t>(i)]);
            // Shifts from C++ to Lua indexing, so hits[0] lands in slot 1. The raw store pops the
            // pushed hit, which keeps the stack level through the loop, and bypasses __newindex.
            lua_rawseti(L, 2, i + 1);
        }
        // The script needs this count to tell fresh hits from older entries, since the table's
        // length doesn't shrink.
        lua_pushinteger(L, n);
        return 1;
    });
}

}  // namespace
}  // namespace engine

VELOR_LUA_BINDINGS(Physics) {
    using namespace engine::lua;
    namespace e = engine;
    using e::Physics;
    using e::Q;
    using e::Quaternion;
    using e::Ray;
    using e::Vector3;

    Enum<e::ForceMode>();
    Enum<e::RigidbodyConstraints>();
    Enum<e::QueryTriggerInteraction>();

    // A value type with an empty constructor, so a script can create a blank hit as well as
    // receive one from a query.
    Class<e::RaycastHit>("RaycastHit")
        .ValueType()
        .Constructor<>()
        .Property("point", &e::RaycastHit::point)
        .Property("normal", &e::RaycastHit::normal)
        .Property("distance", &e::RaycastHit::distance)
        .Property("triangleIndex", &e::RaycastHit::triangleIndex)
        .Property("textureCoord", &e::RaycastHit::textureCoord)
        .Property("barycentricCoordinate", &e::RaycastHit::barycentricCoordinate)
        .Property("collider", &e::RaycastHit::collider)
        .Property("rigidbody", &e::RaycastHit::rigidbody)
        .Property("transform", &e::RaycastHit::transform);

    Class<e::ContactPoint>("ContactPoint")
        .ValueType()
        .Constructor<>()
        .Property("point", &e::ContactPoint::point)
        .Property("normal", &e::ContactPoint::normal)
        .Property("separation", &e::ContactPoint::separation)
        .Property("thisCollider", &e::ContactPoint::thisCollider)
        .Property("otherCollider", &e::ContactPoint::otherCollider);

    // Unlike the hit and contact types, this one is registered with neither ValueType nor a
    // constructor.
    Class<e::Collision>("Collision")
        .Property("collider", &e::Collision::collider)
        .Property("rigidbody", &e::Collision::rigidbody)
        .Property("gameObject", &e::Collision::gameObject)
        .Property("transform", &e::Collision::transform)
        .Property("contacts", &e::Collision::contacts)
        .Property("contactCount", &e::Collision::contactCount)
        .Property("relativeVelocity", &e::Collision::relativeVelocity)
        .Property("impulse", &e::Collision::impulse)
        .Method("GetContact", &e::Collision::GetContact);

    // Stands for the trailing distance, mask and trigger mode, in that order, so Raycast(ray) runs
    // with infinite distance, all layers and the global trigger setting. The order must follow the
    // parameters of each function it is given to.
    const auto rayDefaults = Defaults(Physics::kInfinity, Physics::kAllLayers, Q::UseGlobal);
    // Raycast is registered twice under one name, for a Ray and for an origin with a direction.
    // The layer constants are wrapped in lambdas because StaticProperty is given a getter. Leaving
    // out the rotation of OverlapBox uses the identity, which gives an axis-aligned box, and
    // leaving out the last flag of the two Ignore functions means ignore.
    Class<Physics>("Physics")
        .StaticProperty("gravity", &Physics::gravity, &Physics::set_gravity)
        .StaticProperty("queriesHitTriggers", &Physics::queriesHitTriggers, &Physics::set_queriesHitTriggers)
        .StaticProperty("IgnoreRaycastLayer", [] { return Physics::kIgnoreRaycastLayer; })
        .StaticProperty("DefaultRaycastLayers", [] { return Physics::kDefaultRaycastLayers; })
        .StaticProperty("AllLayers", [] { return Physics::kAllLayers; })
        .Static("Raycast", &e::RaycastRay, rayDefaults)
        .Static("Raycast", &e::RaycastFrom, rayDefaults)
        .Static("RaycastAll", &Physics::RaycastAll, rayDefaults)
        .RawStatic("RaycastNonAlloc", &e::RaycastNonAlloc)
        .Static("SphereCast", &e::SphereCastRay, rayDefaults)
        .Static("OverlapSphere", &Physics::OverlapSphere, Defaults(Physics::kAllLayers, Q::UseGlobal))
        .Static("OverlapBox", &Physics::OverlapBox,
                Defaults(Quaternion::identity(), Physics::kAllLayers, Q::UseGlobal))
        .Static("CheckSphere", &Physics::CheckSphere, Defaults(Physics::kAllLayers, Q::UseGlobal))
        .Static("IgnoreCollision", &Physics::IgnoreCollision, Defaults(true))
        .Static("GetIgnoreCollision", &Physics::GetIgnoreCollision)
        .Static("IgnoreLayerCollision", &Physics::IgnoreLayerCollision, Defaults(true))
        .Static("GetIgnoreLayerCollision", &Physics::GetIgnoreLayerCollision)
        .Static("SyncTransforms", &Physics::SyncTransforms);
}
