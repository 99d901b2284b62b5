#pragma once
// Keeps C++ exceptions and Lua errors apart at the C-function boundary.
//
// Lua (built as C) raises errors with longjmp: an exception must never cross
// a Lua frame, and a longjmp must never cross a C++ frame that still owns
// objects with destructors. Guarded runs the body in try/catch, copies an
// exception's message into a plain buffer and raises the Lua error only
// after every C++ object of the body is gone.
//
// Rules for the body: capture only trivially destructible things (L,
// pointers, ints); do not raise Lua errors (luaL_check*, lua_error) while a
// local with a destructor is alive. To raise a Lua error after C++ work, leave
// the error value on the top of the stack and return kRaiseError.
#include <cstddef>
#include <cstring>
#include <exception>
#include <type_traits>
#include <utility>

#include <lua.hpp>

namespace engine::lua {

// Returned by a Guarded body: raise the value on the top of the stack.
inline constexpr int kRaiseError = -1;

// An exception's message is cut to this many bytes.
inline constexpr std::size_t kMaxExceptionMessage = 1024;

// fn is callable as fn(L) or fn(); it answers the number of results.
template <typename Fn>
int Guarded(lua_State* L, Fn&& fn) {
    char message[kMaxExceptionMessage];
    bool failed = false;
    int results = 0;
    auto copy = [&message](const char* text) {
        std::size_t n = std::strlen(text);
        if (n >= sizeof message) n = sizeof message - 1;
        std::memcpy(message, text, n);
        message[n] = '\0';
    };
    try {
        if constexpr (std::is_invocable_v<Fn&, lua_State*>)
            results = fn(L);
        else
            results = fn();
    } catch (const std::exception& e) {
        failed = true;
        copy(e.what());
    } catch (...) {
        failed = true;
        copy("unknown C++ exception");
    }
    // The exception object is destroyed by now.
    if (failed) {
        lua_pushstring(L, message);
        return lua_error(L);
    }
    if (results == kRaiseError) return lua_error(L);
    return results;
}

}  // namespace engine::lua
