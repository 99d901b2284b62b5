#pragma once
// Sending one event kind to the handlers of an object, or of the nearest
// object up its parent chain that has any.
//
// A component handles a kind when it is live (enabled, awake, its object
// active) and derives from the kind's interface (EventInterfaces.h), or is
// an INamedEventHandler that answers HandlesEvent(kind) true; a component
// with both is called through the interface. Handlers are found first and
// then called in component order, each through a checked handle and only
// while still live, so a handler that destroys or deactivates its object
// (or another handler's) does no harm. A handler's exception is logged
// against its component and the others still run.
#include "engine/ui/events/EventData.h"
#include "engine/ui/events/EventInterfaces.h"

namespace engine {

class Component;
class GameObject;

class ExecuteEvents {
public:
    // The kinds, by the names scripts and callers use.
    static constexpr EventTriggerType pointerEnterHandler = EventTriggerType::PointerEnter;
    static constexpr EventTriggerType pointerExitHandler = EventTriggerType::PointerExit;
    static constexpr EventTriggerType pointerDownHandler = EventTriggerType::PointerDown;
    static constexpr EventTriggerType pointerUpHandler = EventTriggerType::PointerUp;
    static constexpr EventTriggerType pointerClickHandler = EventTriggerType::PointerClick;
    static constexpr EventTriggerType initializePotentialDrag = EventTriggerType::InitializePotentialDrag;
    static constexpr EventTriggerType beginDragHandler = EventTriggerType::BeginDrag;
    static constexpr EventTriggerType dragHandler = EventTriggerType::Drag;
    static constexpr EventTriggerType endDragHandler = EventTriggerType::EndDrag;
    static constexpr EventTriggerType dropHandler = EventTriggerType::Drop;
    static constexpr EventTriggerType scrollHandler = EventTriggerType::Scroll;
    static constexpr EventTriggerType updateSelectedHandler = EventTriggerType::UpdateSelected;
    static constexpr EventTriggerType selectHandler = EventTriggerType::Select;
    static constexpr EventTriggerType deselectHandler = EventTriggerType::Deselect;
    static constexpr EventTriggerType moveHandler = EventTriggerType::Move;
    static constexpr EventTriggerType submitHandler = EventTriggerType::Submit;
    static constexpr EventTriggerType cancelHandler = EventTriggerType::Cancel;

    // Calls every handler of `kind` on `target`; true when it had one. A
    // null target has none. Throws ArgumentError when the data is not of
    // the kind's type (PointerEventData for the pointer kinds and Scroll,
    // AxisEventData for Move).
    static bool Execute(GameObject* target, BaseEventData& data, EventTriggerType kind);
    // Execute on the nearest object from `root` up its parents that has a
    // handler of `kind`; answers that object, or null.
    static GameObject* ExecuteHierarchy(GameObject* root, BaseEventData& data, EventTriggerType kind);
    // The object ExecuteHierarchy would call, without calling it.
    static GameObject* GetEventHandler(GameObject* root, EventTriggerType kind);
    // Whether `go` itself has a handler of `kind`.
    static bool CanHandleEvent(GameObject* go, EventTriggerType kind);
    // Whether this one component handles `kind` now.
    static bool Handles(Component* component, EventTriggerType kind);
};

}  // namespace engine
