/*
 * Binds the row and column layout groups to Lua, with their common base registered first.
 */
#include "engine/lua/Binder.h"
#include "engine/ui/HorizontalOrVerticalLayoutGroup.h"

VELOR_LUA_BINDINGS(HorizontalOrVerticalLayoutGroup) {
    using namespace engine::lua;
    using engine::HorizontalOrVerticalLayoutGroup;
    Class<HorizontalOrVerticalLayoutGroup>("HorizontalOrVerticalLayoutGroup").Base<engine::LayoutGroup>().Fields();
    // Neither concrete group adds members here; both rely on the base.
    Class<engine::HorizontalLayoutGroup>("HorizontalLayoutGroup").Base<HorizontalOrVerticalLayoutGroup>();
    Class<engine::VerticalLayoutGroup>("VerticalLayoutGroup").Base<HorizontalOrVerticalLayoutGroup>();
}
