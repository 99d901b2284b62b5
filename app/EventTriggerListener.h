#pragma once
// The container's pointer listener: a component any UI object gets on
// demand (Get) that turns the event system's pointer and drag callbacks
// into events carrying the listener's object and the pointer's event data.
// The common panels, the promotion UI and Extensions::OnUpClick attach
// their handlers through it.
//
// Each event is multicast (handlers in the order added). A click raises
// OnClick, then OnVelorClick; OnVelorClick is raised only on a listener
// that Get added (it is the listener's own parameterless UI event, there
// for scripts to reach either way).
#include "engine/core/Component.h"
#include "engine/core/Delegate.h"
#include "engine/ui/events/EventInterfaces.h"
#include "engine/ui/events/UIEvent.h"

namespace engine {
class GameObject;
class Graphic;
class PointerEventData;
}  // namespace engine

namespace VESKO::MODULE {

class EventTriggerListener : public engine::Behaviour,
                             public engine::IPointerClickHandler,
                             public engine::IPointerDownHandler,
                             public engine::IPointerEnterHandler,
                             public engine::IDragHandler,
                             public engine::IEndDragHandler,
                             public engine::IBeginDragHandler,
                             public engine::IInitializePotentialDragHandler,
                             public engine::IPointerExitHandler,
                             public engine::IPointerUpHandler {
public:
    using VoidDelegate = engine::Delegate<void(engine::GameObject*, engine::PointerEventData&)>;

    VoidDelegate OnClick;
    VoidDelegate OnDown;
    VoidDelegate OnEnter;
    VoidDelegate OnExit;
    VoidDelegate OnUp;
    VoidDelegate OnDragging;
    VoidDelegate OnBeginDragging;
    VoidDelegate OnEndDragging;
    VoidDelegate OnInitializePotentialDragging;
    engine::UIEvent<> OnVelorClick;

    // The object's listener, or a new one (whose OnVelorClick is raised).
    // Null for a null or destroyed object.
    static EventTriggerListener* Get(engine::GameObject* go);
    // Destroys the object's listener, when it has one.
    static void Remove(engine::GameObject* go);
    static void Remove(engine::Graphic* graphic);

    // OnDown becomes exactly onPointDown and OnUp exactly onPointUp (an
    // empty one clears it); the other events keep their handlers.
    void SetCommonClick(VoidDelegate onPointDown, VoidDelegate onPointUp);

    // Whether Get made this listener (OnVelorClick is raised).
    bool velorClickRaised() const { return velorClickRaised_; }

    void OnPointerClick(engine::PointerEventData& eventData) override;
    void OnPointerDown(engine::PointerEventData& eventData) override;
    void OnPointerEnter(engine::PointerEventData& eventData) override;
    void OnDrag(engine::PointerEventData& eventData) override;
    void OnEndDrag(engine::PointerEventData& eventData) override;
    void OnBeginDrag(engine::PointerEventData& eventData) override;
    void OnInitializePotentialDrag(engine::PointerEventData& eventData) override;
    void OnPointerExit(engine::PointerEventData& eventData) override;
    void OnPointerUp(engine::PointerEventData& eventData) override;

private:
    void Raise(const VoidDelegate& event, engine::PointerEventData& eventData);

    bool velorClickRaised_ = false;
};

}  // namespace VESKO::MODULE
