// The event objects scripts see for multicast members and static events,
// and the bookkeeping that takes a state's handlers out of C++ events when
// the state goes away.
#include <algorithm>
#include <initializer_list>

#include "engine/core/Runtime.h"
#include "engine/lua/Binder.h"

namespace engine::lua {

namespace {

// Bumped by the static reset registered below; RuntimeEpoch derives its value from this count.
std::uint64_t endedRuntimes = 0;
// The comma expression registers the reset during static initialisation and then yields true, so
// the constant exists only to run that call.
const bool kEpochCounted = (Runtime::RegisterStaticReset([] { ++endedRuntimes; }), true);

}  // namespace

// With no resets yet this gives 1 while a runtime is current and 0 while none is; after one reset
// a new runtime gives 2. A target stamped 1 therefore matches neither the gap nor the next
// runtime.
std::uint64_t RuntimeEpoch() { return Runtime::Current() != nullptr ? endedRuntimes + 1 : 0; }

namespace {

constexpr const char* kProxyMeta = "velor.Event";
constexpr const char* kUIProxyMeta = "velor.UIEvent";  // the same proxy with the UI names
// Only the address matters: it is the light userdata key for lua_rawgetp and lua_rawsetp, so it
// cannot collide with a string key.
char kSubscriptionsKey;  // registry: the state's Subscriptions userdata

struct Proxy {
    const EventOps* ops;
    EventTarget target;
};

// One handler a state added: enough to find it again (same event, same Lua
// function) and to take it out while its event exists.
struct Subscription {
    const EventOps* ops;
    EventTarget::Kind kind;
    Handle<Object> object;
    std::weak_ptr<void> shared;
    // Address resolved when the handler was added. It identifies the event in comparisons, but may
    // be passed to ops only after Live() has returned it.
    void* event;
    // Never 0 here, since AddHandler records nothing when add returns 0.
    std::uint64_t token;
    LuaRef fn;
    // Epoch copied from the target; Live() reads it only for Kind::Runtime.
    std::uint64_t runtime = 0;

    // The event, or nullptr once it died with its owner.
    void* Live() const {
        switch (kind) {
            case EventTarget::Kind::Object: return object.get() ? event : nullptr;
            case EventTarget::Kind::Shared: return shared.expired() ? nullptr : event;
            case EventTarget::Kind::Static: return event;
            case EventTarget::Kind::Runtime: return runtime == RuntimeEpoch() ? event : nullptr;
        }
        return nullptr;
    }
};

// Lives in the state's registry, so lua_close finalizes it: every handler
// still in a live event is removed then. The state is already off the live
// list at that point, so the references released here skip its registry.
struct Subscriptions {
    std::vector<Subscription> list;
    ~Subscriptions() {
        for (Subscription& s : list)
            if (void* e = s.Live()) s.ops->remove(e, s.token);
    }
    void Prune() {
        // Dead entries are dropped without calling remove, because the event that held the token
        // is already gone.
        std::erase_if(list, [](const Subscription& s) { return s.Live() == nullptr; });
    }
};

int SubscriptionsGc(lua_State* L) {
    // Lua frees the userdata block but runs no C++ destructor, so it is called explicitly here.
    static_cast<Subscriptions*>(lua_touserdata(L, 1))->~Subscriptions();
    return 0;
}

// Creates the list on first use in a state. The registry keeps the userdata alive and Lua does not
// move userdata, so the returned reference stays valid until the state closes.
Subscriptions& SubscriptionsOf(lua_State* L) {
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kSubscriptionsKey) == LUA_TUSERDATA) {
        auto* s = static_cast<Subscriptions*>(lua_touserdata(L, -1));
        lua_pop(L, 1);
        return *s;
    }
    lua_pop(L, 1);
    auto* s = new (lua_newuserdatauv(L, sizeof(Subscriptions), 0)) Subscriptions;
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, SubscriptionsGc);
    lua_setfield(L, -2, "__gc");
    // __gc has to be in the metatable before this call: Lua marks an object for finalization only
    // if the field is present when the metatable is set.
    lua_setmetatable(L, -2);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kSubscriptionsKey);
    return *s;
}

Proxy* TestProxy(lua_State* L, int idx) {
    if (auto* p = static_cast<Proxy*>(luaL_testudata(L, idx, kProxyMeta))) return p;
    return static_cast<Proxy*>(luaL_testudata(L, idx, kUIProxyMeta));
}

Proxy& CheckProxy(lua_State* L) {
    Proxy* p = TestProxy(L, 1);
    if (p == nullptr) ThrowExpected(L, 1, "event");
    return *p;
}

// Finds the event again on each call instead of caching it in the proxy. Object and Shared targets
// go through locate from the owner, while for Static and Runtime ones self already is the event's
// address.
void* Resolve(const Proxy& p) {
    switch (p.target.kind) {
        case EventTarget::Kind::Object:
            if (Object* o = p.target.object.get(); o == nullptr)
                throw BindError("The object owning event '" + p.ops->name +
                                "' has been destroyed but you are still trying to access it.");
            return p.ops->locate(p.target.self);
        case EventTarget::Kind::Shared: return p.ops->locate(p.target.self);
        case EventTarget::Kind::Static: return p.target.self;
        case EventTarget::Kind::Runtime:
            if (p.target.runtime != RuntimeEpoch())
                throw BindError("event '" + p.ops->name + "' belongs to an engine runtime that has ended");
            return p.target.self;
    }
    return nullptr;
}

void CheckHandler(lua_State* L) {
    if (!IsCallableValue(L, 2)) ThrowExpected(L, 2, "function");
}

int AddHandler(lua_State* L, const char* name) {
    return RunBound(L, name, [](lua_State* L) -> int {
        Proxy& p = CheckProxy(L);
        CheckHandler(L);
        void* event = Resolve(p);
        const std::uint64_t token = p.ops->add(event, L, 2);
        if (token == 0) return 0;
        Subscriptions& subs = SubscriptionsOf(L);
        // Pruning on each add keeps entries of dead events from piling up in a state that keeps
        // subscribing to short-lived objects.
        subs.Prune();
        Subscription s{p.ops, p.target.kind, p.target.object, {}, event, token, LuaRef(L, 2)};
        if (p.target.kind == EventTarget::Kind::Shared) s.shared = p.target.shared;
        s.runtime = p.target.runtime;
        subs.list.push_back(std::move(s));
        return 0;
    });
}

// Takes out the handler added last for the same Lua function (rawequal).
int RemoveHandler(lua_State* L, const char* name) {
    return RunBound(L, name, [](lua_State* L) -> int {
        Proxy& p = CheckProxy(L);
        CheckHandler(L);
        void* event = Resolve(p);
        Subscriptions& subs = SubscriptionsOf(L);
        for (auto it = subs.list.rbegin(); it != subs.list.rend(); ++it) {
            // The address alone is not enough: a new event can occupy the memory of a dead one, so
            // an entry that is no longer live must not match.
            if (it->ops != p.ops || it->event != event || it->Live() == nullptr) continue;
            if (!it->fn.PushTo(L)) continue;
            const bool same = lua_rawequal(L, -1, 2) != 0;
            lua_pop(L, 1);
            if (!same) continue;
            // Copied first, because the erase destroys the entry that it points to.
            const std::uint64_t token = it->token;
            // A reverse iterator's base() is one past its element, hence the next. With three
            // entries and a match on the last, it.base() is end() while std::next(it).base() is
            // index 2, the entry itself.
            subs.list.erase(std::next(it).base());
            p.ops->remove(event, token);
            lua_pushboolean(L, 1);
            return 1;
        }
        lua_pushboolean(L, 0);
        return 1;
    });
}

int ProxyAdd(lua_State* L) { return AddHandler(L, "Event:Add"); }
int ProxyRemove(lua_State* L) { return RemoveHandler(L, "Event:Remove"); }
int UIProxyAdd(lua_State* L) { return AddHandler(L, "UIEvent:AddListener"); }
int UIProxyRemove(lua_State* L) { return RemoveHandler(L, "UIEvent:RemoveListener"); }

// Every runtime listener goes, C++ ones too; this state forgets its own.
int UIProxyRemoveAll(lua_State* L) {
    return RunBound(L, "UIEvent:RemoveAllListeners", [](lua_State* L) -> int {
        Proxy& p = CheckProxy(L);
        void* event = Resolve(p);
        // Entries go by ops and address, in step with the clear below; any left behind would hold
        // tokens for handlers the event no longer has.
        std::erase_if(SubscriptionsOf(L).list,
                      [&](const Subscription& s) { return s.ops == p.ops && s.event == event; });
        p.ops->clear(event);
        return 0;
    });
}

int UIProxyInvoke(lua_State* L) {
    return RunBound(L, "UIEvent:Invoke", [](lua_State* L) -> int {
        Proxy& p = CheckProxy(L);
        // Index 1 is the proxy, so the script's own arguments start at 2.
        p.ops->invoke(Resolve(p), L, 2);
        return 0;
    });
}

int UIProxyPersistentCount(lua_State* L) {
    return RunBound(L, "UIEvent:GetPersistentEventCount", [](lua_State* L) -> int {
        Proxy& p = CheckProxy(L);
        lua_pushinteger(L, p.ops->persistentCount(Resolve(p)));
        return 1;
    });
}

// Ends only the proxy. Handlers added through it stay subscribed, since each Subscription keeps
// its own copy of what it needs.
int ProxyGc(lua_State* L) {
    static_cast<Proxy*>(lua_touserdata(L, 1))->~Proxy();
    return 0;
}

int ProxyToString(lua_State* L) {
    auto* p = static_cast<Proxy*>(lua_touserdata(L, 1));
    lua_pushfstring(L, p->ops->ui ? "UIEvent %s" : "event %s", p->ops->name.c_str());
    return 1;
}

// PushEventProxy makes a new userdata each time, so two proxies for one event are distinct objects
// and compare equal only through this. A value that is not a proxy gives false.
int ProxyEq(lua_State* L) {
    Proxy* a = TestProxy(L, 1);
    Proxy* b = TestProxy(L, 2);
    lua_pushboolean(L, a && b && a->ops == b->ops && a->target.self == b->target.self);
    return 1;
}

struct ProxyMethod {
    const char* name;
    lua_CFunction fn;
};

// Expects the new metatable on top of the stack and leaves it there. The methods go into a
// separate table set as __index, so scripts cannot reach __gc through a proxy.
void MakeProxyMeta(lua_State* L, std::initializer_list<ProxyMethod> methods) {
    lua_createtable(L, 0, static_cast<int>(methods.size()));
    for (const ProxyMethod& m : methods) {
        lua_pushcfunction(L, m.fn);
        lua_setfield(L, -2, m.name);
    }
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, ProxyGc);
    lua_setfield(L, -2, "__gc");
    lua_pushcfunction(L, ProxyToString);
    lua_setfield(L, -2, "__tostring");
    lua_pushcfunction(L, ProxyEq);
    lua_setfield(L, -2, "__eq");
}

}  // namespace

void PushEventProxy(lua_State* L, const EventOps* ops, EventTarget target) {
    new (lua_newuserdatauv(L, sizeof(Proxy), 0)) Proxy{ops, std::move(target)};
    if (ops->ui) {
        // luaL_newmetatable pushes the table either way but returns nonzero only when it created
        // it, so the fields are filled once per state and lua_setmetatable below finds the
        // metatable on top in both branches.
        if (luaL_newmetatable(L, kUIProxyMeta))
            MakeProxyMeta(L, {{"AddListener", UIProxyAdd},
                              {"RemoveListener", UIProxyRemove},
                              {"RemoveAllListeners", UIProxyRemoveAll},
                              {"Invoke", UIProxyInvoke},
                              {"GetPersistentEventCount", UIProxyPersistentCount}});
    } else if (luaL_newmetatable(L, kProxyMeta)) {
        MakeProxyMeta(L, {{"Add", ProxyAdd}, {"Remove", ProxyRemove}});
    }
    lua_setmetatable(L, -2);
}

}  // namespace engine::lua
