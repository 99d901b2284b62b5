/*
 * Registers LayoutUtility with Lua as a set of static functions, so scripts call them on the class
 * table without an instance. Minimum, preferred and flexible measures are each offered in size,
 * width and height forms.
 */
#include "engine/lua/Binder.h"
#include "engine/ui/LayoutUtility.h"
#include "engine/ui/RectTransform.h"

VELOR_LUA_BINDINGS(LayoutUtility) {
    using namespace engine::lua;
    using U = engine::LayoutUtility;
    Class<U>("LayoutUtility")
        .Static("GetMinSize", &U::GetMinSize)
        .Static("GetPreferredSize", &U::GetPreferredSize)
        .Static("GetFlexibleSize", &U::GetFlexibleSize)
        .Static("GetMinWidth", &U::GetMinWidth)
        .Static("GetPreferredWidth", &U::GetPreferredWidth)
        .Static("GetFlexibleWidth", &U::GetFlexibleWidth)
        .Static("GetMinHeight", &U::GetMinHeight)
        .Static("GetPreferredHeight", &U::GetPreferredHeight)
        .Static("GetFlexibleHeight", &U::GetFlexibleHeight);
}
