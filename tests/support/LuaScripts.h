#pragma once
// Running Lua chunks from tests. A chunk that must succeed fails the test
// with the Lua error and its traceback; a chunk that must fail answers its
// error message, for the test to check.
//
// Fixtures that own their state by value derive from LuaScripts; fixtures
// that must end the state at a time of their own call the free functions.
#include <gtest/gtest.h>

#include <string>

#include "engine/lua/LuaState.h"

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
