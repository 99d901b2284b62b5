/*
 * Binds the event dispatch functions to Lua, together with the handler constants. Scripts hand
 * over event data as a pointer that can be nil, so Execute and ExecuteHierarchy go through lambdas
 * that turn it into a reference with DataOf first. The other two functions need no such step and
 * are bound directly.
 */
#include "engine/core/Errors.h"
#include "engine/lua/Binder.h"
#include "engine/ui/events/ExecuteEvents.h"

namespace {
// Stops a nil before it is dereferenced: the caller gets an ArgumentError instead. The reference
// is to the script's own object, not a copy, so what a handler changes in it is seen by the script
// afterwards.
engine::BaseEventData& DataOf(engine::BaseEventData* data) {
    if (data == nullptr) throw engine::ArgumentError("event data expected, got nil");
    return *data;
}
}  // namespace

VELOR_LUA_BINDINGS(ExecuteEvents) {
    using namespace engine::lua;
    namespace e = engine;
    using e::BaseEventData;
    using e::EventTriggerType;
    using e::ExecuteEvents;
    using e::GameObject;
    using X = ExecuteEvents;

    Class<ExecuteEvents>("ExecuteEvents")
        .Static("Execute", [](GameObject* go, BaseEventData* data, EventTriggerType kind) {
            // Only the data is checked here; a null object is passed on to Execute as it is.
            return X::Execute(go, DataOf(data), kind);
        })
        .Static("ExecuteHierarchy", [](GameObject* root, BaseEventData* data, EventTriggerType kind) {
            return X::ExecuteHierarchy(root, DataOf(data), kind);
        })
        .Static("GetEventHandler", &X::GetEventHandler)
        .Static("CanHandleEvent", &X::CanHandleEvent)
        .StaticProperty("pointerEnterHandler", [] { return X::pointerEnterHandler; })
        .StaticProperty("pointerExitHandler", [] { return X::pointerExitHandler; })
        .StaticProperty("pointerDownHandler", [] { return X::pointerDownHandler; })
        .StaticProperty("pointerUpHandler", [] { return X::pointerUpHandler; })
        .StaticProperty("pointerClickHandler", [] { return X::pointerClickHandler; })
        .StaticProperty("initializePotentialDrag", [] { return X::initializePotentialDrag; })
        .StaticProperty("beginDragHandler", [] { return X::beginDragHandler; })
        .StaticProperty("dragHandler", [] { return X::dragHandler; })
        .StaticProperty("endDragHandler", [] { return X::endDragHandler; })
        .StaticProperty("dropHandler", [] { return X::dropHandler; })
        .StaticProperty("scrollHandler", [] { return X::scrollHandler; })
        .StaticProperty("updateSelectedHandler", [] { return X::updateSelectedHandler; })
        .StaticProperty("selectHandler", [] { return X::selectHandler; })
        .StaticProperty("deselectHandler", [] { return X::deselectHandler; })
        .StaticProperty("moveHandler", [] { return X::moveHandler; })
        .StaticProperty("submitHandler", [] { return X::submitHandler; })
        .StaticProperty("cancelHandler", [] { return X::cancelHandler; });
}
