// Routines across the boundary: Lua functions and coroutines stepped as
// engine routines, and C++ routines handed to scripts as userdata.
#include <string>

#include "engine/log/Debug.h"
#include "engine/lua/Binder.h"

namespace engine::lua {

namespace {

// What one resume of the Lua coroutine asked to wait for.
struct Yielded {
    // The kind tells RunLua which field below to read; the others keep their defaults. Frame is
    // the default, so a yield without values waits one frame.
    enum class Kind { Frame, Seconds, Realtime, EndOfFrame, FixedUpdate, Until, While, Coroutine, Async, Custom, Nested };
    Kind kind = Kind::Frame;
    float seconds = 0;
    std::function<bool()> predicate;
    std::shared_ptr<engine::Coroutine> coroutine;
    std::shared_ptr<AsyncOperation> async;
    std::shared_ptr<CustomYieldInstruction> custom;
    Routine nested;
};

template <typename W>
const W* BoxAs(lua_State* L, int idx) {
    return IsClassPtr<W>(L, idx, false) ? CheckClassPtr<W>(L, idx, false) : nullptr;
}

// A table with `keepWaiting` (a field, or a method) waits while it is true.
std::function<bool()> KeepWaitingOf(LuaRef table) {
    // The lambda holds a reference to the table and reads the field anew on each check, so a
    // script can end the wait by assigning keepWaiting = false. Lua truth applies: 0 keeps
    // waiting, nil does not.
    return [table] {
        LuaState* state = table.state();
        if (state == nullptr) return false;  // the routine then ends on its next step
        lua_State* L = state->raw();
        table.Push();
        lua_getfield(L, -1, "keepWaiting");
        if (!IsCallableValue(L, -1)) {
            const bool keep = lua_toboolean(L, -1) != 0;
            lua_pop(L, 2);
            return keep;
        }
        // The swap puts the function below its argument, as a call expects. The call consumes
        // both, which is why one pop is enough here while the plain field above needs two.
        lua_insert(L, -2);  // keepWaiting(table)
        if (!state->ProtectedCall(1, 1)) throw std::runtime_error("keepWaiting raised a Lua error");
        const bool keep = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
        return keep;
    };
}

// The wait for the value on the top of co's stack.
Yielded Classify(lua_State* co) {
    Yielded y;
    // An absolute index, so it still names the yielded value after keepWaiting is pushed above it.
    const int idx = lua_gettop(co);
    switch (lua_type(co, idx)) {
        case LUA_TNONE:
        case LUA_TNIL:
        case LUA_TNUMBER:
        case LUA_TBOOLEAN: return y;  // `coroutine.yield(0)` waits a frame, as nil does
        case LUA_TFUNCTION:
        case LUA_TTHREAD:
            y.kind = Yielded::Kind::Nested;
            // MakeRoutine throws for a coroutine that is dead or running; RunLua catches that and
            // ends the outer routine.
            y.nested = MakeRoutine(co, idx);
            return y;
        case LUA_TTABLE:
            if (ClassOf(co, idx) == nullptr) {
                lua_getfield(co, idx, "keepWaiting");
                // Presence counts, not truth: a table with keepWaiting = false is still a wait,
                // one whose predicate is false at its first check.
                const bool has = !lua_isnil(co, -1);
                lua_pop(co, 1);
                if (has) {
                    y.kind = Yielded::Kind::While;
                    y.predicate = KeepWaitingOf(LuaRef(co, idx));
                    return y;
                }
            }
            break;
        case LUA_TUSERDATA: {
            if (const auto* w = BoxAs<WaitForSeconds>(co, idx)) {
                y.kind = Yielded::Kind::Seconds;
                y.seconds = w->seconds;
            } else if (const auto* r = BoxAs<WaitForSecondsRealtime>(co, idx)) {
                y.kind = Yielded::Kind::Realtime;
                y.seconds = r->seconds;
            } else if (BoxAs<WaitForEndOfFrame>(co, idx)) {
                y.kind = Yielded::Kind::EndOfFrame;
            } else if (BoxAs<WaitForFixedUpdate>(co, idx)) {
                y.kind = Yielded::Kind::FixedUpdate;
            } else if (const auto* u = BoxAs<WaitUntil>(co, idx)) {
                y.kind = Yielded::Kind::Until;
                y.predicate = u->predicate;
            } else if (const auto* wh = BoxAs<WaitWhile>(co, idx)) {
                y.kind = Yielded::Kind::While;
                y.predicate = wh->predicate;
            } else if (IsClassPtr<engine::Coroutine>(co, idx, false)) {
                y.kind = Yielded::Kind::Coroutine;
                // Held as a shared_ptr because RunLua clears co's stack before waiting, after
                // which the userdata may be collected.
                y.coroutine = Stack<std::shared_ptr<engine::Coroutine>>::Get(co, idx);
            } else if (IsClassPtr<AsyncOperation>(co, idx, false)) {
                y.kind = Yielded::Kind::Async;
                y.async = Stack<std::shared_ptr<AsyncOperation>>::Get(co, idx);
            } else if (IsClassPtr<CustomYieldInstruction>(co, idx, false)) {
                y.kind = Yielded::Kind::Custom;
                y.custom = Stack<std::shared_ptr<CustomYieldInstruction>>::Get(co, idx);
            } else if (Stack<Routine>::Is(co, idx)) {
                y.kind = Yielded::Kind::Nested;
                // Get moves the Routine out of its userdata, so yielding the same one again throws
                // and ends the routine that yielded it.
                y.nested = Stack<Routine>::Get(co, idx);
            } else {
                // Leaves the switch, not just the chain, so unknown userdata reaches the warning
                // below.
                break;
            }
            return y;
        }
        default: break;
    }
    Debug::LogWarning("a Lua routine yielded " + DescribeLuaValue(co, idx) + ", which is not a wait; it waits one frame");
    return y;
}

void LogResumeError(lua_State* L, lua_State* co) {
    std::string message = "(error object is not a string)";
    // lua_tostring gives null for error values such as tables or nil, and the placeholder then
    // stays.
    if (const char* text = lua_tostring(co, -1)) message = text;
    // After an error co's stack is not unwound, so the traceback still shows where it failed. The
    // text is pushed on L and popped once copied.
    luaL_traceback(L, co, nullptr, 0);
    std::string traceback = lua_tostring(L, -1);
    lua_pop(L, 1);
    Debug::LogError("LUA ERROR: " + message + "\n" + traceback);
}

// Steps the Lua coroutine `thread` once per wait until it ends.
Routine RunLua(LuaRef thread) {
    for (;;) {
        LuaState* state = thread.state();
        if (state == nullptr) {
            Debug::LogWarning(std::string(kDisposedMessage) + " (a Lua routine ends)");
            co_return;
        }
        lua_State* L = state->raw();
        thread.PushTo(L);
        lua_State* co = lua_tothread(L, -1);
        // co stays valid after the pop because `thread` still refers to it.
        lua_pop(L, 1);
        int results = 0;
        int status = LUA_OK;
        {
            LuaState::Entry entry(*state, co);  // each step from the frame loop has its own budget
            // No arguments are passed, so coroutine.yield returns nothing to the script.
            status = lua_resume(co, L, 0, &results);
        }
        if (status == LUA_OK) {
            lua_settop(co, 0);
            co_return;
        }
        // A Lua error is logged and the routine simply ends; nothing is thrown to whoever steps
        // it.
        if (status != LUA_YIELD) {
            LogResumeError(L, co);
            co_return;
        }
        Yielded y;
        if (results > 0) {
            // Keeps everything up to the first yielded value: with yield(a, b, c) on an otherwise
            // empty stack, 3 - 3 + 1 = 1 leaves only a on top for Classify.
            lua_settop(co, lua_gettop(co) - results + 1);  // the first value decides
            try {
                y = Classify(co);
            } catch (const std::exception& e) {
                Debug::LogError(std::string("LUA ERROR: a Lua routine yielded a bad wait: ") + e.what());
                lua_settop(co, 0);
                co_return;
            }
        }
        // Yielded values must be gone before the next resume. Whatever Classify took from them is
        // already held by `y`.
        lua_settop(co, 0);
        switch (y.kind) {
            case Yielded::Kind::Frame: co_yield nullptr; break;
            case Yielded::Kind::Seconds: co_yield WaitForSeconds(y.seconds); break;
            case Yielded::Kind::Realtime: co_yield WaitForSecondsRealtime(y.seconds); break;
            case Yielded::Kind::EndOfFrame: co_yield WaitForEndOfFrame{}; break;
            case Yielded::Kind::FixedUpdate: co_yield WaitForFixedUpdate{}; break;
            case Yielded::Kind::Until: co_yield WaitUntil(std::move(y.predicate)); break;
            case Yielded::Kind::While: co_yield WaitWhile(std::move(y.predicate)); break;
            // Only a raw pointer is yielded; `y` stays in the suspended frame and keeps the
            // coroutine object alive during the wait.
            case Yielded::Kind::Coroutine: co_yield y.coroutine.get(); break;
            case Yielded::Kind::Async: co_yield std::move(y.async); break;
            case Yielded::Kind::Custom: co_yield std::move(y.custom); break;
            case Yielded::Kind::Nested: co_yield std::move(y.nested); break;
        }
    }
}

}  // namespace

Routine MakeRoutine(lua_State* L, int idx) {
    // The pushes below would shift a relative index: after lua_newthread, -1 would name the new
    // thread instead of the function.
    idx = lua_absindex(L, idx);
    switch (lua_type(L, idx)) {
        case LUA_TFUNCTION: {
            lua_State* co = lua_newthread(L);
            lua_pushvalue(L, idx);
            lua_xmove(L, co, 1);
            // The reference is taken before the pop, since until then only the stack slot keeps
            // the new thread alive.
            LuaRef ref(L, -1);
            lua_pop(L, 1);
            return RunLua(std::move(ref));
        }
        case LUA_TTHREAD: {
            lua_State* co = lua_tothread(L, idx);
            const int status = lua_status(co);
            // LUA_OK alone is ambiguous: a coroutine that has not started reports it with its
            // function still on the stack, a finished one with an empty stack. co == L is the
            // coroutine making this very call.
            const bool fresh = status == LUA_OK && lua_gettop(co) > 0 && co != L;
            if (status != LUA_YIELD && !fresh) throw ArgError(idx, "the coroutine cannot be resumed (dead or running)");
            return RunLua(LuaRef(L, idx));
        }
        default: ThrowExpected(L, idx, "function or coroutine");
    }
}

Routine MakeRoutine(const LuaFunction& fn) {
    LuaState* state = fn.state();
    if (state == nullptr) {
        if (!fn.empty()) fn.Push();  // logs the skipped call
        return {};
    }
    fn.Push();
    Routine r = MakeRoutine(state->raw(), -1);
    // The function can leave the stack now, as the routine's own thread holds it.
    lua_pop(state->raw(), 1);
    return r;
}

// Functions and coroutines count because Get turns them into routines. This tests the type only: a
// used Routine or a dead coroutine passes here and makes Get throw.
bool Stack<Routine>::Is(lua_State* L, int idx) {
    const int type = lua_type(L, idx);
    if (type == LUA_TFUNCTION || type == LUA_TTHREAD) return true;
    const Box* box = ToBox(L, idx);
    return box != nullptr && box->cls->type == std::type_index(typeid(Routine));
}

Routine Stack<Routine>::Get(lua_State* L, int idx) {
    const Box* box = ToBox(L, idx);
    if (box == nullptr) return MakeRoutine(L, idx);
    if (box->cls->type != std::type_index(typeid(Routine))) ThrowExpected(L, idx, "routine");
    auto* r = static_cast<Routine*>(box->ptr);
    if (!r->valid()) throw ArgError(lua_absindex(L, idx), "the routine was already used (a Routine runs once)");
    // Moving out empties the boxed Routine, which is what the valid() check above detects on a
    // second use.
    return std::move(*r);
}

// Takes a non-const reference because it moves from `r`. The class is checked first, so a missing
// registration throws while the caller still owns the routine.
void Stack<Routine>::Push(lua_State* L, Routine& r) {
    const ClassInfo* cls = FindClass(typeid(Routine));
    if (cls == nullptr) throw BindError("class 'Routine' is not registered");
    if (!r.valid()) {
        lua_pushnil(L);
        return;
    }
    auto owned = std::make_shared<Routine>(std::move(r));
    Routine* raw = owned.get();
    PushShared(L, std::move(owned), raw, cls);
}

}  // namespace engine::lua
