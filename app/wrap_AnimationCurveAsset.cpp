/*
 * Exposes AnimationCurveAsset to Lua as an engine asset that adds one method, ToString.
 */
#include "app/AnimationCurveAsset.h"
#include "engine/lua/Binder.h"

VELOR_LUA_BINDINGS(AnimationCurveAsset) {
    using namespace engine::lua;
    using A = VESKO::AnimationCurveAsset;
    Class<A>("VESKO.AnimationCurveAsset")
        .Base<engine::Asset>()
        .Method("ToString", &A::ToString);
}
