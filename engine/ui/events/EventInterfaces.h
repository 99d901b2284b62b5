#pragma once
// The handler interfaces of the event system: a component handles an event
// kind by deriving from its interface beside Component (or Behaviour).
// ExecuteEvents (ExecuteEvents.h) finds them on an object and calls them.
//
// Components whose handlers are known only at run time (Lua-scripted ones)
// derive from INamedEventHandler instead: the event system asks it, per
// instance, whether it handles a kind, and hands it the event by kind; the
// method names scripts write ("OnPointerClick", "OnBeginDrag"...) are
// EventMethodName(kind).
#include <cstdint>
#include <string_view>

#include "engine/core/EnumNames.h"

namespace engine {

class BaseEventData;
class PointerEventData;
class AxisEventData;

// Every kind of event the system sends. The numbers are fixed: documents
// and scripts store them.
enum class EventTriggerType : std::uint8_t {
    PointerEnter = 0,
    PointerExit = 1,
    PointerDown = 2,
    PointerUp = 3,
    PointerClick = 4,
    Drag = 5,
    Drop = 6,
    Scroll = 7,
    UpdateSelected = 8,
    Select = 9,
    Deselect = 10,
    Move = 11,
    InitializePotentialDrag = 12,
    BeginDrag = 13,
    EndDrag = 14,
    Submit = 15,
    Cancel = 16,
};
inline constexpr int kEventTriggerTypeCount = 17;
VELOR_ENUM_NAMES(EventTriggerType, "EventTriggerType", {"PointerEnter", EventTriggerType::PointerEnter},
                 {"PointerExit", EventTriggerType::PointerExit}, {"PointerDown", EventTriggerType::PointerDown},
                 {"PointerUp", EventTriggerType::PointerUp}, {"PointerClick", EventTriggerType::PointerClick},
                 {"Drag", EventTriggerType::Drag}, {"Drop", EventTriggerType::Drop},
                 {"Scroll", EventTriggerType::Scroll}, {"UpdateSelected", EventTriggerType::UpdateSelected},
                 {"Select", EventTriggerType::Select}, {"Deselect", EventTriggerType::Deselect},
                 {"Move", EventTriggerType::Move},
                 {"InitializePotentialDrag", EventTriggerType::InitializePotentialDrag},
                 {"BeginDrag", EventTriggerType::BeginDrag}, {"EndDrag", EventTriggerType::EndDrag},
                 {"Submit", EventTriggerType::Submit}, {"Cancel", EventTriggerType::Cancel})

// "OnPointerClick", "OnBeginDrag"...: the handler's method name.
std::string_view EventMethodName(EventTriggerType kind);
// The kind whose handler method is `name`; false for any other name.
bool EventKindFromMethodName(std::string_view name, EventTriggerType& kind);

class IEventSystemHandler {
public:
    virtual ~IEventSystemHandler() = default;
};

class IPointerEnterHandler : public virtual IEventSystemHandler {
public:
    virtual void OnPointerEnter(PointerEventData& eventData) = 0;
};
class IPointerExitHandler : public virtual IEventSystemHandler {
public:
    virtual void OnPointerExit(PointerEventData& eventData) = 0;
};
class IPointerDownHandler : public virtual IEventSystemHandler {
public:
    virtual void OnPointerDown(PointerEventData& eventData) = 0;
};
class IPointerUpHandler : public virtual IEventSystemHandler {
public:
    virtual void OnPointerUp(PointerEventData& eventData) = 0;
};
class IPointerClickHandler : public virtual IEventSystemHandler {
public:
    virtual void OnPointerClick(PointerEventData& eventData) = 0;
};
class IInitializePotentialDragHandler : public virtual IEventSystemHandler {
public:
    virtual void OnInitializePotentialDrag(PointerEventData& eventData) = 0;
};
class IBeginDragHandler : public virtual IEventSystemHandler {
public:
    virtual void OnBeginDrag(PointerEventData& eventData) = 0;
};
class IDragHandler : public virtual IEventSystemHandler {
public:
    virtual void OnDrag(PointerEventData& eventData) = 0;
};
class IEndDragHandler : public virtual IEventSystemHandler {
public:
    virtual void OnEndDrag(PointerEventData& eventData) = 0;
};
class IDropHandler : public virtual IEventSystemHandler {
public:
    virtual void OnDrop(PointerEventData& eventData) = 0;
};
class IScrollHandler : public virtual IEventSystemHandler {
public:
    virtual void OnScroll(PointerEventData& eventData) = 0;
};
class IUpdateSelectedHandler : public virtual IEventSystemHandler {
public:
    virtual void OnUpdateSelected(BaseEventData& eventData) = 0;
};
class ISelectHandler : public virtual IEventSystemHandler {
public:
    virtual void OnSelect(BaseEventData& eventData) = 0;
};
class IDeselectHandler : public virtual IEventSystemHandler {
public:
    virtual void OnDeselect(BaseEventData& eventData) = 0;
};
class IMoveHandler : public virtual IEventSystemHandler {
public:
    virtual void OnMove(AxisEventData& eventData) = 0;
};
class ISubmitHandler : public virtual IEventSystemHandler {
public:
    virtual void OnSubmit(BaseEventData& eventData) = 0;
};
class ICancelHandler : public virtual IEventSystemHandler {
public:
    virtual void OnCancel(BaseEventData& eventData) = 0;
};

// Handlers decided per instance. HandlesEvent must answer the same for a
// kind while the component lives unless the component changes its mind on
// purpose (a script that gains a method); it is asked on every lookup.
class INamedEventHandler : public virtual IEventSystemHandler {
public:
    virtual bool HandlesEvent(EventTriggerType kind) const = 0;
    // The data is a PointerEventData for the pointer kinds, an AxisEventData
    // for Move, a BaseEventData otherwise.
    virtual void HandleEvent(EventTriggerType kind, BaseEventData& eventData) = 0;
};

}  // namespace engine
