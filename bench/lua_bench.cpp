// Costs of crossing between C++ and Lua: a call into Lua, method calls and
// property reads through the bindings, and a frame's worth of
// transform.position reads, each beside the same loop over plain Lua.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/host/TestRuntime.h"
#include "engine/lua/Binder.h"
#include "engine/lua/LuaState.h"

using namespace engine;

namespace {

constexpr int kReads = 10000;

void MustRun(LuaState& lua, const std::string& code) {
    if (!lua.DoString(code, "bench")) {
        std::fprintf(stderr, "%s\n", lua.lastError().message.c_str());
        std::abort();
    }
}

LuaFunction Global(LuaState& lua, const char* name) { return LuaFunction(lua.GetGlobal(name)); }

// One iteration: one protected call of an empty Lua function from C++.
void BM_CallEmptyLuaFunction(benchmark::State& state) {
    LuaState lua;
    MustRun(lua, "function empty() end");
    LuaFunction f = Global(lua, "empty");
    for (auto _ : state) benchmark::DoNotOptimize(f.Call());
}
BENCHMARK(BM_CallEmptyLuaFunction);

// A scene: `go` with a parent and children, `t` its transform, 100 more
// transforms in `many`.
void BuildScene(LuaState& lua) {
    MustRun(lua, R"lua(
        local root = GameObject.Create("Root")
        go = GameObject.Create("Player")
        go.transform.parent = root.transform
        for i = 1, 3 do GameObject.Create("Child" .. i).transform.parent = go.transform end
        t = go.transform
        t.position = Vector3(1, 2, 3)
        many = {}
        for i = 1, 100 do
            many[i] = GameObject.Create("M" .. i).transform
            many[i].position = Vector3(i, 0, 0)
        end
    )lua");
}

// One iteration: a Lua loop of kReads reads; items are reads.
void RunLoop(benchmark::State& state, LuaState& lua, const std::string& body) {
    MustRun(lua, "function frame() local n = " + std::to_string(kReads) + " local x for i = 1, n do " + body +
                     " end return x end");
    LuaFunction frame = Global(lua, "frame");
    for (auto _ : state) benchmark::DoNotOptimize(frame.Call());
    state.SetItemsProcessed(state.iterations() * kReads);
}

void BM_ReadChildCount(benchmark::State& state) {
    TestRuntime rt;
    LuaState lua;
    BuildScene(lua);
    RunLoop(state, lua, "x = t.childCount");
}
BENCHMARK(BM_ReadChildCount)->Unit(benchmark::kMicrosecond);

void BM_ReadName(benchmark::State& state) {
    TestRuntime rt;
    LuaState lua;
    BuildScene(lua);
    RunLoop(state, lua, "x = go.name");
}
BENCHMARK(BM_ReadName)->Unit(benchmark::kMicrosecond);

// The frame budget case: 10,000 transform.position reads, each a new Vector3.
void BM_PositionReadsOneTransform(benchmark::State& state) {
    TestRuntime rt;
    LuaState lua;
    BuildScene(lua);
    RunLoop(state, lua, "x = t.position");
}
BENCHMARK(BM_PositionReadsOneTransform)->Unit(benchmark::kMicrosecond);

void BM_PositionReadsManyTransforms(benchmark::State& state) {
    TestRuntime rt;
    LuaState lua;
    BuildScene(lua);
    RunLoop(state, lua, "x = many[i % 100 + 1].position");
}
BENCHMARK(BM_PositionReadsManyTransforms)->Unit(benchmark::kMicrosecond);

// The same loops with no binding: a table whose position field is a table.
void BM_PlainLuaPositionReads(benchmark::State& state) {
    LuaState lua;
    MustRun(lua, "t = {position = {x = 1, y = 2, z = 3}}");
    RunLoop(state, lua, "x = t.position");
}
BENCHMARK(BM_PlainLuaPositionReads)->Unit(benchmark::kMicrosecond);

void BM_PlainLuaPositionReadsMany(benchmark::State& state) {
    LuaState lua;
    MustRun(lua, "many = {} for i = 1, 100 do many[i] = {position = {x = i, y = 0, z = 0}} end");
    RunLoop(state, lua, "x = many[i % 100 + 1].position");
}
BENCHMARK(BM_PlainLuaPositionReadsMany)->Unit(benchmark::kMicrosecond);

// Plain Lua that, like the binding, hands out a fresh vector per read.
void BM_PlainLuaPositionCopies(benchmark::State& state) {
    LuaState lua;
    MustRun(lua, R"lua(
        local p = {x = 1, y = 2, z = 3}
        t = setmetatable({}, {__index = function(_, k)
            if k == "position" then return {x = p.x, y = p.y, z = p.z} end
        end})
    )lua");
    RunLoop(state, lua, "x = t.position");
}
BENCHMARK(BM_PlainLuaPositionCopies)->Unit(benchmark::kMicrosecond);

// ---- the binding's hot path beside its plain-Lua anchor ---------------
// Every loop reads its objects through locals, so the only difference
// between a pair is the binding.

// A shared class whose one method does nothing: the bare cost of a call.
struct BenchProbe {
    void Touch() {}
};

// The timed call, apart so that `valgrind --tool=callgrind
// --toggle-collect='*RunFrame*'` counts the loop alone.
[[gnu::noinline]] void RunFrame(const LuaFunction& frame) { benchmark::DoNotOptimize(frame.Call()); }

// One iteration: a Lua loop of kReads repetitions of `body`, after
// `prelude` set up its locals; items are repetitions.
void RunLocalLoop(benchmark::State& state, LuaState& lua, const std::string& prelude, const std::string& body) {
    MustRun(lua, "function frame() " + prelude + " local n = " + std::to_string(kReads) +
                     " local x for i = 1, n do " + body + " end return x end");
    LuaFunction frame = Global(lua, "frame");
    for (auto _ : state) RunFrame(frame);
    state.SetItemsProcessed(state.iterations() * kReads);
}

void BM_Anchor_LuaCall(benchmark::State& state) {
    LuaState lua;
    MustRun(lua, "probe = {} function empty(self) end");
    RunLocalLoop(state, lua, "local o, f = probe, empty", "f(o)");
}
BENCHMARK(BM_Anchor_LuaCall)->Unit(benchmark::kMicrosecond);

void BM_EmptyMethodCall(benchmark::State& state) {
    LuaState lua;
    MustRun(lua, "probe = BenchProbe()");
    RunLocalLoop(state, lua, "local o = probe", "o:Touch()");
}
BENCHMARK(BM_EmptyMethodCall)->Unit(benchmark::kMicrosecond);

// An engine object's method inherited from Object (a handle check and a
// base walk on top of the call).
void BM_InheritedMethodCall(benchmark::State& state) {
    TestRuntime rt;
    LuaState lua;
    BuildScene(lua);
    RunLocalLoop(state, lua, "local o = t", "o:GetInstanceID()");
}
BENCHMARK(BM_InheritedMethodCall)->Unit(benchmark::kMicrosecond);

void BM_Anchor_TableFieldRead(benchmark::State& state) {
    LuaState lua;
    MustRun(lua, "plain = {childCount = 3}");
    RunLocalLoop(state, lua, "local o = plain", "x = o.childCount");
}
BENCHMARK(BM_Anchor_TableFieldRead)->Unit(benchmark::kMicrosecond);

void BM_ChildCountRead(benchmark::State& state) {
    TestRuntime rt;
    LuaState lua;
    BuildScene(lua);
    RunLocalLoop(state, lua, "local o = t", "x = o.childCount");
}
BENCHMARK(BM_ChildCountRead)->Unit(benchmark::kMicrosecond);

// Transform reading Component's isActiveAndEnabled.
void BM_InheritedPropertyRead(benchmark::State& state) {
    TestRuntime rt;
    LuaState lua;
    BuildScene(lua);
    RunLocalLoop(state, lua, "local o = t", "x = o.isActiveAndEnabled");
}
BENCHMARK(BM_InheritedPropertyRead)->Unit(benchmark::kMicrosecond);

void BM_Anchor_TableConstructor(benchmark::State& state) {
    LuaState lua;
    RunLocalLoop(state, lua, "local px, py, pz = 1, 2, 3", "x = {x = px, y = py, z = pz}");
}
BENCHMARK(BM_Anchor_TableConstructor)->Unit(benchmark::kMicrosecond);

void BM_PositionRead(benchmark::State& state) {
    TestRuntime rt;
    LuaState lua;
    BuildScene(lua);
    RunLocalLoop(state, lua, "local o = t", "x = o.position");
}
BENCHMARK(BM_PositionRead)->Unit(benchmark::kMicrosecond);

}  // namespace

VELOR_LUA_BINDINGS(BenchProbe) {
    engine::lua::Class<BenchProbe>("BenchProbe").Constructor<>().Method("Touch", &BenchProbe::Touch);
}

// ---- the limits' cost: the same work with the limits off (0) and on (1) ----

LuaState::Limits LimitsOf(const benchmark::State& state) {
    LuaState::Limits limits;
    if (state.range(0) == 0) {
        limits.memoryBytes = 0;
        limits.entrySeconds = 0;  // no count hook
    }
    return limits;
}

void BM_LimitsCallEmpty(benchmark::State& state) {
    LuaState lua(LimitsOf(state));
    MustRun(lua, "function empty() end");
    LuaFunction f = Global(lua, "empty");
    for (auto _ : state) benchmark::DoNotOptimize(f.Call());
}
BENCHMARK(BM_LimitsCallEmpty)->Arg(0)->Arg(1);

// Pure Lua arithmetic and table traffic: where a per-instruction cost shows most.
void BM_LimitsPlainLoop(benchmark::State& state) {
    LuaState lua(LimitsOf(state));
    MustRun(lua, "t = {position = {x = 1, y = 2, z = 3}}");
    RunLoop(state, lua, "x = t.position");
}
BENCHMARK(BM_LimitsPlainLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_LimitsPositionReads(benchmark::State& state) {
    TestRuntime rt;
    LuaState lua(LimitsOf(state));
    BuildScene(lua);
    RunLoop(state, lua, "x = t.position");
}
BENCHMARK(BM_LimitsPositionReads)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Allocation-heavy plain Lua (a fresh table per iteration), for the counting allocator.
void BM_LimitsTableChurn(benchmark::State& state) {
    LuaState lua(LimitsOf(state));
    RunLoop(state, lua, "x = {i, i, i}");
}
BENCHMARK(BM_LimitsTableChurn)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
