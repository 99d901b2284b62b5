#pragma once
// The binding layer between C++ and Lua: class registration and the
// conversions chosen from C++ signatures. Heavy on templates, so only the
// wrap_*.cpp files and tests include it. docs/lua-api.md has the conventions
// scripts see.
//
// Registration is process-wide and happens once (at static initialisation,
// see VELOR_LUA_BINDINGS); every LuaState made afterwards opens it all:
//
//   VELOR_LUA_BINDINGS(Transform) {
//       lua::Class<Transform>("Transform").Base<Component>()
//           .Property("position", &Transform::position, &Transform::set_position)
//           .Method("Find", &Transform::Find);
//   }
//
// Conversions throw C++ exceptions; every bound entry point runs its C++
// part under lua::Attempt (or lua::Guarded), so a Lua error is only raised
// once the C++ frames are gone.
//
// The hot path: an instance's members live in one table per class and
// state, methods as C closures that hold the class's instance metatable, so
// `self` is checked by that metatable's identity (no class walk), and a
// method of one overload calls its C++ function straight from its closure.
//
// This header is the one to include; it brings in, in order:
//   LuaConvert.h  the registry's runtime model (ClassInfo, Box), errors and
//                 RunBound, instance lookup, Stack<T> conversions of values,
//                 containers, references, callbacks, events, routines and
//                 promises
//   LuaInvoke.h   parameters and results, default arguments, the Invoker
//                 that matches and calls one overload, callable shapes
//   LuaClass.h    operators as metamethods, lua::Class<T> (methods,
//                 properties, component fields, events, constructors),
//                 lua::Enum, lua::Push and VELOR_LUA_BINDINGS
#include "engine/lua/LuaConvert.h"
#include "engine/lua/LuaInvoke.h"
#include "engine/lua/LuaClass.h"
