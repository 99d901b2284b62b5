/*
 * Tests how coroutines cross between Lua scripts and the engine's C++ routines. A small bound
 * behaviour lends scripts C++ waits and routines, and the fixture puts one instance of it into the
 * Lua global host. The tests start routines from a script, let a counted number of frames pass
 * with Step, then read Lua globals, a static flag or the captured log to see how far the routines
 * got. The static fields of the behaviour outlive a single test, so the fixture resets them around
 * each one.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Coroutine.h"
#include "engine/core/GameObject.h"
#include "engine/lua/Binder.h"
#include "engine/lua/LuaState.h"
#include "support/LuaScripts.h"
#include "support/RuntimeTest.h"

namespace engine {
namespace {

// Waits while its count runs down.
class Countdown : public CustomYieldInstruction {
public:
    explicit Countdown(int n) : left_(n) {}
    // The decrement happens on each poll, so Countdown(2) answers true, true, false. The answers
    // depend on how often it is asked, not on elapsed time.
    bool keepWaiting() override { return left_-- > 0; }

private:
    int left_;
};

// The scripts' host object. Its statics hand Lua one C++ value of each kind under test: a routine,
// a custom yield instruction and an async operation.
class RoutineHost : public Behaviour {
public:
    // Like CoroutineManager::DoAction(Routine).
    Coroutine* Run(Routine routine) { return last = StartCoroutine(std::move(routine)); }
    // Kept so that C++ code can follow a coroutine that a script started through Run.
    Coroutine* last = nullptr;

    static inline bool flag = false;
    // With 0 frames the loop body is skipped and the flag is set in the first run, without any
    // wait. With 2 it is set when the routine resumes for the second time.
    static Routine SetFlagAfter(int frames) {
        for (int i = 0; i < frames; ++i) co_yield nullptr;
        flag = true;
    }
    static std::shared_ptr<CustomYieldInstruction> CountdownOf(int n) { return std::make_shared<Countdown>(n); }
    // Holds the operation made last, so that a later script line can complete it while a routine
    // waits on it.
    static inline std::shared_ptr<AsyncOperation> operation;
    static std::shared_ptr<AsyncOperation> Operation() { return operation = std::make_shared<AsyncOperation>(); }
    // Needs an earlier call to Operation(), as the pointer is empty until then and again after
    // TearDown.
    static void CompleteOperation() { operation->Complete(); }
};

VELOR_LUA_BINDINGS(LuaRoutineTest) {
    using namespace lua;
    using H = RoutineHost;
    // Only Run and the four statics are registered here. StartCoroutine, StopCoroutine and
    // StopAllCoroutines, which the scripts call on host, come in through the Behaviour base.
    Class<RoutineHost>("RoutineTest.Host")
        .Base<Behaviour>()
        .Method("Run", &H::Run)
        .Static("SetFlagAfter", &H::SetFlagAfter)
        .Static("Countdown", &H::CountdownOf)
        .Static("Operation", &H::Operation)
        .Static("CompleteOperation", &H::CompleteOperation);
}

class LuaRoutines : public RuntimeLuaTest {
protected:
    void SetUp() override {
        RuntimeLuaTest::SetUp();
        RoutineHost::flag = false;
        host = GameObject::Create("Host")->AddComponent<RoutineHost>();
        // Pushed as its Object base, yet the scripts still call RoutineHost's own Run on it.
        lua::Push(lua->raw(), static_cast<Object*>(host));
        lua_setglobal(lua->raw(), "host");
    }
    void TearDown() override {
        // The Lua state goes first, while the host and the rest of the runtime are still up; the
        // base class tears those down last.
        lua.reset();
        RoutineHost::operation.reset();
        RuntimeLuaTest::TearDown();
    }

    RoutineHost* host = nullptr;
};

// Each case builds a routine that appends 'a' to steps, yields the value under test, then appends
// 'b'. So "a" means it is still waiting and "ab" that it went on.
TEST_F(LuaRoutines, EveryYieldedValueIsAWait) {
    struct Case {
        const char* wait;    // what the routine yields
        int waiting;         // frames after which it still waits
        const char* unlock;  // Lua run after those frames ("" for none)
        int resumed;         // further frames by which it went on
    };
    // The frame counts are bounds, not exact moments. WaitForSeconds(0.25) must still wait after
    // 10 frames and be over after 10 + 8 = 18. Countdown(4) must still wait after 3 and be over
    // after 6. A plain function, a Lua thread, a started coroutine and a C++ routine can be waited
    // for as well.
    const Case cases[] = {
        {"nil", 0, "", 1},
        {"0", 0, "", 1},
        {"WaitForSeconds(0.25)", 10, "", 8},
        {"WaitForSecondsRealtime(0.25)", 10, "", 8},
        {"WaitForEndOfFrame()", 0, "", 1},
        {"WaitForFixedUpdate()", 0, "", 3},
        {"WaitUntil(function() return open end)", 5, "open = 1", 1},
        {"WaitWhile(function() return not open end)", 5, "open = true", 1},
        {"gate", 5, "gate.keepWaiting = false", 1},
        {"RoutineTest.Host.Countdown(4)", 3, "", 3},
        {"RoutineTest.Host.Operation()", 5, "RoutineTest.Host.CompleteOperation()", 1},
        {"host:StartCoroutine(function() for i = 1, 4 do coroutine.yield() end end)", 2, "", 4},
        {"RoutineTest.Host.SetFlagAfter(3)", 2, "", 2},
        {"function() for i = 1, 3 do coroutine.yield() end end", 2, "", 2},
        {"coroutine.create(function() coroutine.yield(WaitForSeconds(0.2)) end)", 5, "", 10},
        {"'not a wait'", 0, "", 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.wait);
        // All three globals are set afresh, so an unlock from one case cannot open the gate of the
        // next.
        Script(std::string("open, steps, gate = nil, '', {keepWaiting = true}\n"
                           "host:StartCoroutine(function()\n"
                           "    steps = steps .. 'a'\n"
                           "    coroutine.yield(") +
            k.wait + ")\n    steps = steps .. 'b'\nend)");
        EXPECT_EQ(Global("steps"), "a") << "a started routine runs at once to its first wait";
        Step(k.waiting);
        EXPECT_EQ(Global("steps"), "a");
        if (*k.unlock) Script(k.unlock);
        Step(k.resumed);
        EXPECT_EQ(Global("steps"), "ab");
    }
    // The last case yields a string. It counts as a wait of one frame, but leaves this message.
    EXPECT_TRUE(log().Contains("a Lua routine yielded string, which is not a wait")) << log().Dump();
}

TEST_F(LuaRoutines, StartedCoroutinesStopAndCppRoutinesRunOnce) {
    Script(R"lua(
        n = 0
        local function count() while true do n = n + 1; coroutine.yield() end end
        c = host:StartCoroutine(count)
        assert(c and not c.done)
        d = host:StartCoroutine(coroutine.create(count))
    )lua");
    // Both routines count once on starting, which gives 2, then once in each of the two frames: 2
    // + 2 * 2 = 6.
    Step(2);
    EXPECT_EQ(lua->GetGlobal("n").AsInteger(), 6);
    Script("host:StopCoroutine(c); assert(c.done)");
    Step(2);
    // Only d is still counting, so two frames add 2 to the 6.
    EXPECT_EQ(lua->GetGlobal("n").AsInteger(), 8);
    Script("host:StopAllCoroutines()");
    Step(2);
    EXPECT_EQ(lua->GetGlobal("n").AsInteger(), 8);

    // A C++ routine handed to Lua goes back to C++ (once).
    Script(R"lua(
        r = RoutineTest.Host.SetFlagAfter(2)
        assert(r.valid and not r.done)
        host:Run(r)
        assert(not r.valid)
    )lua");
    ASSERT_NE(host->last, nullptr);
    // Run already took the routine to its first co_yield. This frame brings it to the second, and
    // the next one passes the loop and sets the flag.
    Step(1);
    EXPECT_FALSE(RoutineHost::flag);
    Step(1);
    EXPECT_TRUE(RoutineHost::flag);
    struct Case {
        const char* code;
        const char* message;
    };
    // r stays a global after Run took its routine, so both ways of starting it again must fail
    // with an error. The last case passes a thread that has already finished.
    for (const Case& k : {Case{"host:StartCoroutine(r)", "the routine was already used"},
                          Case{"host:Run(r)", "the routine was already used"},
                          Case{"host:StartCoroutine(42)", "function or coroutine expected, got integer"},
                          Case{"local co = coroutine.create(function() end); coroutine.resume(co); host:StartCoroutine(co)",
                               "the coroutine cannot be resumed"}}) {
        SCOPED_TRACE(k.code);
        const std::string err = Fail(k.code);
        EXPECT_NE(err.find(k.message), std::string::npos) << err;
    }
}

// A routine that ends before its first wait hands back a live object: it
// reads as done, can be stopped and waited for, then and frames later.
TEST_F(LuaRoutines, ARoutineThatEndsAtOnceStaysUsable) {
    const char* starts[] = {
        "host:StartCoroutine(function() ran = true end)",
        "host:StartCoroutine(coroutine.create(function() ran = true end))",
        "host:Run(function() ran = true end)",
        "host:StartCoroutine(RoutineTest.Host.SetFlagAfter(0))",
    };
    for (const char* start : starts) {
        SCOPED_TRACE(start);
        RoutineHost::flag = false;
        // Checks c straight after the start, with no frame in between, then lets a second routine
        // wait for the finished one.
        Script(std::string("ran, after = false, false\nc = ") + start + R"lua(
            assert(c ~= nil and c.done)
            host:StopCoroutine(c)
            host:StartCoroutine(function() coroutine.yield(c); after = true end)
        )lua");
        // The three Lua starts set ran, while SetFlagAfter(0) can only set the C++ flag.
        EXPECT_TRUE(lua->GetGlobal("ran").AsBool() == true || RoutineHost::flag) << "it ran at once";
        Step(1);
        EXPECT_EQ(lua->GetGlobal("after").AsBool(), true) << "waiting for it ends at the next frame";
        Script("collectgarbage(); assert(c.done); host:StopCoroutine(c); c = nil; collectgarbage()");
        Step(1);
    }
    // The flag is cleared before each start, so this holds because of the last one, the C++
    // routine.
    EXPECT_TRUE(RoutineHost::flag);
    EXPECT_FALSE(log().Contains("ERROR")) << log().Dump();
}

TEST_F(LuaRoutines, LuaErrorsEndTheRoutineWithATraceback) {
    Script(R"lua(
        other = 0
        host:StartCoroutine(function() while true do other = other + 1; coroutine.yield() end end)
        host:StartCoroutine(function()
            coroutine.yield()
            local t = nil
            return t.field
        end)
    )lua");
    Step(3);
    EXPECT_TRUE(log().Contains("LUA ERROR: [string \"test\"]:7: attempt to index a nil value")) << log().Dump();
    EXPECT_TRUE(log().Contains("stack traceback:"));
    EXPECT_EQ(log().CountContaining("LUA ERROR"), 1) << "it ends: no second resume";
    // One count on starting and one in each of the 3 frames.
    EXPECT_EQ(lua->GetGlobal("other").AsInteger(), 4) << "the other routine goes on";
}

// Three routines are left waiting in different ways: a bare yield, a WaitUntil and a WaitWhile
// that do not end by themselves.
TEST_F(LuaRoutines, DisposingTheStateEndsItsRoutines) {
    Script(R"lua(
        host:Run(function() while true do coroutine.yield() end end)
        host:StartCoroutine(function() coroutine.yield(WaitUntil(function() return false end)) end)
        held = host:StartCoroutine(function() coroutine.yield(WaitWhile(function() return true end)) end)
    )lua");
    Coroutine* looping = host->last;
    Step(2);
    ASSERT_TRUE(rt().runtime().IsLiveRoutine(looping));
    lua->Dispose();
    log().Clear();
    Step(2);
    EXPECT_FALSE(rt().runtime().IsLiveRoutine(looping));
    // One message for each of the three routines. The two frames after the next Clear must stay
    // silent, which shows that they really ended.
    EXPECT_EQ(log().CountContaining(lua::kDisposedMessage), 3) << log().Dump();
    log().Clear();
    Step(2);
    EXPECT_TRUE(log().empty()) << log().Dump();
}

}  // namespace
}  // namespace engine
