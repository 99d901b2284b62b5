#pragma once
// Scripts against a loopback server: the globals "runner" (a routine
// runner on a scene object) and "origin" (the server's address) are set.
#include "app/CoroutineRunner.h"
#include "engine/core/GameObject.h"
#include "engine/lua/Binder.h"
#include "support/LuaScripts.h"
#include "support/NetTest.h"

class ScriptedNetTest : public RuntimeLuaTest {
protected:
    void SetUp() override {
        RuntimeLuaTest::SetUp();
        auto* runner = engine::GameObject::Create("Runner")->AddComponent<CoroutineRunner>();
        engine::lua::Push(lua->raw(), static_cast<engine::Object*>(runner));
        lua_setglobal(lua->raw(), "runner");
        lua->SetGlobal("origin", server.origin());
    }
    // Steps frames until the script has set the global (at most `seconds`).
    bool StepUntilGlobal(const char* name, double seconds = 10) {
        return nettest::StepUntil(rt(), [&] { return Global(name) != "<none>"; }, seconds);
    }

    loopback::LoopbackServer server;
};
