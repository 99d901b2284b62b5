/*
 * Binds ContentSizeFitter to Lua, with one layout call for each axis.
 */
#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"
#include "engine/ui/ContentSizeFitter.h"

VELOR_LUA_BINDINGS(ContentSizeFitter) {
    using namespace engine::lua;
    using F = engine::ContentSizeFitter;
    Class<F>("ContentSizeFitter")
        .Base<engine::Behaviour>()
        .Fields()
        .Method("SetLayoutHorizontal", &F::SetLayoutHorizontal)
        .Method("SetLayoutVertical", &F::SetLayoutVertical);
    // Nested in the class, so registered after it.
    Enum<F::FitMode>();
}
