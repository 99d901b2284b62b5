/*
 * Finds which components of an object handle an event kind and calls them. The interfaces of a
 * class are read once with dynamic_cast into a bit mask kept in the runtime's EventSystemModule;
 * INamedEventHandler components are also asked per instance. Lookups go through a short-lived
 * Masks object. Sending checks the data's type, collects the handlers as handles, then calls those
 * still alive and enabled. The hierarchy functions climb the parents to the nearest object that
 * handles the kind.
 */
#include "engine/ui/events/ExecuteEvents.h"

#include <array>
#include <unordered_map>

#include "engine/core/Errors.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/ui/events/EventSystemModule.h"

namespace engine {

namespace {

// The kind's number is its bit: PointerClick (4) gives 0x10. Kinds run from 0 to 16, so they stay
// clear of kNamedBit at bit 31.
constexpr std::uint32_t Bit(EventTriggerType kind) { return 1u << static_cast<unsigned>(kind); }

// Which interfaces a component's class derives from. Every component of a
// ComponentType is of exactly that class, so one look per type is enough.
std::uint32_t InterfacesOf(Component* c) {
    std::uint32_t m = 0;
    // Takes any interface pointer, as each cast below yields a different type. A class with the
    // click and drag interfaces ends up with 0x10 | 0x20 = 0x30.
    auto has = [&](auto* p, EventTriggerType kind) {
        if (p != nullptr) m |= Bit(kind);
    };
    // The interfaces are not bases of Component, so only a dynamic_cast can cross to them. An
    // interface without a line here is never found, and Call needs a matching case.
    has(dynamic_cast<IPointerEnterHandler*>(c), EventTriggerType::PointerEnter);
    has(dynamic_cast<IPointerExitHandler*>(c), EventTriggerType::PointerExit);
    has(dynamic_cast<IPointerDownHandler*>(c), EventTriggerType::PointerDown);
    has(dynamic_cast<IPointerUpHandler*>(c), EventTriggerType::PointerUp);
    has(dynamic_cast<IPointerClickHandler*>(c), EventTriggerType::PointerClick);
    has(dynamic_cast<IDragHandler*>(c), EventTriggerType::Drag);
    has(dynamic_cast<IDropHandler*>(c), EventTriggerType::Drop);
    has(dynamic_cast<IScrollHandler*>(c), EventTriggerType::Scroll);
    has(dynamic_cast<IUpdateSelectedHandler*>(c), EventTriggerType::UpdateSelected);
    has(dynamic_cast<ISelectHandler*>(c), EventTriggerType::Select);
    has(dynamic_cast<IDeselectHandler*>(c), EventTriggerType::Deselect);
    has(dynamic_cast<IMoveHandler*>(c), EventTriggerType::Move);
    has(dynamic_cast<IInitializePotentialDragHandler*>(c), EventTriggerType::InitializePotentialDrag);
    has(dynamic_cast<IBeginDragHandler*>(c), EventTriggerType::BeginDrag);
    has(dynamic_cast<IEndDragHandler*>(c), EventTriggerType::EndDrag);
    has(dynamic_cast<ISubmitHandler*>(c), EventTriggerType::Submit);
    has(dynamic_cast<ICancelHandler*>(c), EventTriggerType::Cancel);
    if (dynamic_cast<INamedEventHandler*>(c) != nullptr) m |= EventSystemModule::kNamedBit;
    return m;
}

// The interface masks for one lookup: the runtime's table, and the last
// type asked (a walk up a hierarchy mostly meets Transforms).
class Masks {
public:
    // Binds to the table of the current runtime, so an instance should not outlive the lookup or
    // send it was made for.
    Masks() : table_(Runtime::Get().module<EventSystemModule>().handlerMasks) {}

    std::uint32_t Of(Component* c) {
        const ComponentType* type = &c->type();
        if (type == lastType_) return lastMask_;
        auto it = table_.find(type);
        // The casts run only for a type the table has not seen; the result is stored and serves
        // later lookups of that type.
        if (it == table_.end()) it = table_.emplace(type, InterfacesOf(c)).first;
        lastType_ = type;
        lastMask_ = it->second;
        return lastMask_;
    }

    // Whether the component would take the event at this moment. The cached mask answers for the
    // class; enabled state and a named handler's answer can change, so they are asked each time
    // and never cached.
    bool HandlesNow(Component* c, EventTriggerType kind) {
        if (!c->isActiveAndEnabled()) return false;
        const std::uint32_t mask = Of(c);
        if (mask & Bit(kind)) return true;
        if (!(mask & EventSystemModule::kNamedBit)) return false;
        // The mask bit guarantees that this cast succeeds.
        return dynamic_cast<INamedEventHandler*>(c)->HandlesEvent(kind);
    }

    // Stops at the first component that handles the kind, so later named handlers may not be
    // asked.
    bool ObjectHandles(GameObject* go, EventTriggerType kind) {
        for (Component* c : go->components())
            if (HandlesNow(c, kind)) return true;
        return false;
    }

private:
    std::unordered_map<const ComponentType*, std::uint32_t>& table_;
    const ComponentType* lastType_ = nullptr;
    std::uint32_t lastMask_ = 0;
};

bool IsPointerKind(EventTriggerType kind) {
    switch (kind) {
        case EventTriggerType::PointerEnter:
        case EventTriggerType::PointerExit:
        case EventTriggerType::PointerDown:
        case EventTriggerType::PointerUp:
        case EventTriggerType::PointerClick:
        case EventTriggerType::Drag:
        case EventTriggerType::Drop:
        case EventTriggerType::Scroll:
        case EventTriggerType::InitializePotentialDrag:
        case EventTriggerType::BeginDrag:
        case EventTriggerType::EndDrag: return true;
        default: return false;
    }
}

// Throws before any handler runs when the data has the wrong type. The static_casts in Call rely
// on this check, so each path to Call must pass through it first.
void CheckData(BaseEventData& data, EventTriggerType kind) {
    if (IsPointerKind(kind) && dynamic_cast<PointerEventData*>(&data) == nullptr)
        throw ArgumentError("the " + std::string(EventMethodName(kind)) + " event needs a PointerEventData");
    if (kind == EventTriggerType::Move && dynamic_cast<AxisEventData*>(&data) == nullptr)
        throw ArgumentError("the OnMove event needs an AxisEventData");
}

// Expects a component for which HandlesNow was true: without the kind's interface bit it must be a
// named handler. One that has both the interface and INamedEventHandler gets the event through the
// interface only, so it is not called twice.
void Call(Masks& masks, Component* c, EventTriggerType kind, BaseEventData& data) {
    if (!(masks.Of(c) & Bit(kind))) {
        dynamic_cast<INamedEventHandler*>(c)->HandleEvent(kind, data);
        return;
    }
    auto& p = static_cast<PointerEventData&>(data);  // checked by CheckData for the pointer kinds
    switch (kind) {
        case EventTriggerType::PointerEnter: dynamic_cast<IPointerEnterHandler*>(c)->OnPointerEnter(p); break;
        case EventTriggerType::PointerExit: dynamic_cast<IPointerExitHandler*>(c)->OnPointerExit(p); break;
        case EventTriggerType::PointerDown: dynamic_cast<IPointerDownHandler*>(c)->OnPointerDown(p); break;
        case EventTriggerType::PointerUp: dynamic_cast<IPointerUpHandler*>(c)->OnPointerUp(p); break;
        case EventTriggerType::PointerClick: dynamic_cast<IPointerClickHandler*>(c)->OnPointerClick(p); break;
        case EventTriggerType::Drag: dynamic_cast<IDragHandler*>(c)->OnDrag(p); break;
        case EventTriggerType::Drop: dynamic_cast<IDropHandler*>(c)->OnDrop(p); break;
        case EventTriggerType::Scroll: dynamic_cast<IScrollHandler*>(c)->OnScroll(p); break;
        case EventTriggerType::InitializePotentialDrag:
            dynamic_cast<IInitializePotentialDragHandler*>(c)->OnInitializePotentialDrag(p);
            break;
        case EventTriggerType::BeginDrag: dynamic_cast<IBeginDragHandler*>(c)->OnBeginDrag(p); break;
        case EventTriggerType::EndDrag: dynamic_cast<IEndDragHandler*>(c)->OnEndDrag(p); break;
        case EventTriggerType::UpdateSelected: dynamic_cast<IUpdateSelectedHandler*>(c)->OnUpdateSelected(data); break;
        case EventTriggerType::Select: dynamic_cast<ISelectHandler*>(c)->OnSelect(data); break;
        case EventTriggerType::Deselect: dynamic_cast<IDeselectHandler*>(c)->OnDeselect(data); break;
        case EventTriggerType::Move: dynamic_cast<IMoveHandler*>(c)->OnMove(static_cast<AxisEventData&>(data)); break;
        case EventTriggerType::Submit: dynamic_cast<ISubmitHandler*>(c)->OnSubmit(data); break;
        case EventTriggerType::Cancel: dynamic_cast<ICancelHandler*>(c)->OnCancel(data); break;
    }
}

// Indexed by the kind's number, so the order must follow EventTriggerType: entry 12 is
// OnInitializePotentialDrag, between OnMove (11) and OnBeginDrag (13).
constexpr std::array<std::string_view, kEventTriggerTypeCount> kMethodNames = {
    "OnPointerEnter", "OnPointerExit", "OnPointerDown", "OnPointerUp",   "OnPointerClick",
    "OnDrag",         "OnDrop",        "OnScroll",      "OnUpdateSelected", "OnSelect",
    "OnDeselect",     "OnMove",        "OnInitializePotentialDrag",     "OnBeginDrag",
    "OnEndDrag",      "OnSubmit",      "OnCancel"};

}  // namespace

std::string_view EventMethodName(EventTriggerType kind) {
    const auto i = static_cast<std::size_t>(kind);
    // A number past the table, such as 17, gives an empty view instead of reading out of bounds.
    return i < kMethodNames.size() ? kMethodNames[i] : std::string_view();
}

// Searches the table for an exact, case-sensitive match. `kind` is left untouched when nothing
// matches.
bool EventKindFromMethodName(std::string_view name, EventTriggerType& kind) {
    for (std::size_t i = 0; i < kMethodNames.size(); ++i)
        if (kMethodNames[i] == name) {
            kind = static_cast<EventTriggerType>(i);
            return true;
        }
    return false;
}

bool ExecuteEvents::Handles(Component* component, EventTriggerType kind) {
    if (component == nullptr) return false;
    Masks masks;
    return masks.HandlesNow(component, kind);
}

bool ExecuteEvents::CanHandleEvent(GameObject* go, EventTriggerType kind) {
    if (go == nullptr) return false;
    Masks masks;
    return masks.ObjectHandles(go, kind);
}

// Returns whether a handler was found, not whether one ran: it stays true if every handler found
// was disabled or destroyed before its turn.
bool ExecuteEvents::Execute(GameObject* target, BaseEventData& data, EventTriggerType kind) {
    // Comes before the null test, so data of the wrong type throws even without a target.
    CheckData(data, kind);
    if (target == nullptr) return false;
    // Found first, called after: a handler may add, remove or destroy
    // components. Most objects have one or two handlers.
    constexpr std::size_t kInline = 4;
    // The first four handlers need no heap allocation; the vector takes the rest. With six
    // handlers, indexes 4 and 5 are more[0] and more[1].
    std::array<Handle<Component>, kInline> inlineHandlers;
    std::vector<Handle<Component>> more;
    std::size_t count = 0;
    Masks masks;
    for (Component* c : target->components()) {
        if (!masks.HandlesNow(c, kind)) continue;
        if (count < kInline) inlineHandlers[count] = c;
        else more.emplace_back(c);
        ++count;
    }
    if (count == 0) return false;
    for (std::size_t i = 0; i < count; ++i) {
        Component* c = (i < kInline ? inlineHandlers[i] : more[i - kInline]).get();
        // An earlier handler in this loop may have destroyed or disabled this component, so its
        // state is tested again just before the call.
        if (c == nullptr || !c->isActiveAndEnabled()) continue;
        Runtime::Guard(c, [&] { Call(masks, c, kind, data); });
    }
    return true;
}

GameObject* ExecuteEvents::GetEventHandler(GameObject* root, EventTriggerType kind) {
    if (root == nullptr) return nullptr;
    Masks masks;
    // Starts at `root` itself and goes up to the top, so the nearest handling object wins and
    // `root` can be any object in the hierarchy.
    for (Transform* t = root->transform(); t != nullptr; t = t->parent())
        if (masks.ObjectHandles(t->gameObject(), kind)) return t->gameObject();
    return nullptr;
}

// Sends the event to the nearest handling object only; it does not travel further up after that.
// Returns that object, or null when none handles the kind.
GameObject* ExecuteEvents::ExecuteHierarchy(GameObject* root, BaseEventData& data, EventTriggerType kind) {
    // Execute checks too, but is not reached when no handler exists; checking here makes wrong
    // data throw in that case as well.
    CheckData(data, kind);
    GameObject* handler = GetEventHandler(root, kind);
    if (handler == nullptr) return nullptr;
    // A handler may destroy its own object. The handle then gives null, so the caller never
    // receives a dangling pointer.
    Handle<GameObject> alive(handler);
    Execute(handler, data, kind);
    return alive.get();
}

}  // namespace engine
