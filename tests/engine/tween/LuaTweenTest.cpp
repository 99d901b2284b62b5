/*
 * Drives tweens from Lua scripts and checks the results from C++. A script sets up objects and
 * tweens and leaves its results in Lua globals; Frame then advances the engine by a fixed time,
 * and Number or a further script reads the globals back. Values to be checked later must be
 * globals, since each script is a chunk of its own and cannot see another's locals.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/lua/Binder.h"
#include "engine/lua/LuaState.h"
#include "engine/time/Time.h"
#include "engine/tween/Tween.h"
#include "support/LuaScripts.h"

namespace engine {
namespace {

// Adds nothing to Behaviour; it gives scripts a concrete component on which to call
// StartCoroutine.
class TweenScriptHost : public Behaviour {};

VELOR_LUA_BINDINGS(LuaTweenTest) { lua::Class<TweenScriptHost>("TweenTest.Host").Base<Behaviour>(); }

class LuaTweenTest : public RuntimeLuaTest {
protected:
    void SetUp() override {
        // The base has to run first, as the lines below already use the Lua state.
        RuntimeLuaTest::SetUp();
        // With a cap of 10 s, the steps of up to 0.5 s used here arrive whole.
        Time::set_maximumDeltaTime(10);
        auto* host = GameObject::Create("host")->AddComponent<TweenScriptHost>();
        lua::Push(lua->raw(), static_cast<Object*>(host));
        lua_setglobal(lua->raw(), "host");
    }
    void Frame(double seconds) { rt().StepFrame(seconds); }
    // Evaluates an expression by assigning it to the global "result", which it overwrites.
    // Anything that is not a number reads as -999, so the caller's comparison fails instead of the
    // read.
    double Number(const char* code) {
        Script(std::string("result = ") + code);
        return lua->GetGlobal("result").AsNumber().value_or(-999);
    }
};

TEST_F(LuaTweenTest, ScriptsChainOptionsAndCallbacks) {
    Script(R"lua(
        log = {}
        local function note(s) return function() log[#log + 1] = s end end
        box = GameObject.Create("box").transform
        move = Tween.Move(box, Vector3(1, 2, 0), 1):SetEase(Ease.OutBack):OnComplete(note("moved"))
        pulse = Tween.Sequence()
            :Append(Tween.Scale(box, 2, 0.5):SetEase(Ease.Linear))
            :AppendInterval(0.5)
            :AppendCallback(note("pulse"))
            :SetLoops(-1, LoopType.Restart)
            :SetId("pulse")
        count = 0
        Tween.Virtual(0, 10, 1, function(v) count = v end):SetEase(Ease.Linear)
        local n = 0
        Tween.ToInt(function() return n end, function(v) n = v; whole = v end, 4, 1):SetEase(Ease.Linear)
    )lua");
    // Half way through the one-second tweens: count is 5 of 10 and whole is 2 of 4, while the
    // scale, 0.5 s long, has reached its end.
    Frame(0.5);
    EXPECT_NEAR(Number("box.position.x"), 1.0876975, 1e-5) << "OutBack overshoots";
    EXPECT_NEAR(Number("box.localScale.x"), 2, 1e-6);
    EXPECT_NEAR(Number("count"), 5, 1e-6);
    EXPECT_EQ(Number("whole"), 2);
    // At 1 s the move completes and the sequence reaches its callback at 0.5 + 0.5 s, then loops
    // on. Hence one entry each in the log, and only the sequence still active.
    Frame(0.5);
    EXPECT_EQ(Number("box.position.y"), 2);
    Script(R"lua(
        assert(#log == 2 and log[1] == "moved" and log[2] == "pulse", table.concat(log, ","))
        assert(not move:IsActive() and pulse:IsActive() and pulse:IsPlaying())
        assert(pulse:Loops() == -1 and pulse:Duration(false) == 1 and pulse:Duration() == math.huge)
        -- The scale inside the sequence is the sequence's: not found by its target.
        assert(Tween.IsTweening("pulse") and Tween.IsTweeningTarget(box) == false)
        assert(Tween.Kill("pulse") == 1 and not pulse:IsActive())
        -- A dead handle answers quietly.
        pulse:Kill(); pulse:Play()
        assert(pulse:Loops() == 0)
    )lua");
}

TEST_F(LuaTweenTest, IdsTargetsAndTheDefaultEaseFromScripts) {
    // The number 5 and the string "5" are different ids, so the first Kill takes only a.
    // KillTarget with true completes the tween as it kills it, which puts y at 4.
    Script(R"lua(
        local t = GameObject.Create("t").transform
        a = Tween.MoveX(t, 4, 1):SetId(5)
        b = Tween.MoveY(t, 4, 1):SetId("5")
        assert(Tween.Kill(5) == 1 and not a:IsActive() and b:IsActive())
        assert(Tween.Pause("5") == 1 and not b:IsPlaying() and Tween.TotalPlayingTweens() == 0)
        assert(Tween.Play("5") == 1 and #Tween.PlayingTweens() == 1 and Tween.PlayingTweens()[1] == b)
        assert(Tween.KillTarget(t, true) == 1 and t.position.y == 4)

        assert(Tween.defaultEaseType == Ease.OutQuad)
        Tween.defaultEaseType = Ease.Linear
        v = 0
        Tween.To(function() return v end, function(x) v = x end, 1, 1)
    )lua");
    Frame(0.25);
    // Shows that the new default took effect: OutQuad would give 1 - 0.75² = 0.4375 here.
    EXPECT_NEAR(Number("v"), 0.25, 1e-6);
}

TEST_F(LuaTweenTest, RoutinesAndPromisesWaitForTweens) {
    Script(R"lua(
        local t = GameObject.Create("t").transform
        local tw = Tween.LocalMove(t, Vector3(1, 0, 0), 0.5)
        killed = Tween.LocalMoveY(t, 1, 5)
        host:StartCoroutine(function()
            coroutine.yield(tw:WaitForCompletion())
            resumed = Time.frameCount
            coroutine.yield(killed:WaitForCompletion())
            afterKill = Time.frameCount
        end)
        tw:ToPromise():Then(function(completed) first = completed end)
        killed:ToPromise():Then(function(completed) second = completed end)
    )lua");
    const double start = Number("Time.frameCount");
    Frame(0.25);
    Frame(0.25);  // the move completes
    // The promise has settled in the frame that completed the move, but the coroutine resumes one
    // frame later, at start + 3.
    Script("assert(first == true and resumed == nil)");
    Frame(0.25);
    EXPECT_EQ(Number("resumed"), start + 3);
    Script("killed:Kill()");
    // A kill settles the promise with false without a frame in between; the coroutine still needs
    // the next frame.
    Script("assert(second == false)");
    Frame(0.25);
    EXPECT_EQ(Number("afterKill"), start + 4);
}

TEST_F(LuaTweenTest, ScriptMistakesAreErrorsOrWarningsNotCrashes) {
    Script(R"lua(
        local go = GameObject.Create("gone")
        gone = go.transform
        Object.DestroyImmediate(go)
        dead = Tween.Move(gone, Vector3(1, 1, 1), 1)
        assert(not dead:IsActive())
        dead:SetEase(Ease.InBack):OnComplete(function() end):Kill()

        v = 0
        Tween.To(function() return v end, function(x) v = x end, 1, 1)
            :SetEase(Ease.Linear)
            :OnUpdate(function() error("boom") end)
    )lua");
    EXPECT_TRUE(log().Contains("the target is null"));
    // Append on a plain tween is an error the script sees, whereas the destroyed target above gave
    // a logged message and a dead handle that still takes chained calls.
    EXPECT_NE(Fail("Tween.Move(GameObject.Create('x').transform, Vector3.one, 1):Append(Tween.Sequence())")
                  .find("not a sequence"),
              std::string::npos);
    log().Clear();
    Frame(0.5);
    EXPECT_NEAR(Number("v"), 0.5, 1e-6) << "an error in a callback is logged; the tween goes on";
    EXPECT_TRUE(log().Contains("boom")) << log().Dump();
}

}  // namespace
}  // namespace engine
