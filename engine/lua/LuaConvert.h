#pragma once
// Conversions between C++ and Lua values: the class registry's runtime
// model, instance lookup, Stack<T> for built-in kinds, containers,
// callbacks, events, routines and promises. Include engine/lua/Binder.h.
#include <any>
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include <lua.hpp>

#include "engine/core/Asset.h"
#include "engine/core/ComponentType.h"
#include "engine/core/Coroutine.h"
#include "engine/core/Delegate.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Variant.h"
#include "engine/lua/LuaGuard.h"
#include "engine/lua/LuaModules.h"
#include "engine/lua/LuaState.h"
#include "engine/promise/Promise.h"

namespace engine::lua {

// ------------------------------------------------------------ runtime model

enum class ClassKind { Object, Shared, Value };

struct ClassInfo;

// One callable shape of a method, static function or constructor. Arguments
// are the Lua stack 1..top (self included for methods).
struct Overload {
    int minArgs = 0;
    int maxArgs = 0;
    std::function<bool(lua_State*, int nargs)> match;
    std::function<int(lua_State*, int nargs)> call;
    std::function<std::string()> signature;
    // The same call as one C function, for a set of this overload alone:
    // upvalues (light `directData`, light OverloadSet*). It skips the
    // dispatcher and the std::function.
    lua_CFunction direct = nullptr;
    std::shared_ptr<const void> directData;
};

struct OverloadSet {
    std::string name;  // "Class.Method" / "Class:Method", for messages
    std::vector<Overload> overloads;
};

// Calls the first overload of the set that fits the arguments (1..top);
// throws BindError listing the candidates when none does.
int Dispatch(lua_State* L, const OverloadSet& set);

struct PropertyInfo {
    std::string name;
    const ClassInfo* owner = nullptr;
    std::function<int(lua_State*)> get;   // self at 1; pushes one value
    std::function<void(lua_State*)> set;  // self at 1, value at 3; empty: read-only
    // For the generated reference: the value's type as signatures name it
    // (asked late: the class it names may register after this one), and
    // whether the property is an event object.
    std::string (*typeName)() = nullptr;
    bool event = false;
    // `get` as a plain function over `readData` (the getter it was made
    // from), which instance reads call without the std::function.
    int (*read)(lua_State*, const void* data) = nullptr;
    std::shared_ptr<const void> readData;
};

struct ClassInfo {
    std::string name;  // dotted full name
    ClassKind kind = ClassKind::Shared;
    std::type_index type;
    std::optional<std::type_index> baseType;
    void* (*toBase)(void*) = nullptr;  // shared/value: this type's pointer to the base's
    std::map<std::string, std::unique_ptr<OverloadSet>> methods;
    std::map<std::string, std::unique_ptr<OverloadSet>> statics;
    std::map<std::string, lua_CFunction> rawMethods;
    std::map<std::string, lua_CFunction> rawStatics;
    std::map<std::string, std::unique_ptr<PropertyInfo>> properties;
    std::map<std::string, std::unique_ptr<PropertyInfo>> staticProperties;
    std::unique_ptr<OverloadSet> constructors;
    lua_CFunction rawConstructor = nullptr;  // takes the place of `constructors`
    std::map<std::string, lua_CFunction> metamethods;  // "__add"...
    // Value types: in-place storage.
    std::size_t valueSize = 0;
    std::size_t valueAlign = 0;
    void (*destroyValue)(void*) = nullptr;
    // Engine objects: whether an object is of this class (a dynamic_cast).
    bool (*isInstance)(const Object*) = nullptr;

private:
    const ClassInfo* FindBase() const;
    mutable const ClassInfo* base_ = nullptr;

public:

    explicit ClassInfo(std::type_index t) : type(t) {}
    // The registered base (resolved by type, so registration order is free;
    // remembered once found: class records live as long as the process).
    // Inline: every self check of an inherited member walks it.
    const ClassInfo* Base() const { return base_ != nullptr ? base_ : FindBase(); }
    bool IsA(const ClassInfo* other) const {
        for (const ClassInfo* c = this; c != nullptr; c = c->Base())
            if (c == other) return true;
        return false;
    }
    // Converts a pointer to this class into one to `target` (a base), or
    // nullptr when target is not a base.
    void* CastTo(void* p, const ClassInfo* target) const;
};

// Every Box starts with the address of kBoxTag, which nothing else stores:
// a userdata large enough for a Box that carries it is one (only this
// binder writes userdata memory; scripts cannot).
extern const char kBoxTag;

// What an instance userdata holds.
struct Box {
    const void* tag = &kBoxTag;  // cleared by the finaliser
    const ClassInfo* cls = nullptr;
    Handle<Object> handle;         // engine objects
    Ref<Asset> asset;              // assets: a script's reference keeps them loaded
    std::shared_ptr<void> owner;   // shared objects
    void* ptr = nullptr;           // shared/value: the instance as cls->type
};

// Registry (process-wide, main thread).
ClassInfo& RegisterClass(std::type_index type, std::string_view name, ClassKind kind);
const ClassInfo* FindClass(std::type_index type);
const ClassInfo* FindClassByName(std::string_view name);
void RegisterEnum(std::string_view name, std::vector<std::pair<std::string, std::int64_t>> values);
// Members added to a class that another file binds (lua::Extend, LuaClass.h).
// They are applied once every initialiser has run: before the first state
// opens the registry, or before the first walk of it, whichever comes first.
void RegisterExtension(std::type_index type, std::function<void(ClassInfo&)> apply);
// Read-only walks of the registry, in registration order (the generated
// reference sorts them).
void ForEachClass(const std::function<void(const ClassInfo&)>& fn);
void ForEachEnum(const std::function<void(std::string_view name, const std::vector<std::pair<std::string, std::int64_t>>& values)>& fn);

// Per-state helpers.
// The Box at idx, or nullptr when it is not one of ours. Two API calls and
// no metatable look-up: every bound call checks its self and arguments.
inline Box* ToBox(lua_State* L, int idx) {
    auto* box = static_cast<Box*>(lua_touserdata(L, idx));
    // lua_rawlen is the size of a full userdata and 0 for a light one.
    if (box == nullptr || lua_rawlen(L, idx) < sizeof(Box) || box->tag != &kBoxTag) return nullptr;
    return box;
}
// The class of a class table (a type token), or nullptr.
const ClassInfo* ClassOf(lua_State* L, int idx);
void PushObject(lua_State* L, Object* object, const ClassInfo* hint);
void PushShared(lua_State* L, std::shared_ptr<void> owner, void* ptr, const ClassInfo* cls);
// A new value-type userdata; answers the uninitialised storage.
void* PushValueStorage(lua_State* L, const ClassInfo* cls);
// "string", "integer", a class name...
std::string DescribeLuaValue(lua_State* L, int idx);

// Conversion failures. ArgError names the stack slot, which the dispatcher
// turns into "bad argument #n to 'f' (...)".
class ArgError : public std::runtime_error {
public:
    ArgError(int index, const std::string& message) : std::runtime_error(message), index_(index) {}
    int index() const { return index_; }

private:
    int index_;
};
// Errors of the binder itself (dead object, wrong kind); raised with the
// script position.
class BindError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void ThrowExpected(lua_State* L, int idx, std::string_view expected);
[[noreturn]] void ThrowDestroyed(const ClassInfo* cls);

// The failure of a bound body, kept outside the C++ frames that threw it so
// the Lua error is raised only after they are gone (see LuaGuard.h). One
// per thread: it is filled and raised before any other body can run.
struct BoundFailure {
    enum class Kind { Plain, Argument, Binder };
    Kind kind = Kind::Plain;
    int index = 0;
    char message[kMaxExceptionMessage];
};
BoundFailure& CurrentFailure();
void KeepFailure(BoundFailure::Kind kind, int index, const char* message) noexcept;

// Answered by Attempt when the body threw; the failure is in CurrentFailure().
inline constexpr int kBoundFailed = -2;

// Runs body(L) and answers its result, or kBoundFailed after keeping what
// it threw. Nothing of the body is alive when it returns.
template <typename Fn>
int Attempt(lua_State* L, Fn&& body) noexcept {
    try {
        return body(L);
    } catch (const ArgError& e) {
        KeepFailure(BoundFailure::Kind::Argument, e.index(), e.what());
    } catch (const BindError& e) {
        KeepFailure(BoundFailure::Kind::Binder, 0, e.what());
    } catch (const std::exception& e) {
        KeepFailure(BoundFailure::Kind::Plain, 0, e.what());
    } catch (...) {
        KeepFailure(BoundFailure::Kind::Plain, 0, "unknown C++ exception");
    }
    return kBoundFailed;
}

// Raises the kept failure as a Lua error: binder errors get the script
// position, argument errors read "bad argument #n to 'name' (...)", other
// exceptions their what().
[[noreturn]] void RaiseFailure(lua_State* L, const char* name);

// Finishes a C function after Attempt: raises what the body failed with.
inline int Finish(lua_State* L, int results, const char* name) {
    if (results >= 0) return results;
    if (results == kRaiseError) return lua_error(L);
    RaiseFailure(L, name);
}

// Runs a bound body: binder errors get the script position, other exceptions
// become Lua errors with what() as the message. A body may also leave an
// error value on the top and return kRaiseError.
template <typename Fn>
int RunBound(lua_State* L, const char* name, Fn&& body) {
    return Finish(L, Attempt(L, body), name);
}

// ------------------------------------------------------------ class lookup

template <typename T>
const ClassInfo* StaticClass() {
    static const ClassInfo* cached = nullptr;
    if (cached == nullptr) cached = FindClass(typeid(T));
    return cached;
}

template <typename T>
std::string ClassName() {
    if (const ClassInfo* c = StaticClass<T>()) return c->name;
    if constexpr (std::is_base_of_v<Object, T>) return "Object";
    return "userdata";
}

template <typename T>
T* CheckClassPtr(lua_State* L, int idx, bool nullable);

// `self` (slot 1) of a method, getter or setter. The common case, a live
// instance of T or of a class below it, is answered here; anything else
// (a wrong self, a destroyed object) takes the full check and its messages.
template <typename T>
[[gnu::noinline]] T* CheckSelfFully(lua_State* L) {
    return CheckClassPtr<T>(L, 1, false);
}
template <typename T>
inline T* CheckSelf(lua_State* L) {
    if (const Box* box = ToBox(L, 1)) {
        const ClassInfo* target = StaticClass<T>();
        if constexpr (std::is_base_of_v<Object, T>) {
            if (box->cls == target || (target != nullptr && box->cls->IsA(target))) {
                if (Object* object = box->handle.get()) return static_cast<T*>(object);
            }
        } else if (box->cls->kind != ClassKind::Object) {
            void* p = box->cls == target ? box->ptr : box->cls->CastTo(box->ptr, target);
            if (p != nullptr) return static_cast<T*>(p);
        }
    }
    return CheckSelfFully<T>(L);
}

// The instance at idx as T*, or nullptr for nil (when nullable). A dead
// engine object reads as nullptr for pointers and raises for references.
template <typename T>
T* CheckClassPtr(lua_State* L, int idx, bool nullable) {
    const int type = lua_type(L, idx);
    if (type == LUA_TNIL || type == LUA_TNONE) {
        if (nullable) return nullptr;
        ThrowExpected(L, idx, ClassName<T>());
    }
    Box* box = ToBox(L, idx);
    if (box == nullptr) ThrowExpected(L, idx, ClassName<T>());
    const ClassInfo* target = StaticClass<T>();
    if constexpr (std::is_base_of_v<Object, T>) {
        if (box->cls->kind != ClassKind::Object) ThrowExpected(L, idx, ClassName<T>());
        Object* object = box->handle.get();
        if (object == nullptr) {
            if (nullable) return nullptr;
            ThrowDestroyed(box->cls);
        }
        T* p = (target != nullptr && box->cls->IsA(target)) ? static_cast<T*>(object)
                                                            : dynamic_cast<T*>(object);
        if (p == nullptr) ThrowExpected(L, idx, ClassName<T>());
        return p;
    } else {
        if (target == nullptr || box->cls->kind == ClassKind::Object) ThrowExpected(L, idx, ClassName<T>());
        void* p = box->cls->CastTo(box->ptr, target);
        if (p == nullptr) ThrowExpected(L, idx, ClassName<T>());
        return static_cast<T*>(p);
    }
}

template <typename T>
bool IsClassPtr(lua_State* L, int idx, bool nullable) {
    const int type = lua_type(L, idx);
    if (type == LUA_TNIL || type == LUA_TNONE) return nullable;
    Box* box = ToBox(L, idx);
    if (box == nullptr) return false;
    const ClassInfo* target = StaticClass<T>();
    if constexpr (std::is_base_of_v<Object, T>) {
        if (box->cls->kind != ClassKind::Object) return false;
        Object* object = box->handle.get();
        if (object == nullptr) return true;  // dead: matches, fails (or is null) on use
        return (target != nullptr && box->cls->IsA(target)) || dynamic_cast<T*>(object) != nullptr;
    } else {
        return target != nullptr && box->cls->kind != ClassKind::Object && box->cls->IsA(target);
    }
}

// ------------------------------------------------------------ conversions

// Stack<T>: the conversions of built-in value kinds. Is() is the overload
// test, Get() converts (throws ArgError), Push() pushes one value.
template <typename T, typename Enable = void>
struct Stack {};

template <typename T>
concept Builtin = requires { Stack<T>::kBuiltin; };

template <typename T>
concept UserClass = std::is_class_v<T> && !Builtin<T>;

// Any storable (non-reference) type: built-ins, class pointers, classes by value.
template <typename T>
struct Value;

// Pushes an instance of a registered class by value: value types copy into
// the userdata, shared classes get a new shared_ptr.
template <typename U>
void PushByValue(lua_State* L, U&& value) {
    using T = std::remove_cvref_t<U>;
    const ClassInfo* cls = StaticClass<T>();
    if (cls == nullptr) throw BindError("type '" + detail::DemangledDottedName(typeid(T)) + "' is not registered");
    if (cls->kind == ClassKind::Value) {
        if constexpr (std::is_copy_constructible_v<T> || std::is_move_constructible_v<T>)
        {
            void* storage = PushValueStorage(L, cls);
            new (storage) T(std::forward<U>(value));
            static_cast<Box*>(lua_touserdata(L, -1))->ptr = storage;  // constructed: __gc may destroy it
        }
    } else if (cls->kind == ClassKind::Shared) {
        if constexpr (std::is_copy_constructible_v<T> || std::is_move_constructible_v<T>) {
            auto p = std::make_shared<T>(std::forward<U>(value));
            T* raw = p.get();
            PushShared(L, std::move(p), raw, cls);
        }
    }
}

template <typename T>
void PushSharedPtr(lua_State* L, const std::shared_ptr<T>& p) {
    if (!p) {
        lua_pushnil(L);
        return;
    }
    const ClassInfo* cls = nullptr;
    void* ptr = const_cast<std::remove_const_t<T>*>(p.get());
    if constexpr (std::is_polymorphic_v<T>) {
        // Most derived registered class when the dynamic type is registered.
        if ((cls = FindClass(typeid(*p))) != nullptr) ptr = dynamic_cast<void*>(const_cast<std::remove_const_t<T>*>(p.get()));
    }
    if (cls == nullptr) cls = StaticClass<std::remove_const_t<T>>();
    if (cls == nullptr) throw BindError("type '" + detail::DemangledDottedName(typeid(T)) + "' is not registered");
    PushShared(L, std::const_pointer_cast<std::remove_const_t<T>>(p), ptr, cls);
}

// A pointer or reference to a registered class instance going to Lua.
template <typename T>
void PushClassRef(lua_State* L, T* p) {
    using U = std::remove_const_t<T>;
    if (p == nullptr) {
        lua_pushnil(L);
    } else if constexpr (std::is_base_of_v<Object, U>) {
        PushObject(L, const_cast<U*>(p), StaticClass<U>());
    } else {
        const ClassInfo* cls = StaticClass<U>();
        if (cls != nullptr && cls->kind == ClassKind::Value) {
            if constexpr (std::is_copy_constructible_v<U>) PushByValue(L, *p);
            return;
        }
        if constexpr (requires { p->shared_from_this(); }) {
            PushSharedPtr(L, std::shared_ptr<T>(p->shared_from_this(), p));
        } else {
            throw BindError("a raw pointer to shared class '" + ClassName<U>() +
                            "' cannot go to Lua; return std::shared_ptr");
        }
    }
}

template <typename T>
struct Value {
    static bool Is(lua_State* L, int idx) {
        if constexpr (Builtin<T>) return Stack<T>::Is(L, idx);
        else if constexpr (std::is_pointer_v<T>) return IsClassPtr<std::remove_cv_t<std::remove_pointer_t<T>>>(L, idx, true);
        else return IsClassPtr<T>(L, idx, false);
    }
    static T Get(lua_State* L, int idx) {
        if constexpr (Builtin<T>) return Stack<T>::Get(L, idx);
        else if constexpr (std::is_pointer_v<T>) return CheckClassPtr<std::remove_cv_t<std::remove_pointer_t<T>>>(L, idx, true);
        else return *CheckClassPtr<T>(L, idx, false);
    }
    template <typename U>
    static void Push(lua_State* L, U&& v) {
        if constexpr (Builtin<T>) Stack<T>::Push(L, v);
        else if constexpr (std::is_pointer_v<T>) PushClassRef(L, v);
        else PushByValue(L, std::forward<U>(v));
    }
    static std::string Name() {
        if constexpr (Builtin<T>) return Stack<T>::Name();
        else if constexpr (std::is_pointer_v<T>) return ClassName<std::remove_cv_t<std::remove_pointer_t<T>>>();
        else return ClassName<T>();
    }
};

template <>
struct Stack<bool> {
    static constexpr bool kBuiltin = true;
    static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TBOOLEAN; }
    static bool Get(lua_State* L, int idx) {
        if (!Is(L, idx)) ThrowExpected(L, idx, "boolean");
        return lua_toboolean(L, idx) != 0;
    }
    static void Push(lua_State* L, bool v) { lua_pushboolean(L, v ? 1 : 0); }
    static std::string Name() { return "boolean"; }
};

// The integer at idx: Lua integers, or floats with an exact integral value.
std::int64_t CheckInteger(lua_State* L, int idx);
bool IsInteger(lua_State* L, int idx);

template <typename T>
struct Stack<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>>> {
    static constexpr bool kBuiltin = true;
    static bool Is(lua_State* L, int idx) { return IsInteger(L, idx); }
    static T Get(lua_State* L, int idx) {
        const std::int64_t v = CheckInteger(L, idx);
        if constexpr (std::is_same_v<T, std::uint64_t>) {
            return static_cast<T>(v);  // the bit pattern round-trips
        } else if constexpr (sizeof(T) < 8 || std::is_signed_v<T>) {
            if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
                v > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
                throw ArgError(idx, "integer " + std::to_string(v) + " out of range");
        }
        return static_cast<T>(v);
    }
    static void Push(lua_State* L, T v) { lua_pushinteger(L, static_cast<lua_Integer>(v)); }
    static std::string Name() { return "integer"; }
};

template <typename T>
struct Stack<T, std::enable_if_t<std::is_enum_v<T>>> {
    static constexpr bool kBuiltin = true;
    static bool Is(lua_State* L, int idx) { return IsInteger(L, idx); }
    static T Get(lua_State* L, int idx) { return static_cast<T>(CheckInteger(L, idx)); }
    static void Push(lua_State* L, T v) { lua_pushinteger(L, static_cast<lua_Integer>(v)); }
    static std::string Name() { return "integer"; }
};

template <typename T>
struct Stack<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static constexpr bool kBuiltin = true;
    static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TNUMBER; }
    static T Get(lua_State* L, int idx) {
        if (!Is(L, idx)) ThrowExpected(L, idx, "number");
        return static_cast<T>(lua_tonumber(L, idx));
    }
    static void Push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
    static std::string Name() { return "number"; }
};

// Strings: only Lua strings convert (no number coercion), so overloads on
// string vs number stay apart. Views point into the Lua string, which the
// stack keeps alive for the call.
inline std::string_view CheckStringView(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TSTRING) ThrowExpected(L, idx, "string");
    std::size_t len = 0;
    const char* s = lua_tolstring(L, idx, &len);
    return {s, len};
}

template <>
struct Stack<std::string> {
    static constexpr bool kBuiltin = true;
    static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING; }
    static std::string Get(lua_State* L, int idx) { return std::string(CheckStringView(L, idx)); }
    static void Push(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
    static std::string Name() { return "string"; }
};
template <>
struct Stack<std::string_view> {
    static constexpr bool kBuiltin = true;
    static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING; }
    static std::string_view Get(lua_State* L, int idx) { return CheckStringView(L, idx); }
    static void Push(lua_State* L, std::string_view v) { lua_pushlstring(L, v.data(), v.size()); }
    static std::string Name() { return "string"; }
};
template <>
struct Stack<const char*> {
    static constexpr bool kBuiltin = true;
    static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING || lua_isnoneornil(L, idx); }
    static const char* Get(lua_State* L, int idx) {
        if (lua_isnoneornil(L, idx)) return nullptr;
        return CheckStringView(L, idx).data();
    }
    static void Push(lua_State* L, const char* v) {
        if (v) lua_pushstring(L, v);
        else lua_pushnil(L);
    }
    static std::string Name() { return "string"; }
};
// A char is a one-byte string.
template <>
struct Stack<char> {
    static constexpr bool kBuiltin = true;
    static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING && lua_rawlen(L, idx) == 1; }
    static char Get(lua_State* L, int idx) {
        if (!Is(L, idx)) ThrowExpected(L, idx, "one-character string");
        return lua_tostring(L, idx)[0];
    }
    static void Push(lua_State* L, char v) { lua_pushlstring(L, &v, 1); }
    static std::string Name() { return "char"; }
};

template <typename T>
struct Stack<std::optional<T>> {
    static constexpr bool kBuiltin = true;
    static bool Is(lua_State* L, int idx) { return lua_isnoneornil(L, idx) || Value<T>::Is(L, idx); }
    static std::optional<T> Get(lua_State* L, int idx) {
        if (lua_isnoneornil(L, idx)) return std::nullopt;
        return Value<T>::Get(L, idx);
    }
    static void Push(lua_State* L, const std::optional<T>& v) {
        if (v) Value<T>::Push(L, *v);
        else lua_pushnil(L);
    }
    static std::string Name() { return Value<T>::Name() + "?"; }
};

// Lists are plain Lua sequences (1-based) in both directions: a copy, not a view.
template <typename T>
struct Stack<std::vector<T>> {
    static constexpr bool kBuiltin = true;
    static bool Is(lua_State* L, int idx) {
        if (lua_type(L, idx) != LUA_TTABLE) return false;
        lua_rawgeti(L, idx, 1);
        bool ok = lua_isnil(L, -1) || Value<T>::Is(L, -1);
        lua_pop(L, 1);
        return ok;
    }
    static std::vector<T> Get(lua_State* L, int idx) {
        if (lua_type(L, idx) != LUA_TTABLE) ThrowExpected(L, idx, Name());
        idx = lua_absindex(L, idx);
        const auto n = static_cast<lua_Integer>(lua_rawlen(L, idx));
        std::vector<T> out;
        out.reserve(static_cast<std::size_t>(n));
        for (lua_Integer i = 1; i <= n; ++i) {
            lua_rawgeti(L, idx, i);
            try {
                out.push_back(Value<T>::Get(L, -1));
            } catch (const ArgError& e) {
                lua_pop(L, 1);
                throw ArgError(idx, "element [" + std::to_string(i) + "]: " + e.what());
            }
            lua_pop(L, 1);
        }
        return out;
    }
    static void Push(lua_State* L, const std::vector<T>& v) {
        lua_createtable(L, static_cast<int>(v.size()), 0);
        lua_Integer i = 0;
        for (const auto& e : v) {
            Value<T>::Push(L, e);
            lua_rawseti(L, -2, ++i);
        }
    }
    static std::string Name() {
        std::string name = "{";
        name += Value<T>::Name();
        name += "}";
        return name;
    }
};

// String-keyed maps are tables with string keys.
template <typename M, typename T>
struct MapStack {
    static constexpr bool kBuiltin = true;
    static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TTABLE; }
    static M Get(lua_State* L, int idx) {
        if (lua_type(L, idx) != LUA_TTABLE) ThrowExpected(L, idx, Name());
        idx = lua_absindex(L, idx);
        M out;
        lua_pushnil(L);
        while (lua_next(L, idx) != 0) {
            if (lua_type(L, -2) != LUA_TSTRING) {
                lua_pop(L, 2);
                throw ArgError(idx, "table keys must be strings");
            }
            std::size_t len = 0;
            const char* key = lua_tolstring(L, -2, &len);
            try {
                out.emplace(std::string(key, len), Value<T>::Get(L, -1));
            } catch (const ArgError& e) {
                std::string where(key, len);
                lua_pop(L, 2);
                throw ArgError(idx, "element [\"" + where + "\"]: " + e.what());
            }
            lua_pop(L, 1);
        }
        return out;
    }
    static void Push(lua_State* L, const M& m) {
        lua_createtable(L, 0, static_cast<int>(m.size()));
        for (const auto& [k, v] : m) {
            lua_pushlstring(L, k.data(), k.size());
            Value<T>::Push(L, v);
            lua_rawset(L, -3);
        }
    }
    static std::string Name() { return "{string=" + Value<T>::Name() + "}"; }
};
template <typename T>
struct Stack<std::map<std::string, T>> : MapStack<std::map<std::string, T>, T> {};
template <typename T>
struct Stack<std::unordered_map<std::string, T>> : MapStack<std::unordered_map<std::string, T>, T> {};

template <>
struct Stack<Variant> {
    static constexpr bool kBuiltin = true;
    // Every value converts: engine values as themselves, other script
    // values (tables, functions) as references of this state.
    static bool Is(lua_State*, int) { return true; }
    static Variant Get(lua_State* L, int idx);
    static void Push(lua_State* L, const Variant& v);
    static std::string Name() { return "variant"; }
};

template <>
struct Stack<LuaRef> {
    static constexpr bool kBuiltin = true;
    static bool Is(lua_State*, int) { return true; }
    static LuaRef Get(lua_State* L, int idx) { return LuaRef(L, idx); }
    static void Push(lua_State* L, const LuaRef& v) {
        if (!v.PushTo(L)) lua_pushnil(L);
    }
    static std::string Name() { return "any"; }
};

bool IsCallableValue(lua_State* L, int idx);

template <>
struct Stack<LuaFunction> {
    static constexpr bool kBuiltin = true;
    static bool Is(lua_State* L, int idx) { return lua_isnoneornil(L, idx) || IsCallableValue(L, idx); }
    static LuaFunction Get(lua_State* L, int idx) {
        if (!Is(L, idx)) ThrowExpected(L, idx, "function");
        return LuaFunction(L, idx);
    }
    static void Push(lua_State* L, const LuaFunction& v) {
        if (!v.PushTo(L)) lua_pushnil(L);
    }
    static std::string Name() { return "function"; }
};

// Type tokens: a class table as an argument.
template <>
struct Stack<const ClassInfo*> {
    static constexpr bool kBuiltin = true;
    static bool Is(lua_State* L, int idx) { return ClassOf(L, idx) != nullptr; }
    static const ClassInfo* Get(lua_State* L, int idx) {
        const ClassInfo* c = ClassOf(L, idx);
        if (c == nullptr) ThrowExpected(L, idx, "class");
        return c;
    }
    static void Push(lua_State* L, const ClassInfo* c);
    static std::string Name() { return "class"; }
};

template <typename T>
struct Stack<std::shared_ptr<T>> {
    static constexpr bool kBuiltin = true;
    static bool Is(lua_State* L, int idx) { return IsClassPtr<T>(L, idx, true); }
    static std::shared_ptr<T> Get(lua_State* L, int idx) {
        T* p = CheckClassPtr<T>(L, idx, true);
        if (p == nullptr) return nullptr;
        Box* box = ToBox(L, idx);
        if (box->owner) return std::shared_ptr<T>(box->owner, p);
        if constexpr (std::is_copy_constructible_v<T>) return std::make_shared<T>(*p);  // a value type
        else ThrowExpected(L, idx, "shared " + ClassName<T>());
    }
    static void Push(lua_State* L, const std::shared_ptr<T>& p) { PushSharedPtr(L, p); }
    static std::string Name() { return ClassName<T>(); }
};

// Stored references (a component's Ref<Sprite>, Handle<Transform> fields)
// cross as the object they point at, nil for none or a destroyed one.
template <typename P, typename T>
struct StoredReferenceStack {
    static constexpr bool kBuiltin = true;
    static bool Is(lua_State* L, int idx) { return IsClassPtr<T>(L, idx, true); }
    static P Get(lua_State* L, int idx) { return P(CheckClassPtr<T>(L, idx, true)); }
    static void Push(lua_State* L, const P& r) { PushClassRef(L, r.get()); }
    static std::string Name() { return ClassName<T>(); }
};
template <typename T>
struct Stack<Ref<T>> : StoredReferenceStack<Ref<T>, T> {};
template <typename T>
struct Stack<Handle<T>> : StoredReferenceStack<Handle<T>, T> {};

// The instance a member function runs on: always an in-parameter, never nil.
template <typename T>
struct SelfArg {
    T* p;
};
template <typename T>
struct Stack<SelfArg<T>> {
    using U = std::remove_const_t<T>;
    static constexpr bool kBuiltin = true;
    static bool Is(lua_State* L, int idx) { return IsClassPtr<U>(L, idx, false); }
    static SelfArg<T> Get(lua_State* L, int idx) {
        return {idx == 1 ? CheckSelf<U>(L) : CheckClassPtr<U>(L, idx, false)};
    }
    static std::string Name() { return ClassName<U>(); }
};

// ------------------------------------------------------------ callbacks

// A Lua function seen as a C++ callable. Calls after the state's disposal
// are skipped with a log line; Lua errors are logged; a result that does not
// convert is logged and answers R{}.
void LogBadCallbackResult(lua_State* L, const std::string& expected);

template <typename R, typename... A>
struct LuaCallable {
    LuaFunction fn;

    R operator()(A... args) const {
        LuaState* state = fn.state();
        if (state == nullptr) {
            if (!fn.empty()) fn.Push();  // logs the skipped call
            if constexpr (std::is_void_v<R>) return;
            else return R{};
        }
        lua_State* L = state->raw();
        fn.Push();
        (Value<std::remove_cvref_t<A>>::Push(L, args), ...);
        constexpr int kResults = std::is_void_v<R> ? 0 : 1;
        if (!state->ProtectedCall(static_cast<int>(sizeof...(A)), kResults)) {
            if constexpr (std::is_void_v<R>) return;
            else return R{};
        }
        if constexpr (!std::is_void_v<R>) {
            using V = std::remove_cvref_t<R>;
            std::optional<V> result;
            if (Value<V>::Is(L, -1)) {
                try {
                    result.emplace(Value<V>::Get(L, -1));
                } catch (const std::exception&) {
                }
            }
            if (!result) LogBadCallbackResult(L, Value<V>::Name());
            lua_pop(L, 1);
            return result ? std::move(*result) : V{};
        }
    }
};

// A C++ callable as a Lua function: the function object lives in a userdata
// upvalue, released by the collector.
template <typename R, typename... A>
int CallStdFunction(lua_State* L);

template <typename F>
int DestroyUserdata(lua_State* L) {
    static_cast<F*>(lua_touserdata(L, 1))->~F();
    return 0;
}

template <typename F>
void PushGcUserdata(lua_State* L, F&& f) {
    using D = std::decay_t<F>;
    new (lua_newuserdatauv(L, sizeof(D), 0)) D(std::forward<F>(f));
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, &DestroyUserdata<D>);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
}

template <typename R, typename... A>
struct Stack<std::function<R(A...)>> {
    using F = std::function<R(A...)>;
    static constexpr bool kBuiltin = true;
    static bool Is(lua_State* L, int idx) { return lua_isnoneornil(L, idx) || IsCallableValue(L, idx); }
    static F Get(lua_State* L, int idx) {
        if (lua_isnoneornil(L, idx)) return nullptr;
        if (!IsCallableValue(L, idx)) ThrowExpected(L, idx, "function");
        return LuaCallable<R, A...>{LuaFunction(L, idx)};
    }
    static void Push(lua_State* L, const F& f) {
        if (!f) {
            lua_pushnil(L);
            return;
        }
        // A Lua function that went through C++ comes back as itself.
        if (auto* back = f.template target<LuaCallable<R, A...>>()) {
            if (back->fn.PushTo(L)) return;
        }
        PushGcUserdata(L, F(f));
        lua_pushcclosure(L, &CallStdFunction<R, A...>, 1);
    }
    static std::string Name() { return "function"; }
};

template <typename R, typename... A>
struct Stack<Delegate<R(A...)>> {
    using D = Delegate<R(A...)>;
    static constexpr bool kBuiltin = true;
    static bool Is(lua_State* L, int idx) { return lua_isnoneornil(L, idx) || IsCallableValue(L, idx); }
    static D Get(lua_State* L, int idx) {
        if (lua_isnoneornil(L, idx)) return D();
        if (!IsCallableValue(L, idx)) ThrowExpected(L, idx, "function");
        return D(LuaCallable<R, A...>{LuaFunction(L, idx)});
    }
    static void Push(lua_State* L, const D& d) {
        if (d.empty()) {
            lua_pushnil(L);
            return;
        }
        PushGcUserdata(L, std::function<R(A...)>([d](A... args) -> R { return d.Invoke(args...); }));
        lua_pushcclosure(L, &CallStdFunction<R, A...>, 1);
    }
    static std::string Name() { return "function"; }
};

// ------------------------------------------------------------ events

// One Event(...) / StaticEvent(...) registration; lives as long as the
// process (proxies point at it).
struct EventOps {
    std::string name;  // "Class.onHit", for messages
    // Adds the Lua function at idx as a handler; answers the token (0: none).
    std::uint64_t (*add)(void* event, lua_State* L, int idx) = nullptr;
    bool (*remove)(void* event, std::uint64_t token) = nullptr;
    // Instance events: the event inside the instance. Empty for static ones.
    std::function<void*(void* self)> locate;
    // UI events (engine/ui/events/UIEvent.h) show the UI names to scripts
    // (AddListener, RemoveListener, RemoveAllListeners, Invoke) and have
    // these besides; their adapter says so with kUIEvent.
    bool ui = false;
    void (*clear)(void* event) = nullptr;
    // Invokes the event with the Lua arguments from `first` on.
    void (*invoke)(void* event, lua_State* L, int first) = nullptr;
    int (*persistentCount)(const void* event) = nullptr;
};

// What an event proxy reads its event from. The event dies with its owner:
// engine objects are checked through their handle, shared instances are kept
// alive by the proxy (weakly by the handlers added through it), static
// events live forever.
struct EventTarget {
    enum class Kind { Object, Shared, Static, Runtime };
    Kind kind = Kind::Static;
    Handle<Object> object;
    std::shared_ptr<void> shared;
    void* self = nullptr;  // the instance (as the registering class), or the static event
    std::uint64_t runtime = 0;  // Runtime: the runtime epoch that owns the event
};

// Events owned by a runtime (its modules' events: SceneManager.sceneLoaded)
// are only touched while that runtime lives. The epoch counts runtimes: it
// moves on when one ends, so a handler added under an ended runtime is
// never taken out of its freed event. 0 while no runtime exists.
std::uint64_t RuntimeEpoch();

// Pushes the event object scripts see (`obj.onHit`, with Add and Remove).
void PushEventProxy(lua_State* L, const EventOps* ops, EventTarget target);

template <typename E>
struct EventAdapter;

// The operations of an event type, from its adapter.
template <typename E>
void FillEventOps(EventOps& ops) {
    ops.add = &EventAdapter<E>::Add;
    ops.remove = &EventAdapter<E>::Remove;
    if constexpr (requires { EventAdapter<E>::kUIEvent; }) {
        ops.ui = true;
        ops.clear = &EventAdapter<E>::Clear;
        ops.invoke = &EventAdapter<E>::Invoke;
        ops.persistentCount = &EventAdapter<E>::PersistentCount;
    }
}
template <typename... A>
struct EventAdapter<Event<A...>> {
    static std::uint64_t Add(void* e, lua_State* L, int idx) {
        return static_cast<Event<A...>*>(e)->Add(LuaCallable<void, A...>{LuaFunction(L, idx)});
    }
    static bool Remove(void* e, std::uint64_t token) { return static_cast<Event<A...>*>(e)->Remove(token); }
};
template <typename R, typename... A>
struct EventAdapter<Delegate<R(A...)>> {
    static std::uint64_t Add(void* e, lua_State* L, int idx) {
        return static_cast<Delegate<R(A...)>*>(e)->Add(LuaCallable<R, A...>{LuaFunction(L, idx)});
    }
    static bool Remove(void* e, std::uint64_t token) { return static_cast<Delegate<R(A...)>*>(e)->Remove(token); }
};

// ------------------------------------------------------------ routines

// A Lua function or coroutine (at idx) as a routine: each step resumes the
// Lua coroutine and waits for what it yielded (nil: one frame; a wait
// object, a Coroutine, an AsyncOperation, a CustomYieldInstruction or a
// Routine). A Lua error ends it, logged; so does the state's disposal.
// Throws ArgError for other values and for a coroutine that cannot resume.
Routine MakeRoutine(lua_State* L, int idx);
Routine MakeRoutine(const LuaFunction& fn);

// Routines cross as userdata of class "Routine"; a script may also pass a
// Lua function or coroutine where C++ takes a Routine. A Routine userdata
// can be used once.
template <>
struct Stack<Routine> {
    static constexpr bool kBuiltin = true;
    static bool Is(lua_State* L, int idx);
    static Routine Get(lua_State* L, int idx);
    // Moves the routine into the new userdata.
    static void Push(lua_State* L, Routine& r);
    static void Push(lua_State* L, Routine&& r) { Push(L, r); }
    static std::string Name() { return "routine"; }
};

// ------------------------------------------------------------ promises

// Promise values are std::any. From Lua: nil is an empty any, booleans,
// integers, numbers and strings become bool, int64, double and std::string,
// anything else a LuaRef. To Lua: the types above, Variant, LuaRef, and the T
// of every Promise<T> a binding pushed (registered on first push).
// A rejection carrying a Lua value (reject(t), error(t)); what() is its text.
class LuaError : public std::runtime_error {
public:
    LuaError(const std::string& message, LuaRef value) : std::runtime_error(message), value_(std::move(value)) {}
    const LuaRef& value() const { return value_; }

private:
    LuaRef value_;
};

void RegisterPromiseValueType(std::type_index type, void (*push)(lua_State*, const std::any&));
void PushPromiseValue(lua_State* L, const std::any& value);
std::any ToPromiseValue(lua_State* L, int idx);

bool IsPromise(lua_State* L, int idx);
std::shared_ptr<PromiseState> CheckPromise(lua_State* L, int idx);  // throws ArgError
void PushPromise(lua_State* L, std::shared_ptr<PromiseState> state);
// A state settling as `from` does, with its value turned into `type` (via
// Lua, in L's state) unless it already is one.
std::shared_ptr<PromiseState> ConvertedPromise(lua_State* L, std::shared_ptr<PromiseState> from,
                                               std::type_index type, std::any (*convert)(lua_State*, int));

template <typename T>
void PushAnyAs(lua_State* L, const std::any& value);
template <typename T>
std::any AnyFromLua(lua_State* L, int idx);

template <typename T>
struct Stack<Promise<T>> {
    static constexpr bool kBuiltin = true;
    static bool Is(lua_State* L, int idx) { return IsPromise(L, idx); }
    static Promise<T> Get(lua_State* L, int idx) {
        auto state = CheckPromise(L, idx);
        if constexpr (std::is_void_v<T>) return Promise<T>::FromState(std::move(state));
        else return Promise<T>::FromState(ConvertedPromise(L, std::move(state), typeid(T), &AnyFromLua<T>));
    }
    static void Push(lua_State* L, const Promise<T>& p) {
        if constexpr (!std::is_void_v<T>) {
            static const bool registered = (RegisterPromiseValueType(typeid(T), &PushAnyAs<T>), true);
            (void)registered;
        }
        PushPromise(L, p.state());
    }
    static std::string Name() { return "Promise"; }
};

}  // namespace engine::lua
