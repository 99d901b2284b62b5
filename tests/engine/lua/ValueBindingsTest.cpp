// The math value types and Mathf as scripts see them: results checked
// against the same C++ computations.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/math/Math.h"
#include "engine/lua/Binder.h"
#include "engine/lua/LuaState.h"
#include "support/LuaScripts.h"
#include "support/RuntimeTest.h"

namespace engine {
namespace {

// Evaluates Lua expressions over the math types and compares them with the same computation in C++
// or with a value worked out by hand. Eval compiles an expression, runs it and converts the result
// to a C++ type, which ExpectValue or a gtest macro then compares. Longer checks run as Lua chunks
// through Script, with asserts inside, and pass results back in globals where C++ has to compare
// them. Between them the tests cover arithmetic, copying, multiple results, choice of overload,
// text and error messages.
class LuaValueBindings : public RuntimeTest, public LuaScripts {
protected:
    // The value of a Lua expression as T (a registered value type or a
    // built-in); a failing expression fails the test.
    template <typename T>
    T Eval(const std::string& expr) {
        lua_State* L = lua.raw();
        // The leading return makes the chunk yield the value, so expr must be a single expression.
        // Cases that need statements wrap them in a function called on the spot.
        const std::string chunk = "return " + expr;
        // A chunk that does not compile skips the call. Otherwise it runs with no arguments and
        // leaves one result on the stack.
        if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "eval") != LUA_OK || !lua.ProtectedCall(0, 1, false)) {
            // The stack top is used when lastError is empty, because luaL_loadbuffer leaves its
            // message there and does not go through ProtectedCall.
            ADD_FAILURE() << expr << ": " << (lua.lastError().message.empty() ? lua_tostring(L, -1) : lua.lastError().message);
            // Clears the whole stack, whichever of the two steps failed, so the next Eval starts
            // from an empty one.
            lua_settop(L, 0);
            return T{};
        }
        T v{};
        // The type is tested before the value is read, so a wrong type is reported with what Lua
        // answered and v keeps its default.
        if (lua::Value<T>::Is(L, -1)) v = lua::Value<T>::Get(L, -1);
        else ADD_FAILURE() << expr << " answered " << lua::DescribeLuaValue(L, -1);
        // Removes the one result in both branches, which keeps the stack level across calls.
        lua_pop(L, 1);
        return v;
    }
};

// Approximate equality the C++ types define, plus a readable failure.
template <typename T>
void ExpectValue(const T& got, const T& want, const std::string& expr) {
    // The tolerance is that of the type's own ==, and the message names the expression that
    // differed.
    EXPECT_TRUE(got == want) << expr;
}

TEST_F(LuaValueBindings, ExpressionsMatchCpp) {
    struct V3 {
        const char* expr;
        Vector3 want;
    };
    // These repeat the literals written in the Lua expressions below, so the two have to change
    // together.
    const Vector3 a(1, 2, 3), b(4, -5, 6);
    // Normalize works in place, so it runs on a copy and a stays (1, 2, 3) for the other cases.
    Vector3 damped = a;
    damped.Normalize();
    // Lerp stops at its end, so 1.5 gives b itself, while LerpUnclamped goes on to (5.5, -8.5,
    // 7.5). The bounds reach 1 from the centre, so (5, 0.5, -7) is pulled to (1, 0.5, -1). The
    // plane passes through y = 2, so (3, 7, 1) drops to (3, 2, 1). The ray normalizes its
    // direction, so GetPoint(2) on (0, 0, 5) is 2 units away, not 10.
    for (const V3& k : {
             V3{"Vector3(1, 2, 3) * 2 + Vector3.up", a * 2 + Vector3::up()},
             V3{"2 * Vector3(1, 2, 3) - Vector3(4, -5, 6) / 2", 2 * a - b / 2},
             V3{"-Vector3(1, 2, 3)", -a},
             V3{"Vector3(1, 2)", Vector3(1, 2, 0)},
             V3{"Vector3(Vector2(7, 8), 9)", Vector3(7, 8, 9)},
             V3{"Vector3.Cross(Vector3.up, Vector3.forward)", Vector3::right()},
             V3{"Vector3.Cross(Vector3(1, 2, 3), Vector3(4, -5, 6))", Vector3::Cross(a, b)},
             V3{"Vector3.Lerp(Vector3(1, 2, 3), Vector3(4, -5, 6), 1.5)", Vector3::Lerp(a, b, 1.5f)},
             V3{"Vector3.LerpUnclamped(Vector3(1, 2, 3), Vector3(4, -5, 6), 1.5)", Vector3::LerpUnclamped(a, b, 1.5f)},
             V3{"Vector3.MoveTowards(Vector3(1, 2, 3), Vector3(4, -5, 6), 0.5)", Vector3::MoveTowards(a, b, 0.5f)},
             V3{"Vector3.Scale(Vector3(1, 2, 3), Vector3(4, -5, 6))", Vector3::Scale(a, b)},
             V3{"Vector3.ClampMagnitude(Vector3(4, -5, 6), 2)", Vector3::ClampMagnitude(b, 2)},
             V3{"Vector3.Project(Vector3(1, 2, 3), Vector3(4, -5, 6))", Vector3::Project(a, b)},
             V3{"Vector3.Reflect(Vector3(1, 2, 3), Vector3.up)", Vector3::Reflect(a, Vector3::up())},
             V3{"Vector3.Max(Vector3(1, 2, 3), Vector3(4, -5, 6))", Vector3::Max(a, b)},
             V3{"Vector3(1, 2, 3).normalized", a.normalized()},
             V3{"(function() local v = Vector3(1, 2, 3); v:Normalize(); return v end)()", damped},
             V3{"(function() local v = Vector3(1, 2, 3); v:Scale(Vector3(2, 2, 2)); return v end)()", a * 2},
             V3{"Quaternion.Euler(0, 90, 0) * Vector3.forward", Quaternion::Euler(0, 90, 0) * Vector3::forward()},
             V3{"Quaternion.AngleAxis(30, Vector3(1, 1, 0)) * Vector3(1, 2, 3)",
                Quaternion::AngleAxis(30, Vector3(1, 1, 0)) * a},
             V3{"Quaternion.Euler(10, 20, 30).eulerAngles", Quaternion::Euler(10, 20, 30).eulerAngles()},
             V3{"Matrix4x4.TRS(Vector3(1, 2, 3), Quaternion.Euler(0, 90, 0), Vector3.one * 2):MultiplyPoint(Vector3.forward)",
                Matrix4x4::TRS(a, Quaternion::Euler(0, 90, 0), Vector3::one() * 2).MultiplyPoint(Vector3::forward())},
             V3{"Bounds(Vector3.zero, Vector3(2, 2, 2)):ClosestPoint(Vector3(5, 0.5, -7))", Vector3(1, 0.5f, -1)},
             V3{"Plane(Vector3.up, Vector3(0, 2, 0)):ClosestPointOnPlane(Vector3(3, 7, 1))", Vector3(3, 2, 1)},
             V3{"Ray(Vector3.zero, Vector3(0, 0, 5)):GetPoint(2)", Vector3(0, 0, 2)},
         }) {
        ExpectValue(Eval<Vector3>(k.expr), k.want, k.expr);
    }

    // Where want is a literal it was worked out by hand: the determinant of a pure scale is 2 * 3
    // * 4 = 24, xMax is 1 + 3 = 4, and the height from MinMaxRect is 8 - 2 = 6. The other rows
    // call the C++ function with the same arguments.
    struct Num {
        const char* expr;
        double want;
    };
    // Halves round to the even neighbour, so Round(2.5) + Round(3.5) is 2 + 4 = 6 and
    // RoundToInt(-2.5) is -2. Sign(0) is 1, which cancels Sign(-0.5). LerpAngle goes the short way
    // from 350 by half of 20 and answers 360, not wrapped to 0. PingPong(4, 3) has turned back by
    // 1 and gives 2. ClosestPowerOfTwo(48) lies midway between 32 and 64 and goes up.
    for (const Num& k : {
             Num{"Vector3.Dot(Vector3(1, 2, 3), Vector3(4, -5, 6))", Vector3::Dot(a, b)},
             Num{"Vector3.Distance(Vector3(1, 2, 3), Vector3(4, -5, 6))", Vector3::Distance(a, b)},
             Num{"Vector3.Angle(Vector3(1, 2, 3), Vector3(4, -5, 6))", Vector3::Angle(a, b)},
             Num{"Vector3.SignedAngle(Vector3.forward, Vector3.right, Vector3.up)",
                 Vector3::SignedAngle(Vector3::forward(), Vector3::right(), Vector3::up())},
             Num{"Vector3(4, -5, 6).magnitude", b.magnitude()},
             Num{"Vector3(4, -5, 6).sqrMagnitude", b.sqrMagnitude()},
             Num{"Vector2.SignedAngle(Vector2.right, Vector2.up)", 90},
             Num{"Quaternion.Angle(Quaternion.identity, Quaternion.Euler(0, 45, 0))", 45},
             Num{"Quaternion.Dot(Quaternion.Euler(10, 0, 0), Quaternion.Euler(0, 10, 0))",
                 Quaternion::Dot(Quaternion::Euler(10, 0, 0), Quaternion::Euler(0, 10, 0))},
             Num{"Matrix4x4.TRS(Vector3.zero, Quaternion.identity, Vector3(2, 3, 4)).determinant", 24},
             Num{"Color(0.2, 0.4, 0.6).grayscale", Color(0.2f, 0.4f, 0.6f).grayscale()},
             Num{"Rect(1, 2, 3, 4).xMax", 4},
             Num{"Rect.MinMaxRect(1, 2, 4, 8).height", 6},
             Num{"Mathf.PI", Mathf::PI},
             Num{"Mathf.Deg2Rad * 180", Mathf::Deg2Rad * 180},
             Num{"Mathf.Sin(1.2) + Mathf.Cos(0.3) * Mathf.Atan2(1, 2)",
                 Mathf::Sin(1.2f) + Mathf::Cos(0.3f) * Mathf::Atan2(1, 2)},
             Num{"Mathf.Lerp(10, 20, 1.5)", 20},
             Num{"Mathf.LerpUnclamped(10, 20, 1.5)", 25},
             Num{"Mathf.InverseLerp(10, 20, 12.5)", 0.25},
             Num{"Mathf.Repeat(-1, 3)", Mathf::Repeat(-1, 3)},
             Num{"Mathf.PingPong(4, 3)", 2},
             Num{"Mathf.DeltaAngle(350, 10)", 20},
             Num{"Mathf.LerpAngle(350, 10, 0.5)", 360},
             Num{"Mathf.MoveTowards(1, 10, 2)", 3},
             Num{"Mathf.SmoothStep(0, 10, 0.25)", Mathf::SmoothStep(0, 10, 0.25f)},
             Num{"Mathf.Round(2.5) + Mathf.Round(3.5)", 6},
             Num{"Mathf.Log(8, 2)", 3},
             Num{"Mathf.Log(Mathf.Exp(2))", Mathf::Log(Mathf::Exp(2))},
             Num{"Mathf.Pow(2, 10) + Mathf.Sqrt(16)", 1028},
             Num{"Mathf.Sign(-0.5) + Mathf.Sign(0)", 0},
             Num{"Mathf.PerlinNoise(1.5, 2.25)", Mathf::PerlinNoise(1.5f, 2.25f)},
             Num{"Mathf.NextPowerOfTwo(33) + Mathf.ClosestPowerOfTwo(48)", 64 + 64},
             Num{"Mathf.RoundToInt(-2.5) + Mathf.FloorToInt(-0.5) + Mathf.CeilToInt(0.1)", -2 - 1 + 1},
         }) {
        const double got = Eval<double>(k.expr);
        // The tolerance grows with the wanted value but does not drop below 1e-5: a result of 1028
        // may be off by about 0.01, and one of 0 by 0.00001. Float results widened to double need
        // this room.
        EXPECT_NEAR(got, k.want, 1e-5 * std::max(1.0, std::fabs(k.want))) << k.expr;
    }

    const Quaternion q = Quaternion::Euler(10, 20, 30);
    // A rotation times its inverse must cancel out, which tests the product and Inverse together.
    ExpectValue(Eval<Quaternion>("Quaternion.Euler(10, 20, 30) * Quaternion.Inverse(Quaternion.Euler(10, 20, 30))"),
                Quaternion::identity(), "q * q^-1");
    ExpectValue(Eval<Quaternion>("Quaternion.Euler(Vector3(10, 20, 30))"), q, "Euler(Vector3)");
    // Lua leaves the up vector out, and the C++ call spells out the default it should get.
    ExpectValue(Eval<Quaternion>("Quaternion.LookRotation(Vector3.right)"),
                Quaternion::LookRotation(Vector3::right(), Vector3::up()), "LookRotation default up");
    ExpectValue(Eval<Quaternion>("Quaternion.Slerp(Quaternion.identity, Quaternion.Euler(10, 20, 30), 0.3)"),
                Quaternion::Slerp(Quaternion::identity(), q, 0.3f), "Slerp");
    ExpectValue(Eval<Quaternion>("Quaternion.FromToRotation(Vector3.up, Vector3.right)"),
                Quaternion::FromToRotation(Vector3::up(), Vector3::right()), "FromToRotation");
    // With w = 1 the translation applies: (1, 1, 1) moved by (1, 2, 3) is (2, 3, 4).
    ExpectValue(Eval<Vector4>("Matrix4x4.Translate(Vector3(1, 2, 3)) * Vector4(1, 1, 1, 1)"), Vector4(2, 3, 4, 1),
                "Matrix * Vector4");
    // The inverse moves x by -1, so the product is a translation by (0, 2, 3).
    ExpectValue(Eval<Matrix4x4>("Matrix4x4.Translate(Vector3(1, 2, 3)) * Matrix4x4.Translate(Vector3(1, 0, 0)).inverse"),
                Matrix4x4::Translate(Vector3(0, 2, 3)), "Matrix * Matrix");
    ExpectValue(Eval<Color>("Color.red * 0.5 + Color.blue * Color(1, 1, 1, 0)"),
                Color::red() * 0.5f + Color::blue() * Color(1, 1, 1, 0), "Color arithmetic");
    ExpectValue(Eval<Color>("Color.Lerp(Color.black, Color.white, 0.25)"),
                Color::Lerp(Color::black(), Color::white(), 0.25f), "Color.Lerp");
    ExpectValue(Eval<Color>("Color.HSVToRGB(0.5, 1, 2, false)"), Color::HSVToRGB(0.5f, 1, 2, false), "HSVToRGB");
    // The green channel is 0.5 * 255 = 127.5, which rounds up to 128.
    ExpectValue(Eval<Color32>("Color32(Color(1, 0.5, 0, 1))"), Color32(255, 128, 0, 255), "Color32(Color)");
    // Multiplying two Vector2 values works by component, 1 * 3 and 2 * 4; it is not a dot product.
    ExpectValue(Eval<Vector2>("Vector2(1, 2) * Vector2(3, 4)"), Vector2(3, 8), "Vector2 component-wise");
    // A centre of 10 less half the size of 4 puts the corner at 8.
    ExpectValue(Eval<Rect>("(function() local r = Rect(0, 0, 4, 4); r.center = Vector2(10, 10); return r end)()"),
                Rect(8, 8, 4, 4), "Rect.center setter keeps the size");
}

TEST_F(LuaValueBindings, ValuesAreCopiesWithValueEquality) {
    // Assigning to b.center.x changes a temporary copy, so a script has to read the centre, change
    // it and assign it back. With the centre at (10, 0, 0) and a reach of 1, max becomes (11, 1,
    // 1). The box grows from a point to (0, 0, 0)..(1, 2, 3), then takes in (-2, -1, -1)..(0, 1,
    // 1), which gives a size of (3, 3, 4). Expand(2) adds 2 to the full size on each axis, not to
    // each side, hence (5, 5, 6). Matrix columns count from 0, so column 3 holds the position.
    Script(R"lua(
        local v = Vector3(1, 2, 3)
        assert(v == Vector3(1, 2, 3) and v ~= Vector3(1, 2, 4))
        assert(not rawequal(Vector3.zero, Vector3.zero) and Vector3.zero == Vector3.zero)

        -- a static constant is a fresh copy each time
        local z = Vector3.zero
        z.x = 5
        assert(Vector3.zero.x == 0 and z.x == 5)

        -- a property read answers a copy: changing it does not reach the owner
        local b = Bounds(Vector3(0, 0, 0), Vector3(2, 2, 2))
        b.center.x = 10
        assert(b.center.x == 0)
        local c = b.center
        c.x = 10
        assert(b.center.x == 0)
        b.center = c
        assert(b.center == Vector3(10, 0, 0) and b.max == Vector3(11, 1, 1))
        c.y = 3
        assert(b.center.y == 0, "the assigned value was copied in")

        -- mutating members work on the value they are called on
        local q = Quaternion.Euler(0, 90, 0)
        local saved = q
        local other = Quaternion(q.x, q.y, q.z, q.w)
        q:Set(0, 0, 0, 1)
        assert(saved == Quaternion.identity, "a Lua local names the same userdata")
        assert(other == Quaternion.Euler(0, 90, 0))
        local box = Bounds(Vector3.zero, Vector3.zero)
        box:Encapsulate(Vector3(1, 2, 3))
        box:Encapsulate(Bounds(Vector3(-1, 0, 0), Vector3(2, 2, 2)))
        assert(box.min == Vector3(-2, -1, -1) and box.max == Vector3(1, 2, 3))
        box:Expand(2)
        assert(box.size == Vector3(5, 5, 6))

        local m = Matrix4x4.identity
        m:SetColumn(3, Vector4(1, 2, 3, 1))
        m:Set(0, 0, 2)
        assert(m:GetPosition() == Vector3(1, 2, 3) and m.m03 == 1 and m:Get(0, 0) == 2 and m.m00 == 2)
        assert(Matrix4x4.identity.isIdentity and not m.isIdentity)
    )lua");
}

TEST_F(LuaValueBindings, OutParametersComeBackAsResults) {
    const Color color(0.2f, 0.6f, 0.4f);
    // C++ fills these by reference; the Lua call returns the same three numbers in the same order.
    float h = 0, s = 0, v = 0;
    Color::RGBToHSV(color, h, s, v);
    Script("h, s, v = Color.RGBToHSV(Color(0.2, 0.6, 0.4))");
    // The fallback -1 lies outside the 0 to 1 range of these components, so a missing global
    // cannot pass for a result.
    EXPECT_FLOAT_EQ(lua.GetGlobal("h").AsNumber().value_or(-1), h);
    EXPECT_FLOAT_EQ(lua.GetGlobal("s").AsNumber().value_or(-1), s);
    EXPECT_FLOAT_EQ(lua.GetGlobal("v").AsNumber().value_or(-1), v);

    // The velocity goes in and comes back; ten steps match the C++ loop.
    float cur = 0, vel = 0;
    // The position and the velocity both feed the next step, so a velocity lost on the way in or
    // out would show in the later steps. The speed limit of 5 is also part of this run.
    for (int i = 0; i < 10; ++i) cur = Mathf::SmoothDamp(cur, 10, vel, 0.3f, 5.0f, 0.05f);
    Vector3 cur3, vel3;
    // No speed limit here: the Lua loop passes nil in this place to get the same default while
    // still giving the time step after it.
    for (int i = 0; i < 10; ++i) cur3 = Vector3::SmoothDamp(cur3, Vector3(10, 0, 0), vel3, 0.3f, Mathf::Infinity, 0.05f);
    // The script must use the constants of the two C++ loops above. The x parts are copied to
    // globals of their own because C++ reads them back as plain numbers. The select call shows
    // that exactly two results come back.
    Script(R"lua(
        cur, vel = 0, 0
        for i = 1, 10 do cur, vel = Mathf.SmoothDamp(cur, 10, vel, 0.3, 5, 0.05) end
        cur3, vel3 = Vector3.zero, Vector3.zero
        for i = 1, 10 do cur3, vel3 = Vector3.SmoothDamp(cur3, Vector3(10, 0, 0), vel3, 0.3, nil, 0.05) end
        cur3x, vel3x = cur3.x, vel3.x
        assert(select('#', Mathf.SmoothDamp(0, 1, 0, 0.1, 1, 0.1)) == 2)
    )lua");
    EXPECT_FLOAT_EQ(lua.GetGlobal("cur").AsNumber().value_or(-1), cur);
    EXPECT_FLOAT_EQ(lua.GetGlobal("vel").AsNumber().value_or(-1), vel);
    EXPECT_FLOAT_EQ(lua.GetGlobal("cur3x").AsNumber().value_or(-1), cur3.x);
    EXPECT_FLOAT_EQ(lua.GetGlobal("vel3x").AsNumber().value_or(-1), vel3.x);

    // From y = 5 down to the plane at y = 2 the ray travels 3. Looking up from y = 5, the plane at
    // 0 lies behind, so the distance is negative and the hit false. The box face at z = -1 is 4
    // away from z = -5. OrthoNormalize keeps the first direction and takes its share out of the
    // next: (1, 1, 0) without its up part is right. With three vectors, (5, 5, 5) loses its
    // forward and right parts, which leaves up.
    Script(R"lua(
        local hit, enter = Plane(Vector3.up, Vector3(0, 2, 0)):Raycast(Ray(Vector3(0, 5, 0), Vector3.down))
        assert(hit == true and math.abs(enter - 3) < 1e-6)
        hit, enter = Plane(Vector3.up, 0):Raycast(Ray(Vector3(0, 5, 0), Vector3.up))
        assert(hit == false and enter < 0, "behind the origin: false with a negative distance")

        local inside, d = Bounds(Vector3.zero, Vector3(2, 2, 2)):IntersectRay(Ray(Vector3(0, 0, -5), Vector3.forward))
        assert(inside and math.abs(d - 4) < 1e-6)
        assert(not Bounds(Vector3.zero, Vector3.one):IntersectRay(Ray(Vector3(0, 5, 0), Vector3.forward)))

        local angle, axis = Quaternion.AngleAxis(60, Vector3.up):ToAngleAxis()
        assert(math.abs(angle - 60) < 1e-3 and axis == Vector3.up)

        local n, t = Vector3.OrthoNormalize(Vector3(0, 2, 0), Vector3(1, 1, 0))
        assert(n == Vector3.up and t == Vector3.right)
        local n3, t3, b3 = Vector3.OrthoNormalize(Vector3(0, 0, 3), Vector3(1, 0, 1), Vector3(5, 5, 5))
        assert(n3 == Vector3.forward and t3 == Vector3.right and b3 == Vector3.up)
    )lua");
}

TEST_F(LuaValueBindings, OverloadsFollowTheLuaValues) {
    // Min, Max, Clamp and Abs keep the Lua number as it is: 0.1 rounded to a float would no longer
    // equal 0.1, and 2^53 + 1 would lose its last digit in a double. For integer vectors the
    // number's subtype decides: (3, 4) / 2 is (1, 2), while / 2.0 is (1.5, 2). A Rect leaves out
    // its far edge, so (2, 1) is outside a 2 by 2 one and a neighbour starting at x = 2 does not
    // overlap. Negative sizes need the extra true. A plane through (0, 3, 0) has distance -3, the
    // negated dot product of normal and point.
    Script(R"lua(
        -- Min / Max: two numbers, several, or a table; the chosen value comes back untouched
        assert(Mathf.Max(3, 7) == 7 and math.type(Mathf.Max(3, 7)) == "integer")
        assert(Mathf.Min(0.1, 0.2) == 0.1, "no float rounding on the way")
        assert(Mathf.Max({4, 9.5, -2}) == 9.5 and Mathf.Min({4, 9.5, -2}) == -2)
        assert(Mathf.Max(1, 5, 3) == 5 and Mathf.Max({}) == 0 and Mathf.Min(8) == 8)
        assert(Mathf.Clamp(15, 0, 10) == 10 and math.type(Mathf.Clamp(15, 0, 10)) == "integer")
        assert(Mathf.Clamp(0.25, 0, 1) == 0.25 and Mathf.Clamp01(-3) == 0 and Mathf.Clamp01(0.3) == 0.3)
        assert(Mathf.Abs(-3) == 3 and math.type(Mathf.Abs(-3)) == "integer" and Mathf.Abs(-2.5) == 2.5)
        assert(Mathf.Abs(-9007199254740993) == 9007199254740993, "integers keep 64 bits")
        assert(Mathf.Approximately(1.0, 1.0000001) and not Mathf.Approximately(1, 1.001))
        assert(Mathf.IsPowerOfTwo(64) and not Mathf.IsPowerOfTwo(65))

        -- integer vectors: a Lua integer scales on the grid, a float widens to the float vector
        local g = Vector2Int(3, 4)
        assert(g * 2 == Vector2Int(6, 8) and 2 * g == Vector2Int(6, 8) and g * g == Vector2Int(9, 16))
        local widened = g * 1.5
        assert(getmetatable(widened).__name == "Vector2" and widened == Vector2(4.5, 6))
        assert(g / 2 == Vector2Int(1, 2) and (g / 2.0) == Vector2(1.5, 2))
        assert(Vector3Int(1, 2, 3) * 2.0 == Vector3(2, 4, 6) and Vector3Int(5, 5, 5) / 2 == Vector3Int(2, 2, 2))
        assert(Vector2Int.FloorToInt(Vector2(1.7, -1.2)) == Vector2Int(1, -2))
        assert(Vector3Int(3, 4, 0).magnitude == 5 and Vector2Int(3, 4).sqrMagnitude == 25)

        -- class-typed overloads
        local r = Rect(0, 0, 2, 2)
        assert(r:Contains(Vector2(1, 1)) and r:Contains(Vector3(1, 1, 99)) and not r:Contains(Vector2(2, 1)))
        assert(Rect(0, 0, -2, -2):Contains(Vector3(-1, -1, 0), true) and not Rect(0, 0, -2, -2):Contains(Vector3(-1, -1, 0)))
        assert(r:Overlaps(Rect(1, 1, 2, 2)) and not r:Overlaps(Rect(2, 0, 1, 1)))
        assert(Plane(Vector3.up, 3).distance == 3 and Plane(Vector3.up, Vector3(0, 3, 0)).distance == -3)
        assert(Quaternion.Euler(0, 90, 0) == Quaternion.Euler(Vector3(0, 90, 0)))
        assert(Vector4(1, 2) == Vector4(1, 2, 0, 0) and Vector4(Vector3(1, 2, 3), 4).w == 4)
    )lua");
}

TEST_F(LuaValueBindings, TextOfValues) {
    // The text is compared exactly, digits and separators included, so a change to a type's
    // formatting shows up here.
    struct Case {
        const char* expr;
        const char* text;
    };
    // Vector text has two decimals unless a format such as 'F1' asks otherwise, and 'G' gives the
    // same two: 0.126 becomes 0.13. Quaternions show five places and colors three. Bounds print
    // extents, half the size, so (2, 4, 6) appears as (1, 2, 3), and a ray prints its normalized
    // direction. Matrix text puts tabs between columns and a newline after each row, the last one
    // too.
    for (const Case& k : {
             Case{"tostring(Vector3(1, 2.5, -3))", "(1.00, 2.50, -3.00)"},
             Case{"Vector3(1, 2.5, -3):ToString('F1')", "(1.0, 2.5, -3.0)"},
             Case{"Vector2(0.126, 2):ToString('F3')", "(0.126, 2.000)"},
             Case{"Vector2(0.126, 2):ToString('G')", "(0.13, 2.00)"},
             Case{"tostring(Vector4(1, 2, 3, 4))", "(1.00, 2.00, 3.00, 4.00)"},
             Case{"tostring(Vector2Int(-3, 4))", "(-3, 4)"},
             Case{"tostring(Vector3Int(1, 2, 3))", "(1, 2, 3)"},
             Case{"tostring(Quaternion.identity)", "(0.00000, 0.00000, 0.00000, 1.00000)"},
             Case{"tostring(Color.red)", "RGBA(1.000, 0.000, 0.000, 1.000)"},
             Case{"tostring(Color32(255, 128, 0, 255))", "RGBA(255, 128, 0, 255)"},
             Case{"tostring(Rect(1, 2, 3, 4))", "(x:1.00, y:2.00, width:3.00, height:4.00)"},
             Case{"tostring(Bounds(Vector3.zero, Vector3(2, 4, 6)))", "Center: (0.00, 0.00, 0.00), Extents: (1.00, 2.00, 3.00)"},
             Case{"tostring(Ray(Vector3.zero, Vector3(0, 0, 9)))", "Origin: (0.00, 0.00, 0.00), Dir: (0.00, 0.00, 1.00)"},
             Case{"tostring(Plane(Vector3.up, 2))", "(normal:(0.00, 1.00, 0.00), distance:2.00)"},
             Case{"Matrix4x4.identity:ToString('F0')", "1\t0\t0\t0\n0\t1\t0\t0\n0\t0\t1\t0\n0\t0\t0\t1\n"},
         }) {
        EXPECT_EQ(Eval<std::string>(k.expr), k.text) << k.expr;
    }
}

TEST_F(LuaValueBindings, ScriptErrorsNotCrashes) {
    // message is a fragment to look for, so position prefixes and other text around it do not
    // matter.
    struct Case {
        const char* code;
        const char* message;
    };
    // An integer is not spread over a vector's components in an addition. Argument checks do not
    // convert: a Vector2 is refused where a Vector3 is expected. Numbers are range-checked, so 256
    // is one past a Color32 channel and 1 << 40 does not fit an integer vector's scale. Matrix
    // columns run from 0 to 3, while the bad element in Mathf.Max({1, {}}) is reported by its Lua
    // index, 2.
    for (const Case& k : {
             Case{"return Vector3(1, 2, 3) + 1", "no operator of 'Vector3' for Vector3 and integer"},
             Case{"return Quaternion.identity * 2", "no operator of 'Quaternion' for Quaternion and integer"},
             Case{"return Matrix4x4.identity * Vector3.one", "no operator of 'Matrix4x4'"},
             Case{"return Matrix4x4.identity:GetColumn(4)", "column index 4 out of range 0..3"},
             Case{"Matrix4x4.identity:Set(0, -1, 1)", "column index -1 out of range"},
             Case{"return Vector2Int(1, 1) / 0", "integer vector divided by zero"},
             Case{"return Vector2Int(1, 1) * (1 << 40)", "bad argument #2 to 'operator'"},
             Case{"local v = Vector3.one; v.magnitude = 2", "property 'magnitude' of 'Vector3' is read-only"},
             Case{"return Color32(256, 0, 0, 0)", "out of range"},
             Case{"return Mathf.Max(1, 'x')", "bad argument #2 to 'Mathf.Max' (number expected, got string)"},
             Case{"return Mathf.Max({1, {}})", "element [2]: number expected, got table"},
             Case{"return Mathf.Clamp(1, 2)", "Mathf.Clamp takes (value, min, max)"},
             Case{"return Vector3.Dot(Vector3.one, Vector2.one)", "bad argument #2 to 'Vector3.Dot' (Vector3 expected, got Vector2)"},
         }) {
        // Fail runs the code and returns the error text, which is printed in full when the
        // fragment is not in it.
        const std::string err = Fail(k.code);
        EXPECT_NE(err.find(k.message), std::string::npos) << k.code << "\n" << err;
    }
    // Runs one more chunk on the same state, which must still work after the errors above.
    Script("survived = Vector3.one.x");
}

}  // namespace
}  // namespace engine
