/*
 * Exposes the two integer vectors to Lua as value types. Multiplication and division are templates
 * shared by both, each paired with the float vector it widens to: Vector2 for Vector2Int and
 * Vector3 for Vector3Int. The subtype of the Lua number decides whether the calculation stays on
 * the integer vector or moves to the float one.
 */
#include "engine/math/Vector2Int.h"
#include "engine/math/Vector3Int.h"
#include "engine/math/wrap_Math.h"

// Vector2Int and Vector3Int: the integer grid vectors.
namespace engine {
namespace {

// The decimals argument is ignored since the components are integers, but AddToString calls every
// formatter with one. ToString("F3") therefore still gives "(1, 2)".
std::string FormatVector2Int(const Vector2Int& v, int) {
    return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ")";
}
std::string FormatVector3Int(const Vector3Int& v, int) {
    return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ")";
}

// A Lua integer scales on the grid; a float (2.0 included) widens to the
// float vector first, as C++ does for `v * 1.5f`.
template <typename I, typename F>
int IntVectorMul(lua_State* L) {
    return lua::RunBound(L, "operator", [](lua_State* L) -> int {
        using luawrap::Get;
        using luawrap::Is;
        // Two vectors are handled first, because the code below expects exactly one vector and one
        // number.
        if (Is<I>(L, 1) && Is<I>(L, 2)) return lua::PushResult(L, Get<I>(L, 1) * Get<I>(L, 2));
        // Finds which slot holds the vector, and 3 - vec is the other one: v * 2 gives vec 1 and
        // num 2, 2 * v the reverse. If slot 1 is no vector, slot 2 is only assumed to be, so the
        // next test checks it.
        const int vec = Is<I>(L, 1) ? 1 : 2;
        const int num = 3 - vec;
        if (Is<I>(L, vec) && lua_type(L, num) == LUA_TNUMBER) {
            if (lua_isinteger(L, num)) return lua::PushResult(L, Get<I>(L, vec) * lua::Stack<int>::Get(L, num));
            // For (2, 3), a factor of 2 took the integer path above, while 0.5 gives the float
            // vector (1, 1.5).
            return lua::PushResult(L, static_cast<F>(Get<I>(L, vec)) * static_cast<float>(lua_tonumber(L, num)));
        }
        // Even if ClassName returns a temporary string, it lives until this full expression ends,
        // so the pointer is valid while the message is built.
        luawrap::ThrowNoOperator(L, lua::ClassName<I>().c_str());
    });
}

template <typename I, typename F>
int IntVectorDiv(lua_State* L) {
    return lua::RunBound(L, "operator", [](lua_State* L) -> int {
        using luawrap::Get;
        using luawrap::Is;
        // Division is not symmetric like the product: the vector must be on the left, and 6 / v
        // ends in the error below.
        if (Is<I>(L, 1) && lua_type(L, 2) == LUA_TNUMBER) {
            if (lua_isinteger(L, 2)) {
                const int d = lua::Stack<int>::Get(L, 2);
                // Integer division by zero is undefined in C++, so it is stopped here. A float
                // divisor, 0.0 included, takes the other path.
                if (d == 0) throw std::domain_error("integer vector divided by zero");
                return lua::PushResult(L, Get<I>(L, 1) / d);
            }
            return lua::PushResult(L, static_cast<F>(Get<I>(L, 1)) / static_cast<float>(lua_tonumber(L, 2)));
        }
        luawrap::ThrowNoOperator(L, lua::ClassName<I>().c_str());
    });
}

}  // namespace

VELOR_LUA_BINDINGS(Vector2Int) {
    using namespace lua;
    {
        using V = Vector2Int;
        auto c = Class<V>("Vector2Int");
        // The second template argument must be the float vector of the same dimension, as the
        // operators cast to it.
        c.ValueType()
            .Constructor<>()
            .Constructor<int, int>()
            .Property("x", &V::x)
            .Property("y", &V::y)
            .Property("magnitude", &V::magnitude)
            .Property("sqrMagnitude", &V::sqrMagnitude)
            .Method("Set", &V::Set)
            .Method("Clamp", &V::Clamp)
            .StaticProperty("zero", &V::zero)
            .StaticProperty("one", &V::one)
            .StaticProperty("up", &V::up)
            .StaticProperty("down", &V::down)
            .StaticProperty("left", &V::left)
            .StaticProperty("right", &V::right)
            .Static("Distance", &V::Distance)
            .Static("Min", &V::Min)
            .Static("Max", &V::Max)
            .Static("Scale", &V::Scale)
            .Static("FloorToInt", &V::FloorToInt)
            .Static("CeilToInt", &V::CeilToInt)
            .Static("RoundToInt", &V::RoundToInt)
            .Metamethod("__mul", &IntVectorMul<V, Vector2>)
            .Metamethod("__div", &IntVectorDiv<V, Vector2>);
        luawrap::AddToString<V, &FormatVector2Int>(c);
    }
    {
        using V = Vector3Int;
        auto c = Class<V>("Vector3Int");
        c.ValueType()
            .Constructor<>()
            .Constructor<int, int, int>()
            .Constructor<int, int>()
            .Property("x", &V::x)
            .Property("y", &V::y)
            .Property("z", &V::z)
            .Property("magnitude", &V::magnitude)
            .Property("sqrMagnitude", &V::sqrMagnitude)
            .Method("Set", &V::Set)
            .Method("Clamp", &V::Clamp)
            .StaticProperty("zero", &V::zero)
            .StaticProperty("one", &V::one)
            .StaticProperty("up", &V::up)
            .StaticProperty("down", &V::down)
            .StaticProperty("left", &V::left)
            .StaticProperty("right", &V::right)
            .StaticProperty("forward", &V::forward)
            .StaticProperty("back", &V::back)
            .Static("Distance", &V::Distance)
            .Static("Min", &V::Min)
            .Static("Max", &V::Max)
            .Static("Scale", &V::Scale)
            .Static("FloorToInt", &V::FloorToInt)
            .Static("CeilToInt", &V::CeilToInt)
            .Static("RoundToInt", &V::RoundToInt)
            .Metamethod("__mul", &IntVectorMul<V, Vector3>)
            .Metamethod("__div", &IntVectorDiv<V, Vector3>);
        luawrap::AddToString<V, &FormatVector3Int>(c);
    }
}

}  // namespace engine
