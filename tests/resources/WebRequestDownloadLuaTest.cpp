// The resumable download driven from Lua: a routine waits with StartYield,
// callbacks arrive on the main thread, codes read by name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/CoroutineRunner.h"
#include "engine/core/GameObject.h"
#include "engine/lua/Binder.h"
#include "engine/lua/LuaState.h"
#include "resources/WebRequestDownload.h"
#include "support/LuaScripts.h"
#include "support/NetTest.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Gives the scripts three globals: host, a component that can start coroutines, base, the loopback
// server's address, and root, the folder to download into. The base SetUp has to run first,
// because the Lua state and the runtime are used right after it.
class WebRequestDownloadScripts : public RuntimeLuaTest {
protected:
    void SetUp() override {
        RuntimeLuaTest::SetUp();
        auto* host = GameObject::Create("Host")->AddComponent<CoroutineRunner>();
        lua::Push(lua->raw(), static_cast<Object*>(host));
        lua_setglobal(lua->raw(), "host");
        lua->SetGlobal("base", server.Url("/"));
        lua->SetGlobal("root", (rt().dataPath() / "dl").string());
    }
    // Steps the runtime while it waits, since a Lua routine and callbacks bound to the main thread
    // need frames to move on.
    bool StepUntil(const std::function<bool()>& done) { return nettest::StepUntil(rt(), done, 20); }
    loopback::LoopbackServer server;
};

// Script returns while the routine is still waiting, so the rest happens inside StepUntil. The
// second Start passes no notify, so notified stays at 50000 from a.bin, while fullName already
// names missing.bin although that run failed. The inner loops also wait for the callbacks, which
// may come after isDone turns true. Progress is a float, hence "1.0" in the last string.
TEST_F(WebRequestDownloadScripts, ARoutineWaitsForTheRunAndCallbacksComeOnTheMainThread) {
    server.WriteFile("a.bin", std::string(50000, 'a'));
    Script(R"lua(
        out = {}
        local D = AssetBundleBrowser.WebRequestDownload
        local codes = D.ErrorCodeEnum
        local d = D(base)
        local notified, lastProgress = 0, 0
        host:StartCoroutine(function()
            coroutine.yield(d:StartYield(root, "a.bin", 0, function(self, bytes, speed, progress)
                notified = notified + bytes
                lastProgress = progress
                assert(self == d)
            end, nil, 0))
            out[#out + 1] = tostring(d.isDone) .. " " .. tostring(d.errorCode == codes.None) .. " " .. d.length
            local failed
            d:Start(root, "missing.bin", 0, nil, function(self) failed = self.errorCode end)
            while not d.isDone or failed == nil do coroutine.yield() end
            out[#out + 1] = tostring(failed == codes.NotFound) .. " " .. D.TIMEOUT_TIME
            while notified < 50000 or lastProgress < 1 do coroutine.yield() end
            out[#out + 1] = notified .. " " .. lastProgress .. " " .. d.fullName
            done = true
        end)
    )lua");
    // The global done is unset until the routine's last line, and value_or turns that into false.
    ASSERT_TRUE(StepUntil([&] { return lua->GetGlobal("done").AsBool().value_or(false); }));
    Script("r1, r2, r3 = out[1], out[2], out[3]");
    EXPECT_EQ(Global("r1"), "true true 50000");
    EXPECT_EQ(Global("r2"), "true 30000");
    EXPECT_EQ(Global("r3"), "50000 1.0 " + (rt().dataPath() / "dl" / "missing.bin").string());
    std::ifstream in(rt().dataPath() / "dl" / "a.bin", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string(50000, 'a'));
}

// The refusal is raised by Start itself as a Lua error, so Fail gets the message without any
// stepping.
TEST_F(WebRequestDownloadScripts, AFolderOutsideTheScriptFoldersIsRefused) {
    const std::string err = Fail(R"lua(
        local d = AssetBundleBrowser.WebRequestDownload(base)
        d:Start("/etc", "passwd", 0)
    )lua");
    EXPECT_NE(err.find("path refused"), std::string::npos) << err;
}

}  // namespace
