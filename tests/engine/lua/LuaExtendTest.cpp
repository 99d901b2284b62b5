// Members one file adds to a class another file binds (lua::Extend).
#include <gtest/gtest.h>

#include <string>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/log/LogCapture.h"
#include "engine/lua/Binder.h"
#include "engine/lua/LuaState.h"
#include "support/LuaScripts.h"
#include "support/RuntimeTest.h"

namespace engine {
namespace {

class Extended : public Behaviour {
public:
    int Own() const { return 1; }
};
struct Spot {
    double x = 0;
};
// No Class line exists for this type, so an extension of it never finds a class to join.
struct NeverBound {};

// Free functions become methods by taking the object as first parameter, here as a const pointer,
// a plain pointer or a const reference. Lua passes it through the colon, so e:Named('!') fills
// suffix alone.
int Twice(const Extended* e) { return e->Own() * 2; }
std::string Named(Extended* e, const std::string& suffix) { return e->gameObject()->name() + suffix; }
double Doubled(const Spot& s) { return s.x * 2; }
// Registered under the name Own next to the member function. The argument count tells them apart:
// e:Own() gives 1 and e:Own(5) gives 1 + 5 = 6.
int OwnPlus(const Extended* e, int n) { return e->Own() + n; }

}  // namespace
}  // namespace engine

// The extension comes first in this file, so its initialiser runs before
// the class's own registration: it waits for it.
VELOR_LUA_BINDINGS(ExtendedExtras) {
    using namespace engine::lua;
    using engine::Extended;
    // The callback receives the class once it is bound, so it can add members without giving a
    // name or base. Those are set in one place, by the Class line in ExtendedOwn.
    Extend<Extended>([](Class<Extended>& c) {
        c.Method("Twice", &engine::Twice).Method("Named", &engine::Named).Method("Own", &engine::OwnPlus);
    });
    Extend<engine::Spot>([](Class<engine::Spot>& c) { c.Method("Doubled", &engine::Doubled); });
}

VELOR_LUA_BINDINGS(ExtendedOwn) {
    using namespace engine::lua;
    // The name given here also appears in the messages of methods added by the extension.
    Class<engine::Extended>("Test.Extended").Base<engine::Behaviour>().Method("Own", &engine::Extended::Own);
    Class<engine::Spot>("Test.Spot").ValueType().Constructor<>().Property("x", &engine::Spot::x);
}

namespace engine {
namespace {

class LuaExtend : public RuntimeLuaTest {};

TEST_F(LuaExtend, AddedMembersJoinTheClassUnderItsOwnName) {
    GameObject* go = GameObject::Create("Host");
    go->AddComponent<Extended>();
    lua::Push(lua->raw(), static_cast<Object*>(go));
    lua_setglobal(lua->raw(), "host");
    Script(R"lua(
        local e = host:GetComponent(Test.Extended)
        assert(e:Own() == 1, 'the class keeps its own members')
        assert(e:Twice() == 2)
        assert(e:Named('!') == 'Host!')
        assert(e:Own(5) == 6, 'a member of a name the class has joins its overloads')
        local s = Test.Spot()
        s.x = 4
        assert(s:Doubled() == 8, 'value types take extensions too')
    )lua");
    // Looked up by C++ type, so this finds the entry that both registrations filled.
    const lua::ClassInfo* cls = lua::FindClass(typeid(Extended));
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->name, "Test.Extended");
    ASSERT_TRUE(cls->methods.count("Twice"));
    EXPECT_EQ(cls->methods.at("Twice")->name, "Test.Extended:Twice") << "messages name the class as bound";
    // Named takes one suffix, so a second argument makes the call fail, and the message shows
    // which name it carries.
    std::string message = Fail("local e = host:GetComponent(Test.Extended); e:Named(1, 2)");
    EXPECT_NE(message.find("Test.Extended:Named"), std::string::npos) << message;
}

TEST_F(LuaExtend, ExtendingATypeNothingBindsLogsAndAddsNothing) {
    // This only queues the callback. It has to come before the state below is created, and the
    // capture starts in between to catch the message from that point on.
    lua::Extend<NeverBound>([](lua::Class<NeverBound>& c) { c.Static("Ghost", [] { return 1; }); });
    LogCapture log;
    LuaState fresh;  // opening the registry applies what is pending
    log.Flush();
    EXPECT_EQ(log.CountContaining("members added to an unbound type are dropped"), 1) << log.Dump();
    // A dropped extension must not leave a half-made class behind.
    EXPECT_EQ(lua::FindClass(typeid(NeverBound)), nullptr);
    LuaState again;
    log.Flush();
    // Still 1 after a second state: the queue was emptied by the first, even though the extension
    // could not be applied.
    EXPECT_EQ(log.CountContaining("unbound type"), 1) << "applied once";
}

}  // namespace
}  // namespace engine
