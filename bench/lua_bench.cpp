// Costs of crossing between C++ and Lua: a call into Lua, property reads
// through the bindings, and a frame's worth of transform.position reads
// against the same loop over plain Lua tables.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/host/TestRuntime.h"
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

}  // namespace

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
