/*
 * Tests the wrapper around a Lua state: what scripts can reach, how modules load, how errors are
 * reported, how calls and references behave, and what is left once a state is disposed. The usual
 * path is to run Lua text through DoString, let it store its results in globals, and read those
 * back with GetGlobal. Tests that watch the log declare the capture before the state, so it is
 * destroyed later and also sees what closing the state logs. References are tied to the state they
 * came from, and the disposal tests check that they notice its end, even when a new state takes
 * over its address.
 */
#include "engine/lua/LuaState.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <lua.hpp>

#include "engine/log/LogCapture.h"
#include "engine/lua/LuaGuard.h"

namespace engine {
namespace {

// Runs `expr` in the state and answers its truth; a failing chunk is false.
bool Eval(LuaState& lua, const std::string& expr) {
    // The and/or pair turns any Lua value into a real boolean, so that AsBool can read it. A chunk
    // that fails here is also logged, which the tests can see in their error counts.
    if (!lua.DoString("__result = (" + expr + ") and true or false", "eval")) return false;
    return lua.GetGlobal("__result").AsBool().value_or(false);
}

// A loader over an in-memory folder, recording every module it is asked for.
struct MemoryLoader {
    std::string tag;
    std::string folder;
    std::map<std::string, std::string> files;  // module name -> text
    // Not owned. Several loaders can share one list, which then shows the order in which they were
    // asked.
    std::vector<std::string>* calls;

    std::optional<std::string> operator()(const std::string& module, std::string& chunkName) const {
        // Recorded before the lookup, so that misses are listed too.
        calls->push_back(tag + ":" + module);
        auto it = files.find(module);
        if (it == files.end()) return std::nullopt;
        std::string path = module;
        for (char& c : path)
            if (c == '.') c = '/';
        // Lua takes a chunk name starting with '@' for a file name and shows it without the sign
        // and without [string "..."]. In folder "LuaScripts/", ui.Menu becomes
        // "@LuaScripts/ui/Menu.lua". The name is set only on a hit.
        chunkName = "@" + folder + path + ".lua";
        return it->second;
    }
};

TEST(LuaStateSandbox, OnlySafeLibrariesRemain) {
    LogCapture log;
    LuaState lua;
    // Each entry is one Lua expression that must be true. Where load refuses a binary chunk it
    // returns nil and a message, two values instead of one function, which is what select('#',
    // ...) == 2 checks. Asking for mode 'b' explicitly must not help either. A new state has a
    // single entry in package.searchers.
    const char* const kTrue[] = {
        "io == nil",
        "package.loaded.io == nil",
        "dofile == nil",
        "loadfile == nil",
        "package.path == ''",
        "package.cpath == ''",
        "package.loadlib == nil",
        "package.searchpath == nil",
        "#package.searchers == 1",
        "os.execute == nil and os.exit == nil and os.getenv == nil",
        "os.remove == nil and os.rename == nil and os.tmpname == nil",
        "os.setlocale == nil",
        "type(os.time) == 'function' and type(os.clock) == 'function'",
        "type(os.date) == 'function' and type(os.difftime) == 'function'",
        "package.loaded.os == os",
        "type(debug.traceback) == 'function'",
        "debug.getinfo == nil and debug.sethook == nil and debug.setupvalue == nil",
        "package.loaded.debug == debug",
        "type(coroutine.wrap) == 'function' and type(utf8.char) == 'function'",
        "type(string.format) == 'function' and type(table.concat) == 'function'",
        "math.maxinteger == 0x7fffffffffffffff",
        "require('string') == string",
        "load('return 40 + 2')() == 42",
        // The environment argument still reaches the chunk.
        "load('return x', 'c', 'bt', {x = 7})() == 7",
        "select('#', load(string.dump(function() return 1 end))) == 2",
        "select(2, load(string.dump(function() return 1 end), 'b', 'b')):find('binary') ~= nil",
        "not pcall(require, 'socket.core')",
    };
    for (const char* expr : kTrue) EXPECT_TRUE(Eval(lua, expr)) << expr << "\n" << log.Dump();
    // A chunk that raised would have been logged by Eval, so this also rules out errors behind the
    // answers.
    EXPECT_EQ(log.ErrorCount(), 0) << log.Dump();
}

TEST(LuaStateSandbox, PrintGoesToTheLog) {
    LogCapture log;
    LuaState lua;
    // The arguments are joined by tabs into one log entry, and nil and true are written out as by
    // tostring.
    ASSERT_TRUE(lua.DoString("print('hello', 1, nil, true)"));
    EXPECT_TRUE(log.Contains(LogType::Log, "hello\t1\tnil\ttrue")) << log.Dump();
}

// Gives each test a state and two loaders that write to one call list. The tests fill the file
// maps first, then call Install.
class LuaStateRequire : public ::testing::Test {
protected:
    void SetUp() override {
        first.tag = "first";
        first.folder = "LuaScripts/";
        first.calls = &calls;
        second.tag = "second";
        second.folder = "Assets/MainApp/LuaScripts/";
        second.calls = &calls;
    }
    void Install() {
        // The order of these two calls is the search order, and the labels appear in the message
        // for a missing module.
        lua.AddLoader(first, "built-in");
        lua.AddLoader(second, "pack");
    }

    LogCapture log;
    LuaState lua;
    std::vector<std::string> calls;
    MemoryLoader first, second;
};

TEST_F(LuaStateRequire, LoadersAreTriedInOrderAndTheFirstTextWins) {
    first.files["GameMain"] = "return { from = 'built-in', args = {...} }";
    second.files["GameMain"] = "return { from = 'pack' }";
    second.files["ui.Menu"] = "return { from = 'pack', args = {...} }";
    Install();

    ASSERT_TRUE(lua.DoString("gm = require('GameMain'); menu = require('ui.Menu')")) << log.Dump();
    // GameMain is found by the first loader, so the second is not asked for it. ui.Menu misses in
    // the first and falls through to the second.
    EXPECT_EQ(calls, (std::vector<std::string>{"first:GameMain", "first:ui.Menu", "second:ui.Menu"}));
    EXPECT_TRUE(Eval(lua, "gm.from == 'built-in' and menu.from == 'pack'"));
    // The chunk gets the module name and where it came from, like a file module.
    EXPECT_TRUE(Eval(lua, "gm.args[1] == 'GameMain' and gm.args[2] == 'LuaScripts/GameMain.lua'"));
    EXPECT_TRUE(Eval(lua, "menu.args[2] == 'Assets/MainApp/LuaScripts/ui/Menu.lua'"));
}

TEST_F(LuaStateRequire, ModulesAreCachedUntilForgotten) {
    // The global hits counts how often the module text really runs.
    first.files["Counter"] = "hits = (hits or 0) + 1; return { n = hits }";
    Install();

    ASSERT_TRUE(lua.Require("Counter"));
    ASSERT_TRUE(lua.Require("Counter"));
    ASSERT_TRUE(lua.DoString("assert(require('Counter').n == 1)"));
    // Two calls from C++ and one from Lua share the same cache, so the loader was asked once.
    EXPECT_EQ(calls, std::vector<std::string>{"first:Counter"});

    // Clearing the entry in package.loaded is the way to forget a module. The next Require runs
    // the text again and hits becomes 2.
    ASSERT_TRUE(lua.DoString("package.loaded['Counter'] = nil"));
    ASSERT_TRUE(lua.Require("Counter"));
    EXPECT_EQ(lua.GetGlobal("hits").AsInteger(), 2);
    EXPECT_EQ(log.ErrorCount(), 0) << log.Dump();
}

TEST_F(LuaStateRequire, PreloadComesBeforeTheLoaders) {
    first.files["Shared"] = "return 'from loader'";
    Install();
    ASSERT_TRUE(lua.DoString("package.preload['Shared'] = function() return 'preloaded' end"));
    ASSERT_TRUE(lua.DoString("assert(require('Shared') == 'preloaded')")) << log.Dump();
    // Not even the first loader was asked, although it has a module of that name.
    EXPECT_TRUE(calls.empty());
}

// Errors must point to the script's path and line, not to a string chunk. The module text is split
// so that error() stands on its third line.
TEST_F(LuaStateRequire, ChunkNamesShowInTracebacks) {
    second.files["game.Boss"] =
        "local M = {}\n"
        "function M.Attack()\n"
        "  error('boss exploded')\n"
        "end\n"
        "return M\n";
    Install();

    EXPECT_FALSE(lua.DoString("require('game.Boss').Attack()", "chunk"));
    EXPECT_EQ(lua.lastError().message,
              "Assets/MainApp/LuaScripts/game/Boss.lua:3: boss exploded");
    const std::string& trace = lua.lastError().traceback;
    EXPECT_NE(trace.find("stack traceback:"), std::string::npos) << trace;
    // The match stops after "in ", which leaves open how Lua words the function's name.
    EXPECT_NE(trace.find("Assets/MainApp/LuaScripts/game/Boss.lua:3: in "), std::string::npos)
        << trace;
    // DoString's chunk name has no '@', so Lua shows it in the [string "..."] form.
    EXPECT_NE(trace.find("[string \"chunk\"]:1: in main chunk"), std::string::npos) << trace;
}

// The message names the preload table and then each loader by number and label, so that a reader
// can tell which places were searched.
TEST_F(LuaStateRequire, MissingModuleListsEverySearcher) {
    Install();
    EXPECT_FALSE(lua.Require("nowhere.Thing"));
    const std::string& msg = lua.lastError().message;
    EXPECT_NE(msg.find("module 'nowhere.Thing' not found:"), std::string::npos) << msg;
    EXPECT_NE(msg.find("no field package.preload['nowhere.Thing']"), std::string::npos) << msg;
    EXPECT_NE(msg.find("no module 'nowhere.Thing' in loader #1 (built-in)"), std::string::npos)
        << msg;
    EXPECT_NE(msg.find("no module 'nowhere.Thing' in loader #2 (pack)"), std::string::npos)
        << msg;
    // The failed Require is logged once, not once per loader.
    EXPECT_EQ(log.ErrorCount(), 1) << log.Dump();
}

// Four ways for require to fail: no such module, text that does not compile, text that raises
// while running, and a loader that throws a C++ exception. Each must reach pcall as an ordinary
// Lua error.
TEST_F(LuaStateRequire, FailuresAreCatchableByPcall) {
    first.files["Broken"] = "return {";                 // syntax error
    first.files["Raises"] = "error('init failed')";     // error while running
    first.files["Fine"] = "return 1";
    Install();
    // Comes third, after the two from Install, and is asked only for modules that neither of them
    // has. It is added without a label.
    lua.AddLoader([](const std::string& module, std::string&) -> std::optional<std::string> {
        if (module == "Throws") throw std::runtime_error("pack index unreadable");
        return std::nullopt;
    });

    struct Case {
        const char* module;
        const char* messagePart;
    } cases[] = {
        {"missing", "module 'missing' not found"},
        {"Broken", "error loading module 'Broken':\n\tLuaScripts/Broken.lua:1:"},
        {"Raises", "LuaScripts/Raises.lua:1: init failed"},
        {"Throws", "pack index unreadable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        lua.SetGlobal("name", c.module);
        ASSERT_TRUE(lua.DoString("ok, err = pcall(require, name)")) << log.Dump();
        // AsBool gives an optional, so comparing with false also demands that ok is a real boolean
        // and not nil.
        EXPECT_EQ(lua.GetGlobal("ok").AsBool(), false);
        std::string err = lua.GetGlobal("err").AsString().value_or("");
        EXPECT_NE(err.find(c.messagePart), std::string::npos) << err;
    }
    // Errors that a script catches itself do not reach the log.
    EXPECT_EQ(log.ErrorCount(), 0) << log.Dump();
    // Still usable afterwards.
    EXPECT_TRUE(lua.Require("Fine"));
}

// A failing chunk makes DoString answer false, leaves exactly one log entry and does not spoil the
// state for later chunks. Error values that are not strings need a readable message too: a table
// with __tostring uses it, and one without is described by its type.
TEST(LuaStateErrors, ScriptErrorIsLoggedOnceWithTracebackAndTheHostGoesOn) {
    struct Case {
        const char* code;
        const char* messagePart;
        bool hasTraceback;
    } cases[] = {
        {"local t = nil\nlocal x = t.field", "[string \"chunk\"]:2: attempt to index a nil value",
         true},
        {"error({})", "(error object is a table value)", true},
        {"error(setmetatable({}, {__tostring = function() return 'custom' end}))", "custom", true},
        {"error(42)", "42", true},
        {"this is not lua", "[string \"chunk\"]:1: syntax error", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // A new capture and state for each case keep the error counts exact.
        LogCapture log;
        LuaState lua;
        EXPECT_FALSE(lua.DoString(c.code, "chunk"));
        ASSERT_EQ(log.ErrorCount(), 1) << log.Dump();
        const std::string& line = log.entries().front().message;
        // rfind from position 0 can only match at the start, so this is a test for the prefix.
        EXPECT_EQ(line.rfind("LUA ERROR: ", 0), 0u) << line;
        EXPECT_NE(line.find(c.messagePart), std::string::npos) << line;
        EXPECT_EQ(line.find("\nstack traceback:\n") != std::string::npos, c.hasTraceback) << line;

        EXPECT_TRUE(lua.DoString("alive = 1"));
        EXPECT_EQ(lua.GetGlobal("alive").AsInteger(), 1);
        // Still 1: the later successful chunk added no error.
        EXPECT_EQ(log.ErrorCount(), 1);
    }
}

TEST(LuaStateErrors, QuietModeKeepsTheErrorWithoutLogging) {
    LogCapture log;
    LuaState lua;
    // The last argument turns off logging only; lastError still receives the message and the
    // traceback.
    EXPECT_FALSE(lua.DoString("error('quiet one')", "chunk", false));
    EXPECT_NE(lua.lastError().message.find("quiet one"), std::string::npos);
    EXPECT_FALSE(lua.lastError().traceback.empty());
    EXPECT_FALSE(lua.Require("absent", false));
    EXPECT_TRUE(log.empty()) << log.Dump();
}

TEST(LuaStateCall, CallGlobalPassesSimpleTypes) {
    LogCapture log;
    LuaState lua;
    // Describe uses select('#', ...) because the last argument is nil, which the length of a table
    // would not count. math.type answers nil for anything but a number, so type is used for the
    // rest.
    ASSERT_TRUE(lua.DoString(
        "function Describe(...)\n"
        "  local out = {}\n"
        "  for i = 1, select('#', ...) do\n"
        "    local v = select(i, ...)\n"
        "    out[i] = (math.type(v) or type(v)) .. '=' .. tostring(v)\n"
        "  end\n"
        "  seen = table.concat(out, ',')\n"
        "end\n"
        "GameMain = { Start = function(n) started = n end }"));
    // An int arrives as a Lua integer and a float as a Lua float. 2.5 has an exact binary form, so
    // it prints the same after widening. nullptr arrives as nil and still counts as an argument.
    ASSERT_TRUE(lua.CallGlobal("Describe", 3, 2.5f, true, "txt", std::string("s"), nullptr));
    EXPECT_EQ(lua.GetGlobal("seen").AsString(),
              "integer=3,float=2.5,boolean=true,string=txt,string=s,nil=nil");
    // A dotted name is followed through tables: first the global GameMain, then its field Start.
    ASSERT_TRUE(lua.CallGlobal("GameMain.Start", 5));
    EXPECT_EQ(lua.GetGlobal("started").AsInteger(), 5);
    EXPECT_EQ(log.ErrorCount(), 0) << log.Dump();
}

// Hosts may call optional hooks by name, so a missing one gives false without a log entry. The
// same goes for a value that is not callable, a path that runs through nil, and the empty name.
TEST(LuaStateCall, AbsentGlobalsAnswerFalseQuietly) {
    LogCapture log;
    LuaState lua;
    ASSERT_TRUE(lua.DoString("NotAFunction = 3; Tbl = {}"));
    for (const char* name : {"Missing", "NotAFunction", "Tbl.Missing", "Missing.Deeper", ""})
        EXPECT_FALSE(lua.CallGlobal(name, 1)) << name;
    // A strict global table raises on unknown names; still just absent.
    ASSERT_TRUE(lua.DoString(
        "setmetatable(_G, {__index = function(_, k) error('undeclared ' .. k) end})"));
    // The lookup meets the raising __index and must keep that error to itself.
    EXPECT_FALSE(lua.CallGlobal("Update", 0.1, 0.1));
    EXPECT_TRUE(log.empty()) << log.Dump();
    // rawget bypasses the __index above and shows that the lookup did not create the global.
    EXPECT_TRUE(lua.DoString("assert(rawget(_G, 'Update') == nil)"));
}

TEST(LuaStateCall, ErrorsInsideCallsAreLogged) {
    LogCapture log;
    LuaState lua;
    ASSERT_TRUE(lua.DoString("function Update(dt) error('bad frame ' .. dt) end", "CommonMain"));
    EXPECT_FALSE(lua.CallGlobal("Update", 1));
    ASSERT_EQ(log.ErrorCount(), 1) << log.Dump();
    // The number was passed as an integer, so it is joined as "1" and not "1.0".
    EXPECT_TRUE(log.Contains("[string \"CommonMain\"]:1: bad frame 1"));

    LuaFunction update(lua.GetGlobal("Update"));
    ASSERT_FALSE(update.empty());
    // Calling through a held reference reports errors in the same way as CallGlobal and adds the
    // second one.
    EXPECT_FALSE(update.Call(2));
    EXPECT_EQ(log.ErrorCount(), 2);
}

// Works on the raw stack, as lua_pcall does: push the function, then its arguments, then call with
// both counts.
TEST(LuaStateCall, ProtectedCallLeavesResultsOrACleanStack) {
    LogCapture log;
    LuaState lua;
    ASSERT_TRUE(lua.DoString("function Div(a, b) assert(b ~= 0, 'division by zero') return a // b, a % b end"));
    lua_State* L = lua.raw();
    const int top = lua_gettop(L);

    ASSERT_TRUE(lua.GetGlobal("Div").Push());
    lua_pushinteger(L, 17);
    lua_pushinteger(L, 5);
    ASSERT_TRUE(lua.ProtectedCall(2, 2));
    // The function and its two arguments are gone and the two results stand in their place.
    ASSERT_EQ(lua_gettop(L), top + 2);
    // 17 // 5 = 3 lies below 17 % 5 = 2, as the results keep their order.
    EXPECT_EQ(lua_tointeger(L, -2), 3);
    EXPECT_EQ(lua_tointeger(L, -1), 2);
    lua_settop(L, top);

    ASSERT_TRUE(lua.GetGlobal("Div").Push());
    lua_pushinteger(L, 1);
    lua_pushinteger(L, 0);
    EXPECT_FALSE(lua.ProtectedCall(2, 2));
    // After a failure nothing is left over: function, arguments and error message are all off the
    // stack, so callers have nothing to pop.
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_TRUE(log.Contains("division by zero"));
}

// A table with a __call metamethod counts as callable. A number or a missing global gives an empty
// function instead, and calling an empty one just answers false.
TEST(LuaStateCall, LuaFunctionAcceptsOnlyCallables) {
    LuaState lua;
    ASSERT_TRUE(lua.DoString(
        "f = function(x) got = x end\n"
        "callable = setmetatable({}, {__call = function(_, x) got = x * 10 end})\n"
        "n = 1"));
    EXPECT_TRUE(LuaFunction(lua.GetGlobal("n")).empty());
    EXPECT_TRUE(LuaFunction(lua.GetGlobal("absent")).empty());
    EXPECT_FALSE(LuaFunction().Call(1));

    LuaFunction callable(lua.GetGlobal("callable"));
    ASSERT_TRUE(callable.Call(4));
    // The metamethod receives the table itself first, so 4 lands in x and got becomes 4 * 10.
    EXPECT_EQ(lua.GetGlobal("got").AsInteger(), 40);
    // A reference travels back into Lua as the same value.
    LuaFunction f(lua.GetGlobal("f"));
    ASSERT_TRUE(lua.CallGlobal("f", f));
    EXPECT_TRUE(lua.GetGlobal("got").RawEqual(f));
}

TEST(LuaStateRef, CopiesShareOneSlotAndCompareRawly) {
    LuaState lua;
    // eq and eq2 are different tables with a shared __eq that answers true, so == in Lua calls
    // them equal.
    ASSERT_TRUE(lua.DoString(
        "a = {}; b = a; c = {}\n"
        "eq = setmetatable({}, {__eq = function() return true end})\n"
        "eq2 = setmetatable({}, getmetatable(eq))"));
    LuaRef a = lua.GetGlobal("a");
    LuaRef copy = a;
    EXPECT_TRUE(a.RawEqual(copy));
    EXPECT_TRUE(a.RawEqual(lua.GetGlobal("b")));
    EXPECT_FALSE(a.RawEqual(lua.GetGlobal("c")));
    // RawEqual compares identity and does not ask __eq.
    EXPECT_FALSE(lua.GetGlobal("eq").RawEqual(lua.GetGlobal("eq2")));
    // An empty reference and one to a missing global both stand for nil.
    EXPECT_TRUE(LuaRef().RawEqual(lua.GetGlobal("absent")));
    EXPECT_FALSE(a.RawEqual(LuaRef()));
    EXPECT_EQ(a.luaType(), LUA_TTABLE);

    // Dropping references releases their registry slots.
    lua.FullGC();
    lua_State* L = lua.raw();
    lua_pushglobaltable(L);
    {
        std::vector<LuaRef> many;
        // Making a reference leaves the value on the stack, so index -1 stays right throughout the
        // loop and one pop at the end is enough.
        for (int i = 0; i < 1000; ++i) many.emplace_back(L, -1);
    }
    lua_pop(L, 1);
    // Measured after a first batch of 1000 references, so the registry has already grown to that
    // size and its growth is not counted below.
    const double before = lua.memoryKB();
    for (int round = 0; round < 20; ++round) {
        std::vector<LuaRef> many;
        lua_pushglobaltable(L);
        for (int i = 0; i < 1000; ++i) many.emplace_back(L, -1);
        lua_pop(L, 1);
    }
    lua.FullGC();
    // The loop makes 20 * 1000 = 20000 references. Were their slots not given back, the registry
    // would grow far beyond 16 KB.
    EXPECT_LT(lua.memoryKB(), before + 16) << "registry slots are not reused";
}

TEST(LuaStateRef, ValuesRoundTripExactly) {
    LuaState lua;
    // 2^62 + 1 needs more than the 53 bits of precision in a double, which would round it to 2^62.
    // A detour through a float would therefore show.
    const std::int64_t big = (std::int64_t{1} << 62) + 1;
    // The explicit length keeps what follows the first nul; without it the string would end at
    // "nul". The 22 bytes include the literal's closing nul, so one stands at the end as well.
    const std::string bytes("nul\0inside \xE4\xB8\xAD\xE6\x96\x87 end", 22);
    ASSERT_EQ(bytes.size(), 22u);

    lua.SetGlobal("big", big);
    lua.SetGlobal("bytes", bytes);
    ASSERT_TRUE(lua.DoString(
        "function Echo(v) echoed = v end\n"
        "bigType = math.type(big); big2 = big + 0\n"
        "len = #bytes; copy = bytes .. ''\n"
        "fromLua = 'a\\0b\\u{4E2D}'"));
    EXPECT_EQ(lua.GetGlobal("bigType").AsString(), "integer");
    EXPECT_EQ(lua.GetGlobal("big2").AsInteger(), big);
    EXPECT_EQ(lua.GetGlobal("len").AsInteger(), 22);
    EXPECT_EQ(lua.GetGlobal("copy").AsString(), bytes);
    // One byte each for a, nul and b, and three for the UTF-8 form of the character, make 6.
    EXPECT_EQ(lua.GetGlobal("fromLua").AsString(), std::string("a\0b\xE4\xB8\xAD", 6));

    for (std::int64_t v : {big, std::numeric_limits<std::int64_t>::min(),
                           std::numeric_limits<std::int64_t>::max(), std::int64_t{-1}}) {
        ASSERT_TRUE(lua.CallGlobal("Echo", v));
        EXPECT_EQ(lua.GetGlobal("echoed").AsInteger(), v);
    }
    ASSERT_TRUE(lua.CallGlobal("Echo", bytes));
    EXPECT_EQ(lua.GetGlobal("echoed").AsString(), bytes);

    // Reads do not convert between numbers and strings.
    ASSERT_TRUE(lua.DoString("f = 1.5; s = '12'; i = 3"));
    // Lua itself would turn '12' into a number and 3 into a string where needed. These reads
    // answer nullopt instead. The one widening allowed is an integer read as a number.
    EXPECT_EQ(lua.GetGlobal("f").AsInteger(), std::nullopt);
    EXPECT_EQ(lua.GetGlobal("f").AsNumber(), 1.5);
    EXPECT_EQ(lua.GetGlobal("s").AsInteger(), std::nullopt);
    EXPECT_EQ(lua.GetGlobal("i").AsString(), std::nullopt);
    EXPECT_EQ(lua.GetGlobal("i").AsNumber(), 3.0);
}

// Disposal ends the Lua state while the C++ object and the references to it live on. Asking a dead
// reference about itself is silent, whereas using it to push or call is skipped with a log entry.
TEST(LuaStateDispose, ReferencesTurnInvalidAndCallsAreSkipped) {
    LogCapture log;
    // On the heap, so that the object can be destroyed before the references at the end of the
    // test.
    auto lua = std::make_unique<LuaState>();
    ASSERT_TRUE(lua->DoString("t = { 1 }; function f() ran = true end"));
    LuaRef t = lua->GetGlobal("t");
    LuaRef tCopy = t;
    LuaFunction f(lua->GetGlobal("f"));
    ASSERT_TRUE(t.valid());
    ASSERT_TRUE(f.valid());

    lua->Dispose();
    EXPECT_TRUE(lua->disposed());
    EXPECT_EQ(lua->raw(), nullptr);
    EXPECT_FALSE(t.valid());
    EXPECT_FALSE(tCopy.valid());
    EXPECT_EQ(t.state(), nullptr);
    EXPECT_EQ(t.luaType(), LUA_TNONE);
    EXPECT_EQ(t.AsInteger(), std::nullopt);
    // Two copies of one reference are no longer equal once their state is gone.
    EXPECT_FALSE(t.RawEqual(tCopy));
    EXPECT_TRUE(log.empty()) << log.Dump();

    EXPECT_FALSE(t.Push());
    EXPECT_FALSE(f.Call(1, "x"));
    // One entry for the Push and one for the Call.
    EXPECT_EQ(log.CountContaining("calling into a disposed Lua state is skipped"), 2) << log.Dump();

    // The state object itself skips every entry point.
    log.Clear();
    EXPECT_FALSE(lua->DoString("x = 1"));
    EXPECT_FALSE(lua->Require("GameMain"));
    EXPECT_FALSE(lua->CallGlobal("f"));
    EXPECT_FALSE(lua->ProtectedCall(0, 0));
    EXPECT_TRUE(lua->GetGlobal("t").empty());
    lua->AddLoader([](const std::string&, std::string&) { return std::optional<std::string>(); });
    lua->FullGC();
    EXPECT_EQ(lua->memoryKB(), 0.0);
    lua->Dispose();  // twice is fine
    // Nine calls were made on the disposed state and six entries are expected, so some of them
    // stay silent.
    EXPECT_EQ(log.CountContaining("calling into a disposed Lua state is skipped"), 6) << log.Dump();
    EXPECT_EQ(log.ErrorCount(), 0) << log.Dump();

    // The references outlive the state object itself.
    lua.reset();
    // Answering this must not touch the destroyed LuaState.
    EXPECT_FALSE(tCopy.valid());
}

TEST(LuaStateDispose, AReplacementStateAtTheSameAddressIsNotConfused) {
    // An optional builds its value inside itself, so each emplace puts the new state at the same
    // address. An address alone could then not tell a stale reference from a live one.
    std::optional<LuaState> lua;
    lua.emplace();
    LuaState* firstAddress = &*lua;
    const std::uint64_t firstGeneration = lua->generation();
    ASSERT_TRUE(lua->DoString("old = 'old value'"));
    // Optional as well, so that the test can choose the moment at which the stale reference is
    // released.
    std::optional<LuaRef> stale = lua->GetGlobal("old");

    for (int round = 0; round < 3; ++round) {
        lua.reset();
        lua.emplace();
        ASSERT_EQ(&*lua, firstAddress);
        EXPECT_GT(lua->generation(), firstGeneration);
        EXPECT_FALSE(stale->valid());
    }
    // The new state's first reference very likely takes the same registry
    // index as the stale one; releasing the stale one must not free it.
    ASSERT_TRUE(lua->DoString("fresh = 'fresh value'"));
    LuaRef fresh = lua->GetGlobal("fresh");
    // Were this to free the slot of fresh, the next reference could take that slot, and fresh
    // would then read 'other value'.
    stale.reset();
    ASSERT_TRUE(lua->DoString("other = 'other value'"));
    LuaRef other = lua->GetGlobal("other");
    EXPECT_EQ(fresh.AsString(), "fresh value");
    EXPECT_EQ(other.AsString(), "other value");
}

// The global keep holds its table until the state closes, so its __gc runs during closing. From
// there it calls Report, which tries both ways back into the state: making a new reference and
// calling one made earlier.
TEST(LuaStateDispose, FinalizersRunningAtCloseSeeAGoneState) {
    LogCapture log;
    // Declared outside the inner block because it must outlive the state: the finalizer reads it
    // through a pointer.
    std::optional<LuaFunction> held;
    {
        LuaState lua;
        ASSERT_TRUE(lua.DoString(
            "function cb() end\n"
            "keep = setmetatable({}, {__gc = function() Report() end})"));
        // A C function that, during close, tries to reach the state again.
        lua_pushlightuserdata(lua.raw(), &held);
        // Only a lambda without captures converts to a lua_CFunction, so the address of held
        // travels as an upvalue.
        lua_pushcclosure(
            lua.raw(),
            [](lua_State* L) {
                auto* slot = static_cast<std::optional<LuaFunction>*>(
                    lua_touserdata(L, lua_upvalueindex(1)));
                return lua::Guarded(L, [slot, L] {
                    // Raw Lua calls still work here, since lua_close runs finalizers before it
                    // frees the state.
                    lua_getglobal(L, "cb");
                    LuaFunction made(L, -1);
                    lua_pop(L, 1);
                    EXPECT_TRUE(made.empty());  // no state to reference into
                    // This call is skipped and accounts for the single message checked at the end.
                    if (slot->has_value()) (*slot)->Call();
                    return 0;
                });
            },
            1);
        lua_setglobal(lua.raw(), "Report");
        // Filled while the state is alive, so the finalizer finds a function that was once valid.
        held.emplace(lua.GetGlobal("cb"));
    }
    EXPECT_FALSE(held->valid());
    EXPECT_EQ(log.CountContaining("calling into a disposed Lua state is skipped"), 1) << log.Dump();
}

TEST(LuaStateIndependence, TwoStatesShareNothing) {
    LogCapture log;
    LuaState a;
    LuaState b;
    EXPECT_NE(a.generation(), b.generation());
    std::vector<std::string> calls;
    // Given to a only; b must not find the module.
    MemoryLoader loader{"a", "LuaScripts/", {{"Only", "return 'a'"}}, &calls};
    a.AddLoader(loader);

    a.SetGlobal("x", 1);
    EXPECT_TRUE(b.GetGlobal("x").empty());
    EXPECT_TRUE(a.Require("Only"));
    // Asked quietly, so the error count below is left to PushTo.
    EXPECT_FALSE(b.Require("Only", false));
    EXPECT_EQ(calls, std::vector<std::string>{"a:Only"});
    EXPECT_EQ(LuaState::From(a.raw()), &a);
    EXPECT_EQ(LuaState::From(b.raw()), &b);

    // A reference belongs to its own state only.
    LuaRef fromA = a.GetGlobal("x");
    // Registry indices mean nothing in another state, so the push is refused and logged as an
    // error.
    EXPECT_FALSE(fromA.PushTo(b.raw()));
    EXPECT_EQ(log.ErrorCount(), 1) << log.Dump();

    a.Dispose();
    EXPECT_TRUE(b.DoString("y = 2"));
    EXPECT_EQ(b.GetGlobal("y").AsInteger(), 2);
    // The generation can still be read after Dispose, but no longer leads to a state.
    EXPECT_EQ(LuaState::FindLive(a.generation()), nullptr);
    EXPECT_EQ(LuaState::FindLive(b.generation()), &b);
}

TEST(LuaStateService, FullCollectionFreesGarbage) {
    LuaState lua;
    lua.FullGC();
    const double baseline = lua.memoryKB();
    // The tables hang on a global, so a collection could not free them before junk is set to nil.
    ASSERT_TRUE(lua.DoString("junk = {} for i = 1, 20000 do junk[i] = {i} end"));
    EXPECT_GT(lua.memoryKB(), baseline + 500);
    ASSERT_TRUE(lua.DoString("junk = nil"));
    lua.FullGC();
    // The 50 KB leave room for small leftovers; the junk itself took more than 500.
    EXPECT_LT(lua.memoryKB(), baseline + 50);
}

// ---- Guarded

int Throws(lua_State* L) {
    // For an exception derived from std::exception, the text of what() becomes the Lua error
    // value.
    return lua::Guarded(L, [] () -> int { throw std::runtime_error("boom from C++"); });
}
int ThrowsOther(lua_State* L) {
    // An int carries no text, so Guarded supplies a fixed message.
    return lua::Guarded(L, [] () -> int { throw 42; });
}
int RaisesAfterCppWork(lua_State* L) {
    return lua::Guarded(L, [](lua_State* L) {
        std::string why = "built in C++: " + std::to_string(lua_gettop(L));
        lua::PushString(L, why);
        // Raises the string on top of the stack as the error, but only once the lambda has
        // returned and why is destroyed. Where Lua is built as C, lua_error leaves by longjmp,
        // which would skip that destructor.
        return lua::kRaiseError;
    });
}
int ReturnsTwo(lua_State* L) {
    return lua::Guarded(L, [](lua_State* L) {
        std::string text = "two";
        lua::PushString(L, text);
        lua_pushinteger(L, 2);
        // The number of results, as for any Lua C function. Lua holds its own copy of the string,
        // so text may go out of scope.
        return 2;
    });
}

TEST(LuaStateGuard, CppExceptionsBecomeCatchableLuaErrors) {
    LogCapture log;
    LuaState lua;
    struct Fn {
        const char* name;
        lua_CFunction fn;
    } fns[] = {{"Throws", Throws},
               {"ThrowsOther", ThrowsOther},
               {"RaisesAfterCppWork", RaisesAfterCppWork},
               {"ReturnsTwo", ReturnsTwo}};
    for (const Fn& f : fns) {
        lua_pushcfunction(lua.raw(), f.fn);
        lua_setglobal(lua.raw(), f.name);
    }
    ASSERT_TRUE(lua.DoString(
        "ok1, e1 = pcall(Throws)\n"
        "ok2, e2 = pcall(ThrowsOther)\n"
        "ok3, e3 = pcall(RaisesAfterCppWork, 'a', 'b')\n"
        "r1, r2 = ReturnsTwo()"))
        << log.Dump();
    // An exact match: no chunk name or line is put in front of the C++ text.
    EXPECT_TRUE(Eval(lua, "ok1 == false and e1 == 'boom from C++'"));
    EXPECT_TRUE(Eval(lua, "ok2 == false and e2 == 'unknown C++ exception'"));
    // The two arguments 'a' and 'b' were on the stack when lua_gettop was read.
    EXPECT_TRUE(Eval(lua, "ok3 == false and e3 == 'built in C++: 2'"));
    EXPECT_TRUE(Eval(lua, "r1 == 'two' and r2 == 2"));
    EXPECT_EQ(log.ErrorCount(), 0) << log.Dump();

    // Uncaught, it is an ordinary logged script error.
    EXPECT_FALSE(lua.DoString("Throws()", "chunk"));
    ASSERT_EQ(log.ErrorCount(), 1);
    EXPECT_TRUE(log.Contains("LUA ERROR: boom from C++\nstack traceback:")) << log.Dump();
    // The state still runs scripts after an exception has passed through it.
    EXPECT_TRUE(lua.DoString("still = 'fine'"));
}

}  // namespace
}  // namespace engine
