/*
 * Checks that Lua functions work as handlers of C++ events and delegates, whether these are
 * members, statics or part of a shared object. The fixture puts one Emitter into the Lua global e;
 * scripts add and remove functions, C++ invokes the event, and the handlers leave their trace in
 * the global string hits. A handler ties a Lua state to an event's owner, so the later tests end
 * one before the other, in both orders. OnGlobal and the kept Channel outlive a single test and
 * have to be emptied in TearDown.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/lua/Binder.h"
#include "engine/lua/LuaState.h"
#include "support/LuaScripts.h"
#include "support/RuntimeTest.h"

namespace engine {
namespace {

class Emitter : public Behaviour {
public:
    Event<int> onHit;
    Delegate<int(int)> onQuery;
    static inline Event<std::string> OnGlobal;
};

// A script-creatable class with an event.
class Channel {
public:
    Event<const std::string&> changed;
    // A strong reference on the C++ side, so a channel made by a script can outlive the Lua state
    // that uses it.
    static std::shared_ptr<Channel>& Kept() {
        static std::shared_ptr<Channel> kept;
        return kept;
    }
    // Replaces the channel kept before, then returns the new one, so the script and Kept() share
    // one object.
    static std::shared_ptr<Channel> Keep() { return Kept() = std::make_shared<Channel>(); }
};

VELOR_LUA_BINDINGS(LuaEventTest) {
    using namespace lua;
    Class<Emitter>("EventTest.Emitter")
        .Event("onHit", &Emitter::onHit)
        .Event("onQuery", &Emitter::onQuery)
        .StaticEvent("OnGlobal", &Emitter::OnGlobal);
    Class<Channel>("EventTest.Channel").Constructor<>().Event("changed", &Channel::changed).Static("Keep", &Channel::Keep);
}

class LuaEvents : public RuntimeLuaTest {
protected:
    void SetUp() override {
        // The base goes first, because lua is used right below.
        RuntimeLuaTest::SetUp();
        emitter = GameObject::Create("Emitter")->AddComponent<Emitter>();
        // Pushed as a plain Object, yet scripts reach onHit through e: the binding goes by the
        // object's real class.
        lua::Push(lua->raw(), static_cast<Object*>(emitter));
        lua_setglobal(lua->raw(), "e");
    }
    void TearDown() override {
        // The state goes first, while the static event and the kept channel still exist for it to
        // take its handlers off. What is left is cleared afterwards, so that no test sees handlers
        // of another.
        lua.reset();
        Emitter::OnGlobal.Clear();
        Channel::Kept().reset();
        RuntimeLuaTest::TearDown();
    }
    // Gives "?" when hits is unset or not a string, which no expected trace equals.
    std::string Hits() { return lua->GetGlobal("hits").AsString().value_or("?"); }

    Emitter* emitter = nullptr;
};

TEST_F(LuaEvents, AddAndRemoveMatchTheSameFunction) {
    Script(R"lua(
        hits = ""
        function record(n) hits = hits .. "r" .. n end
        e.onHit:Add(record)
        e.onHit:Add(function(n) hits = hits .. "a" .. n end)
        e.onHit:Add(record)                       -- twice: two handlers
        assert(tostring(e.onHit) == "event EventTest.Emitter.onHit")
    )lua");
    emitter->onHit.Invoke(1);
    // Handlers run in the order they were added, and a function added twice runs twice.
    EXPECT_EQ(Hits(), "r1a1r1");

    Script(R"lua(
        hits = ""
        assert(e.onHit:Remove(record) == true, "one of the two goes")
        assert(e.onHit:Remove(function(n) end) == false, "a fresh closure never matches")
    )lua");
    emitter->onHit.Invoke(2);
    // Remove took the later of the two: without the first, the trace would read "a2r2".
    EXPECT_EQ(Hits(), "r2a2");

    // The first Remove takes the last record, so the second finds none and returns false.
    Script("hits = ''; assert(e.onHit:Remove(record) and not e.onHit:Remove(record))");
    emitter->onHit.Invoke(3);
    EXPECT_EQ(Hits(), "a3");

    // A delegate with a result, and a static event on the class table.
    Script(R"lua(
        e.onQuery:Add(function(x) return x * 2 end)
        local function g(s) hits = hits .. s end
        EventTest.Emitter.OnGlobal:Add(g)
        EventTest.Emitter.OnGlobal:Add(function(s) hits = hits .. "!" end)
        assert(EventTest.Emitter.OnGlobal:Remove(g))
    )lua");
    EXPECT_EQ(emitter->onQuery.Invoke(21), 42);
    Script("hits = ''");
    Emitter::OnGlobal.Invoke("x");
    // An "x" here would mean that g still ran after its removal.
    EXPECT_EQ(Hits(), "!");
}

TEST_F(LuaEvents, HandlerErrorsAreLoggedAndMisuseRaises) {
    Script(R"lua(
        hits = ""
        e.onHit:Add(function() error("handler failed") end)
        e.onHit:Add(function(n) hits = hits .. n end)
    )lua");
    emitter->onHit.Invoke(7);
    EXPECT_EQ(Hits(), "7") << "a failing handler does not stop the others";
    EXPECT_TRUE(log().Contains("LUA ERROR: [string \"test\"]:3: handler failed")) << log().Dump();

    struct Case {
        const char* code;
        const char* message;
    };
    // The colon passes the event itself as argument 1, so the 5 is argument 2. The call with a dot
    // puts the table in the event's place.
    for (const Case& k : {Case{"e.onHit:Add(5)", "bad argument #2 to 'Event:Add' (function expected, got integer)"},
                          Case{"e.onHit.Add({}, print)", "bad argument #1 to 'Event:Add' (event expected, got table)"},
                          Case{"e.onHit = print", "property 'onHit' of 'EventTest.Emitter' is read-only"}}) {
        SCOPED_TRACE(k.code);
        const std::string err = Fail(k.code);
        EXPECT_NE(err.find(k.message), std::string::npos) << err;
    }
}

TEST_F(LuaEvents, DisposingTheStateRemovesItsHandlers) {
    Script(R"lua(
        local f = function() end
        e.onHit:Add(f)
        e.onQuery:Add(function(x) return x end)
        EventTest.Emitter.OnGlobal:Add(f)
        kept = EventTest.Channel.Keep()
        kept.changed:Add(f)
    )lua");
    // Taken before Dispose, so that the channel's handler list can still be looked at afterwards.
    auto channel = Channel::Kept();
    ASSERT_FALSE(emitter->onHit.empty());
    ASSERT_FALSE(channel->changed.empty());
    ASSERT_FALSE(Emitter::OnGlobal.empty());

    lua->Dispose();
    EXPECT_TRUE(emitter->onHit.empty());
    EXPECT_TRUE(emitter->onQuery.empty());
    EXPECT_TRUE(Emitter::OnGlobal.empty());
    EXPECT_TRUE(channel->changed.empty());
    // Drops earlier messages, so the check below sees only what this last Invoke logs.
    log().Clear();
    emitter->onHit.Invoke(1);
    EXPECT_FALSE(log().Contains(lua::kDisposedMessage)) << "nothing left to skip";
}

TEST_F(LuaEvents, OwnersDyingBeforeTheStateAreSafe) {
    Script(R"lua(
        hits = ""
        local f = function(s) hits = hits .. s end
        e.onHit:Add(f)
        local c = EventTest.Channel()
        c.changed:Add(f)
        c = nil
        collectgarbage(); collectgarbage()        -- the channel and its event are gone
        saved = e.onHit
    )lua");
    Object::DestroyImmediate(emitter->gameObject());
    // saved was read while the emitter lived, so the event value has to notice by itself that its
    // owner is gone. In the second check, reading the property from e already fails.
    const std::string err = Fail("saved:Add(print)");
    EXPECT_NE(err.find("has been destroyed"), std::string::npos) << err;
    EXPECT_NE(Fail("return e.onHit").find("has been destroyed"), std::string::npos);
    // A new handler after the dead ones: the bookkeeping drops them.
    Script("EventTest.Emitter.OnGlobal:Add(function() end)");
    // Two of the events that had handlers are gone by now; Dispose has to get past them and still
    // clear OnGlobal.
    lua->Dispose();
    EXPECT_TRUE(Emitter::OnGlobal.empty());
}

}  // namespace
}  // namespace engine
