#pragma once
// One sandboxed Lua 5.4 virtual machine, and references into it that survive
// its disposal safely.
//
// The sandbox has no file system: io, dofile, loadfile and the C-module
// machinery are gone, `load` only takes text, and `require` finds modules
// only through the loaders the program adds (after package.preload).
//
// Every state carries a process-unique generation. LuaRef and LuaFunction
// remember it and look the state up in a registry of live states before
// touching it, so a reference outliving its state (a sub-game switch rebuilds
// the environment) is merely invalid: calls through it are skipped with a log
// line, never a dangling pointer.
//
// Main thread only.
//
// Limits: each state counts the bytes it holds and refuses allocations past
// its memory limit while a script runs (Lua then raises "not enough memory";
// the host's own pushes between entry calls are never refused). An entry call
// (C++ calling into Lua: ProtectedCall and what uses it, a routine's resume)
// that keeps running Lua code longer than the time budget ends with the Lua
// error "script ran too long". Entries made from inside another entry share
// the outer one's budget. A watchdog thread keeps the time: scripts within
// their budget run without any debug hook; only a spent one gets the hook
// that raises the error.
//
// <lua.hpp> stays out of this header; code that works on the raw stack (the
// binding layer) includes it itself and uses raw().
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

struct lua_State;
struct lua_Debug;

namespace engine {

class LuaState;

namespace lua {

class Watchdog;

// Primitive pushes; strings keep their bytes (embedded zeros included).
void PushNil(lua_State* L);
void PushBool(lua_State* L, bool value);
void PushInteger(lua_State* L, std::int64_t value);
void PushNumber(lua_State* L, double value);
void PushString(lua_State* L, std::string_view value);

// Logged when a call reaches a state that was disposed.
inline constexpr std::string_view kDisposedMessage =
    "calling into a disposed Lua state is skipped";

}  // namespace lua

// A reference to one Lua value held in its state's registry. Copies share the
// registry slot, which is released when the last copy goes (only while the
// state lives; a disposed state took its registry with it). A nil value gives
// an empty reference.
class LuaRef {
public:
    LuaRef() = default;
    // References the value at `index` of L's stack (left in place). L may be
    // any thread of a state made by LuaState.
    LuaRef(lua_State* L, int index);

    // Non-empty and its state is still alive.
    bool valid() const;
    bool empty() const { return slot_ == nullptr; }
    std::uint64_t generation() const;
    // The live state, or nullptr when empty or disposed.
    LuaState* state() const;

    // Pushes the value onto its state's main stack. False (and, when the
    // state is gone, a log line) when nothing was pushed.
    bool Push() const;
    // The same onto another thread (coroutine) of the same state.
    bool PushTo(lua_State* L) const;
    // Onto the stack of `state`, which the caller holds alive: no lookup of
    // live states. False, with no log line, when the value belongs to
    // another state or the reference is empty.
    bool PushInto(LuaState& state) const;

    // Same Lua value without metamethods; two empty references are equal.
    bool RawEqual(const LuaRef& other) const;

    // LUA_T* of the value, or -1 (LUA_TNONE) when not valid.
    int luaType() const;
    // Exact reads: no conversion between numbers and strings; an integer is
    // only answered for a Lua integer.
    std::optional<std::int64_t> AsInteger() const;
    std::optional<double> AsNumber() const;  // any number
    std::optional<bool> AsBool() const;      // Lua truthiness
    std::optional<std::string> AsString() const;

    void Reset() { slot_.reset(); }

private:
    struct Slot;
    std::shared_ptr<Slot> slot_;
};

namespace lua {

template <typename T>
inline constexpr bool kAlwaysFalse = false;

// Pushes one argument of a simple type: bool, integer (as a Lua integer),
// floating point, string-like, nullptr (nil), or a LuaRef of L's state (nil
// when it cannot be pushed).
template <typename T>
void PushArg(lua_State* L, const T& value) {
    using V = std::decay_t<T>;
    if constexpr (std::is_same_v<V, bool>)
        PushBool(L, value);
    else if constexpr (std::is_same_v<V, std::nullptr_t>)
        PushNil(L);
    else if constexpr (std::is_integral_v<V> || std::is_enum_v<V>)
        PushInteger(L, static_cast<std::int64_t>(value));
    else if constexpr (std::is_floating_point_v<V>)
        PushNumber(L, static_cast<double>(value));
    else if constexpr (std::is_base_of_v<LuaRef, V>) {
        if (!value.PushTo(L)) PushNil(L);
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>)
        PushString(L, std::string_view(value));
    else
        static_assert(kAlwaysFalse<T>, "no Lua conversion for this argument type");
}

}  // namespace lua

// A reference to a function (or a value callable through __call).
class LuaFunction : public LuaRef {
public:
    LuaFunction() = default;
    // Empty when `ref` is not callable.
    explicit LuaFunction(const LuaRef& ref);
    LuaFunction(lua_State* L, int index) : LuaFunction(LuaRef(L, index)) {}

    // Protected call without results; errors are logged. An empty function
    // answers false quietly; a disposed state answers false with a log line.
    template <typename... Args>
    bool Call(const Args&... args) const;

private:
    // Pushes the function; nullptr (logged when disposed) when it cannot.
    LuaState* PushForCall() const;
};

class LuaState {
public:
    // Answers the module's text and may rewrite chunkName (given as the module
    // name) to the name the chunk is compiled under, e.g.
    // "@LuaScripts/GameMain.lua". std::nullopt: not found here.
    using Loader = std::function<std::optional<std::string>(const std::string& module,
                                                            std::string& chunkName)>;

    struct Error {
        std::string message;
        std::string traceback;  // "stack traceback:\n\t..." or empty
    };

    // Settings; the defaults are the ones docs/lua-api.md gives.
    struct Limits {
        // Bytes the state may hold while a script runs; 0: no limit.
        std::size_t memoryBytes = std::size_t{256} << 20;
        // Real seconds one entry call may run Lua code; 0: no limit. The
        // watchdog looks about ten times a budget, so a call may overrun it
        // by a tenth (at most a second).
        double entrySeconds = 5.0;
        // A steady clock in seconds for the time budget; empty: the real
        // one. It is a watchdog on real time, so it does not follow the
        // runtime's clock (headless runs drive that one by hand). Only the
        // watchdog thread reads it; with one set the watchdog looks every
        // millisecond.
        std::function<double()> clock;
    };

    // Marks an entry call for its whole lifetime: the outermost one starts
    // a fresh time budget. ProtectedCall makes one itself; code that enters
    // Lua by other means (lua_resume) makes its own and names the thread it
    // runs (nullptr: the main one), which must live until the entry ends.
    class Entry {
    public:
        explicit Entry(LuaState& state, lua_State* thread = nullptr)
            : state_(state), previous_(state.Enter(thread)) {}
        ~Entry() { state_.Leave(previous_); }
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

    private:
        LuaState& state_;
        lua_State* previous_;
    };

    LuaState() : LuaState(Limits{}) {}
    explicit LuaState(Limits limits);
    ~LuaState();  // Dispose()
    LuaState(const LuaState&) = delete;
    LuaState& operator=(const LuaState&) = delete;

    // Closes the state. References into it turn invalid and calls into it are
    // skipped with a log line. Idempotent.
    void Dispose();
    bool disposed() const { return L_ == nullptr; }

    std::uint64_t generation() const { return generation_; }
    // nullptr after Dispose.
    lua_State* raw() const { return L_; }
    // The state owning L (any of its threads); nullptr when L is not ours.
    static LuaState* From(lua_State* L);
    // True while the entry call running in L's state has spent its time
    // budget (until the next outermost entry call starts).
    static bool BudgetSpent(lua_State* L);
    // The live state of that generation, or nullptr.
    static LuaState* FindLive(std::uint64_t generation);

    // Appends a module loader after package.preload and the loaders added
    // before it. `name` only appears in "module not found" messages.
    void AddLoader(Loader loader, std::string name = {});

    // Protected entry points: false on error, which is logged as
    // "LUA ERROR: <message>\n<traceback>" unless logErrors is false, and kept
    // in lastError() either way.
    bool DoString(std::string_view code, std::string_view chunkName = "chunk",
                  bool logErrors = true);
    bool Require(std::string_view module, bool logErrors = true);
    // Calls the global function `name` ("a.b.c" walks tables) without
    // results. A missing function answers false without a log line.
    template <typename... Args>
    bool CallGlobal(std::string_view name, const Args&... args) {
        if (!PushGlobalCallable(name)) return false;
        (lua::PushArg(L_, args), ...);
        return ProtectedCall(static_cast<int>(sizeof...(Args)), 0);
    }
    // CallGlobal with the error kept in lastError() but not logged; the
    // arguments travel as values, never as source text.
    template <typename... Args>
    bool CallGlobalQuietly(std::string_view name, const Args&... args) {
        if (!PushGlobalCallable(name)) return false;
        (lua::PushArg(L_, args), ...);
        return ProtectedCall(static_cast<int>(sizeof...(Args)), 0, false);
    }
    // package.loaded[module] = nil, so the next require runs the module
    // again. False without a state or a package table.
    bool ForgetModule(std::string_view module);
    // Calls the function below `nargs` arguments on the stack with a traceback
    // handler. Success leaves `nresults` results (LUA_MULTRET allowed) in
    // place of the function and arguments; failure leaves nothing.
    bool ProtectedCall(int nargs, int nresults, bool logErrors = true);
    const Error& lastError() const { return lastError_; }

    // Raw access to the global table (no metamethods, so strict-mode
    // environments do not get in the way).
    LuaRef GetGlobal(std::string_view name);
    template <typename T>
    void SetGlobal(std::string_view name, const T& value) {
        if (!CheckAlive()) return;
        lua::PushArg(L_, value);
        SetGlobalFromTop(name);
    }

    void FullGC();
    double memoryKB() const;

    const Limits& limits() const { return limits_; }
    // Takes effect from the next entry call.
    void SetLimits(Limits limits);
    // Bytes the state holds now.
    std::size_t memoryBytes() const { return memory_.used; }

private:
    struct Memory {
        std::size_t used = 0;
        std::size_t limit = 0;  // 0: none
    };
    static void* Allocate(void* ud, void* ptr, std::size_t osize, std::size_t nsize);
    friend class lua::Watchdog;
    static void BudgetHook(lua_State* L, lua_Debug* ar);
    // Entry bookkeeping; Enter answers the running thread to restore.
    lua_State* Enter(lua_State* thread);
    void Leave(lua_State* previous);
    // Running thread changes that the watchdog may be reading: `thread`
    // may die once it is no longer the running one.
    void SetRunningAway(lua_State* thread);
    // coroutine.resume and coroutine.wrap, so the watchdog knows which
    // thread runs.
    static int OpenCoroutineTracking(lua_State* L);
    static int TrackedResume(lua_State* L);
    static int TrackedWrap(lua_State* L);
    static int TrackedWrapCall(lua_State* L);
    int ResumeTracked(lua_State* L, lua_State* co);
    static int CallStockResume(lua_State* L, lua_State* co);

    struct LoaderEntry {
        Loader loader;
        std::string name;
    };
    static int SearcherThunk(lua_State* L);

    bool CheckAlive() const;  // logs when disposed
    bool PushGlobalCallable(std::string_view name);
    void SetGlobalFromTop(std::string_view name);
    void ReportError(std::string message, std::string traceback, bool logErrors);

    lua_State* L_ = nullptr;
    std::uint64_t generation_ = 0;
    std::vector<std::shared_ptr<LoaderEntry>> loaders_;
    Error lastError_;
    Limits limits_;
    Memory memory_;
    int entryDepth_ = 0;
    bool expired_ = false;  // the running entry's budget is spent
    std::uint64_t entries_ = 0;  // outermost entries with a budget so far
    // Shared with the watchdog. armed_: the number of the outermost entry
    // running with a budget, 0 for none. running_: the thread running Lua
    // code while armed. fired_: the entry the watchdog found spent.
    std::atomic<std::uint64_t> armed_{0};
    std::atomic<lua_State*> running_{nullptr};
    std::atomic<std::uint64_t> fired_{0};
};

template <typename... Args>
bool LuaFunction::Call(const Args&... args) const {
    LuaState* state = PushForCall();
    if (state == nullptr) return false;
    (lua::PushArg(state->raw(), args), ...);
    return state->ProtectedCall(static_cast<int>(sizeof...(Args)), 0);
}

}  // namespace engine
