#include <string>
#include <vector>

#include "engine/log/Debug.h"
#include "engine/core/Object.h"
#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"

namespace engine {
namespace {

// Debug.Log(message, context?): any Lua value, logged as tostring() shows it
// (so nil, tables and vectors log too). The optional second argument is the
// engine object the message is about.
template <LogType kType>
int LogValue(lua_State* L) {
    luaL_checkany(L, 1);
    const int nargs = lua_gettop(L);
    luaL_tolstring(L, 1, nullptr);  // before any C++ local: it may raise
    return lua::RunBound(L, "Debug.Log", [nargs](lua_State* L) -> int {
        const Object* context = nargs >= 2 ? lua::CheckClassPtr<Object>(L, 2, true) : nullptr;
        std::size_t len = 0;
        const char* text = lua_tolstring(L, nargs + 1, &len);
        Debug::logger().Log(kType, std::string_view(text, len), context);
        return 0;
    });
}

// Debug.LogFormat("{0} of {1}", a, b): each argument as tostring() shows it.
template <LogType kType>
int LogFormatted(lua_State* L) {
    const int nargs = lua_gettop(L);
    if (lua_type(L, 1) != LUA_TSTRING) return luaL_argerror(L, 1, "format string expected");
    for (int i = 2; i <= nargs; ++i) luaL_tolstring(L, i, nullptr);  // copies at nargs+1..
    return lua::RunBound(L, "Debug.LogFormat", [nargs](lua_State* L) -> int {
        std::vector<std::string> args;
        for (int i = nargs + 1; i <= lua_gettop(L); ++i) {
            std::size_t len = 0;
            const char* s = lua_tolstring(L, i, &len);
            args.emplace_back(s, len);
        }
        Debug::logger().Log(kType, FormatIndexedArgs(lua::CheckStringView(L, 1), args));
        return 0;
    });
}

// Debug.Assert(condition, message?): Lua truthiness, like `assert`.
int AssertThunk(lua_State* L) {
    luaL_checkany(L, 1);
    const int nargs = lua_gettop(L);
    if (lua_toboolean(L, 1)) return 0;
    if (nargs >= 2) luaL_tolstring(L, 2, nullptr);
    else lua_pushliteral(L, "Assertion failed");
    return lua::RunBound(L, "Debug.Assert", [nargs](lua_State* L) -> int {
        const Object* context = nargs >= 3 ? lua::CheckClassPtr<Object>(L, 3, true) : nullptr;
        std::size_t len = 0;
        const char* text = lua_tolstring(L, -1, &len);
        Debug::logger().Log(LogType::Assert, std::string_view(text, len), context);
        return 0;
    });
}

}  // namespace

VELOR_LUA_BINDINGS(Debug) {
    using namespace lua;
    Class<Debug>("Debug")
        .RawStatic("Log", &LogValue<LogType::Log>)
        .RawStatic("LogWarning", &LogValue<LogType::Warning>)
        .RawStatic("LogError", &LogValue<LogType::Error>)
        // A Lua error value (the message pcall answers) logged as an exception.
        .RawStatic("LogException", &LogValue<LogType::Exception>)
        .RawStatic("LogAssertion", &LogValue<LogType::Assert>)
        .RawStatic("LogFormat", &LogFormatted<LogType::Log>)
        .RawStatic("LogWarningFormat", &LogFormatted<LogType::Warning>)
        .RawStatic("LogErrorFormat", &LogFormatted<LogType::Error>)
        .RawStatic("Assert", &AssertThunk)
        .StaticProperty("logEnabled", &Debug::logEnabled, &Debug::set_logEnabled);

    using T = LogType;
    Enum<T>();
}

}  // namespace engine
