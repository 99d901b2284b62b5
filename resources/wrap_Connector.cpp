// The TCP client for scripts. Bytes cross as Lua strings. A script's
// receiver is a VESKO.MsgReciever made of Lua functions; a Connector made
// from a script delivers to it on the main thread, so it needs a running
// runtime.
#include "engine/core/Errors.h"
#include "engine/core/Runtime.h"
#include "engine/lua/Binder.h"
#include "resources/Connector.h"

namespace {

using namespace VESKO;
using Text = std::function<void(Connector*, std::string)>;

// The runtime is checked before anything is built, so a script made to run without one fails at
// the constructor call and not later, when a message would be delivered.
std::shared_ptr<Connector> NewConnector() {
    if (engine::Runtime::Current() == nullptr)
        throw engine::ArgumentError("VESKO.Connector: scripts make connectors while a runtime runs");
    return std::make_shared<Connector>();
}

// Gathers four callbacks into one receiver. Only onMsgReaded needs an adapter, because the native
// side hands over Bytes while the script expects a string; the others are moved in as they are.
std::shared_ptr<MsgRecieverFunctions> NewReciever(std::function<void(Connector*, bool)> onConnected, Text onMsgReaded,
                                                  std::function<void(Connector*, int)> onSended, Text onBroken) {
    auto r = std::make_shared<MsgRecieverFunctions>();
    r->onConnected = std::move(onConnected);
    // Wrapped only when set: a lambda around an empty function would itself count as set, and
    // calling it would throw std::bad_function_call.
    if (onMsgReaded)
        r->onMsgReaded = [f = std::move(onMsgReaded)](Connector* c, Bytes data) { f(c, std::string(data.begin(), data.end())); };
    r->onSended = std::move(onSended);
    r->onBroken = std::move(onBroken);
    return r;
}

void Initialize(Connector* c, std::shared_ptr<MsgRecieverFunctions> r) { c->Initialize(std::move(r)); }
// Copies by length, not up to a terminator, so zero bytes inside a Lua string are sent too.
void Send(Connector* c, std::string_view data) { c->Send(Bytes(data.begin(), data.end())); }

}  // namespace

VELOR_LUA_BINDINGS(Connector) {
    using namespace engine::lua;
    using B = std::function<void(Connector*, bool)>;
    using I = std::function<void(Connector*, int)>;

    // The arguments are positional: connected, message read, sent, broken. The second and fourth
    // share the type Text, so swapping them raises no type error.
    Class<MsgRecieverFunctions>("VESKO.MsgReciever").RawConstructor([](lua_State* L) -> int {
        return RunBound(L, "VESKO.MsgReciever", [](lua_State* L) -> int {
            Push(L, NewReciever(Stack<B>::Get(L, 1), Stack<Text>::Get(L, 2), Stack<I>::Get(L, 3),
                                Stack<Text>::Get(L, 4)));
            return 1;
        });
    });
    // Construction goes through NewConnector inside RunBound, because that factory can throw; a
    // plain Constructor<>() would skip the runtime check.
    Class<Connector>("VESKO.Connector")
        .RawConstructor([](lua_State* L) -> int {
            return RunBound(L, "VESKO.Connector", [](lua_State* L) -> int {
                Push(L, NewConnector());
                return 1;
            });
        })
        .Method("Initialize", &Initialize)
        .Method("Connect", &Connector::Connect)
        .Method("Send", &Send)
        .Method("Disconnect", &Connector::Disconnect)
        .Property("connected", &Connector::connected)
        .Property("sessionId", &Connector::sessionId);
}
