/*
 * Exposes Plane to Lua as a value type whose text form shows the normal and the distance. The
 * binding adds no logic of its own beyond that formatting; the other entries go straight to
 * Plane's members.
 */
#include "engine/math/Plane.h"
#include "engine/math/wrap_Math.h"

namespace engine {
namespace {

std::string FormatPlane(const Plane& p, int decimals) {
    const int d = decimals < 0 ? 2 : decimals;
    char distance[48];
    std::snprintf(distance, sizeof distance, "%.*f", d, p.distance);
    // With two decimals, normal (0, 1, 0) and distance -3 print as "(normal:(0.00, 1.00, 0.00),
    // distance:-3.00)".
    return "(normal:" + luawrap::Tuple({p.normal.x, p.normal.y, p.normal.z}, d) + ", distance:" + distance + ")";
}

}  // namespace

VELOR_LUA_BINDINGS(Plane) {
    using namespace lua;
    using P = Plane;
    auto c = Class<P>("Plane");
    // Translate is bound twice and the casts tell the overloads apart: the method returns nothing
    // and moves the plane, the static one takes a plane by value and returns the result.
    c.ValueType()
        .Constructor<>()
        .Constructor<const Vector3&, const Vector3&>()
        .Constructor<const Vector3&, float>()
        .Constructor<const Vector3&, const Vector3&, const Vector3&>()
        .Property("normal", &P::normal)
        .Property("distance", &P::distance)
        .Property("flipped", &P::flipped)
        .Method("SetNormalAndPosition", &P::SetNormalAndPosition)
        .Method("Set3Points", &P::Set3Points)
        .Method("GetDistanceToPoint", &P::GetDistanceToPoint)
        .Method("GetSide", &P::GetSide)
        .Method("SameSide", &P::SameSide)
        .Method("ClosestPointOnPlane", &P::ClosestPointOnPlane)
        .Method("Raycast", &P::Raycast)  // hit, enter = plane:Raycast(ray)
        .Method("Flip", &P::Flip)
        .Method("Translate", static_cast<void (P::*)(const Vector3&)>(&P::Translate))
        .Static("Translate", static_cast<P (*)(P, const Vector3&)>(&P::Translate));
    luawrap::AddToString<P, &FormatPlane>(c);
}

}  // namespace engine
