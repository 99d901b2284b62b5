/*
 * Registers the four-component vector with Lua as a value type, binding C++ members directly where
 * they fit and lambdas where a static form of an instance member is wanted. Text output goes
 * through a formatter that is attached to the same class object after the chain of registrations.
 */
#include "engine/math/Vector4.h"
#include "engine/math/wrap_Math.h"

namespace engine {
namespace {

std::string FormatVector4(const Vector4& v, int decimals) {
    // The order x, y, z, w is the order shown in the text; a negative decimals falls back to 2,
    // while 0 is passed on.
    return luawrap::Tuple({v.x, v.y, v.z, v.w}, decimals < 0 ? 2 : decimals);
}

}  // namespace

VELOR_LUA_BINDINGS(Vector4) {
    using namespace lua;
    using V = Vector4;
    auto c = Class<V>("Vector4");
    // The index accessors are instantiated with 4, the component count. The casts on Scale choose
    // between the member that changes the vector and the static that returns a new one.
    c.ValueType()
        .Constructor<>()
        .Constructor<float, float, float, float>()
        .Constructor<float, float, float>()
        .Constructor<float, float>()
        .Constructor<const Vector3&>()
        .Constructor<const Vector3&, float>()
        .Constructor<const Vector2&>()
        .Property("x", &V::x)
        .Property("y", &V::y)
        .Property("z", &V::z)
        .Property("w", &V::w)
        .Property("magnitude", &V::magnitude)
        .Property("sqrMagnitude", &V::sqrMagnitude)
        .Property("normalized", &V::normalized)
        .Method("Set", &V::Set)
        .Method("Normalize", &V::Normalize)
        .Method("Scale", static_cast<void (V::*)(const V&)>(&V::Scale))
        .StaticProperty("zero", &V::zero)
        .StaticProperty("one", &V::one)
        .StaticProperty("positiveInfinity", &V::positiveInfinity)
        .StaticProperty("negativeInfinity", &V::negativeInfinity)
        .Static("Dot", &V::Dot)
        .Static("Distance", &V::Distance)
        .Static("Lerp", &V::Lerp)
        .RawMethod("[]", &luawrap::IndexRead<V, 4>)
        .RawMethod("[]=", &luawrap::IndexWrite<V, 4>)
        .Static("LerpUnclamped", &V::LerpUnclamped)
        .Static("MoveTowards", &V::MoveTowards)
        .Static("Project", &V::Project)
        .Static("Scale", static_cast<V (*)(const V&, const V&)>(&V::Scale))
        .Static("Min", &V::Min)
        .Static("Max", &V::Max)
        .Static("Normalize", +[](const V& v) { return v.normalized(); })
        .Static("Magnitude", +[](const V& v) { return v.magnitude(); })
        .Static("SqrMagnitude", +[](const V& v) { return v.sqrMagnitude(); });
    luawrap::AddToString<V, &FormatVector4>(c);
}

}  // namespace engine
