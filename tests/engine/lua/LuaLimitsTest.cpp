// Runaway scripts: the time budget of entry calls and the memory limit,
// driven by real Lua in a real frame loop. The budget's clock is injected:
// it moves one second each time the watchdog reads it (every millisecond),
// or, where a test must not depend on how fast the machine is, only when
// the script moves it.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include <lua.hpp>

#include "engine/core/Component.h"
#include "engine/core/Coroutine.h"
#include "engine/core/GameObject.h"
#include "engine/lua/Binder.h"
#include "engine/lua/LuaState.h"
#include "support/RuntimeTest.h"

namespace engine {
namespace {

// A script-driven component: Update calls the script's function.
class ScriptedUpdate : public Behaviour {
public:
    void Update() override { update.Call(); }
    void Run(const LuaFunction& fn) { StartCoroutine(lua::MakeRoutine(fn)); }
    LuaFunction update;
};

// Lets a script enter C++ that calls back into Lua (a nested entry).
struct CallBack {
    static bool Call(const LuaFunction& fn) { return fn.Call(); }
    // Moves the test clock by `seconds`.
    static void Tick(double seconds) { clock.fetch_add(seconds); }
    static inline std::atomic<double> clock{0};
};

VELOR_LUA_BINDINGS(LuaLimitsTest) {
    engine::lua::Class<CallBack>("LimitsTest").Static("Call", &CallBack::Call).Static("Tick", &CallBack::Tick);
}

// Whether the calling thread has a debug hook.
int Hooked(lua_State* L) {
    lua_pushboolean(L, lua_gethook(L) != nullptr);
    return 1;
}

class LuaLimits : public RuntimeTest {
protected:
    // A three-second budget on a clock that moves `step` seconds per
    // reading (and by LimitsTest.Tick): with 1, the fourth look of the
    // watchdog at one entry call finds it spent.
    void MakeState(std::size_t memoryBytes = 0) {
        CallBack::clock = 0;
        LuaState::Limits limits;
        limits.entrySeconds = 3;
        limits.memoryBytes = memoryBytes;
        limits.clock = [this] { return CallBack::clock.fetch_add(step) + step; };
        lua = std::make_unique<LuaState>(limits);
        lua_register(lua->raw(), "hooked", Hooked);
    }
    void TearDown() override {
        lua.reset();
        RuntimeTest::TearDown();
    }
    void Script(const std::string& code) {
        ASSERT_TRUE(lua->DoString(code, "test")) << lua->lastError().message << "\n" << lua->lastError().traceback;
    }
    ScriptedUpdate* Scripted(const char* global) {
        auto* c = GameObject::Create(global)->AddComponent<ScriptedUpdate>();
        c->update = LuaFunction(lua->GetGlobal(global));
        EXPECT_FALSE(c->update.empty()) << global;
        return c;
    }
    std::int64_t Integer(const char* global) { return lua->GetGlobal(global).AsInteger().value_or(-1); }

    std::atomic<double> readings = 0;
    std::atomic<double> step = 1;
    std::unique_ptr<LuaState> lua;
};

TEST_F(LuaLimits, AnEndlessUpdateEndsEachFrameWhileOtherScriptsRun) {
    MakeState();
    Script(R"lua(
        frames, spins = 0, 0
        function Counter() frames = frames + 1 end
        function Spinner() spins = spins + 1; while true do end end
    )lua");
    Scripted("Spinner");
    Scripted("Counter");

    Step(2);
    EXPECT_EQ(Integer("frames"), 2);
    EXPECT_EQ(Integer("spins"), 2);  // the next frame ran it again
    EXPECT_EQ(log().CountContaining("script ran too long"), 2) << log().Dump();
    EXPECT_TRUE(log().Contains(LogType::Error, "stack traceback:")) << log().Dump();
    EXPECT_TRUE(log().Contains(LogType::Error, "in function 'Spinner'")) << log().Dump();
    Script("assert(frames == 2)");  // the state is still usable
}

TEST_F(LuaLimits, ScriptsCannotOutrunTheBudget) {
    // Each of these never ends by itself; each must come back as the error.
    const char* runaways[] = {
        "while true do end",
        // catching the error does not keep it alive
        "while true do pcall(function() while true do end end) end",
        "while true do xpcall(function() while true do end end, function(e) while true do end end) end",
        // entering C++ and coming back does not start a fresh budget
        "while true do LimitsTest.Call(function() end) end",
        "LimitsTest.Call(function() while true do end end) while true do end",
        "local co = coroutine.wrap(function() while true do end end) co()",
        "while true do coroutine.resume(coroutine.create(function() for i = 1, 1e6 do end end)) end",
        "local t = setmetatable({}, {__index = function(t, k) while true do end end}) local x = t.x",
    };
    MakeState();
    step = 0;
    // xpcall still works as ever below its guard: the handler sees the
    // error where it happened, and the call can yield.
    Script(R"lua(
        local ok, e = xpcall(function() error('boom') end, function(m) return 'handled: ' .. debug.traceback(m) end)
        assert(not ok and e:find('handled: .*boom') and e:find('stack traceback'), e)
        local co = coroutine.wrap(function()
            return xpcall(function() coroutine.yield(1) return 2 end, debug.traceback)
        end)
        assert(co() == 1)
        local fine, two = co()
        assert(fine and two == 2)
    )lua");
    for (const char* code : runaways) {
        SCOPED_TRACE(code);
        step = 1;
        EXPECT_FALSE(lua->DoString(code, "runaway", false));
        EXPECT_NE(lua->lastError().message.find("script ran too long"), std::string::npos) << lua->lastError().message;
        // The next entry call has its budget back.
        step = 0;
        Script("x = 0 for i = 1, 5000 do x = x + 1 end assert(x == 5000)");
    }
}

TEST_F(LuaLimits, EachStepOfARoutineHasItsOwnBudget) {
    MakeState();
    step = 0;  // only the scripts move the clock
    Script(R"lua(
        steps = 0
        function Busy()
            for frame = 1, 10 do
                for i = 1, 25000 do end
                LimitsTest.Tick(2)  -- within a step's budget; ten steps would spend one budget six times
                steps = steps + 1
                coroutine.yield()
            end
        end
        function Endless() coroutine.yield() while true do LimitsTest.Tick(1) end end
    )lua");
    auto* host = GameObject::Create("Host")->AddComponent<ScriptedUpdate>();
    host->Run(LuaFunction(lua->GetGlobal("Busy")));
    host->Run(LuaFunction(lua->GetGlobal("Endless")));
    Step(12);
    EXPECT_EQ(Integer("steps"), 10) << log().Dump();
    EXPECT_EQ(log().CountContaining("script ran too long"), 1) << log().Dump();
    EXPECT_TRUE(log().Contains(LogType::Error, "in function 'Endless'")) << log().Dump();
}

TEST_F(LuaLimits, ScriptsWithinTheirBudgetRunWithoutAHook) {
    MakeState();
    step = 0;  // nothing here may run out of time
    // Wherever script code runs inside an entry call, and after one that
    // ran out of time.
    const char* places[] = {
        "assert(not hooked())",
        "assert(pcall(function() assert(not hooked()) end))",
        "LimitsTest.Call(function() assert(not hooked()) end) assert(not hooked())",
        "coroutine.wrap(function() assert(not hooked()) end)() assert(not hooked())",
        "assert(coroutine.resume(coroutine.create(function() assert(not hooked()) end)))",
    };
    Script("function Routine() assert(not hooked()) coroutine.yield() routineOk = not hooked() end");
    auto* host = GameObject::Create("Host")->AddComponent<ScriptedUpdate>();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (const char* code : places) {
            SCOPED_TRACE(code);
            EXPECT_TRUE(lua->DoString(code, "within", false)) << lua->lastError().message;
        }
        Script("routineOk = false");
        host->Run(LuaFunction(lua->GetGlobal("Routine")));
        Step(2);
        EXPECT_EQ(lua->GetGlobal("routineOk").AsBool(), std::optional<bool>(true)) << log().Dump();
        EXPECT_EQ(log().CountContaining("LUA ERROR"), 0) << log().Dump();

        // The watchdog still stops a script that runs on.
        step = 1;
        EXPECT_FALSE(lua->DoString("while true do end", "runaway", false));
        EXPECT_NE(lua->lastError().message.find("script ran too long"), std::string::npos) << lua->lastError().message;
        step = 0;
    }
}

TEST_F(LuaLimits, AScriptEatingMemoryFailsAndTheStateRecovers) {
    constexpr std::size_t kLimit = 32u << 20;
    MakeState(kLimit);
    step = 0;  // no time limit in play
    Script(R"lua(
        frames = 0
        function Counter() frames = frames + 1 end
        function Eater() local t = {} while true do t[#t + 1] = string.rep('x', 1e6) end end
    )lua");
    Scripted("Eater");
    Scripted("Counter");

    Step(2);
    EXPECT_EQ(Integer("frames"), 2);
    EXPECT_EQ(log().CountContaining("not enough memory"), 2) << log().Dump();
    EXPECT_LE(lua->memoryBytes(), kLimit);

    // What the stopped calls held is garbage now; the state works as before.
    lua->FullGC();
    EXPECT_LT(lua->memoryBytes(), kLimit / 4);
    Script("local s = string.rep('y', 4e6) assert(#s == 4e6 and frames == 2)");
    EXPECT_FALSE(lua->DoString("local big = string.rep('z', 64e6)", "big", false));
    EXPECT_NE(lua->lastError().message.find("not enough memory"), std::string::npos) << lua->lastError().message;
}

TEST_F(LuaLimits, ZeroTurnsALimitOff) {
    LuaState::Limits limits;
    limits.entrySeconds = 0;
    limits.memoryBytes = 0;
    limits.clock = [this] { return readings += 1000; };
    lua = std::make_unique<LuaState>(limits);
    Script("local t = {} for i = 1, 40 do t[i] = string.rep('x', 1e6) end x = 0 for i = 1, 1e6 do x = x + 1 end");
    EXPECT_EQ(readings, 0);
    EXPECT_GT(lua->memoryBytes(), 40000000u);
}

}  // namespace
}  // namespace engine
