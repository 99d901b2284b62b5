/*
 * Exposes ScrollRect to Lua: its scroll position and velocity can be read and written, while
 * viewRect and dragging are bound for reading. The pointer event handlers are bound through small
 * adapters, since they take their event by reference while a script may pass nil. Each adapter
 * sends the pointer through one shared check before calling the handler.
 */
#include "engine/core/Errors.h"
#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Scrollbar.h"
#include "engine/ui/events/EventData.h"
#include "engine/ui/events/wrap_UIEvent.h"

namespace {
// Turns a nil event into an ArgumentError before any handler runs, so a null pointer is never
// dereferenced. The reference points at the caller's object; nothing is copied or owned here.
engine::PointerEventData& DataOf(engine::PointerEventData* data) {
    if (data == nullptr) throw engine::ArgumentError("pointer event data expected, got nil");
    return *data;
}
}  // namespace

VELOR_LUA_BINDINGS(ScrollRect) {
    using namespace engine::lua;
    using engine::PointerEventData;
    using S = engine::ScrollRect;
    Class<S>("ScrollRect")
        .Base<engine::Behaviour>()
        .Fields()
        .Property("viewRect", &S::viewRect)
        .Property("velocity", &S::velocity, &S::set_velocity)
        .Property("normalizedPosition", &S::normalizedPosition, &S::set_normalizedPosition)
        .Property("horizontalNormalizedPosition", &S::horizontalNormalizedPosition,
                  &S::set_horizontalNormalizedPosition)
        .Property("verticalNormalizedPosition", &S::verticalNormalizedPosition, &S::set_verticalNormalizedPosition)
        .Property("dragging", &S::dragging)
        .Method("StopMovement", &S::StopMovement)
        .Method("OnInitializePotentialDrag", [](S& s, PointerEventData* d) { s.OnInitializePotentialDrag(DataOf(d)); })
        .Method("OnBeginDrag", [](S& s, PointerEventData* d) { s.OnBeginDrag(DataOf(d)); })
        .Method("OnDrag", [](S& s, PointerEventData* d) { s.OnDrag(DataOf(d)); })
        .Method("OnEndDrag", [](S& s, PointerEventData* d) { s.OnEndDrag(DataOf(d)); })
        .Method("OnScroll", [](S& s, PointerEventData* d) { s.OnScroll(DataOf(d)); });
    // Nested enumerations are registered after their class, because they live inside its table.
    Enum<S::MovementType>();
    Enum<S::ScrollbarVisibility>();
}
