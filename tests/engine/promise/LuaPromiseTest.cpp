/*
 * Exercises promises that cross between Lua and C++, in both directions. Functions bound to Lua
 * either return C++ promises for scripts to chain on or take a promise made in Lua, and static
 * slots let the test body settle or inspect them from outside the script. The scripts check
 * themselves with Lua asserts and leave in globals whatever C++ must read afterwards. The slots
 * outlive each script, so the fixture empties them after every test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/lua/Binder.h"
#include "engine/lua/LuaState.h"
#include "engine/promise/Promise.h"
#include "support/LuaScripts.h"
#include "support/RuntimeTest.h"

namespace engine {
namespace {

// Reaches Lua as a bound value type, so a handler can read p.x and p.y directly from the resolved
// value.
struct Point {
    int x = 0, y = 0;
};

// C++ producers and consumers of promises.
struct Async {
    // Filled when Later() runs, so a test must call it before using them. Another call overwrites
    // both, after which these slots settle only the newer promise.
    static inline std::function<void(int)> resolveLater;
    static inline Promise<int>::RejectFn rejectLater;
    static Promise<int> Later() {
        return Promise<int>::Create([](auto resolve, auto reject) {
            resolveLater = resolve;
            rejectLater = reject;
        });
    }
    static Promise<Point> PointNow() { return Promise<Point>::Resolved(Point{3, 4}); }
    static Promise<std::string> Failing() { return Promise<std::string>::Rejected("disk full"); }

    static inline std::optional<int> consumed;
    static inline std::optional<Promise<void>> tail;
    static void Consume(Promise<int> p) {
        // The chained promise is kept because a value that fails to convert to int skips the
        // handler; the error can then be read only from tail.
        tail = p.Then([](const int& v) { consumed = v; });
    }
};

// Both types are bound because PointNow resolves with a Point, which the script then reads through
// its properties.
VELOR_LUA_BINDINGS(LuaPromiseTest) {
    using namespace lua;
    Class<Point>("PromiseTest.Point").ValueType().Property("x", &Point::x).Property("y", &Point::y);
    Class<Async>("PromiseTest.Async")
        .Static("Later", &Async::Later)
        .Static("PointNow", &Async::PointNow)
        .Static("Failing", &Async::Failing)
        .Static("Consume", &Async::Consume);
}

class LuaPromises : public RuntimeLuaTest {
protected:
    void TearDown() override {
        lua.reset();
        // These are statics, so without the resets a value such as 41 in consumed would still be
        // there when the next test starts.
        Async::resolveLater = nullptr;
        Async::rejectLater = nullptr;
        Async::consumed.reset();
        Async::tail.reset();
        RuntimeLuaTest::TearDown();
    }
};

TEST_F(LuaPromises, ChainsInLua) {
    // The asserts right after a chain rely on handlers running synchronously: inside Then when the
    // promise is already settled, or inside the settling call otherwise. In the first chain 1
    // becomes 2 and is stored before the next statement runs.
    Script(R"lua(
        local out = {}
        Promise.Resolved(1):Then(function(v) return v + 1 end):Then(function(v) out.value = v end)
        assert(out.value == 2)

        -- A handler returning a promise: the chain waits for it.
        local settle
        local inner = Promise(function(resolve) settle = resolve end)
        Promise.Resolved(0):Then(function() return inner end):Then(function(v) out.adopted = v end)
        assert(out.adopted == nil and inner:IsPending())
        local tbl, fn = {x = 5}, function() end
        settle(tbl)
        assert(rawequal(out.adopted, tbl), "Lua values travel as themselves")
        Promise.Resolved(fn):Then(function(f) out.sameFn = rawequal(f, fn) end)
        assert(out.sameFn)

        -- An error in a handler rejects the rest of the chain until a Catch.
        Promise.Resolved(1)
            :Then(function() error("bad thing") end)
            :Then(function() out.skipped = true end)
            :Catch(function(e) out.caught = e; return "recovered" end)
            :Then(function(v) out.after = v end)
        assert(not out.skipped and out.caught:find("bad thing", 1, true) and out.after == "recovered")

        -- The executor's error value (a table) reaches the handler as itself.
        Promise(function() error({code = 7}) end):Then(nil, function(e) out.code = e.code end)
        assert(out.code == 7)

        -- Finally sees both outcomes and passes them on.
        local seen = 0
        Promise.Rejected("no"):Finally(function() seen = seen + 1 end):Catch(function(e) out.passed = e end)
        Promise.Resolved("yes"):Finally(function() seen = seen + 1 end):Then(function(v) out.kept = v end)
        assert(seen == 2 and out.passed == "no" and out.kept == "yes")
        Promise.Resolved(1):Finally(function() error("in finally") end):Catch(function(e) out.fin = e end)
        assert(out.fin:find("in finally", 1, true))

        -- All: values in list order, plain values taken as resolved.
        local first
        local a = Promise(function(resolve) first = resolve end)
        Promise.All({a, Promise.Resolved("two"), 3}):Then(function(t) out.all = t end)
        assert(out.all == nil)
        first("one")
        assert(#out.all == 3 and out.all[1] == "one" and out.all[2] == "two" and out.all[3] == 3)
        Promise.All({}):Then(function(t) out.none = #t end)
        Promise.All({Promise(function() end), Promise.Rejected("x")}):Catch(function(e) out.allErr = e end)
        assert(out.none == 0 and out.allErr == "x")

        -- Race: the first to settle.
        Promise.Race({Promise(function() end), Promise.Resolved("fast")}):Then(function(v) out.race = v end)
        assert(out.race == "fast")
        Promise.Race({}):Catch(function(e) out.empty = e end)
        assert(out.empty:find("no promises", 1, true))

        -- The first settle wins.
        local res, rej
        local q = Promise(function(resolve, reject) res, rej = resolve, reject end)
        assert(q:IsPending() and q.status == PromiseStatus.Pending)
        assert(res(1) == true and res(2) == false and rej("late") == false)
        q:Then(function(v) out.q = v end)
        assert(q:IsResolved() and q.status == PromiseStatus.Resolved and out.q == 1)
        local rr = Promise.Rejected("r")
        assert(rr.status == PromiseStatus.Rejected and rr:IsRejected())
        rr:Catch(function() end)
    )lua");
    // The colon call passes the promise itself as argument 1, so the handler 5 is reported as
    // argument 2.
    const std::string err = Fail("Promise.Resolved(1):Then(5)");
    EXPECT_NE(err.find("bad argument #2 to 'Promise:Then' (function or nil expected, got integer)"), std::string::npos)
        << err;
    // An executor that is no function fails the script itself, unlike an error thrown inside an
    // executor, which becomes a rejection.
    EXPECT_NE(Fail("Promise(1)").find("function expected"), std::string::npos);
}

TEST_F(LuaPromises, CppPromisesConsumedInLua) {
    Script(R"lua(
        got = nil
        PromiseTest.Async.Later():Then(function(v) got = v end)
        PromiseTest.Async.PointNow():Then(function(p) px, py = p.x, p.y end)
        PromiseTest.Async.Failing():Catch(function(e) failed = e end)
    )lua");
    // Later's promise is still pending, so got is nil here. The other two promises were settled
    // when they were returned, so their handlers already ran during the script.
    EXPECT_FALSE(lua->GetGlobal("got").AsInteger());
    Async::resolveLater(42);
    EXPECT_EQ(lua->GetGlobal("got").AsInteger(), 42);
    EXPECT_EQ(lua->GetGlobal("px").AsInteger(), 3);
    EXPECT_EQ(lua->GetGlobal("py").AsInteger(), 4);
    EXPECT_EQ(lua->GetGlobal("failed").AsString(), "disk full");
}

TEST_F(LuaPromises, LuaPromisesConsumedInCpp) {
    Script(R"lua(
        local resolve
        PromiseTest.Async.Consume(Promise(function(r) resolve = r end))
        resolve(41)
    )lua");
    // The script's resolve(41) ran the C++ handler before Script returned, so there is nothing to
    // wait for.
    EXPECT_EQ(Async::consumed, 41) << "the Lua integer arrives as the C++ int";

    // A value that does not convert rejects the C++ side's promise.
    Async::consumed.reset();
    // The string 'x' cannot become an int: the handler is skipped, consumed stays empty and the
    // conversion error lands in tail.
    Script("PromiseTest.Async.Consume(Promise.Resolved('x'))");
    EXPECT_FALSE(Async::consumed);
    ASSERT_TRUE(Async::tail);
    EXPECT_TRUE(Async::tail->isRejected());
    EXPECT_NE(PromiseState::Describe(Async::tail->error()).find("integer expected, got string"), std::string::npos)
        << PromiseState::Describe(Async::tail->error());
}

TEST_F(LuaPromises, UnhandledRejectionsAndDisposedStates) {
    // A rejection is reported only once its promise is gone without a handler. Lua frees the two
    // promises through its garbage collector, so the script must force collection before the
    // messages are counted.
    Script("Promise.Rejected('lost'); Promise(function() error('lost too') end); collectgarbage(); collectgarbage()");
    EXPECT_EQ(log().CountContaining("Unhandled promise rejection"), 2) << log().Dump();
    EXPECT_TRUE(log().Contains("Unhandled promise rejection: lost"));
    EXPECT_TRUE(log().Contains("lost too"));

    Script("PromiseTest.Async.Later():Then(function(v) got = v end)");
    lua->Dispose();
    // Cleared after Dispose, so the check below sees only what is logged by settling a promise
    // whose handler belongs to a disposed Lua state.
    log().Clear();
    Async::resolveLater(1);
    EXPECT_TRUE(log().Contains(lua::kDisposedMessage)) << log().Dump();
}

}  // namespace
}  // namespace engine
