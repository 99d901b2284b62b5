// Scene events, the level clock, vector turns and indexing, and layer mask
// operators as scripts see them.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/core/SceneManager.h"
#include "engine/math/Vector3.h"
#include "engine/time/Time.h"
#include "support/LuaScripts.h"

using namespace engine;

namespace {

// Runs script text in a Lua state against a live runtime and compares the globals it leaves with
// literals or with the C++ API. SetUp registers two build scenes, so the tests have something to
// load, and Number turns a Lua expression into a double. Scene loads are requested from C++ and
// followed by a Step before their effects are checked. The base class supplies the state, which
// sits behind a pointer so that one test can swap it.
class ScriptAdditionsTest : public RuntimeLuaTest {
protected:
    void SetUp() override {
        RuntimeLuaTest::SetUp();
        // The scenes are registered by path but loaded by bare name: "Scenes/Menu.json" answers to
        // LoadScene("Menu"). The callbacks add nothing to the scene.
        SceneManager::AddBuildScene("Scenes/Menu.json", [](Scene) {});
        SceneManager::AddBuildScene("Scenes/Game.json", [](Scene) {});
    }
    // Goes through the global __n. A result that is not a number becomes NAN, which no EXPECT_EQ
    // or EXPECT_NEAR accepts.
    double Number(const std::string& expression) {
        Script("__n = " + expression);
        return lua->GetGlobal("__n").AsNumber().value_or(NAN);
    }
};

TEST_F(ScriptAdditionsTest, SceneEventsReachScriptHandlersUntilRemoved) {
    // The handlers are globals because a later chunk has to pass the same function value to
    // Remove.
    Script(R"(
        journal = {}
        function onLoaded(scene, mode) journal[#journal + 1] = "loaded " .. scene.name .. " " .. mode end
        function onUnloaded(scene) journal[#journal + 1] = "unloaded " .. scene.name end
        function onActive(old, new) journal[#journal + 1] = "active " .. new.name end
        SceneManager.sceneLoaded:Add(onLoaded)
        SceneManager.sceneUnloaded:Add(onUnloaded)
        SceneManager.activeSceneChanged:Add(onActive)
    )");
    SceneManager::LoadScene("Menu");
    Step();
    SceneManager::LoadScene("Game");
    Step();
    Script("removed = SceneManager.sceneLoaded:Remove(onLoaded)");
    SceneManager::LoadScene("Menu");
    Step();
    Script("all = table.concat(journal, ',')");
    // The third load adds "unloaded Game,active Menu" but no "loaded" entry, since that handler
    // was removed. The first load has no "unloaded" entry. The mode joins as "0", so it is a Lua
    // integer; a float would read "0.0".
    EXPECT_EQ(Global("all"),
              "active Menu,loaded Menu 0,unloaded Menu,active Game,loaded Game 0,unloaded Game,active Menu");
    EXPECT_TRUE(lua->GetGlobal("removed").AsBool().value_or(false));
}

TEST_F(ScriptAdditionsTest, AStateOutlivingItsRuntimeLeavesTheEndedRuntimesEventsAlone) {
    Script("SceneManager.sceneLoaded:Add(function() end) ev = SceneManager.sceneLoaded");
    // The runtime ends first; closing the state must not touch its events.
    auto survivor = std::move(lua);
    Restart();
    lua = std::make_unique<LuaState>();
    EXPECT_NE(luatest::Fail(*survivor, "ev:Add(function() end)").find("ended"), std::string::npos);
    survivor.reset();  // ASan: no access to the freed event
    SceneManager::LoadScene("Menu");
    Step();
}

TEST_F(ScriptAdditionsTest, TimeSinceLevelLoadRestartsAtEachSingleLoad) {
    Step(30);
    EXPECT_NEAR(Time::timeSinceLevelLoad(), Time::time(), 1e-5);
    SceneManager::LoadScene("Menu");
    Step();
    // The step before this one carries out the load and adds nothing to the level clock, so six
    // frames of 1/60 s give 0.1 s.
    Step(6);
    EXPECT_NEAR(Time::timeSinceLevelLoad(), 6.0 / 60.0, 1e-4);
    EXPECT_NEAR(Number("Time.timeSinceLevelLoad"), 6.0 / 60.0, 1e-4);
    EXPECT_NEAR(Number("Time.smoothDeltaTime"), 1.0 / 60.0, 1e-5) << "steady frames";
    rt().StepFrame(0.1);
    const double smooth = Number("Time.smoothDeltaTime");
    EXPECT_GT(smooth, 1.0 / 60.0);
    EXPECT_LT(smooth, 0.1) << "one long frame moves it part of the way";
}

TEST_F(ScriptAdditionsTest, Vector3SlerpAndRotateTowards) {
    const float quarter = static_cast<float>(M_PI / 2);
    // Slerp turns the direction and interpolates the length: lengths 2 and 4 at 0.5 give 3. In the
    // last row 10 radians covers the quarter turn, while the length may grow by 1, from 1 to 2
    // rather than 3.
    struct Case {
        Vector3 got, want;
    } cases[] = {
        {Vector3::Slerp({1, 0, 0}, {0, 1, 0}, 0.5f), {std::sqrt(0.5f), std::sqrt(0.5f), 0}},
        {Vector3::Slerp({2, 0, 0}, {0, 4, 0}, 0.5f), Vector3(std::sqrt(0.5f), std::sqrt(0.5f), 0) * 3.0f},
        {Vector3::Slerp({1, 0, 0}, {0, 1, 0}, 2.0f), {0, 1, 0}},  // clamped
        {Vector3::Slerp({1, 0, 0}, {3, 0, 0}, 0.5f), {2, 0, 0}},  // same direction
        {Vector3::Slerp({0, 0, 0}, {0, 2, 0}, 0.5f), {0, 1, 0}},  // a zero end: Lerp
        {Vector3::RotateTowards({1, 0, 0}, {0, 1, 0}, quarter / 2, 0), {std::sqrt(0.5f), std::sqrt(0.5f), 0}},
        {Vector3::RotateTowards({1, 0, 0}, {0, 1, 0}, 10, 0), {0, 1, 0}},  // no overshoot
        {Vector3::RotateTowards({1, 0, 0}, {0, 3, 0}, 10, 1), {0, 2, 0}},
    };
    for (const Case& c : cases) EXPECT_LT((c.got - c.want).magnitude(), 1e-4f) << c.got.x << "," << c.got.y;
    // Opposite directions still turn, through some perpendicular.
    const Vector3 half = Vector3::Slerp({1, 0, 0}, {-1, 0, 0}, 0.5f);
    // Just the length and x are checked, because the choice of perpendicular is left open.
    EXPECT_NEAR(half.magnitude(), 1.0f, 1e-4f);
    EXPECT_NEAR(half.x, 0.0f, 1e-4f);

    EXPECT_NEAR(Number("Vector3.Slerp(Vector3(1,0,0), Vector3(0,1,0), 0.5).y"), std::sqrt(0.5), 1e-5);
    EXPECT_NEAR(Number("Vector3.RotateTowards(Vector3(1,0,0), Vector3(0,1,0), math.pi, 0).y"), 1.0, 1e-5);
}

TEST_F(ScriptAdditionsTest, VectorsIndexFromZero) {
    // a, b and c are read before v[1] is written, and v.y then shows the write. The sum is 4 + 5 +
    // 4 = 13.
    Script(R"(
        v = Vector3(1, 2, 3)
        a, b, c = v[0], v[1], v[2]
        v[1] = 7
        w = Vector2(4, 5)
        q = Vector4(1, 2, 3, 4)
        sum = w[0] + w[1] + q[3]
        y = v.y
    )");
    EXPECT_EQ(Number("a"), 1);
    EXPECT_EQ(Number("c"), 3);
    EXPECT_EQ(Number("y"), 7);
    EXPECT_EQ(Number("sum"), 13);
    EXPECT_NE(Fail("return Vector3(1, 2, 3)[3]").find("Invalid Vector3 index 3"), std::string::npos);
    EXPECT_NE(Fail("local v = Vector2() v[-1] = 1").find("Invalid Vector2 index -1"), std::string::npos);
}

TEST_F(ScriptAdditionsTest, LayerMaskOperatorsAnswerALayerMask) {
    // c has its plain number on the left, so the operator must also work from the right operand: 2
    // | 1 = 3.
    Script(R"(
        a = LayerMask(1) | LayerMask(4)
        b = a & 4
        c = 2 | LayerMask(1)
        isMask = getmetatable(a) == getmetatable(LayerMask())
    )");
    EXPECT_EQ(Number("a.value"), 5);
    EXPECT_EQ(Number("b.value"), 4);
    EXPECT_EQ(Number("c.value"), 3);
    EXPECT_TRUE(lua->GetGlobal("isMask").AsBool().value_or(false));
}

}  // namespace
