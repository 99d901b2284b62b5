/*
 * Binds LayoutRebuilder's two static calls to Lua: one rebuilds immediately, the other marks a
 * layout for rebuilding.
 */
#include "engine/lua/Binder.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/RectTransform.h"

VELOR_LUA_BINDINGS(LayoutRebuilder) {
    using namespace engine::lua;
    using R = engine::LayoutRebuilder;
    Class<R>("LayoutRebuilder")
        .Static("ForceRebuildLayoutImmediate", &R::ForceRebuildLayoutImmediate)
        .Static("MarkLayoutForRebuild", &R::MarkLayoutForRebuild);
}
