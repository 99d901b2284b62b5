// A frame with 1,000 Lua-scripted components that define Update, beside
// its anchors measured in the same run: the same frame with the components'
// objects but no script Update, and 1,000 protected calls of the same Lua
// function straight from C++.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/LuaBehaviour.h"
#include "app/LuaManager.h"
#include "engine/core/GameObject.h"
#include "engine/host/TestRuntime.h"
#include "engine/log/LogCapture.h"
#include "resources/ResourcesManager.h"

using namespace engine;

namespace {

constexpr int kComponents = 1000;

constexpr const char* kCounter = R"lua(
local C = {}
C.__index = C
function C.New() return setmetatable({ n = 0 }, C) end
function C:Update() self.n = self.n + 1 end
return C
)lua";

constexpr const char* kIdle = R"lua(
local C = {}
C.__index = C
function C.New() return setmetatable({ n = 0 }, C) end
return C
)lua";

void Write(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A package with empty entry modules, a runtime over it and the sub-game
// environment made.
struct Host {
    std::filesystem::path root = MakeTempFolder("velor-bench-lua");
    std::unique_ptr<TestRuntime> rt;
    std::unique_ptr<LogCapture> quiet;

    Host() {
        Write(root / "app.json", R"({"productName": "Bench"})");
        Write(root / "Resources/LuaScripts/CommonMain.lua", "");
        Write(root / "Resources/LuaScripts/GameMain.lua", "GameMain = { Start = function() end }");
        Write(root / "Resources/LuaEnvStarter.prefab",
              R"({"objects": [{"name": "LuaEnvStarter", "components": [{"type": "LuaEnvStarter", "fields": {}}]}]})");
        rt = std::make_unique<TestRuntime>(root);
        quiet = std::make_unique<LogCapture>();
        AssetBundleBrowser::AssetBundlePacker::ResourcesManager::SetGameFolderName("bench");
        if (!LuaManager::Instance() || !LuaManager::Instance()->GetLuaEnv()) {
            std::fprintf(stderr, "no Lua environment\n");
            std::abort();
        }
    }
    ~Host() {
        quiet.reset();
        rt.reset();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    void Populate(const char* script) {
        Ref<TextAsset> text(Asset::Create<TextAsset>(script, "Counter"));
        for (int i = 0; i < kComponents; ++i) {
            GameObject* go = GameObject::Create("C" + std::to_string(i));
            go->SetActive(false);
            go->AddComponent<LuaBehaviour>()->luaScript = text;
            go->SetActive(true);
        }
        rt->StepFrames(2);  // Start
    }
};

// One iteration: one frame; items are scripted Update calls.
void BM_Frame_1000ScriptedUpdates(benchmark::State& state) {
    Host host;
    host.Populate(kCounter);
    for (auto _ : state) host.rt->StepFrame();
    state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(BM_Frame_1000ScriptedUpdates)->Unit(benchmark::kMicrosecond);

// Anchor: the same objects and scripts without Update: the frame around
// the calls.
void BM_Anchor_Frame_1000ScriptsWithoutUpdate(benchmark::State& state) {
    Host host;
    host.Populate(kIdle);
    for (auto _ : state) host.rt->StepFrame();
    state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(BM_Anchor_Frame_1000ScriptsWithoutUpdate)->Unit(benchmark::kMicrosecond);

// Anchor: 1,000 protected calls of the same Update from C++, no component.
void BM_Anchor_1000DirectCalls(benchmark::State& state) {
    Host host;
    LuaState& env = *LuaManager::Instance()->GetLuaEnv();
    env.DoString(std::string("Counter = (function() ") + kCounter + " end)() inst = Counter.New()", "bench");
    env.DoString("update = Counter.Update", "bench");
    LuaFunction update(env.GetGlobal("update"));
    LuaRef instance = env.GetGlobal("inst");
    for (auto _ : state)
        for (int i = 0; i < kComponents; ++i) benchmark::DoNotOptimize(update.Call(instance));
    state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(BM_Anchor_1000DirectCalls)->Unit(benchmark::kMicrosecond);

}  // namespace
