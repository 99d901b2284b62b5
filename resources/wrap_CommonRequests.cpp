// Scripts read replies as Lua tables: the generic JSON object is the one
// reply type a script can name, so the JSON requests take T =
// nlohmann::json and hand it over converted (objects become tables with
// string keys, arrays sequences, null nil).
#include <nlohmann/json.hpp>

#include "engine/assets/Texture2D.h"
#include "engine/lua/Binder.h"
#include "resources/CommonRequests.h"

namespace {

using VESKO::CommonRequests;
using engine::LuaFunction;
using Json = nlohmann::json;

// Leaves exactly one Lua value on the stack for each call, whatever the JSON type; the container
// branches rely on this when they store a child into the table just beneath it.
void PushJson(lua_State* L, const Json& j) {
    // Each nesting level keeps its unfinished table on the stack while a child is converted, so
    // room is reserved anew per level; luaL_checkstack raises a Lua error if the stack cannot
    // grow.
    luaL_checkstack(L, 4, "JSON nesting");
    switch (j.type()) {
        case Json::value_t::object:
            lua_createtable(L, 0, static_cast<int>(j.size()));
            for (const auto& [key, value] : j.items()) {
                PushJson(L, value);
                // Pops the child. Storing nil makes no entry, so {"a":null,"b":1} becomes a table
                // holding only b.
                lua_setfield(L, -2, key.c_str());
            }
            break;
        case Json::value_t::array: {
            lua_createtable(L, static_cast<int>(j.size()), 0);
            lua_Integer i = 1;
            for (const auto& value : j) {
                PushJson(L, value);
                // A null element still uses up its index: [10,null,30] sets t[1] and t[3] and
                // leaves a hole at 2, so # is then no dependable length.
                lua_rawseti(L, -2, i++);
            }
            break;
        }
        case Json::value_t::string: engine::lua::Push(L, j.get<std::string>()); break;
        case Json::value_t::boolean: lua_pushboolean(L, j.get<bool>()); break;
        case Json::value_t::number_integer: lua_pushinteger(L, j.get<std::int64_t>()); break;
        // The nlohmann parser stores non-negative whole numbers as unsigned: 7 takes this branch,
        // -7 the one above.
        case Json::value_t::number_unsigned: lua_pushinteger(L, static_cast<lua_Integer>(j.get<std::uint64_t>())); break;
        case Json::value_t::number_float: lua_pushnumber(L, j.get<double>()); break;
        default: lua_pushnil(L); break;
    }
}

// Calls fn(extra..., reply as a table); a disposed state is skipped with
// the usual line, a Lua error is logged.
template <typename... Extra>
void CallWithJson(const LuaFunction& fn, const Json& reply, const Extra&... extra) {
    engine::LuaState* state = fn.state();
    if (state == nullptr) {
        fn.Push();  // logs the skipped call
        return;
    }
    lua_State* L = state->raw();
    if (!fn.PushTo(L)) return;
    (engine::lua::Push(L, extra), ...);
    PushJson(L, reply);
    // The extras lie below the reply, so the argument count is extras plus one: 1 from Get, 2 from
    // Post.
    state->ProtectedCall(static_cast<int>(sizeof...(Extra)) + 1, 0);
}

engine::Routine Get(const std::string& url, LuaFunction callback, CommonRequests::ErrorCallback onError) {
    CommonRequests::ReplyCallback<Json> cb;
    // An empty callback stays an empty native one. Otherwise the lambda keeps its own copy of the
    // LuaFunction, since the reply arrives after this function's parameters are gone.
    if (!callback.empty()) cb = [callback](Json reply) { CallWithJson(callback, reply); };
    return CommonRequests::RequestInfo<Json>(url, std::move(cb), std::move(onError));
}

engine::Routine Post(const std::string& url, const std::string& data, const std::string& signKey,
                     const std::string& signKeyValue, LuaFunction callback, CommonRequests::ErrorCallback onError) {
    CommonRequests::PostCallback<Json> cb;
    // The request is passed last to CallWithJson because it fills the trailing parameter pack, yet
    // Lua receives it first: callback(request, reply).
    if (!callback.empty())
        cb = [callback](std::shared_ptr<engine::WebRequest> request, Json reply) { CallWithJson(callback, reply, request); };
    return CommonRequests::RequestInfo<Json>(url, data, signKey, signKeyValue, std::move(cb), std::move(onError));
}

std::shared_ptr<engine::WebRequestAsyncOperation> SyncPost(const std::string& url, const std::string& data,
                                                           LuaFunction callback, CommonRequests::ErrorCallback onError) {
    CommonRequests::ReplyCallback<Json> cb;
    if (!callback.empty()) cb = [callback](Json reply) { CallWithJson(callback, reply); };
    return CommonRequests::SyncRequestInfo<Json>(url, data, std::move(cb), std::move(onError));
}

}  // namespace

VELOR_LUA_BINDINGS(CommonRequests) {
    using namespace engine::lua;
    using E = CommonRequests::ErrorCallback;
    // RequestInfo is registered twice: a URL followed by the callback is Get, four strings before
    // the callback are Post.
    Class<CommonRequests>("VESKO.CommonRequests")
        .Static("RequestInfo", &Get, Defaults(E()))
        .Static("RequestInfo", &Post, Defaults(E()))
        .Static("SyncRequestInfo", &SyncPost, Defaults(E()))
        .Static("RequestImage", &CommonRequests::RequestImage, Defaults(E()));
}
