// Promise values between std::any and Lua, and promise userdata.
#include <cstdint>
#include <stdexcept>
#include <unordered_map>

#include "engine/log/Debug.h"
#include "engine/lua/Binder.h"

namespace engine::lua {

namespace {

using PushFn = void (*)(lua_State*, const std::any&);

// Each instantiation has the same signature, so one table can hold them all. The cast needs the
// any to hold exactly T and throws std::bad_any_cast otherwise; looking the function up by the
// value's own type guarantees the match.
template <typename T>
void PushAs(lua_State* L, const std::any& value) {
    Stack<T>::Push(L, std::any_cast<const T&>(value));
}

void PushAnyList(lua_State* L, const std::any& value) {
    const auto& list = std::any_cast<const std::vector<std::any>&>(value);
    lua_createtable(L, static_cast<int>(list.size()), 0);
    lua_Integer i = 0;
    // Elements go back through PushPromiseValue, so a nested list becomes a nested table. The
    // pre-increment gives Lua's 1-based indices, and an empty element stores nil: {1, empty, 3}
    // leaves a hole at index 2.
    for (const std::any& v : list) {
        PushPromiseValue(L, v);
        lua_rawseti(L, -2, ++i);
    }
}

// Keys match exact types with no numeric promotion, so long and long long need separate entries
// even where they have the same width.
std::unordered_map<std::type_index, PushFn>& Converters() {
    // Never destroyed, like the class registry.
    static auto* converters = new std::unordered_map<std::type_index, PushFn>{
        {typeid(bool), &PushAs<bool>},
        {typeid(int), &PushAs<int>},
        {typeid(unsigned), &PushAs<unsigned>},
        {typeid(long), &PushAs<long>},
        {typeid(unsigned long), &PushAs<unsigned long>},
        {typeid(long long), &PushAs<long long>},
        {typeid(unsigned long long), &PushAs<unsigned long long>},
        {typeid(float), &PushAs<float>},
        {typeid(double), &PushAs<double>},
        {typeid(std::string), &PushAs<std::string>},
        {typeid(const char*), &PushAs<const char*>},
        {typeid(Variant), &PushAs<Variant>},
        {typeid(LuaRef), &PushAs<LuaRef>},
        {typeid(LuaFunction), &PushAs<LuaFunction>},
        {typeid(std::vector<std::any>), &PushAnyList},
    };
    return *converters;
}

}  // namespace

void RegisterPromiseValueType(std::type_index type, void (*push)(lua_State*, const std::any&)) {
    // emplace keeps an existing entry, so registering a type a second time, built-in types
    // included, changes nothing.
    Converters().emplace(type, push);
}

void PushPromiseValue(lua_State* L, const std::any& value) {
    // Must come before the lookup: an empty any reports typeid(void), which would be logged as an
    // unconvertible type instead of quietly becoming nil.
    if (!value.has_value()) {
        lua_pushnil(L);
        return;
    }
    if (value.type() == typeid(std::shared_ptr<PromiseState>)) {
        PushPromise(L, std::any_cast<const std::shared_ptr<PromiseState>&>(value));
        return;
    }
    const auto& converters = Converters();
    auto it = converters.find(value.type());
    if (it == converters.end()) {
        Debug::LogError("a promise value of type '" + detail::DemangledDottedName(value.type()) +
                        "' has no Lua conversion; Lua gets nil");
        lua_pushnil(L);
        return;
    }
    it->second(L, value);
}

std::any ToPromiseValue(lua_State* L, int idx) {
    switch (lua_type(L, idx)) {
        case LUA_TNONE:
        case LUA_TNIL: return {};
        case LUA_TBOOLEAN: return lua_toboolean(L, idx) != 0;
        case LUA_TNUMBER:
            // The number's representation decides, not its value: 3 becomes an int64 and 3.0 a
            // double.
            if (lua_isinteger(L, idx)) return static_cast<std::int64_t>(lua_tointeger(L, idx));
            return static_cast<double>(lua_tonumber(L, idx));
        case LUA_TSTRING: return std::string(CheckStringView(L, idx));
        // Tables, functions and userdata stay in Lua and travel as a reference, which the LuaRef
        // converter above pushes back.
        default: return LuaRef(L, idx);
    }
}

bool IsPromise(lua_State* L, int idx) {
    const Box* box = ToBox(L, idx);
    return box != nullptr && box->cls->type == std::type_index(typeid(PromiseState));
}

std::shared_ptr<PromiseState> CheckPromise(lua_State* L, int idx) {
    if (!IsPromise(L, idx)) ThrowExpected(L, idx, "Promise");
    const Box* box = ToBox(L, idx);
    // The aliasing constructor shares the owner's count while pointing at the PromiseState, so the
    // promise stays alive even after the userdata is collected.
    return std::shared_ptr<PromiseState>(box->owner, static_cast<PromiseState*>(box->ptr));
}

void PushPromise(lua_State* L, std::shared_ptr<PromiseState> state) {
    if (!state) {
        lua_pushnil(L);
        return;
    }
    const ClassInfo* cls = FindClass(typeid(PromiseState));
    if (cls == nullptr) throw BindError("class 'Promise' is not registered");
    // Read before the move below, which leaves `state` empty.
    PromiseState* raw = state.get();
    PushShared(L, std::move(state), raw, cls);
}

// Returns a promise that follows `from` but resolves with a value of `type`. A mismatched value
// takes a round trip through the Lua stack: an int 5 where float is wanted is pushed as a Lua
// integer and read back by `convert`.
std::shared_ptr<PromiseState> ConvertedPromise(lua_State* L, std::shared_ptr<PromiseState> from,
                                               std::type_index type, std::any (*convert)(lua_State*, int)) {
    const LuaState* owner = LuaState::From(L);
    // The callback may run after the state has closed, so it keeps the generation and looks the
    // state up again instead of holding a pointer.
    const std::uint64_t generation = owner ? owner->generation() : 0;
    auto next = PromiseState::Create();
    from->OnSettled([next, generation, type, convert](const PromiseState& s) {
        if (s.isRejected()) {
            next->Reject(s.error());
            return;
        }
        // A value that already has the right type needs no Lua stack, so it gets through even when
        // the state is gone.
        if (s.value().type() == type) {
            next->Resolve(s.value());
            return;
        }
        LuaState* state = LuaState::FindLive(generation);
        if (state == nullptr) {
            next->Reject(std::make_exception_ptr(std::runtime_error(std::string(kDisposedMessage))));
            return;
        }
        lua_State* S = state->raw();
        const int top = lua_gettop(S);
        try {
            PushPromiseValue(S, s.value());
            std::any v = convert(S, -1);
            // The stack is restored before settling, so whatever Resolve sets off finds it
            // balanced. `convert` has to finish first because it reads the value from the top
            // slot.
            lua_settop(S, top);
            next->Resolve(std::move(v));
        } catch (const std::exception& e) {
            lua_settop(S, top);
            next->Reject(std::make_exception_ptr(std::runtime_error(std::string("promise value: ") + e.what())));
        }
    });
    return next;
}

}  // namespace engine::lua
