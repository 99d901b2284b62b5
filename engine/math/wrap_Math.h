#pragma once
// Helpers shared by the Lua bindings of the math types (wrap_*.cpp only):
// the text of values for tostring / ToString, and operator metamethods the
// binder cannot derive by itself (mixed class operands).
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "engine/lua/Binder.h"

namespace engine::luawrap {

// Decimals asked for by an "F3" / "N2" style format, or `fallback`.
inline int DecimalsOf(std::string_view format, int fallback) {
    if (format.size() < 2 || (format[0] != 'F' && format[0] != 'f' && format[0] != 'N' && format[0] != 'n'))
        return fallback;
    int n = 0;
    for (char c : format.substr(1)) {
        if (c < '0' || c > '9') return fallback;
        n = n * 10 + (c - '0');
        if (n > 9) return 9;  // floats carry no more
    }
    return n;
}

// "(1.00, 2.00, 3.00)".
inline std::string Tuple(std::initializer_list<double> values, int decimals) {
    std::string out = "(";
    char buffer[64];
    bool first = true;
    for (double v : values) {
        std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
        if (!first) out += ", ";
        first = false;
        out += buffer;
    }
    return out + ")";
}

// Format(value, decimals) with decimals < 0 meaning the type's default.
template <typename T, auto Format>
int ToStringMeta(lua_State* L) {
    return lua::RunBound(L, "__tostring", [](lua_State* L) -> int {
        const std::string s = Format(*lua::CheckClassPtr<T>(L, 1, false), -1);
        lua_pushlstring(L, s.data(), s.size());
        return 1;
    });
}

// tostring(v), v:ToString() and v:ToString("F3").
template <typename T, auto Format>
void AddToString(lua::Class<T>& c) {
    c.Metamethod("__tostring", &ToStringMeta<T, Format>)
        .Method("ToString", +[](const T& v, std::optional<std::string> format) {
            return Format(v, format ? DecimalsOf(*format, -1) : -1);
        });
}

[[noreturn]] inline void ThrowNoOperator(lua_State* L, const char* cls) {
    throw lua::BindError(std::string("no operator of '") + cls + "' for " + lua::DescribeLuaValue(L, 1) + " and " +
                         lua::DescribeLuaValue(L, 2));
}

template <typename T>
bool Is(lua_State* L, int idx) {
    return lua::IsClassPtr<T>(L, idx, false);
}
template <typename T>
const T& Get(lua_State* L, int idx) {
    return *lua::CheckClassPtr<T>(L, idx, false);
}

// v[i] and v[i] = x for the vectors, i from 0 as in C++ (the members are
// RawMethods "[]" and "[]=", which the binder calls for integer keys).
template <typename V, int N>
constexpr const char* kIndexError = N == 2 ? "Invalid Vector2 index" : N == 3 ? "Invalid Vector3 index" : "Invalid Vector4 index";

template <typename V, int N>
int IndexRead(lua_State* L) {
    return lua::RunBound(L, "index", [](lua_State* L) -> int {
        V* v = lua::CheckSelf<V>(L);
        const lua_Integer i = lua_tointeger(L, 2);
        if (i < 0 || i >= N) throw lua::BindError(std::string(kIndexError<V, N>) + " " + std::to_string(i));
        lua_pushnumber(L, (*v)[static_cast<int>(i)]);
        return 1;
    });
}
template <typename V, int N>
int IndexWrite(lua_State* L) {
    return lua::RunBound(L, "index", [](lua_State* L) -> int {
        V* v = lua::CheckSelf<V>(L);
        const lua_Integer i = lua_tointeger(L, 2);
        if (i < 0 || i >= N) throw lua::BindError(std::string(kIndexError<V, N>) + " " + std::to_string(i));
        (*v)[static_cast<int>(i)] = static_cast<float>(lua::Stack<double>::Get(L, 3));
        return 0;
    });
}

}  // namespace engine::luawrap
