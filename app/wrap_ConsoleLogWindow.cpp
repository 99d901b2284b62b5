/*
 * Exposes ConsoleLogWindow to Lua as an engine behaviour. Scripts switch a window's visibility or
 * call its OnClick through an instance, while the captured log lists and GetFormatLog are static
 * and need no window.
 */
#include "app/ConsoleLogWindow.h"
#include "engine/core/FieldTable.h"
#include "engine/lua/Binder.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"

VELOR_LUA_BINDINGS(ConsoleLogWindow) {
    using namespace engine::lua;
    using W = ConsoleLogWindow;
    Class<W>("ConsoleLogWindow")
        .Base<engine::Behaviour>()
        .Fields()
        .Property("m_IsVisible", &W::IsVisible)
        // Copies of the shared capture lists (formatted texts and levels).
        .StaticProperty("m_logEntries", &W::LogEntriesList)
        .StaticProperty("m_logTypeEntries", &W::LogTypeEntriesList)
        .Method("SetVisible", &W::SetVisible)
        .Method("OnClick", &W::OnClick)
        .Static("GetFormatLog", &W::GetFormatLog);
}
