#pragma once
// Running Lua chunks from tests. A chunk that must succeed fails the test
// with the Lua error and its traceback; a chunk that must fail answers its
// error message, for the test to check.
//
// Fixtures that own their state by value derive from LuaScripts; fixtures
// whose state must live inside the test's runtime derive from
// RuntimeLuaTest; others call the free functions.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/lua/LuaState.h"
#include "support/RuntimeTest.h"

namespace luatest {

inline void Script(engine::LuaState& lua, const std::string& code) {
    ASSERT_TRUE(lua.DoString(code, "test")) << lua.lastError().message << "\n" << lua.lastError().traceback;
}

inline std::string Fail(engine::LuaState& lua, const std::string& code) {
    EXPECT_FALSE(lua.DoString(code, "test", false)) << code;
    return lua.lastError().message;
}

}  // namespace luatest

class LuaScripts {
protected:
    void Script(const std::string& code) { luatest::Script(lua, code); }
    std::string Fail(const std::string& code) { return luatest::Fail(lua, code); }

    engine::LuaState lua;
};

// A Lua state made after the test's runtime and ended before it. A fixture
// that clears statics of its own resets `lua` first, then calls TearDown.
class RuntimeLuaTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        lua = std::make_unique<engine::LuaState>();
    }
    void TearDown() override {
        lua.reset();
        RuntimeTest::TearDown();
    }
    void Script(const std::string& code) { luatest::Script(*lua, code); }
    std::string Fail(const std::string& code) { return luatest::Fail(*lua, code); }
    std::string Global(const char* name) { return lua->GetGlobal(name).AsString().value_or("<none>"); }

    std::unique_ptr<engine::LuaState> lua;
};
