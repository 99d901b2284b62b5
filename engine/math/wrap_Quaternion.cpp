/*
 * Exposes Quaternion to Lua as a value type with its constructors, interpolation and conversion
 * functions. The product is handled on the raw stack because the type of the right operand decides
 * both the operation and the result type.
 */
#include "engine/math/Quaternion.h"
#include "engine/math/wrap_Math.h"

namespace engine {
namespace {

// Five decimals: rotations differ visibly in the fourth.
std::string FormatQuaternion(const Quaternion& q, int decimals) {
    // Components print in the order x, y, z, w, so x = y = z = 0 with w = 1 gives "(0.00000,
    // 0.00000, 0.00000, 1.00000)" by default.
    return luawrap::Tuple({q.x, q.y, q.z, q.w}, decimals < 0 ? 5 : decimals);
}

// q * q composes; q * v rotates a vector.
int QuaternionMul(lua_State* L) {
    return lua::RunBound(L, "operator", [](lua_State* L) -> int {
        using luawrap::Get;
        using luawrap::Is;
        // The quaternion has to stand on the left. Any other pairing that reaches this handler,
        // such as q * 2, ends in ThrowNoOperator.
        if (Is<Quaternion>(L, 1)) {
            if (Is<Quaternion>(L, 2)) return lua::PushResult(L, Get<Quaternion>(L, 1) * Get<Quaternion>(L, 2));
            if (Is<Vector3>(L, 2)) return lua::PushResult(L, Get<Quaternion>(L, 1) * Get<Vector3>(L, 2));
        }
        luawrap::ThrowNoOperator(L, "Quaternion");
    });
}

}  // namespace

VELOR_LUA_BINDINGS(Quaternion) {
    using namespace lua;
    using Q = Quaternion;
    auto c = Class<Q>("Quaternion");
    // Defaults(Vector3::up()) supplies the up direction when a script leaves it out. Normalize
    // exists in two forms: the method changes the quaternion in place, the static function takes a
    // const reference and returns a new one.
    c.ValueType()
        .Constructor<>()
        .Constructor<float, float, float, float>()
        .Property("x", &Q::x)
        .Property("y", &Q::y)
        .Property("z", &Q::z)
        .Property("w", &Q::w)
        .Property("eulerAngles", &Q::eulerAngles, &Q::set_eulerAngles)
        .Property("normalized", &Q::normalized)
        .Method("Set", &Q::Set)
        .Method("Normalize", static_cast<void (Q::*)()>(&Q::Normalize))
        .Method("ToAngleAxis", &Q::ToAngleAxis)
        .Method("SetLookRotation", &Q::SetLookRotation, Defaults(Vector3::up()))
        .Method("SetFromToRotation", &Q::SetFromToRotation)
        .StaticProperty("identity", &Q::identity)
        .Static("Euler", static_cast<Q (*)(float, float, float)>(&Q::Euler))
        .Static("Euler", static_cast<Q (*)(const Vector3&)>(&Q::Euler))
        .Static("AngleAxis", &Q::AngleAxis)
        .Static("LookRotation", &Q::LookRotation, Defaults(Vector3::up()))
        .Static("FromToRotation", &Q::FromToRotation)
        .Static("Slerp", &Q::Slerp)
        .Static("SlerpUnclamped", &Q::SlerpUnclamped)
        .Static("Lerp", &Q::Lerp)
        .Static("LerpUnclamped", &Q::LerpUnclamped)
        .Static("RotateTowards", &Q::RotateTowards)
        .Static("Angle", &Q::Angle)
        .Static("Inverse", &Q::Inverse)
        .Static("Dot", &Q::Dot)
        .Static("Normalize", static_cast<Q (*)(const Q&)>(&Q::Normalize))
        .Metamethod("__mul", &QuaternionMul);
    luawrap::AddToString<Q, &FormatQuaternion>(c);
}

}  // namespace engine
