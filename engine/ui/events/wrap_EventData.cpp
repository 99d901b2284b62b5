/*
 * Binds the event enums, the raycast result and the event data classes to Lua. BaseEventData is
 * the common base: the axis and pointer classes name it with Base, so its members, such as Use and
 * selectedObject, are registered once. Properties given a getter alone are read-only for scripts;
 * those with a set_ function beside it can be assigned. The constructors take an event system that
 * may be left out.
 */
#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"
#include "engine/render/Camera.h"
#include "engine/ui/events/BaseInputModule.h"
#include "engine/ui/events/BaseRaycaster.h"
#include "engine/ui/events/EventData.h"
#include "engine/ui/events/EventInterfaces.h"
#include "engine/ui/events/EventSystem.h"

VELOR_LUA_BINDINGS(EventData) {
    using namespace engine::lua;
    namespace e = engine;
    using e::AxisEventData;
    using e::BaseEventData;
    using e::PointerEventData;
    using e::RaycastResult;
    using P = PointerEventData;

    Enum<e::InputButton>();
    Enum<e::MoveDirection>();
    Enum<e::EventTriggerType>();

    // Registered as a value type with an empty constructor, so a script can make a blank result.
    // All its properties name one member and no separate setter.
    Class<RaycastResult>("RaycastResult")
        .ValueType()
        .Constructor<>()
        .Property("gameObject", &RaycastResult::gameObject)
        .Property("module", &RaycastResult::module)
        .Property("distance", &RaycastResult::distance)
        .Property("index", &RaycastResult::index)
        .Property("depth", &RaycastResult::depth)
        .Property("sortingLayer", &RaycastResult::sortingLayer)
        .Property("sortingOrder", &RaycastResult::sortingOrder)
        .Property("worldPosition", &RaycastResult::worldPosition)
        .Property("worldNormal", &RaycastResult::worldNormal)
        .Property("screenPosition", &RaycastResult::screenPosition)
        .Property("isValid", &RaycastResult::isValid)
        .Method("Clear", &RaycastResult::Clear);

    // Defaults supplies a null event system when a script passes no argument. The cast gives the
    // null its pointer type, so that it matches the constructor's parameter.
    Class<BaseEventData>("BaseEventData")
        .Constructor<e::EventSystem*>(Defaults(static_cast<e::EventSystem*>(nullptr)))
        .Property("currentInputModule", &BaseEventData::currentInputModule)
        .Property("selectedObject", &BaseEventData::selectedObject, &BaseEventData::set_selectedObject)
        .Property("used", &BaseEventData::used)
        .Method("Use", &BaseEventData::Use)
        .Method("Reset", &BaseEventData::Reset);

    Class<AxisEventData>("AxisEventData")
        .Base<BaseEventData>()
        .Constructor<e::EventSystem*>(Defaults(static_cast<e::EventSystem*>(nullptr)))
        .Property("moveVector", &AxisEventData::moveVector, &AxisEventData::set_moveVector)
        .Property("moveDir", &AxisEventData::moveDir, &AxisEventData::set_moveDir);

    // lastPress, hovered and the two event cameras have no setter here, unlike the press, drag and
    // raycast state around them, which a script may fill in to build an event of its own.
    Class<PointerEventData>("PointerEventData")
        .Base<BaseEventData>()
        .Constructor<e::EventSystem*>(Defaults(static_cast<e::EventSystem*>(nullptr)))
        // the pointer
        .Property("pointerId", &P::pointerId, &P::set_pointerId)
        .Property("button", &P::button, &P::set_button)
        .Property("position", &P::position, &P::set_position)
        .Property("delta", &P::delta, &P::set_delta)
        .Property("pressPosition", &P::pressPosition, &P::set_pressPosition)
        .Property("scrollDelta", &P::scrollDelta, &P::set_scrollDelta)
        .Property("clickCount", &P::clickCount, &P::set_clickCount)
        .Property("clickTime", &P::clickTime, &P::set_clickTime)
        .Method("IsPointerMoving", &P::IsPointerMoving)
        .Method("IsScrolling", &P::IsScrolling)
        // what it is over, pressed and dragging
        .Property("pointerEnter", &P::pointerEnter, &P::set_pointerEnter)
        .Property("pointerPress", &P::pointerPress, &P::set_pointerPress)
        .Property("lastPress", &P::lastPress)
        .Property("rawPointerPress", &P::rawPointerPress, &P::set_rawPointerPress)
        .Property("pointerClick", &P::pointerClick, &P::set_pointerClick)
        .Property("pointerDrag", &P::pointerDrag, &P::set_pointerDrag)
        .Property("hovered", &P::hovered)
        .Property("dragging", &P::dragging, &P::set_dragging)
        .Property("useDragThreshold", &P::useDragThreshold, &P::set_useDragThreshold)
        .Property("eligibleForClick", &P::eligibleForClick, &P::set_eligibleForClick)
        // raycasts and their cameras
        .Property("pointerCurrentRaycast", &P::pointerCurrentRaycast, &P::set_pointerCurrentRaycast)
        .Property("pointerPressRaycast", &P::pointerPressRaycast, &P::set_pointerPressRaycast)
        .Property("enterEventCamera", &P::enterEventCamera)
        .Property("pressEventCamera", &P::pressEventCamera)
        .Method("ToString", &P::ToString)
        .Metamethod("__tostring", [](lua_State* L) -> int {
            // The inner lambda does the work and the outer one only hands it to RunBound with the
            // name of the bound function. Neither captures anything, as a plain Lua C function
            // requires.
            return RunBound(L, "PointerEventData:__tostring", [](lua_State* L) -> int {
                // The object is dereferenced at once, so CheckClassPtr must not answer null here.
                // The 1 returned below tells Lua that one result, the string, is on the stack.
                Push(L, CheckClassPtr<P>(L, 1, false)->ToString());
                return 1;
            });
        });
}
