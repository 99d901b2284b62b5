/*
 * Exposes the engine's float math to Lua scripts under the name Mathf. Most entries are typed C++
 * functions handed to the binder, while Abs, Min, Max and Clamp work on the raw Lua stack so that
 * they can see whether a number is an integer or a float and keep it so. Those four run their
 * bodies inside lua::RunBound and report bad input by throwing from there. The two damping
 * wrappers turn a C++ in-out velocity into a second result and fill in omitted limits.
 */
#include <cmath>
#include <cstdlib>

#include "engine/time/Time.h"
#include "engine/math/Mathf.h"
#include "engine/math/wrap_Math.h"

namespace engine {
namespace {

// Min, Max and Clamp choose among their arguments and answer the chosen Lua
// value itself: integers stay integers and a double is not rounded to float
// on the way (Mathf.Max(0.1, 0.05) == 0.1 holds).

[[noreturn]] void ThrowElement(lua_State* L, lua_Integer i) {
    // The text is built before the pop because it describes the value on top of the stack; once
    // popped, index -1 would name the wrong slot.
    const std::string got = lua::DescribeLuaValue(L, -1);
    lua_pop(L, 1);
    throw lua::ArgError(1, "element [" + std::to_string(i) + "]: number expected, got " + got);
}

// Mathf.Max(a, b, ...) or Mathf.Max({a, b, ...}); an empty list answers 0.
template <bool kMax>
int PickExtreme(lua_State* L) {
    // Tracks the position of the best value plus its double for comparing, then pushes the
    // original from that position. The comparison is strict, so the first of equal values wins:
    // Max(2, 2.0) answers the integer 2. A NaN never replaces a value already held, but a NaN in
    // first place stays, since comparisons with it are false.
    return lua::RunBound(L, kMax ? "Mathf.Max" : "Mathf.Min", [](lua_State* L) -> int {
        auto better = [](double v, double best) { return kMax ? v > best : v < best; };
        const int n = lua_gettop(L);
        if (n == 1 && lua_type(L, 1) == LUA_TTABLE) {
            // Raw length and raw reads bypass __len and __index, so only elements stored in the
            // table itself count.
            const auto len = static_cast<lua_Integer>(lua_rawlen(L, 1));
            lua_Integer best = 0;
            double bestValue = 0;
            for (lua_Integer i = 1; i <= len; ++i) {
                // The test is on the Lua type, so a numeric string such as "5" is refused, and so
                // is a nil hole inside the length.
                if (lua_rawgeti(L, 1, i) != LUA_TNUMBER) ThrowElement(L, i);
                const double v = lua_tonumber(L, -1);
                lua_pop(L, 1);
                // Lua positions start at 1, so best == 0 means nothing is chosen yet. Without that
                // test the initial 0 would win: Max({-3, -1}) must take -3 first, then -1.
                if (best == 0 || better(v, bestValue)) {
                    best = i;
                    bestValue = v;
                }
            }
            // The loop popped each element after reading it, so the winner is fetched again to
            // return it unconverted.
            if (best == 0) lua_pushinteger(L, 0);
            else lua_rawgeti(L, 1, best);
            return 1;
        }
        // A call without arguments is an error, unlike an empty table.
        if (n == 0) throw lua::BindError("Mathf.Max/Min takes numbers or a table of numbers");
        int best = 0;
        double bestValue = 0;
        for (int i = 1; i <= n; ++i) {
            if (lua_type(L, i) != LUA_TNUMBER) lua::ThrowExpected(L, i, "number");
            const double v = lua_tonumber(L, i);
            if (best == 0 || better(v, bestValue)) {
                best = i;
                bestValue = v;
            }
        }
        lua_pushvalue(L, best);
        return 1;
    });
}

int Clamp(lua_State* L) {
    return lua::RunBound(L, "Mathf.Clamp", [](lua_State* L) -> int {
        if (lua_gettop(L) != 3) throw lua::BindError("Mathf.Clamp takes (value, min, max)");
        for (int i = 1; i <= 3; ++i)
            if (lua_type(L, i) != LUA_TNUMBER) lua::ThrowExpected(L, i, "number");
        const double v = lua_tonumber(L, 1), lo = lua_tonumber(L, 2), hi = lua_tonumber(L, 3);
        // Picks a stack slot, not a number: Clamp(7, 0, 5) pushes slot 3, the integer 5. The lower
        // bound is tested first, so with min above max, Clamp(5, 10, 0) answers 10.
        lua_pushvalue(L, v < lo ? 2 : (v > hi ? 3 : 1));
        return 1;
    });
}

// An integer stays an integer (mininteger wraps, as in two's complement).
int Abs(lua_State* L) {
    return lua::RunBound(L, "Mathf.Abs", [](lua_State* L) -> int {
        if (lua_gettop(L) != 1 || lua_type(L, 1) != LUA_TNUMBER) lua::ThrowExpected(L, 1, "number");
        if (lua_isinteger(L, 1)) {
            const lua_Integer v = lua_tointeger(L, 1);
            // Negating in unsigned arithmetic avoids signed overflow, which is undefined for
            // mininteger.
            lua_pushinteger(L, v < 0 ? static_cast<lua_Integer>(0u - static_cast<lua_Unsigned>(v)) : v);
        } else {
            lua_pushnumber(L, std::fabs(lua_tonumber(L, 1)));
        }
        return 1;
    });
}

// Scripts pass the velocity in and get the new one back: value, velocity.
// maxSpeed and deltaTime may be left out (no limit, this frame's delta).
float SmoothDamp(float current, float target, float velocity, float smoothTime, std::optional<float> maxSpeed,
                 std::optional<float> deltaTime, float& velocityOut) {
    // The callee updates its velocity argument in place, so the output must hold the incoming
    // velocity before the call.
    velocityOut = velocity;
    // value_or evaluates its argument first, so Time::deltaTime() is called even when the script
    // supplies a delta.
    return Mathf::SmoothDamp(current, target, velocityOut, smoothTime, maxSpeed.value_or(Mathf::Infinity),
                             deltaTime.value_or(Time::deltaTime()));
}
float SmoothDampAngle(float current, float target, float velocity, float smoothTime, std::optional<float> maxSpeed,
                      std::optional<float> deltaTime, float& velocityOut) {
    velocityOut = velocity;
    return Mathf::SmoothDampAngle(current, target, velocityOut, smoothTime, maxSpeed.value_or(Mathf::Infinity),
                                  deltaTime.value_or(Time::deltaTime()));
}

}  // namespace

VELOR_LUA_BINDINGS(Mathf) {
    using namespace lua;
    using F = Mathf;
    // SmoothDamp and SmoothDampAngle without F:: name the local wrappers, not the Mathf functions
    // with the in-out velocity. The casts on Log select one overload each, as the address of an
    // overloaded name is ambiguous. Clamp01 works in double, so its input is not rounded to float.
    Class<F>("Mathf")
        .StaticProperty("PI", [] { return F::PI; })
        .StaticProperty("Infinity", [] { return F::Infinity; })
        .StaticProperty("NegativeInfinity", [] { return F::NegativeInfinity; })
        .StaticProperty("Deg2Rad", [] { return F::Deg2Rad; })
        .StaticProperty("Rad2Deg", [] { return F::Rad2Deg; })
        .StaticProperty("Epsilon", [] { return F::Epsilon; })
        .RawStatic("Abs", &Abs)
        .RawStatic("Min", &PickExtreme<false>)
        .RawStatic("Max", &PickExtreme<true>)
        .RawStatic("Clamp", &Clamp)
        .Static("Clamp01", +[](double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); })
        .Static("Sign", &F::Sign)
        .Static("Sqrt", &F::Sqrt)
        .Static("Pow", &F::Pow)
        .Static("Exp", &F::Exp)
        .Static("Log", static_cast<float (*)(float)>(&F::Log))
        .Static("Log", static_cast<float (*)(float, float)>(&F::Log))
        .Static("Log10", &F::Log10)
        .Static("Sin", &F::Sin)
        .Static("Cos", &F::Cos)
        .Static("Tan", &F::Tan)
        .Static("Asin", &F::Asin)
        .Static("Acos", &F::Acos)
        .Static("Atan", &F::Atan)
        .Static("Atan2", &F::Atan2)
        .Static("Floor", &F::Floor)
        .Static("Ceil", &F::Ceil)
        .Static("Round", &F::Round)
        .Static("FloorToInt", &F::FloorToInt)
        .Static("CeilToInt", &F::CeilToInt)
        .Static("RoundToInt", &F::RoundToInt)
        .Static("Lerp", &F::Lerp)
        .Static("LerpUnclamped", &F::LerpUnclamped)
        .Static("InverseLerp", &F::InverseLerp)
        .Static("Repeat", &F::Repeat)
        .Static("PingPong", &F::PingPong)
        .Static("DeltaAngle", &F::DeltaAngle)
        .Static("LerpAngle", &F::LerpAngle)
        .Static("MoveTowards", &F::MoveTowards)
        .Static("MoveTowardsAngle", &F::MoveTowardsAngle)
        .Static("SmoothStep", &F::SmoothStep)
        .Static("SmoothDamp", &SmoothDamp)
        .Static("SmoothDampAngle", &SmoothDampAngle)
        .Static("Approximately", &F::Approximately)
        .Static("IsPowerOfTwo", &F::IsPowerOfTwo)
        .Static("NextPowerOfTwo", &F::NextPowerOfTwo)
        .Static("ClosestPowerOfTwo", &F::ClosestPowerOfTwo)
        .Static("PerlinNoise", &F::PerlinNoise)
        .Static("Gamma", &F::Gamma)
        .Static("GammaToLinearSpace", &F::GammaToLinearSpace)
        .Static("LinearToGammaSpace", &F::LinearToGammaSpace);
}

}  // namespace engine
