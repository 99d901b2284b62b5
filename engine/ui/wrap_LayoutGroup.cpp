/*
 * Binds the common base of the layout groups to Lua. Scripts can read the sizes a group reports
 * and run its layout steps by hand.
 */
#include "engine/lua/Binder.h"
#include "engine/ui/LayoutGroup.h"

VELOR_LUA_BINDINGS(LayoutGroup) {
    using namespace engine::lua;
    using engine::LayoutGroup;
    // The sizes and layoutPriority have no setters. Calculating inputs and applying the layout are
    // separate calls for each axis.
    Class<LayoutGroup>("LayoutGroup")
        .Base<engine::Behaviour>()
        .Fields()
        .Property("minWidth", &LayoutGroup::minWidth)
        .Property("preferredWidth", &LayoutGroup::preferredWidth)
        .Property("flexibleWidth", &LayoutGroup::flexibleWidth)
        .Property("minHeight", &LayoutGroup::minHeight)
        .Property("preferredHeight", &LayoutGroup::preferredHeight)
        .Property("flexibleHeight", &LayoutGroup::flexibleHeight)
        .Property("layoutPriority", &LayoutGroup::layoutPriority)
        .Method("CalculateLayoutInputHorizontal", &LayoutGroup::CalculateLayoutInputHorizontal)
        .Method("CalculateLayoutInputVertical", &LayoutGroup::CalculateLayoutInputVertical)
        .Method("SetLayoutHorizontal", &LayoutGroup::SetLayoutHorizontal)
        .Method("SetLayoutVertical", &LayoutGroup::SetLayoutVertical);
}
