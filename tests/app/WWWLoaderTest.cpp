/*
 * Runs CoroutineRunner's WWWLoader against a local HTTP server, from C++ and from Lua. A routine
 * makes progress as frames are stepped, so each test starts its downloads and then steps until the
 * callback has left its mark.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/CoroutineRunner.h"
#include "engine/core/GameObject.h"
#include "engine/lua/Binder.h"
#include "engine/lua/LuaState.h"
#include "support/LuaScripts.h"
#include "support/NetTest.h"

using namespace engine;

namespace {

class WWWLoaderTest : public RuntimeLuaTest {
protected:
    void SetUp() override {
        RuntimeLuaTest::SetUp();
        runner = GameObject::Create("Runner")->AddComponent<CoroutineRunner>();
        server.WriteFile("a.txt", "loaded");
    }
    CoroutineRunner* runner = nullptr;
    loopback::LoopbackServer server;
};

TEST_F(WWWLoaderTest, CallsBackWithTheFinishedRequestWhateverItsOutcome) {
    std::vector<std::string> seen;
    for (const char* path : {"/a.txt", "/missing.txt"}) {
        runner->StartCoroutine(CoroutineRunner::WWWLoader(server.Url(path), [&](std::shared_ptr<WebRequest> r) {
            seen.push_back(std::to_string(r->isDone()) + " " + std::to_string(r->responseCode()) + " " +
                           r->downloadHandler()->text());
        }));
    }
    ASSERT_TRUE(nettest::StepUntil(rt(), [&] { return seen.size() == 2; }));
    // The two downloads run side by side and may finish in either order; sorting puts the 200
    // before the 404.
    std::sort(seen.begin(), seen.end());
    // The 404 also reaches the callback as a finished request, with the server's error text as its
    // body.
    EXPECT_EQ(seen, (std::vector<std::string>{"1 200 loaded", "1 404 404 Not Found"}));
}

TEST_F(WWWLoaderTest, ScriptsStartItAsARoutine) {
    lua::Push(lua->raw(), static_cast<Object*>(runner));
    lua_setglobal(lua->raw(), "runner");
    lua->SetGlobal("url", server.Url("/a.txt"));
    // WWWLoader refuses the plain path "/etc/hostname" while the routine is being made, so pcall
    // catches the error at once; select(2, ...) keeps its message, which names the path.
    Script(R"lua(
        runner:StartCoroutine(CoroutineRunner.WWWLoader(url, function(req) got = req.downloadHandler.text end))
        refused = select(2, pcall(CoroutineRunner.WWWLoader, "/etc/hostname", function() end))
    )lua");
    ASSERT_TRUE(nettest::StepUntil(rt(), [&] { return Global("got") != "<none>"; }));
    EXPECT_EQ(Global("got"), "loaded");
    EXPECT_NE(Global("refused").find("/etc/hostname"), std::string::npos) << Global("refused");
}

}  // namespace
