/*
 * Makes the engine's three-component vector usable from Lua: constructors, component properties,
 * vector functions and text output are registered on one class object. Where a C++ member already
 * fits, it is bound directly. The small functions ahead of the registration adapt C++ calls that
 * change their arguments in place: they copy the inputs into output references and run the call on
 * those copies. The inputs are const, so the vectors a script passes in keep their values.
 */
#include "engine/time/Time.h"
#include "engine/math/Vector3.h"
#include "engine/math/wrap_Math.h"

namespace engine {
namespace {

std::string FormatVector3(const Vector3& v, int decimals) {
    // A negative count selects 2 places; 0 is a real request and is passed on unchanged.
    return luawrap::Tuple({v.x, v.y, v.z}, decimals < 0 ? 2 : decimals);
}

// Scripts pass the velocity in and get the new one back: (value, velocity).
// maxSpeed and deltaTime may be left out (no limit, this frame's delta).
Vector3 SmoothDamp(const Vector3& current, const Vector3& target, const Vector3& velocity, float smoothTime,
                   std::optional<float> maxSpeed, std::optional<float> deltaTime, Vector3& velocityOut) {
    // The C++ call reads and updates its velocity in place, so the old velocity has to be in
    // velocityOut before it starts.
    velocityOut = velocity;
    // The defaults are looked up on each call, so an omitted deltaTime follows the frame in which
    // the script calls.
    return Vector3::SmoothDamp(current, target, velocityOut, smoothTime, maxSpeed.value_or(Mathf::Infinity),
                               deltaTime.value_or(Time::deltaTime()));
}

// In-out in C++; scripts get the adjusted vectors back in order.
void OrthoNormalize2(const Vector3& normal, const Vector3& tangent, Vector3& normalOut, Vector3& tangentOut) {
    // OrthoNormalize works on the output references themselves, so they must hold the inputs
    // first.
    normalOut = normal;
    tangentOut = tangent;
    Vector3::OrthoNormalize(normalOut, tangentOut);
}
void OrthoNormalize3(const Vector3& normal, const Vector3& tangent, const Vector3& binormal, Vector3& normalOut,
                     Vector3& tangentOut, Vector3& binormalOut) {
    normalOut = normal;
    tangentOut = tangent;
    binormalOut = binormal;
    Vector3::OrthoNormalize(normalOut, tangentOut, binormalOut);
}

}  // namespace

VELOR_LUA_BINDINGS(Vector3) {
    using namespace lua;
    using V = Vector3;
    auto c = Class<V>("Vector3");
    // Scale exists both as a member that returns nothing and as a static that returns a new
    // vector, so each registration needs a cast to pick its overload. The unary plus turns a
    // captureless lambda into a plain function pointer. OrthoNormalize is registered twice, for
    // two and for three input vectors.
    c.ValueType()
        .Constructor<>()
        .Constructor<float, float, float>()
        .Constructor<float, float>()
        .Constructor<const Vector2&>()
        .Constructor<const Vector2&, float>()
        .Property("x", &V::x)
        .Property("y", &V::y)
        .Property("z", &V::z)
        .Property("magnitude", &V::magnitude)
        .Property("sqrMagnitude", &V::sqrMagnitude)
        .Property("normalized", &V::normalized)
        .Method("Set", &V::Set)
        .Method("Normalize", &V::Normalize)
        .Method("Scale", static_cast<void (V::*)(const V&)>(&V::Scale))
        .StaticProperty("zero", &V::zero)
        .StaticProperty("one", &V::one)
        .StaticProperty("up", &V::up)
        .StaticProperty("down", &V::down)
        .StaticProperty("left", &V::left)
        .StaticProperty("right", &V::right)
        .StaticProperty("forward", &V::forward)
        .StaticProperty("back", &V::back)
        .StaticProperty("positiveInfinity", &V::positiveInfinity)
        .StaticProperty("negativeInfinity", &V::negativeInfinity)
        .Static("Dot", &V::Dot)
        .Static("Cross", &V::Cross)
        .Static("Distance", &V::Distance)
        .Static("Lerp", &V::Lerp)
        .RawMethod("[]", &luawrap::IndexRead<V, 3>)
        .RawMethod("[]=", &luawrap::IndexWrite<V, 3>)
        .Static("Slerp", &V::Slerp)
        .Static("SlerpUnclamped", &V::SlerpUnclamped)
        .Static("RotateTowards", &V::RotateTowards)
        .Static("LerpUnclamped", &V::LerpUnclamped)
        .Static("MoveTowards", &V::MoveTowards)
        .Static("Angle", &V::Angle)
        .Static("SignedAngle", &V::SignedAngle)
        .Static("Project", &V::Project)
        .Static("ProjectOnPlane", &V::ProjectOnPlane)
        .Static("Reflect", &V::Reflect)
        .Static("Scale", static_cast<V (*)(const V&, const V&)>(&V::Scale))
        .Static("Min", &V::Min)
        .Static("Max", &V::Max)
        .Static("ClampMagnitude", &V::ClampMagnitude)
        .Static("Normalize", +[](const V& v) { return v.normalized(); })
        .Static("Magnitude", +[](const V& v) { return v.magnitude(); })
        .Static("SqrMagnitude", +[](const V& v) { return v.sqrMagnitude(); })
        .Static("SmoothDamp", &SmoothDamp)
        .Static("OrthoNormalize", &OrthoNormalize2)
        .Static("OrthoNormalize", &OrthoNormalize3);
    // The formatter is a template argument, so it is fixed at compile time and must keep the
    // signature of FormatVector3.
    luawrap::AddToString<V, &FormatVector3>(c);
}

}  // namespace engine
