/*
 * Exposes Bounds to Lua as a class with constructors, properties and methods, plus a text form and
 * a small adapter for the ray test.
 */
#include "engine/math/Bounds.h"
#include "engine/math/wrap_Math.h"

namespace engine {
namespace {

// A negative decimals means no choice was made and gives 2 places. The text shows the extents, not
// the size.
std::string FormatBounds(const Bounds& b, int decimals) {
    const int d = decimals < 0 ? 2 : decimals;
    return "Center: " + luawrap::Tuple({b.center.x, b.center.y, b.center.z}, d) +
           ", Extents: " + luawrap::Tuple({b.extents.x, b.extents.y, b.extents.z}, d);
}

// hit, distance = b:IntersectRay(ray)
bool IntersectRay(const Bounds& b, const Ray& ray, float& distance) { return b.IntersectRay(ray, &distance); }

}  // namespace

VELOR_LUA_BINDINGS(Bounds) {
    using namespace lua;
    using B = Bounds;
    auto c = Class<B>("Bounds");
    // Encapsulate and Expand are overloaded, so a cast picks the function pointer for each
    // signature. size, min and max go through setters, while center and extents are bound as plain
    // members.
    c.ValueType()
        .Constructor<>()
        .Constructor<const Vector3&, const Vector3&>()
        .Property("center", &B::center)
        .Property("extents", &B::extents)
        .Property("size", &B::size, &B::set_size)
        .Property("min", &B::min, &B::set_min)
        .Property("max", &B::max, &B::set_max)
        .Method("SetMinMax", &B::SetMinMax)
        .Method("Encapsulate", static_cast<void (B::*)(const Vector3&)>(&B::Encapsulate))
        .Method("Encapsulate", static_cast<void (B::*)(const B&)>(&B::Encapsulate))
        .Method("Expand", static_cast<void (B::*)(float)>(&B::Expand))
        .Method("Expand", static_cast<void (B::*)(const Vector3&)>(&B::Expand))
        .Method("Contains", &B::Contains)
        .Method("Intersects", &B::Intersects)
        .Method("IntersectRay", &IntersectRay)
        .Method("ClosestPoint", &B::ClosestPoint)
        .Method("SqrDistance", &B::SqrDistance);
    luawrap::AddToString<B, &FormatBounds>(c);
}

}  // namespace engine
