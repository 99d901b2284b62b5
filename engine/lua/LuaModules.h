#pragma once
// The list of Lua modules every new state opens. Light on purpose: LuaState
// and registration sites include it; the template binder lives in Binder.h.
#include <functional>

struct lua_State;

namespace engine::lua {

// Appends code run in every LuaState created from now on, after the
// registered classes and enums are opened. Main thread only.
void RegisterModule(std::function<void(lua_State*)> open);

// Opens the registered classes, enums and modules in L, protected: an error
// is logged and the rest of the state stays usable. LuaState's constructor
// calls it.
void OpenModules(lua_State* L);

}  // namespace engine::lua
