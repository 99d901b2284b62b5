/*
 * Binds Transform's hierarchy, pose, space conversion and movement members for Lua. Much of the
 * work is in telling overloads apart, since Lua passes plain numbers and integers where C++ has
 * distinct types. SpaceArg and its Stack specialization exist for that: they accept an integer
 * only when it equals a Space value, so a Rotate call with an angle can go to the overload that
 * takes an axis and a float. The lambdas in the table adapt separate x, y and z numbers to the
 * Vector3 members.
 */
#include "engine/core/Transform.h"
#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"

namespace engine {
namespace {

// A Space argument that only takes Space.World or Space.Self as Lua
// integers, so Rotate(axis, 90) (an angle) is not read as Rotate(eulers,
// space). An angle of exactly 0 or 1 written as an integer still reads as a
// space; scripts pass angles as floats.
struct SpaceArg {
    // Used when the script leaves the argument out: Rotate(eulers) takes Defaults(SpaceArg{}) and
    // so turns in the transform's own space.
    Space value = Space::Self;
};

}  // namespace

namespace lua {
// This specialization has to be declared before the bindings below use SpaceArg, because C++ does
// not allow a template to be specialized after it has been instantiated for the same type.
template <>
struct Stack<SpaceArg> {
    static constexpr bool kBuiltin = true;
    // The test that keeps angles out. lua_isinteger looks at the number's subtype, so 90.0 and
    // even 1.0 are refused as floats, and the integer 90 is refused because it equals neither
    // Space value.
    static bool Is(lua_State* L, int idx) {
        if (!lua_isinteger(L, idx)) return false;
        const lua_Integer v = lua_tointeger(L, idx);
        return v == static_cast<lua_Integer>(Space::World) || v == static_cast<lua_Integer>(Space::Self);
    }
    static SpaceArg Get(lua_State* L, int idx) {
        // Get repeats the test, so a value that reaches it unchecked raises an error instead of
        // being cast to a Space that does not exist.
        if (!Is(L, idx)) ThrowExpected(L, idx, "Space");
        return {static_cast<Space>(lua_tointeger(L, idx))};
    }
    static std::string Name() { return "Space"; }
};
}  // namespace lua

}  // namespace engine

VELOR_LUA_BINDINGS(Transform) {
    using namespace engine::lua;
    using engine::Space;
    using engine::SpaceArg;
    using engine::Transform;
    using engine::Vector3;
    using T = Transform;

    Enum<Space>();

    // Several methods are registered under one name with different argument lists. Rotate's first
    // form takes a SpaceArg because its second argument competes with the angle of the axis form.
    // Translate has no form with a float in that place, so it uses Space directly. Members given
    // one accessor, such as root, childCount and lossyScale, are bound with a getter alone.
    Class<Transform>("Transform")
        .Base<engine::Component>()
        // hierarchy
        .Property("parent", &T::parent, &T::set_parent)
        .Property("root", &T::root)
        .Property("childCount", &T::childCount)
        .Method("SetParent", &T::SetParent, Defaults(true))
        .Method("GetChild", &T::GetChild)
        .Method("GetSiblingIndex", &T::GetSiblingIndex)
        .Method("SetSiblingIndex", &T::SetSiblingIndex)
        .Method("SetAsFirstSibling", &T::SetAsFirstSibling)
        .Method("SetAsLastSibling", &T::SetAsLastSibling)
        .Method("DetachChildren", &T::DetachChildren)
        .Method("Find", &T::Find)
        .Method("IsChildOf", &T::IsChildOf)
        // pose
        .Property("localPosition", &T::localPosition, &T::set_localPosition)
        .Property("localRotation", &T::localRotation, &T::set_localRotation)
        .Property("localEulerAngles", &T::localEulerAngles, &T::set_localEulerAngles)
        .Property("localScale", &T::localScale, &T::set_localScale)
        .Property("position", &T::position, &T::set_position)
        .Property("rotation", &T::rotation, &T::set_rotation)
        .Property("eulerAngles", &T::eulerAngles, &T::set_eulerAngles)
        .Property("lossyScale", &T::lossyScale)
        .Property("right", &T::right, &T::set_right)
        .Property("up", &T::up, &T::set_up)
        .Property("forward", &T::forward, &T::set_forward)
        .Property("localToWorldMatrix", &T::localToWorldMatrix)
        .Property("worldToLocalMatrix", &T::worldToLocalMatrix)
        .Property("hasChanged", &T::hasChanged, &T::set_hasChanged)
        .Method("SetPositionAndRotation", &T::SetPositionAndRotation)
        .Method("SetLocalPositionAndRotation", &T::SetLocalPositionAndRotation)
        // space conversions; the (x, y, z) forms save a Vector3 per call
        .Method("TransformPoint", &T::TransformPoint)
        .Method("TransformPoint", [](const T& t, float x, float y, float z) { return t.TransformPoint({x, y, z}); })
        .Method("InverseTransformPoint", &T::InverseTransformPoint)
        .Method("InverseTransformPoint",
                [](const T& t, float x, float y, float z) { return t.InverseTransformPoint({x, y, z}); })
        .Method("TransformDirection", &T::TransformDirection)
        .Method("TransformDirection",
                [](const T& t, float x, float y, float z) { return t.TransformDirection({x, y, z}); })
        .Method("InverseTransformDirection", &T::InverseTransformDirection)
        .Method("InverseTransformDirection",
                [](const T& t, float x, float y, float z) { return t.InverseTransformDirection({x, y, z}); })
        .Method("TransformVector", &T::TransformVector)
        .Method("InverseTransformVector", &T::InverseTransformVector)
        // movement
        .Method("Translate", static_cast<void (T::*)(const Vector3&, Space)>(&T::Translate), Defaults(Space::Self))
        .Method("Translate", static_cast<void (T::*)(const Vector3&, const T*)>(&T::Translate))
        .Method("Translate",
                [](T& t, float x, float y, float z, Space relativeTo) { t.Translate({x, y, z}, relativeTo); },
                Defaults(Space::Self))
        .Method("Rotate", [](T& t, const Vector3& eulers, SpaceArg s) { t.Rotate(eulers, s.value); },
                Defaults(SpaceArg{}))
        .Method("Rotate", static_cast<void (T::*)(const Vector3&, float, Space)>(&T::Rotate), Defaults(Space::Self))
        .Method("Rotate",
                [](T& t, float x, float y, float z, Space relativeTo) { t.Rotate(Vector3{x, y, z}, relativeTo); },
                Defaults(Space::Self))
        .Method("RotateAround", &T::RotateAround)
        .Method("LookAt", static_cast<void (T::*)(const T&, const Vector3&)>(&T::LookAt), Defaults(Vector3::up()))
        .Method("LookAt", static_cast<void (T::*)(const Vector3&, const Vector3&)>(&T::LookAt),
                Defaults(Vector3::up()));
}
