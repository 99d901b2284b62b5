/*
 * Binds LayoutElement to Lua, with one input calculation for each axis.
 */
#include "engine/lua/Binder.h"
#include "engine/ui/LayoutElement.h"

VELOR_LUA_BINDINGS(LayoutElement) {
    using namespace engine::lua;
    using E = engine::LayoutElement;
    Class<E>("LayoutElement")
        .Base<engine::Behaviour>()
        .Fields()
        .Method("CalculateLayoutInputHorizontal", &E::CalculateLayoutInputHorizontal)
        .Method("CalculateLayoutInputVertical", &E::CalculateLayoutInputVertical);
}
