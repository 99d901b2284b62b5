#include <cmath>

#include "engine/math/Random.h"
#include "engine/math/Color.h"
#include "engine/math/Quaternion.h"
#include "engine/lua/Binder.h"

namespace engine {
namespace {

// The Lua number subtype picks the overload: Range(1, 10) draws an integer
// in [1, 10), Range(1.0, 10) or Range(0, 0.5) a float in [min, max].
int Range(lua_State* L) {
    return lua::RunBound(L, "Random.Range", [](lua_State* L) -> int {
        if (lua_gettop(L) != 2) throw lua::BindError("Random.Range takes (min, max)");
        for (int i = 1; i <= 2; ++i)
            if (lua_type(L, i) != LUA_TNUMBER) lua::ThrowExpected(L, i, "number");
        if (lua_isinteger(L, 1) && lua_isinteger(L, 2)) {
            lua_pushinteger(L, Random::Range(lua::Stack<int>::Get(L, 1), lua::Stack<int>::Get(L, 2)));
        } else {
            lua_pushnumber(L, Random::Range(static_cast<float>(lua_tonumber(L, 1)),
                                            static_cast<float>(lua_tonumber(L, 2))));
        }
        return 1;
    });
}

// Uniform over all rotations (Shoemake's method from three draws).
Quaternion RandomRotation() {
    constexpr float kTwoPi = 2.0f * Mathf::PI;
    const float u1 = Random::value(), u2 = Random::value(), u3 = Random::value();
    const float a = std::sqrt(1.0f - u1), b = std::sqrt(u1);
    return {a * std::sin(kTwoPi * u2), a * std::cos(kTwoPi * u2), b * std::sin(kTwoPi * u3),
            b * std::cos(kTwoPi * u3)};
}

// Hue, saturation, value and alpha each drawn within its range.
Color ColorHSV(float hueMin, float hueMax, float saturationMin, float saturationMax, float valueMin, float valueMax,
               float alphaMin, float alphaMax) {
    const float h = Mathf::Lerp(hueMin, hueMax, Random::value());
    const float s = Mathf::Lerp(saturationMin, saturationMax, Random::value());
    const float v = Mathf::Lerp(valueMin, valueMax, Random::value());
    Color c = Color::HSVToRGB(h, s, v, true);
    c.a = Mathf::Lerp(alphaMin, alphaMax, Random::value());
    return c;
}

}  // namespace

VELOR_LUA_BINDINGS(Random) {
    using namespace lua;
    // Opaque: scripts keep one to restore it later (Random.state = saved).
    Class<Random::State>("Random.State").ValueType().Constructor<>();

    Class<Random>("Random")
        .RawStatic("Range", &Range)
        .Static("InitState", &Random::InitState)
        .Static("ColorHSV", &ColorHSV, Defaults(0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f))
        .StaticProperty("state", &Random::state, &Random::set_state)
        .StaticProperty("value", &Random::value)
        .StaticProperty("insideUnitCircle", &Random::insideUnitCircle)
        .StaticProperty("insideUnitSphere", &Random::insideUnitSphere)
        .StaticProperty("onUnitSphere", &Random::onUnitSphere)
        .StaticProperty("rotation", &RandomRotation)
        .StaticProperty("rotationUniform", &RandomRotation);
}

}  // namespace engine
