// The script library's extension methods.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/lua/LuaState.h"
#include "support/LuaScripts.h"
#include "toolkit/Extensions.h"

using engine::Vector2;
using engine::Vector3;

namespace {

// The two kept components must come through bit for bit, infinities included, so the comparison is
// exact.
TEST(ToolkitExtensions, ToVector2DropsZ) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        Vector3 in;
        Vector2 want;
    } cases[] = {
        {{1, 2, 3}, {1, 2}},
        {{-4.5f, 0, -100}, {-4.5f, 0}},
        {{0, 0, 0}, {0, 0}},
        {{inf, -inf, 7}, {inf, -inf}},
    };
    for (const auto& c : cases) {
        const Vector2 got = Extensions::ToVector2(c.in);
        EXPECT_EQ(got.x, c.want.x) << c.in.x << "," << c.in.y;
        EXPECT_EQ(got.y, c.want.y) << c.in.x << "," << c.in.y;
    }
    // NaN is unequal to itself and so has no place in the table. The y check shows that it does
    // not spread to its neighbour.
    const Vector2 nan = Extensions::ToVector2({std::nanf(""), 1, 2});
    EXPECT_TRUE(std::isnan(nan.x));
    EXPECT_EQ(nan.y, 1);
}

// The checks run inside Lua. The colon call finds the function through the vector, the dot call
// through the global table, and both must give equal results and leave the argument as it was.
TEST(ToolkitExtensions, ScriptsCallItAsAMethodAndAsAFunction) {
    engine::LuaState lua;
    luatest::Script(lua, R"(
        local v = Vector3(1.5, -2, 9)
        local a = v:ToVector2()
        assert(a.x == 1.5 and a.y == -2, tostring(a))
        local b = Extensions.ToVector2(v)
        assert(b == a)
        assert(v.z == 9, "the vector itself is unchanged")
        assert(ContainerCoreMain.Extensions ~= Extensions, "the container core's class is another one")
    )");
}

}  // namespace
