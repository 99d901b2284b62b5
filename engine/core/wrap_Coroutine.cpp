// Waits, routines and started coroutines for scripts, and Behaviour's
// routine methods (its other members are bound in wrap_Component.cpp).
#include <stdexcept>

#include "engine/core/Component.h"
#include "engine/core/Coroutine.h"
#include "engine/lua/Binder.h"

namespace engine {

namespace {

// A Lua predicate with Lua truthiness. Once its state is gone it answers
// `whenGone`, chosen so the wait ends and the routine finds its state gone.
bool AskPredicate(const LuaFunction& fn, bool whenGone) {
    // Checked before Push, since a wait can outlive the Lua state its predicate came from.
    LuaState* state = fn.state();
    if (state == nullptr) return whenGone;
    fn.Push();
    // No arguments, one result. An error in the predicate leaves here as a C++ exception, so it
    // counts as neither answer.
    if (!state->ProtectedCall(0, 1)) throw std::runtime_error("a wait predicate raised a Lua error");
    // Only nil and false count as false, so a predicate that returns 0 or an empty string answers
    // true.
    const bool answer = lua_toboolean(state->raw(), -1) != 0;
    lua_pop(state->raw(), 1);
    return answer;
}

// kWhenGone is the answer that ends a wait of type W, and it also picks the name passed to
// RunBound, so the two template arguments must match: true with WaitUntil, false with WaitWhile.
template <typename W, bool kWhenGone>
int NewPredicateWait(lua_State* L) {
    return lua::RunBound(L, kWhenGone ? "WaitUntil" : "WaitWhile", [](lua_State* L) -> int {
        if (!lua::IsCallableValue(L, 1)) lua::ThrowExpected(L, 1, "function");
        LuaFunction fn(L, 1);
        // The lambda keeps its own copy of the function handle, because the local one ends with
        // this call while the wait goes on asking.
        lua::PushByValue(L, W([fn] { return AskPredicate(fn, kWhenGone); }));
        return 1;
    });
}

}  // namespace

VELOR_LUA_BINDINGS(Coroutine) {
    using namespace lua;
    Class<WaitForSeconds>("WaitForSeconds").ValueType().Constructor<float>().Property("seconds", &WaitForSeconds::seconds);
    Class<WaitForSecondsRealtime>("WaitForSecondsRealtime")
        .ValueType()
        .Constructor<float>()
        .Property("seconds", &WaitForSecondsRealtime::seconds);
    Class<WaitForEndOfFrame>("WaitForEndOfFrame").ValueType().Constructor<>();
    Class<WaitForFixedUpdate>("WaitForFixedUpdate").ValueType().Constructor<>();
    Class<WaitUntil>("WaitUntil").ValueType().RawConstructor(&NewPredicateWait<WaitUntil, true>);
    Class<WaitWhile>("WaitWhile").ValueType().RawConstructor(&NewPredicateWait<WaitWhile, false>);

    // Unlike the waits above, the types from here on are bound without a constructor.
    Class<CustomYieldInstruction>("CustomYieldInstruction").Property("keepWaiting", &CustomYieldInstruction::keepWaiting);
    // Scripts can write only priority and allowSceneActivation; isDone and progress are given a
    // getter alone.
    Class<AsyncOperation>("AsyncOperation")
        .Property("isDone", &AsyncOperation::isDone)
        .Property("progress", &AsyncOperation::progress)
        .Property("priority", &AsyncOperation::priority, &AsyncOperation::set_priority)
        .Property("allowSceneActivation", &AsyncOperation::allowSceneActivation,
                  &AsyncOperation::set_allowSceneActivation);

    Class<Coroutine>("Coroutine").Property("done", &Coroutine::done);
    Class<Routine>("Routine").Property("valid", &Routine::valid).Property("done", &Routine::done);

    Class<Behaviour>("Behaviour")
        .Base<Component>()
        .Method("StartCoroutine", &Behaviour::StartCoroutine)
        .Method("StopCoroutine", &Behaviour::StopCoroutine)
        .Method("StopAllCoroutines", &Behaviour::StopAllCoroutines);
}

}  // namespace engine
