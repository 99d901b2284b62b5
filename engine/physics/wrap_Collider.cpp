/*
 * Registers the 3D colliders as Lua classes, with the shared queries on the base class and the
 * concrete shapes deriving from it.
 */
#include <optional>

#include "engine/lua/Binder.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"

namespace engine {
namespace {
// Scripts get (true, hit) or (false, nil).
bool RaycastCollider(const Collider& c, const Ray& ray, std::optional<RaycastHit>& hit, float maxDistance) {
    // The hit goes into a local first and is copied out after a success, so a miss leaves the
    // optional as the caller passed it.
    RaycastHit h;
    if (!c.Raycast(ray, h, maxDistance)) return false;
    hit = h;
    return true;
}
}  // namespace
}  // namespace engine

VELOR_LUA_BINDINGS(Collider) {
    using namespace engine::lua;
    namespace e = engine;
    using C = e::Collider;

    // Raycast is bound through the wrapper above, because the C++ method reports its hit through a
    // plain reference that has no empty state.
    Class<C>("Collider")
        .Base<e::Component>()
        .Fields()
        .Property("attachedRigidbody", &C::attachedRigidbody)
        .Property("bounds", &C::bounds)
        .Method("ClosestPoint", &C::ClosestPoint)
        .Method("Raycast", &e::RaycastCollider);
    Class<e::BoxCollider>("BoxCollider").Base<C>().Fields();
    Class<e::SphereCollider>("SphereCollider").Base<C>().Fields();
    Class<e::CapsuleCollider>("CapsuleCollider").Base<C>().Fields();
    Class<e::MeshCollider>("MeshCollider").Base<C>().Fields();
}
