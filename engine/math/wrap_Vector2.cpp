/*
 * Exposes Vector2 to Lua as a value type, including zero-based component access by integer key
 * through the shared index helpers. Smoothing goes through a local wrapper, since scripts receive
 * the new velocity as a second result instead of having a variable changed.
 */
#include "engine/time/Time.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/math/wrap_Math.h"

namespace engine {
namespace {

std::string FormatVector2(const Vector2& v, int decimals) {
    // Negative decimals select two places, so (1, 2.5) prints as "(1.00, 2.50)".
    return luawrap::Tuple({v.x, v.y}, decimals < 0 ? 2 : decimals);
}

// Scripts pass the velocity in and get the new one back: (value, velocity).
// maxSpeed and deltaTime may be left out (no limit, this frame's delta).
Vector2 SmoothDamp(Vector2 current, Vector2 target, Vector2 velocity, float smoothTime, std::optional<float> maxSpeed,
                   std::optional<float> deltaTime, Vector2& velocityOut) {
    // Vector2::SmoothDamp reads and updates this reference, so it is loaded with the script's
    // velocity first.
    velocityOut = velocity;
    return Vector2::SmoothDamp(current, target, velocityOut, smoothTime, maxSpeed.value_or(Mathf::Infinity),
                               deltaTime.value_or(Time::deltaTime()));
}

}  // namespace

VELOR_LUA_BINDINGS(Vector2) {
    using namespace lua;
    using V = Vector2;
    auto c = Class<V>("Vector2");
    // Scale as a method changes the vector, as a static it returns a new one; the casts select
    // between them. Normalize follows the same split, with a lambda that takes its vector by
    // value. The 2 given to IndexRead and IndexWrite is the component count, so v[0] and v[1] are
    // accepted and v[2] raises "Invalid Vector2 index 2".
    c.ValueType()
        .Constructor<>()
        .Constructor<float, float>()
        .Constructor<const Vector3&>()
        .Property("x", &V::x)
        .Property("y", &V::y)
        .Property("magnitude", &V::magnitude)
        .Property("sqrMagnitude", &V::sqrMagnitude)
        .Property("normalized", &V::normalized)
        .Method("Set", &V::Set)
        .Method("Normalize", &V::Normalize)
        .Method("Scale", static_cast<void (V::*)(V)>(&V::Scale))
        .StaticProperty("zero", &V::zero)
        .StaticProperty("one", &V::one)
        .StaticProperty("up", &V::up)
        .StaticProperty("down", &V::down)
        .StaticProperty("left", &V::left)
        .StaticProperty("right", &V::right)
        .StaticProperty("positiveInfinity", &V::positiveInfinity)
        .StaticProperty("negativeInfinity", &V::negativeInfinity)
        .Static("Dot", &V::Dot)
        .Static("Distance", &V::Distance)
        .Static("Lerp", &V::Lerp)
        .RawMethod("[]", &luawrap::IndexRead<V, 2>)
        .RawMethod("[]=", &luawrap::IndexWrite<V, 2>)
        .Static("LerpUnclamped", &V::LerpUnclamped)
        .Static("MoveTowards", &V::MoveTowards)
        .Static("Angle", &V::Angle)
        .Static("SignedAngle", &V::SignedAngle)
        .Static("Reflect", &V::Reflect)
        .Static("Perpendicular", &V::Perpendicular)
        .Static("Scale", static_cast<V (*)(V, V)>(&V::Scale))
        .Static("Min", &V::Min)
        .Static("Max", &V::Max)
        .Static("ClampMagnitude", &V::ClampMagnitude)
        .Static("Normalize", +[](V v) { return v.normalized(); })
        .Static("SmoothDamp", &SmoothDamp);
    luawrap::AddToString<V, &FormatVector2>(c);
}

}  // namespace engine
