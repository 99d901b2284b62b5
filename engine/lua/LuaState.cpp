#include "engine/lua/LuaState.h"

#include <atomic>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <unordered_map>

#include <lua.hpp>

#include "engine/log/Debug.h"
#include "engine/lua/LuaGuard.h"
#include "engine/lua/LuaModules.h"

namespace engine {

namespace {

// Registry field where the message handler leaves the traceback of the error
// being handled, so the error value itself stays the plain message.
constexpr const char* kTracebackKey = "velor.traceback";

std::atomic<std::uint64_t> gNextGeneration{1};

// How often the watchdog looks: a tenth of the shortest budget, within
// these bounds; every millisecond for a state with its own clock.
constexpr double kMinWatchSeconds = 0.001;
constexpr double kMaxWatchSeconds = 1.0;

double SteadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

struct LiveStates {
    std::mutex mutex;
    std::unordered_map<std::uint64_t, LuaState*> byGeneration;
};

LiveStates& Live() {
    // Never destroyed: LuaRefs held by static objects may ask during exit.
    static LiveStates* live = new LiveStates;
    return *live;
}

LuaState*& OwnerSlot(lua_State* L) { return *static_cast<LuaState**>(lua_getextraspace(L)); }

// Everything below until the class members is plain C-style Lua code: no
// C++ objects with destructors, so Lua errors may unwind through it freely.

int MessageHandler(lua_State* L) {
    if (lua_type(L, 1) != LUA_TSTRING) {
        if (lua_type(L, 1) == LUA_TNUMBER || luaL_getmetafield(L, 1, "__tostring") != LUA_TNIL) {
            lua_settop(L, 1);
            luaL_tolstring(L, 1, nullptr);
        } else {
            lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
        }
        lua_replace(L, 1);
    }
    luaL_traceback(L, L, nullptr, 1);
    lua_setfield(L, LUA_REGISTRYINDEX, kTracebackKey);
    lua_settop(L, 1);
    return 1;
}

// load(chunk [, chunkname [, mode [, env]]]) with the mode forced to text:
// precompiled chunks bypass the compiler's checks.
int TextOnlyLoad(lua_State* L) {
    int n = lua_gettop(L);
    if (n < 3) {
        lua_settop(L, 3);
        n = 3;
    }
    lua_pushliteral(L, "t");
    lua_replace(L, 3);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, n, LUA_MULTRET);
    return lua_gettop(L);
}

// xpcall with the script's handler behind a C one. A handler runs with
// debug hooks off when the error was raised by the time budget's hook, so
// there it is skipped: it could run forever unchecked.
int XpcallHandler(lua_State* L) {
    if (LuaState::BudgetSpent(L)) return 1;
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

int XpcallDone(lua_State* L, int, lua_KContext) { return lua_gettop(L); }

int GuardedXpcall(lua_State* L) {
    luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_pushvalue(L, 2);
    lua_pushcclosure(L, XpcallHandler, 1);
    lua_replace(L, 2);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_callk(L, lua_gettop(L) - 1, LUA_MULTRET, 0, XpcallDone);  // yields pass through
    return lua_gettop(L);
}

// print goes to the log instead of stdout.
int LoggedPrint(lua_State* L) {
    int n = lua_gettop(L);
    luaL_Buffer buffer;
    luaL_buffinit(L, &buffer);
    for (int i = 1; i <= n; ++i) {
        if (i > 1) luaL_addchar(&buffer, '\t');
        luaL_tolstring(L, i, nullptr);
        luaL_addvalue(&buffer);
    }
    luaL_pushresult(&buffer);
    return lua::Guarded(L, [](lua_State* L) {
        std::size_t len = 0;
        const char* text = lua_tolstring(L, -1, &len);
        Debug::Log(std::string_view(text, len));
        return 0;
    });
}

// Copies the named fields of the table at -1 into a new table, which it
// leaves on the stack in place of the old one.
void KeepOnly(lua_State* L, const char* const* names) {
    lua_newtable(L);
    for (const char* const* name = names; *name != nullptr; ++name) {
        lua_getfield(L, -2, *name);
        lua_setfield(L, -2, *name);
    }
    lua_remove(L, -2);
}

// Sets the table at -1 as global `name` and package.loaded[name]; pops it.
void PublishLibrary(lua_State* L, const char* name) {
    lua_pushvalue(L, -1);
    lua_setglobal(L, name);
    luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
    lua_insert(L, -2);
    lua_setfield(L, -2, name);
    lua_pop(L, 1);
}

int OpenSandbox(lua_State* L) {
    static const luaL_Reg kLibraries[] = {
        {LUA_GNAME, luaopen_base},          {LUA_LOADLIBNAME, luaopen_package},
        {LUA_COLIBNAME, luaopen_coroutine}, {LUA_TABLIBNAME, luaopen_table},
        {LUA_STRLIBNAME, luaopen_string},   {LUA_UTF8LIBNAME, luaopen_utf8},
        {LUA_MATHLIBNAME, luaopen_math},    {LUA_OSLIBNAME, luaopen_os},
        {LUA_DBLIBNAME, luaopen_debug},
    };
    for (const luaL_Reg& lib : kLibraries) {
        luaL_requiref(L, lib.name, lib.func, 1);
        lua_pop(L, 1);
    }

    // Base: nothing that reads files; load only compiles text.
    lua_pushnil(L);
    lua_setglobal(L, "dofile");
    lua_pushnil(L);
    lua_setglobal(L, "loadfile");
    lua_getglobal(L, "load");
    lua_pushcclosure(L, TextOnlyLoad, 1);
    lua_setglobal(L, "load");
    lua_pushcfunction(L, LoggedPrint);
    lua_setglobal(L, "print");
    lua_getglobal(L, "xpcall");
    lua_pushcclosure(L, GuardedXpcall, 1);
    lua_setglobal(L, "xpcall");

    static const char* const kOsKept[] = {"time", "clock", "date", "difftime", nullptr};
    lua_getglobal(L, LUA_OSLIBNAME);
    KeepOnly(L, kOsKept);
    PublishLibrary(L, LUA_OSLIBNAME);

    static const char* const kDebugKept[] = {"traceback", nullptr};
    lua_getglobal(L, LUA_DBLIBNAME);
    KeepOnly(L, kDebugKept);
    PublishLibrary(L, LUA_DBLIBNAME);

    // package: no search paths, no C modules; searchers are package.preload
    // followed by the program's loaders (AddLoader).
    luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
    lua_getfield(L, -1, LUA_LOADLIBNAME);
    lua_pushliteral(L, "");
    lua_setfield(L, -2, "path");
    lua_pushliteral(L, "");
    lua_setfield(L, -2, "cpath");
    lua_pushnil(L);
    lua_setfield(L, -2, "loadlib");
    lua_pushnil(L);
    lua_setfield(L, -2, "searchpath");
    lua_getfield(L, -1, "searchers");
    lua_createtable(L, 4, 0);
    lua_rawgeti(L, -2, 1);  // the preload searcher
    lua_rawseti(L, -2, 1);
    lua_setfield(L, -3, "searchers");
    lua_pop(L, 3);
    return 0;
}

// Leaves the value at `path` ("a.b.c", from the globals) on the stack.
// Missing intermediate tables raise, which the caller treats as absent.
int LookupPath(lua_State* L) {
    std::size_t len = 0;
    const char* path = lua_tolstring(L, 1, &len);
    const char* end = path + len;
    lua_pushglobaltable(L);
    const char* segment = path;
    while (true) {
        const char* dot = segment;
        while (dot < end && *dot != '.') ++dot;
        lua_pushlstring(L, segment, static_cast<std::size_t>(dot - segment));
        lua_gettable(L, -2);
        lua_remove(L, -2);
        if (dot == end) break;
        segment = dot + 1;
    }
    return 1;
}

int Panic(lua_State* L) {
    const char* message = lua_tostring(L, -1);
    Debug::LogError(std::string("LUA PANIC: ") + (message ? message : "(no message)"));
    return 0;  // Lua aborts
}

bool IsCallable(lua_State* L, int index) {
    if (lua_type(L, index) == LUA_TFUNCTION) return true;
    if (luaL_getmetafield(L, index, "__call") == LUA_TNIL) return false;
    lua_pop(L, 1);
    return true;
}

std::string ErrorText(lua_State* L, int index) {
    std::size_t len = 0;
    const char* text = lua_tolstring(L, index, &len);
    if (text == nullptr) return "(error object is not a string)";
    return std::string(text, len);
}

}  // namespace

// ---------------------------------------------------------------- lua::

namespace lua {

void PushNil(lua_State* L) { lua_pushnil(L); }
void PushBool(lua_State* L, bool value) { lua_pushboolean(L, value ? 1 : 0); }
void PushInteger(lua_State* L, std::int64_t value) {
    lua_pushinteger(L, static_cast<lua_Integer>(value));
}
void PushNumber(lua_State* L, double value) { lua_pushnumber(L, value); }
void PushString(lua_State* L, std::string_view value) {
    lua_pushlstring(L, value.data(), value.size());
}

}  // namespace lua

// ---------------------------------------------------------------- LuaRef

struct LuaRef::Slot {
    std::uint64_t generation = 0;
    int ref = LUA_NOREF;

    Slot(std::uint64_t g, int r) : generation(g), ref(r) {}
    ~Slot() {
        if (LuaState* state = LuaState::FindLive(generation))
            luaL_unref(state->raw(), LUA_REGISTRYINDEX, ref);
    }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
};

LuaRef::LuaRef(lua_State* L, int index) {
    if (L == nullptr || lua_isnoneornil(L, index)) return;
    LuaState* state = LuaState::From(L);
    if (state == nullptr) return;
    lua_pushvalue(L, index);
    slot_ = std::make_shared<Slot>(state->generation(), luaL_ref(L, LUA_REGISTRYINDEX));
}

bool LuaRef::valid() const { return state() != nullptr; }

std::uint64_t LuaRef::generation() const { return slot_ ? slot_->generation : 0; }

LuaState* LuaRef::state() const {
    return slot_ ? LuaState::FindLive(slot_->generation) : nullptr;
}

bool LuaRef::Push() const {
    if (!slot_) return false;
    LuaState* state = LuaState::FindLive(slot_->generation);
    if (state == nullptr) {
        Debug::LogWarning(lua::kDisposedMessage);
        return false;
    }
    lua_rawgeti(state->raw(), LUA_REGISTRYINDEX, slot_->ref);
    return true;
}

bool LuaRef::PushInto(LuaState& state) const {
    if (!slot_ || slot_->generation != state.generation() || state.raw() == nullptr) return false;
    lua_rawgeti(state.raw(), LUA_REGISTRYINDEX, slot_->ref);
    return true;
}

bool LuaRef::PushTo(lua_State* L) const {
    if (!slot_ || L == nullptr) return false;
    LuaState* state = LuaState::FindLive(slot_->generation);
    if (state == nullptr) {
        Debug::LogWarning(lua::kDisposedMessage);
        return false;
    }
    if (LuaState::From(L) != state) {
        Debug::LogError("a Lua reference cannot be pushed into another Lua state");
        return false;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, slot_->ref);
    return true;
}

bool LuaRef::RawEqual(const LuaRef& other) const {
    if (!slot_ || !other.slot_) return !slot_ && !other.slot_;
    if (slot_ == other.slot_) return valid();
    if (slot_->generation != other.slot_->generation) return false;
    LuaState* state = LuaState::FindLive(slot_->generation);
    if (state == nullptr) return false;
    lua_State* L = state->raw();
    lua_rawgeti(L, LUA_REGISTRYINDEX, slot_->ref);
    lua_rawgeti(L, LUA_REGISTRYINDEX, other.slot_->ref);
    bool equal = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return equal;
}

int LuaRef::luaType() const {
    LuaState* s = state();
    if (s == nullptr) return LUA_TNONE;
    int type = lua_rawgeti(s->raw(), LUA_REGISTRYINDEX, slot_->ref);
    lua_pop(s->raw(), 1);
    return type;
}

std::optional<std::int64_t> LuaRef::AsInteger() const {
    LuaState* s = state();
    if (s == nullptr) return std::nullopt;
    lua_State* L = s->raw();
    lua_rawgeti(L, LUA_REGISTRYINDEX, slot_->ref);
    std::optional<std::int64_t> result;
    if (lua_isinteger(L, -1)) result = static_cast<std::int64_t>(lua_tointeger(L, -1));
    lua_pop(L, 1);
    return result;
}

std::optional<double> LuaRef::AsNumber() const {
    LuaState* s = state();
    if (s == nullptr) return std::nullopt;
    lua_State* L = s->raw();
    std::optional<double> result;
    if (lua_rawgeti(L, LUA_REGISTRYINDEX, slot_->ref) == LUA_TNUMBER)
        result = static_cast<double>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    return result;
}

std::optional<bool> LuaRef::AsBool() const {
    LuaState* s = state();
    if (s == nullptr) return std::nullopt;
    lua_State* L = s->raw();
    lua_rawgeti(L, LUA_REGISTRYINDEX, slot_->ref);
    bool result = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return result;
}

std::optional<std::string> LuaRef::AsString() const {
    LuaState* s = state();
    if (s == nullptr) return std::nullopt;
    lua_State* L = s->raw();
    std::optional<std::string> result;
    if (lua_rawgeti(L, LUA_REGISTRYINDEX, slot_->ref) == LUA_TSTRING) {
        std::size_t len = 0;
        const char* text = lua_tolstring(L, -1, &len);
        result.emplace(text, len);
    }
    lua_pop(L, 1);
    return result;
}

// ---------------------------------------------------------------- LuaFunction

LuaFunction::LuaFunction(const LuaRef& ref) {
    LuaState* s = ref.state();
    if (s == nullptr) return;
    lua_State* L = s->raw();
    ref.Push();
    bool callable = IsCallable(L, -1);
    lua_pop(L, 1);
    if (callable) LuaRef::operator=(ref);
}

LuaState* LuaFunction::PushForCall() const {
    if (empty() || !Push()) return nullptr;
    return state();
}

// ---------------------------------------------------------------- LuaState

void* LuaState::Allocate(void* ud, void* ptr, std::size_t osize, std::size_t nsize) {
    auto* self = static_cast<LuaState*>(ud);
    Memory& m = self->memory_;
    const std::size_t old = ptr != nullptr ? osize : 0;  // osize is a type tag for new blocks
    if (nsize == 0) {
        std::free(ptr);
        m.used -= old;
        return nullptr;
    }
    // Lua relies on shrinking never failing; only growth inside a script is
    // refused, so the host's own work between entry calls cannot fail.
    if (nsize > old && m.limit != 0 && self->entryDepth_ > 0 && m.used - old + nsize > m.limit) return nullptr;
    void* block = std::realloc(ptr, nsize);
    if (block == nullptr) return nullptr;
    m.used = m.used - old + nsize;
    return block;
}

bool LuaState::BudgetSpent(lua_State* L) {
    const LuaState* self = From(L);
    return self != nullptr && self->expired_;
}

// ---------------------------------------------------------------- watchdog

namespace lua {

// One thread for the process. It looks at every state with a budget a few
// times a budget; an outermost entry still running, under the same number,
// a budget after it first saw it has spent it: the watchdog then sets the
// raising hook on the thread running it (lua_sethook may be called
// asynchronously). Until then scripts run with no hook at all, and arming
// an entry is one atomic store. The mutex keeps states and the threads they
// run alive while the watchdog touches them.
class Watchdog {
public:
    static Watchdog& Get() {
        // Never destroyed, like its thread: states may live until exit.
        static Watchdog* watchdog = new Watchdog;
        return *watchdog;
    }

    std::mutex mutex;

    // Caller holds the mutex.
    void Add(LuaState* state) {
        watched_.push_back({state});
        if (!started_) {
            started_ = true;
            std::thread([this] { Run(); }).detach();
        }
        wake_.notify_one();
    }
    void Remove(LuaState* state) {
        watched_.erase(std::remove_if(watched_.begin(), watched_.end(),
                                      [state](const Watched& w) { return w.state == state; }),
                       watched_.end());
    }
    void LimitsChanged() { wake_.notify_one(); }

private:
    struct Watched {
        LuaState* state;
        std::uint64_t seen = 0;  // entry number last seen armed
        double since = 0;        // when, on the state's clock
    };

    static double Now(const LuaState::Limits& limits) {
        if (limits.clock) {
            try {
                return limits.clock();
            } catch (...) {
            }
        }
        return SteadySeconds();
    }

    void Run() {
        std::unique_lock lock(mutex);
        for (;;) {
            double period = -1;  // nothing to watch
            for (Watched& w : watched_) {
                LuaState* state = w.state;
                const LuaState::Limits& limits = state->limits_;
                if (limits.entrySeconds <= 0 || state->L_ == nullptr) {
                    w.seen = 0;
                    continue;
                }
                const double look =
                    limits.clock ? kMinWatchSeconds
                                 : std::clamp(limits.entrySeconds / 10, kMinWatchSeconds, kMaxWatchSeconds);
                period = period < 0 ? look : std::min(period, look);
                const std::uint64_t entry = state->armed_.load(std::memory_order_acquire);
                if (entry == 0) {
                    w.seen = 0;
                    continue;
                }
                const double now = Now(limits);
                if (entry != w.seen) {
                    w.seen = entry;
                    w.since = now;
                    continue;
                }
                if (now - w.since < limits.entrySeconds) continue;
                // Again at each look until the entry ends: the thread
                // running may change under us.
                state->fired_.store(entry, std::memory_order_release);
                lua_State* running = state->running_.load(std::memory_order_acquire);
                lua_sethook(running != nullptr ? running : state->L_, &LuaState::BudgetHook, LUA_MASKCOUNT, 1);
            }
            if (period < 0)
                wake_.wait(lock);
            else
                wake_.wait_for(lock, std::chrono::duration<double>(period));
        }
    }

    std::condition_variable wake_;
    std::vector<Watched> watched_;
    bool started_ = false;
};

}  // namespace lua

lua_State* LuaState::Enter(lua_State* thread) {
    lua_State* previous = running_.load(std::memory_order_relaxed);
    // The new thread lives at least as long as this entry.
    running_.store(thread != nullptr ? thread : L_, std::memory_order_release);
    if (entryDepth_++ == 0) {
        expired_ = false;
        if (limits_.entrySeconds > 0) armed_.store(++entries_, std::memory_order_release);
    }
    return previous;
}

void LuaState::Leave(lua_State* previous) {
    lua_State* left = running_.load(std::memory_order_relaxed);
    if (left != previous) {
        if (left == L_)
            running_.store(previous, std::memory_order_release);  // the main thread lives on
        else
            SetRunningAway(previous);
    }
    if (--entryDepth_ == 0) {
        armed_.store(0, std::memory_order_release);
        // A hook the watchdog set too late is removed by the hook itself.
        if (L_ != nullptr && lua_gethook(L_) != nullptr) lua_sethook(L_, nullptr, 0, 0);
    } else if (expired_ && previous != nullptr) {
        // Back in the outer code of a spent entry: it raises too.
        lua_sethook(previous, &BudgetHook, LUA_MASKCOUNT, 1);
    }
}

void LuaState::SetRunningAway(lua_State* thread) {
    std::lock_guard lock(lua::Watchdog::Get().mutex);
    running_.store(thread, std::memory_order_release);
}

// Plain C-style: it raises.
void LuaState::BudgetHook(lua_State* L, lua_Debug*) {
    LuaState* self = OwnerSlot(L);
    if (self == nullptr) {
        lua_sethook(L, nullptr, 0, 0);
        return;
    }
    if (!self->expired_) {
        const std::uint64_t entry = self->armed_.load(std::memory_order_relaxed);
        if (self->entryDepth_ == 0 || entry == 0 || self->fired_.load(std::memory_order_acquire) != entry) {
            lua_sethook(L, nullptr, 0, 0);  // set for an entry that has ended
            return;
        }
        self->expired_ = true;
    }
    // On every instruction from now on, so a pcall cannot keep it alive.
    lua_sethook(L, &BudgetHook, LUA_MASKCOUNT, 1);
    luaL_where(L, 0);  // the running function's line
    lua_pushliteral(L, "script ran too long");
    lua_concat(L, 2);
    lua_error(L);
}

// Resumes `co` with the arguments above the resume function at 1; plain
// C-style: it raises the resume's own error.
int LuaState::ResumeTracked(lua_State* L, lua_State* co) {
    lua_State* previous = running_.load(std::memory_order_relaxed);
    if (expired_) lua_sethook(co, &BudgetHook, LUA_MASKCOUNT, 1);
    running_.store(co, std::memory_order_release);  // on L's stack while it runs
    const int status = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
    SetRunningAway(previous);
    if (expired_) lua_sethook(L, &BudgetHook, LUA_MASKCOUNT, 1);
    if (status != LUA_OK) return -1 - status;
    return lua_gettop(L);
}

// Calls the stock function (upvalue 1) with the arguments, `co` marked as
// running: the number of results, or -1 - status with the error on top.
int LuaState::CallStockResume(lua_State* L, lua_State* co) {
    LuaState* self = OwnerSlot(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    if (self == nullptr) {
        lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
        return lua_gettop(L);
    }
    return self->ResumeTracked(L, co);
}

int LuaState::TrackedResume(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTHREAD);
    const int results = CallStockResume(L, lua_tothread(L, 1));
    if (results < 0) return lua_error(L);
    return results;
}

// The function coroutine.wrap answers keeps its coroutine as its first
// upvalue; ours calls it with that thread marked as running.
int LuaState::TrackedWrap(lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    if (lua_getupvalue(L, -1, 1) == nullptr) return 1;
    if (lua_type(L, -1) != LUA_TTHREAD) {
        lua_pop(L, 1);
        return 1;
    }
    lua_pushcclosure(L, TrackedWrapCall, 2);
    return 1;
}

int LuaState::TrackedWrapCall(lua_State* L) {
    const int results = CallStockResume(L, lua_tothread(L, lua_upvalueindex(2)));
    if (results >= 0) return results;
    // As from the caller's line, which the wrapped function would have
    // named had it been called directly.
    if (-1 - results != LUA_ERRMEM && lua_type(L, -1) == LUA_TSTRING) {
        luaL_where(L, 1);
        lua_insert(L, -2);
        lua_concat(L, 2);
    }
    return lua_error(L);
}

int LuaState::OpenCoroutineTracking(lua_State* L) {
    lua_getglobal(L, LUA_COLIBNAME);
    lua_getfield(L, -1, "resume");
    lua_pushcclosure(L, TrackedResume, 1);
    lua_setfield(L, -2, "resume");
    lua_getfield(L, -1, "wrap");
    lua_pushcclosure(L, TrackedWrap, 1);
    lua_setfield(L, -2, "wrap");
    lua_pop(L, 1);
    return 0;
}

void LuaState::SetLimits(Limits limits) {
    std::lock_guard lock(lua::Watchdog::Get().mutex);
    limits_ = std::move(limits);
    memory_.limit = limits_.memoryBytes;
    lua::Watchdog::Get().LimitsChanged();
}

LuaState::LuaState(Limits limits) : generation_(gNextGeneration.fetch_add(1)), limits_(std::move(limits)) {
    memory_.limit = limits_.memoryBytes;
    L_ = lua_newstate(&Allocate, this);
    if (L_ == nullptr) {
        Debug::LogError("LUA ERROR: cannot create a Lua state (out of memory)");
        return;
    }
    OwnerSlot(L_) = this;
    lua_atpanic(L_, Panic);
    for (lua_CFunction open : {OpenSandbox, OpenCoroutineTracking}) {
        lua_pushcfunction(L_, open);
        if (lua_pcall(L_, 0, 0, 0) != LUA_OK) {
            ReportError(ErrorText(L_, -1), {}, true);
            lua_pop(L_, 1);
        }
    }
    {
        std::lock_guard lock(Live().mutex);
        Live().byGeneration[generation_] = this;
    }
    // After the live registration, so modules may take references.
    lua::OpenModules(L_);
    std::lock_guard lock(lua::Watchdog::Get().mutex);
    lua::Watchdog::Get().Add(this);
}

LuaState::~LuaState() { Dispose(); }

void LuaState::Dispose() {
    if (L_ == nullptr) return;
    lua_State* L = L_;
    {
        std::lock_guard lock(Live().mutex);
        Live().byGeneration.erase(generation_);
    }
    {
        // The watchdog is not inside this state from here on.
        std::lock_guard lock(lua::Watchdog::Get().mutex);
        lua::Watchdog::Get().Remove(this);
        armed_.store(0, std::memory_order_relaxed);
    }
    // Finalizers run by lua_close already see the state as gone: references
    // released there skip the registry and calls back into it are skipped.
    OwnerSlot(L) = nullptr;
    L_ = nullptr;
    lua_close(L);
    loaders_.clear();
}

LuaState* LuaState::From(lua_State* L) { return L ? OwnerSlot(L) : nullptr; }

LuaState* LuaState::FindLive(std::uint64_t generation) {
    if (generation == 0) return nullptr;
    std::lock_guard lock(Live().mutex);
    auto it = Live().byGeneration.find(generation);
    return it == Live().byGeneration.end() ? nullptr : it->second;
}

bool LuaState::CheckAlive() const {
    if (L_ != nullptr) return true;
    Debug::LogWarning(lua::kDisposedMessage);
    return false;
}

void LuaState::AddLoader(Loader loader, std::string name) {
    if (!CheckAlive()) return;
    auto entry = std::make_shared<LoaderEntry>();
    entry->loader = std::move(loader);
    entry->name = std::move(name);
    loaders_.push_back(std::move(entry));

    luaL_getsubtable(L_, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
    lua_getfield(L_, -1, LUA_LOADLIBNAME);
    lua_getfield(L_, -1, "searchers");
    lua_pushinteger(L_, static_cast<lua_Integer>(loaders_.size() - 1));
    lua_pushcclosure(L_, SearcherThunk, 1);
    lua_rawseti(L_, -2, static_cast<lua_Integer>(luaL_len(L_, -2) + 1));
    lua_pop(L_, 3);
}

// A package.searchers entry for one loader: answers the compiled chunk and
// its display name, or a line for the "module not found" message.
int LuaState::SearcherThunk(lua_State* L) {
    return lua::Guarded(L, [](lua_State* L) -> int {
        LuaState* self = From(L);
        const lua_Integer index = lua_tointeger(L, lua_upvalueindex(1));
        std::size_t len = 0;
        const char* moduleText = lua_tolstring(L, 1, &len);
        if (self == nullptr || moduleText == nullptr || index < 0 ||
            static_cast<std::size_t>(index) >= self->loaders_.size()) {
            lua_pushliteral(L, "no loader (state disposed)");
            return 1;
        }
        // A copy: the loader may add loaders.
        std::shared_ptr<LoaderEntry> entry = self->loaders_[static_cast<std::size_t>(index)];
        const std::string module(moduleText, len);
        std::string chunkName = module;
        std::optional<std::string> text = entry->loader(module, chunkName);
        if (!text) {
            std::string why = "no module '" + module + "' in loader #" + std::to_string(index + 1);
            if (!entry->name.empty()) why += " (" + entry->name + ")";
            lua::PushString(L, why);
            return 1;
        }
        if (luaL_loadbufferx(L, text->data(), text->size(), chunkName.c_str(), "t") != LUA_OK) {
            std::string why = "error loading module '" + module + "':\n\t" + ErrorText(L, -1);
            lua_pop(L, 1);
            lua::PushString(L, why);
            return lua::kRaiseError;
        }
        // The second value reaches the chunk as its second argument, as the
        // file name does for file-based modules.
        std::string_view shown = chunkName;
        if (!shown.empty() && (shown[0] == '@' || shown[0] == '=')) shown.remove_prefix(1);
        lua::PushString(L, shown);
        return 2;
    });
}

void LuaState::ReportError(std::string message, std::string traceback, bool logErrors) {
    lastError_.message = std::move(message);
    lastError_.traceback = std::move(traceback);
    if (!logErrors) return;
    std::string line = "LUA ERROR: " + lastError_.message;
    if (!lastError_.traceback.empty()) line += "\n" + lastError_.traceback;
    Debug::LogError(line);
}

bool LuaState::ProtectedCall(int nargs, int nresults, bool logErrors) {
    if (!CheckAlive()) return false;
    const int base = lua_gettop(L_) - nargs;  // the function
    if (base < 1) {
        ReportError("ProtectedCall without a function on the stack", {}, logErrors);
        return false;
    }
    lua_pushnil(L_);
    lua_setfield(L_, LUA_REGISTRYINDEX, kTracebackKey);
    lua_pushcfunction(L_, MessageHandler);
    lua_insert(L_, base);
    int status = LUA_OK;
    {
        Entry entry(*this);
        status = lua_pcall(L_, nargs, nresults, base);
    }
    if (status == LUA_OK) {
        lua_remove(L_, base);
        return true;
    }
    std::string message = ErrorText(L_, -1);
    std::string traceback;
    if (lua_getfield(L_, LUA_REGISTRYINDEX, kTracebackKey) == LUA_TSTRING) traceback = ErrorText(L_, -1);
    lua_settop(L_, base - 1);
    lua_pushnil(L_);
    lua_setfield(L_, LUA_REGISTRYINDEX, kTracebackKey);
    ReportError(std::move(message), std::move(traceback), logErrors);
    return false;
}

bool LuaState::DoString(std::string_view code, std::string_view chunkName, bool logErrors) {
    if (!CheckAlive()) return false;
    const std::string name(chunkName);
    if (luaL_loadbufferx(L_, code.data(), code.size(), name.c_str(), "t") != LUA_OK) {
        std::string message = ErrorText(L_, -1);
        lua_pop(L_, 1);
        ReportError(std::move(message), {}, logErrors);
        return false;
    }
    return ProtectedCall(0, 0, logErrors);
}

bool LuaState::Require(std::string_view module, bool logErrors) {
    if (!CheckAlive()) return false;
    lua_pushglobaltable(L_);
    const int type = lua_getfield(L_, -1, "require");
    lua_remove(L_, -2);
    if (type != LUA_TFUNCTION) {
        lua_pop(L_, 1);
        ReportError("require is not a function in this Lua state", {}, logErrors);
        return false;
    }
    lua::PushString(L_, module);
    return ProtectedCall(1, 0, logErrors);
}

bool LuaState::ForgetModule(std::string_view module) {
    if (!CheckAlive()) return false;
    if (lua_getfield(L_, LUA_REGISTRYINDEX, LUA_LOADED_TABLE) != LUA_TTABLE) {
        lua_pop(L_, 1);
        return false;
    }
    lua::PushString(L_, module);
    lua_pushnil(L_);
    lua_rawset(L_, -3);
    lua_pop(L_, 1);
    return true;
}

bool LuaState::PushGlobalCallable(std::string_view name) {
    if (!CheckAlive()) return false;
    lua_pushcfunction(L_, LookupPath);
    lua::PushString(L_, name);
    // A strict-mode global table may raise for unknown names: that is absent.
    int status = LUA_OK;
    {
        Entry entry(*this);  // __index may run script code
        status = lua_pcall(L_, 1, 1, 0);
    }
    if (status != LUA_OK || !IsCallable(L_, -1)) {
        lua_pop(L_, 1);
        return false;
    }
    return true;
}

LuaRef LuaState::GetGlobal(std::string_view name) {
    if (!CheckAlive()) return {};
    lua_pushglobaltable(L_);
    lua::PushString(L_, name);
    lua_rawget(L_, -2);
    LuaRef ref(L_, -1);
    lua_pop(L_, 2);
    return ref;
}

void LuaState::SetGlobalFromTop(std::string_view name) {
    lua_pushglobaltable(L_);
    lua::PushString(L_, name);
    lua_pushvalue(L_, -3);
    lua_rawset(L_, -3);
    lua_pop(L_, 2);
}

void LuaState::FullGC() {
    if (L_ == nullptr) return;
    Entry entry(*this);  // finalizers are script code
    lua_gc(L_, LUA_GCCOLLECT);
}

double LuaState::memoryKB() const {
    if (L_ == nullptr) return 0.0;
    return lua_gc(L_, LUA_GCCOUNT) + lua_gc(L_, LUA_GCCOUNTB) / 1024.0;
}

}  // namespace engine
