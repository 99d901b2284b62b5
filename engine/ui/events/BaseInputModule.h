#pragma once
// Input modules turn the frame's input into events. They sit on the event
// system's object; the event system picks the first one that is supported
// and wants to be active, and calls its Process once a frame.
//
// The helpers here are what every pointer module shares: the enter/exit
// walk (HandlePointerExitAndEnter), the front raycast hit and the
// navigation direction of an axis vector.
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/ui/events/EventData.h"
#include "engine/ui/events/RaycastResult.h"

namespace engine {

class EventSystem;
class GameObject;

class BaseInputModule : public Behaviour {
public:
    // One frame of input into events.
    virtual void Process() = 0;
    virtual bool IsModuleSupported() const { return true; }
    virtual bool ShouldActivateModule() const { return isActiveAndEnabled(); }
    virtual void ActivateModule() {}
    virtual void DeactivateModule() {}
    // Every frame, on every module of the current event system, before one
    // of them processes.
    virtual void UpdateModule() {}
    virtual bool IsPointerOverGameObject(int /*pointerId*/) const { return false; }

    // The event system on this object, or null.
    EventSystem* eventSystem() const;

    void OnEnable() override;
    void OnDisable() override;

    // The first hit with an object, or an empty result.
    static RaycastResult FindFirstRaycast(const std::vector<RaycastResult>& candidates);
    // Left, Up, Right or Down by the larger component; None inside the dead
    // zone (a length).
    static MoveDirection DetermineMoveDirection(float x, float y, float deadZone = 0.6f);
    // The nearest object that is `a` or a parent of it and also `b` or a
    // parent of it; null when none.
    static GameObject* FindCommonRoot(GameObject* a, GameObject* b);

protected:
    // Moves the pointer's enter to `newEnterTarget` (null: nowhere): exits
    // go to the old object and its parents up to the common root of the old
    // and the new object (not including it), enters to the new object and
    // its parents up to that root; hovered follows. Leaving everything, or
    // coming from nowhere, exits or enters the whole chain.
    void HandlePointerExitAndEnter(PointerEventData& eventData, GameObject* newEnterTarget);

    // Data kept by the module and reset at each call.
    BaseEventData& GetBaseEventData();
    AxisEventData& GetAxisEventData(float x, float y, float moveDeadZone);

    std::vector<RaycastResult> raycastResultCache_;

private:
    std::shared_ptr<BaseEventData> baseEventData_;
    std::shared_ptr<AxisEventData> axisEventData_;
};

}  // namespace engine
