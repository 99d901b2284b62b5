// The script class "Promise" over the untyped PromiseState (see
// docs/lua-api.md, "Promises"). Values travel as promise values (Binder.h);
// a Lua rejection value travels inside a lua::LuaError.
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"
#include "engine/promise/PromiseState.h"

namespace engine {

namespace {

using lua::LuaError;
using StatePtr = std::shared_ptr<PromiseState>;

// Turns a Lua error value into message text. Strings and numbers give their own text, nil and a
// missing argument both give "nil", and any other type is only named, as in "(error object is a
// ... value)".
std::string ErrorText(lua_State* L, int idx) {
    switch (lua_type(L, idx)) {
        case LUA_TSTRING:
        case LUA_TNUMBER: return lua_tostring(L, idx);
        case LUA_TNONE:
        case LUA_TNIL: return "nil";
        default: return "(error object is a " + lua::DescribeLuaValue(L, idx) + " value)";
    }
}

// Packs the text for C++ readers together with a reference to the Lua value itself, so PushError
// can give a script back the same table it rejected with and not just a description.
std::exception_ptr ErrorFromLua(lua_State* L, int idx) {
    return std::make_exception_ptr(LuaError(ErrorText(L, idx), LuaRef(L, idx)));
}

// The rejection as scripts see it: the Lua value it was made from, or the
// C++ error's message.
void PushError(lua_State* L, const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const LuaError& e) {
        // An empty reference comes back as nil. A value that belongs to a different Lua state, or
        // that PushTo cannot push, is replaced by its text, so the handler still gets one
        // argument.
        if (e.value().empty()) lua_pushnil(L);
        else if (e.value().state() != LuaState::From(L) || !e.value().PushTo(L)) lua::PushString(L, e.what());
    } catch (...) {
        lua::PushString(L, PromiseState::Describe(error));
    }
}

// Valid only inside closures made by PushSettler, which stores the shared pointer as their first
// upvalue.
StatePtr& UpvalueState(lua_State* L) { return *static_cast<StatePtr*>(lua_touserdata(L, lua_upvalueindex(1))); }

// resolve(v): a promise given is adopted. Answers whether this call settled it.
int ResolveThunk(lua_State* L) {
    return lua::RunBound(L, "resolve", [](lua_State* L) -> int {
        StatePtr& state = UpvalueState(L);
        bool settled = false;
        if (lua::IsPromise(L, 1)) {
            // Read before Adopt, because adopting a promise that is still pending leaves this
            // state pending too. After resolve(p) a later resolve(5) can therefore still settle it
            // first, and the outcome of p is then ignored.
            settled = state->isPending();
            if (settled) state->Adopt(lua::CheckPromise(L, 1));
        } else {
            settled = state->Resolve(lua::ToPromiseValue(L, 1));
        }
        lua_pushboolean(L, settled ? 1 : 0);
        return 1;
    });
}

int RejectThunk(lua_State* L) {
    return lua::RunBound(L, "reject", [](lua_State* L) -> int {
        // A promise given here is not adopted; it becomes the error value like anything else.
        // False means the state was settled before.
        lua_pushboolean(L, UpvalueState(L)->Reject(ErrorFromLua(L, 1)) ? 1 : 0);
        return 1;
    });
}

// Each closure owns its own copy of the shared pointer in a collectable userdata, so the state
// lives for as long as a script keeps either function, even if the promise object itself was
// dropped.
void PushSettler(lua_State* L, const StatePtr& state, lua_CFunction f) {
    lua::PushGcUserdata(L, StatePtr(state));
    lua_pushcclosure(L, f, 1);
}

// Promise(function(resolve, reject) ... end): an error in the executor rejects.
int NewPromise(lua_State* L) {
    return lua::RunBound(L, "Promise", [](lua_State* L) -> int {
        // Checked before a state exists, so a wrong argument raises in the caller and does not
        // turn into a rejected promise.
        if (!lua::IsCallableValue(L, 1)) lua::ThrowExpected(L, 1, "function");
        auto state = PromiseState::Create();
        lua_pushvalue(L, 1);
        PushSettler(L, state, &ResolveThunk);
        PushSettler(L, state, &RejectThunk);
        // The call consumes the executor and both settlers. On failure one error value is left on
        // the stack, which becomes the rejection. If the executor had already called resolve
        // before raising, Reject returns false and the first outcome stays.
        if (lua_pcall(L, 2, 0, 0) != LUA_OK) {
            state->Reject(ErrorFromLua(L, -1));
            lua_pop(L, 1);
        }
        lua::PushPromise(L, std::move(state));
        return 1;
    });
}

// Nil or a missing argument becomes an empty function, which RunHandler reads as passing the
// outcome on. Anything else that cannot be called raises at once, not later when the promise
// settles.
LuaFunction OptionalFunction(lua_State* L, int idx) {
    if (lua_isnoneornil(L, idx)) return {};
    if (!lua::IsCallableValue(L, idx)) lua::ThrowExpected(L, idx, "function or nil");
    return LuaFunction(L, idx);
}

// Settles `next` with what `fn(outcome)` gives: a value, a promise to adopt,
// or a raised error. No handler passes the outcome on; a handler whose state
// is gone is skipped (logged) and leaves `next` pending.
void RunHandler(PromiseState& next, const PromiseState& s, const LuaFunction& fn) {
    if (fn.empty()) {
        next.SettleFrom(s);
        return;
    }
    LuaState* state = fn.state();
    if (state == nullptr) {
        fn.Push();  // logs the skipped call
        return;
    }
    lua_State* L = state->raw();
    // A handler may run nested in whatever code settled the promise, so the stack must go back to
    // this height before control returns there.
    const int top = lua_gettop(L);
    try {
        fn.Push();
        if (s.isRejected()) PushError(L, s.error());
        else lua::PushPromiseValue(L, s.value());
    } catch (...) {
        // Pushing the argument can throw with the function already on the stack. Both are dropped,
        // and the exception becomes the rejection of `next`.
        lua_settop(L, top);
        next.Reject(std::current_exception());
        return;
    }
    // Only the message of a raised error is kept, as a std::runtime_error, so the next rejection
    // handler receives a string whatever value was raised.
    if (!state->ProtectedCall(1, 1, false)) {
        next.Reject(std::make_exception_ptr(std::runtime_error(state->lastError().message)));
        return;
    }
    if (lua::IsPromise(L, -1)) {
        // The shared pointer is taken before the stack is cut, since the stack slot may be the
        // last thing holding the returned promise. Adopt comes last because it can run further
        // handlers at once.
        auto other = lua::CheckPromise(L, -1);
        lua_settop(L, top);
        next.Adopt(other);
        return;
    }
    // Converted while the result is still on the stack. Resolve waits until the stack is restored,
    // as it may start the handlers attached to `next`.
    std::any value = lua::ToPromiseValue(L, -1);
    lua_settop(L, top);
    next.Resolve(std::move(value));
}

int Then(lua_State* L) {
    return lua::RunBound(L, "Promise:Then", [](lua_State* L) -> int {
        auto self = lua::CheckPromise(L, 1);
        LuaFunction onResolved = OptionalFunction(L, 2);
        LuaFunction onRejected = OptionalFunction(L, 3);
        auto next = PromiseState::Create();
        // The callback keeps `next` and both functions alive while `self` is pending. If `self` is
        // already settled it can run right here, so `next` may be settled before the script
        // receives it. With Then(f) on a rejected promise onRejected is empty, and the rejection
        // moves on to `next`.
        self->OnSettled([next, onResolved, onRejected](const PromiseState& s) {
            RunHandler(*next, s, s.isRejected() ? onRejected : onResolved);
        });
        lua::PushPromise(L, std::move(next));
        return 1;
    });
}

int Catch(lua_State* L) {
    return lua::RunBound(L, "Promise:Catch", [](lua_State* L) -> int {
        auto self = lua::CheckPromise(L, 1);
        LuaFunction onRejected = OptionalFunction(L, 2);
        auto next = PromiseState::Create();
        self->OnSettled([next, onRejected](const PromiseState& s) {
            // What the handler returns resolves `next`, so Catch with a function returning 0 turns
            // a rejection into the value 0. A resolved outcome bypasses the handler.
            if (s.isRejected()) RunHandler(*next, s, onRejected);
            else next->SettleFrom(s);
        });
        lua::PushPromise(L, std::move(next));
        return 1;
    });
}

// fn() runs on either outcome, which passes on unless fn raises.
int Finally(lua_State* L) {
    return lua::RunBound(L, "Promise:Finally", [](lua_State* L) -> int {
        auto self = lua::CheckPromise(L, 1);
        LuaFunction fn = OptionalFunction(L, 2);
        auto next = PromiseState::Create();
        // The function gets no arguments and its results are dropped, so a promise it returns is
        // not waited for. If it raises, its error replaces the outcome: a promise rejected with
        // "a" then goes on with the message of the new error.
        self->OnSettled([next, fn](const PromiseState& s) {
            if (!fn.empty()) {
                LuaState* state = fn.state();
                if (state == nullptr) {
                    fn.Push();  // logs the skipped call
                    return;
                }
                fn.Push();
                if (!state->ProtectedCall(0, 0, false)) {
                    next->Reject(std::make_exception_ptr(std::runtime_error(state->lastError().message)));
                    return;
                }
            }
            next->SettleFrom(s);
        });
        lua::PushPromise(L, std::move(next));
        return 1;
    });
}

// The list argument of All and Race: promises, or values taken as resolved.
std::vector<StatePtr> PromiseList(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TTABLE) lua::ThrowExpected(L, idx, "table of promises");
    // Raw access ignores metamethods, so a proxy table with __len or __index counts only what it
    // really holds.
    const auto n = static_cast<lua_Integer>(lua_rawlen(L, idx));
    std::vector<StatePtr> out;
    out.reserve(static_cast<std::size_t>(n));
    for (lua_Integer i = 1; i <= n; ++i) {
        lua_rawgeti(L, idx, i);
        if (lua::IsPromise(L, -1)) {
            out.push_back(lua::CheckPromise(L, -1));
        } else {
            // A plain value is wrapped in a settled state, so All and Race can attach to each
            // entry in the same way.
            auto resolved = PromiseState::Create();
            resolved->Resolve(lua::ToPromiseValue(L, -1));
            out.push_back(std::move(resolved));
        }
        lua_pop(L, 1);
    }
    return out;
}

// Resolves with a table of the values in list order; rejects with the first
// rejection.
int All(lua_State* L) {
    return lua::RunBound(L, "Promise.All", [](lua_State* L) -> int {
        auto list = PromiseList(L, 1);
        auto next = PromiseState::Create();
        // With no entries no callback would ever fire and the promise would stay pending, so it
        // resolves now with an empty table.
        if (list.empty()) {
            next->Resolve(std::any(std::vector<std::any>{}));
        } else {
            struct Gather {
                std::vector<std::any> values;
                std::size_t left;
            };
            auto gather = std::make_shared<Gather>();
            gather->values.resize(list.size());
            // The count must be complete before the first callback is attached, because settled
            // entries call back during the loop. For {p, 5} with p pending, left starts at 2, the
            // 5 fills slot 1 and makes it 1, and p later fills slot 0 and makes it 0, which
            // resolves `next`.
            gather->left = list.size();
            for (std::size_t i = 0; i < list.size(); ++i) {
                // Each position has its own callback and index, so a promise listed twice fills
                // two slots and is counted twice.
                list[i]->OnSettled([next, gather, i](const PromiseState& s) {
                    if (s.isRejected()) {
                        next->Reject(s.error());
                        return;
                    }
                    // Once an entry has rejected, values that arrive later are dropped.
                    if (!next->isPending()) return;
                    gather->values[i] = s.value();
                    if (--gather->left == 0) next->Resolve(std::any(std::move(gather->values)));
                });
            }
        }
        lua::PushPromise(L, std::move(next));
        return 1;
    });
}

int Race(lua_State* L) {
    return lua::RunBound(L, "Promise.Race", [](lua_State* L) -> int {
        auto list = PromiseList(L, 1);
        auto next = PromiseState::Create();
        // Nothing in an empty list could ever settle the result, so it rejects at once.
        if (list.empty()) next->Reject(std::make_exception_ptr(std::invalid_argument("Promise.Race: no promises")));
        // The first entry to settle decides and the later calls change nothing. Of several entries
        // settled beforehand, the earliest in the list normally wins, as its callback is attached
        // first.
        for (auto& p : list) p->OnSettled([next](const PromiseState& s) { next->SettleFrom(s); });
        lua::PushPromise(L, std::move(next));
        return 1;
    });
}

int Resolved(lua_State* L) {
    return lua::RunBound(L, "Promise.Resolved", [](lua_State* L) -> int {
        if (lua::IsPromise(L, 1)) {
            // Drops extra arguments so that the promise is on top and is returned itself, not a
            // new one wrapped around it.
            lua_settop(L, 1);
            return 1;
        }
        auto state = PromiseState::Create();
        state->Resolve(lua::ToPromiseValue(L, 1));
        lua::PushPromise(L, std::move(state));
        return 1;
    });
}

int Rejected(lua_State* L) {
    return lua::RunBound(L, "Promise.Rejected", [](lua_State* L) -> int {
        auto state = PromiseState::Create();
        // With no callback attached, this state logs an unhandled rejection when its last
        // reference goes.
        state->Reject(ErrorFromLua(L, 1));
        lua::PushPromise(L, std::move(state));
        return 1;
    });
}

}  // namespace

// The Raw entries are plain Lua C functions that read the stack themselves; the others bind
// PromiseState getters directly. Resolve and Reject are not bound as methods, so a script settles
// a pending promise through the two functions its executor receives.
VELOR_LUA_BINDINGS(Promise) {
    using namespace lua;
    using S = PromiseState::Status;
    Enum<S>();
    Class<PromiseState>("Promise")
        .RawConstructor(&NewPromise)
        .Property("status", &PromiseState::status)
        .Method("IsPending", &PromiseState::isPending)
        .Method("IsResolved", &PromiseState::isResolved)
        .Method("IsRejected", &PromiseState::isRejected)
        .RawMethod("Then", &Then)
        .RawMethod("Catch", &Catch)
        .RawMethod("Finally", &Finally)
        .RawStatic("All", &All)
        .RawStatic("Race", &Race)
        .RawStatic("Resolved", &Resolved)
        .RawStatic("Rejected", &Rejected);
}

}  // namespace engine
