// The app shell's classes driven from real Lua scripts.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/CoroutineRunner.h"
#include "engine/core/GameObject.h"
#include "engine/lua/LuaState.h"
#include "support/LuaScripts.h"
#include "support/RuntimeTest.h"

using namespace engine;

namespace {

class AppBindings : public RuntimeLuaTest {};

// Follows two managers, the shared one and one built by the script, through queueing, waiting and
// disposal. Script actions append to the global out, so the string records exactly what ran and in
// which order.
TEST_F(AppBindings, CoroutineManagerRunsScriptActionsAndRoutines) {
    Script(R"lua(
        out = ''
        local function add(s) return function() out = out .. s .. ' ' end end
        mgr = CoroutineManager.Instance
        assert(mgr == CoroutineManager.Instance, 'one shared manager')
        own = CoroutineManager()
        assert(own ~= mgr, 'the constructor makes a manager of its own')
        mgr:QueueAction('q', add('q1'))
        mgr:QueueAction('q', add('q2'))
        mgr:QueueAction('gone', add('never'))
        mgr:ClearQueue('gone')
        mgr:ImmediateAction(add('i'))
        local c = own:DoAction({add('a1'), add('a2')})
        assert(c ~= nil and not c.done)
        own:DoActionWithDelay({add('d1'), add('d2')}, 0.5)
        own:DoAction(function() coroutine.yield(); out = out .. 'r ' end)
    )lua");
    // The queued and immediate actions are still missing here: they wait for a frame, while a1 and
    // d1 ran inside the DoAction calls themselves.
    EXPECT_EQ(Global("out"), "a1 d1 ") << "started lists run at once up to their first wait";
    const auto runners = GameObject::FindObjectsOfType<CoroutineRunner>();
    ASSERT_EQ(runners.size(), 2u) << "every manager has a runner object of its own";
    for (CoroutineRunner* r : runners) EXPECT_EQ(r->gameObject()->name(), "CoroutineRunner");

    // Each row steps some frames and gives the whole text so far. In frame 1 the immediate action
    // runs before q1, and the lists resume with a2 and r. A queue gives up one action per frame,
    // so q2 needs the second step, and d2 appears once its 0.5 delay has passed. The word never
    // stays out because its queue was cleared before a frame ran.
    const struct {
        int frames;
        const char* out;
    } steps[] = {
        {1, "a1 d1 i q1 a2 r "},
        {1, "a1 d1 i q1 a2 r q2 "},
        {40, "a1 d1 i q1 a2 r q2 d2 "},
    };
    for (const auto& s : steps) {
        Step(s.frames);
        EXPECT_EQ(Global("out"), s.out);
    }

    Script(R"lua(
        mgr:Dispose()
    )lua");
    // Dispose is given a frame before the script tries the manager again.
    Step(1);
    Script(R"lua(
        local ok, err = pcall(mgr.QueueAction, mgr, 'q', function() end)
        assert(not ok, 'a disposed manager has no runner')
        result = tostring(err)
        own:QueueAction('q', function() out = out .. 'own ' end)
        CoroutineManager.Release()
        fresh = CoroutineManager.Instance
        assert(fresh ~= mgr, 'Release gives a fresh manager')
        fresh:ImmediateAction(function() out = out .. 'fresh ' end)
    )lua");
    // The error has to name the missing runner; the raw text is printed on failure.
    EXPECT_NE(Global("result").find("CoroutineRunner"), std::string::npos) << Global("result");
    Step(1);
    // Disposing the shared manager leaves own working, and the manager made after Release runs its
    // actions as well.
    EXPECT_EQ(Global("out"), "a1 d1 i q1 a2 r q2 d2 own fresh ");
}

// Drives the state machine by setting NextState and calling Update. The callbacks write + for
// enter, u for update with the loop count, and - for exit into trace, which is compared once at
// the end.
TEST_F(AppBindings, LiteSMStatesAndParametersFromLua) {
    Script(R"lua(
        trace = ''
        local function rec(tag) return function(s) trace = trace .. tag .. s.Name .. ';' end end
        sm = VESKO.LiteSM()
        assert(sm.CurState == nil and sm.NextState == 'None' and not sm.StateLocked)
        a = sm:Add('A', rec('+'), function(s) trace = trace .. 'u' .. s.Name .. s.LoopTimes .. ';' end, rec('-'))
        assert(a.Name == 'A' and a.Performer == sm)
        b = VESKO.LiteState()
        b.OnEnter:Add(rec('+'))
        b.OnExit:Add(rec('-'))
        assert(sm:Add('B', b) == b and b.Name == 'B' and b.Performer == sm)
        plain = sm:Add('P', nil)
        assert(plain.Name == 'P', 'Add(name, nil) makes a plain state')

        local ok, err = pcall(sm.Add, sm, 'A', VESKO.LiteState())
        assert(not ok and tostring(err):find('already added'), tostring(err))

        sm.NextState = 'A'
        sm:Update(0.1)
        assert(sm.CurState == a and a.LastState == 'None' and a.LoopTimes == 0 and a.TickTime == 0)
        sm:Update(0.25)
        assert(a.LoopTimes == 1 and math.abs(a.TickTime - 0.25) < 1e-6)

        sm.NextState = 'B'
        sm.NextState = 'A'   -- asking for the current state cancels the move
        assert(sm.NextState == 'None')
        sm:Update(0.5)
        assert(sm.CurState == a and a.LoopTimes == 2)

        sm.NextState = 'B'
        sm.StateLocked = true
        sm.NextState = 'A'   -- ignored; the earlier request stays
        assert(sm.NextState == 'B')
        sm:Update(0)
        sm.StateLocked = false
        assert(sm.CurState == b and b.LastState == 'A' and b.TickTime == 0)

        sm.NextState = 'Z'
        ok, err = pcall(sm.Update, sm, 0)
        assert(not ok and sm.CurState == b and sm.NextState == 'Z', 'an unknown state changes nothing')

        sm.NextState = 'None'   -- leaves B at once
        assert(sm.CurState == nil)
        sm.NextState = 'A'
        sm:Update(0)
        sm:Clear()              -- no exit
        assert(sm.CurState == nil)
    )lua");
    // The Update that enters a state does not also run its update callback, so uA1 comes from the
    // second call. The cancelled and the locked requests leave no mark. Setting None writes -B
    // without an Update, and the closing +A has no -A because Clear skips the exit.
    EXPECT_EQ(Global("trace"), "+A;uA1;uA2;-A;+B;-B;+A;");

    // Each parameter type has its own bag; values go in and come back exact.
    const char* params[] = {
        "sm:SetIntParam('n', 3) == 3 and sm:GetIntParam('n', 7) == 3 and sm:GetIntParam('m', 7) == 7",
        "sm:GetStringParam('n', 'd') == 'd'",
        "sm:SetFloatParam('f', 0.5) == 0.5 and sm:GetFloatParam('f', 1) == 0.5",
        "sm:SetLongParam('l', 9007199254740993) == 9007199254740993 and sm:GetLongParam('l', 0) == 9007199254740993",
        "sm:SetBoolParam('b', true) and sm:GetBoolParam('b', false) and not sm:GetBoolParam('x', false)",
        "sm:SetStringParam('s', 'a\\0b') == 'a\\0b' and sm:GetStringParam('s', '') == 'a\\0b'",
        "sm:SetVec3Param('v', Vector3(1, 2, 3)) == Vector3(1, 2, 3) and sm:GetVec3Param('v') == Vector3(1, 2, 3)",
        "sm:GetVec3Param('w') == Vector3.zero and sm:GetVec3Param('w', Vector3.one) == Vector3.one",
        "sm:SetGameObjParam('go', holder) == holder and sm:GetGameObjParam('go') == holder",
        "sm:GetGameObjParam('none') == nil and sm:GetGameObjParam('none', holder) == holder",
    };
    // Has to be a Lua global, since the game object checks name it from separate script chunks.
    Script("holder = GameObject.Create('Holder')");
    // The checks share the sm left by the script above, so their order counts: the string lookup
    // of n runs after n was stored as an int and must still give its default. 9007199254740993 is
    // 2^53 + 1, which a double cannot hold, and the string with a zero byte shows that the length
    // is kept.
    for (const char* p : params) {
        SCOPED_TRACE(p);
        Script(std::string("assert(") + p + ")");
    }
}

}  // namespace
