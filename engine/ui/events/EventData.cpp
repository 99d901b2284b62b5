/*
 * Holds the parts of event data that reach into the event system and the raycasters, and the text
 * forms of pointer data and raycast hits. Selection is not stored here but read from and set
 * through the event system, and cameras are asked of the raycaster behind each hit. Objects are
 * held by handle, so the getters give null once their object is destroyed.
 */
#include "engine/ui/events/EventData.h"

#include <sstream>

#include "engine/ui/events/BaseRaycaster.h"
#include "engine/ui/events/EventSystem.h"

namespace engine {

BaseEventData::BaseEventData(EventSystem* eventSystem) : eventSystem_(eventSystem) {}

BaseInputModule* BaseEventData::currentInputModule() const {
    EventSystem* system = eventSystem_.get();
    return system ? system->currentInputModule() : nullptr;
}

GameObject* BaseEventData::selectedObject() const {
    EventSystem* system = eventSystem_.get();
    return system ? system->currentSelectedGameObject() : nullptr;
}

// Does nothing when the event system is gone.
void BaseEventData::set_selectedObject(GameObject* go) {
    if (EventSystem* system = eventSystem_.get()) system->SetSelectedGameObject(go, this);
}

// Going from A to null makes A the last press; going on to B then makes it null, as the value
// replaced was null. If A was destroyed, setting null counts as no change and lastPress keeps its
// older value.
void PointerEventData::set_pointerPress(GameObject* go) {
    if (pointerPress_.get() == go) return;
    lastPress_ = pointerPress_;
    pointerPress_ = go;
}

// Null can mean that no raycaster is behind the hit as well as that its raycaster has no camera.
Camera* PointerEventData::enterEventCamera() const {
    BaseRaycaster* module = currentRaycast_.module.get();
    return module ? module->eventCamera() : nullptr;
}

Camera* PointerEventData::pressEventCamera() const {
    BaseRaycaster* module = pressRaycast_.module.get();
    return module ? module->eventCamera() : nullptr;
}

// Gives plain pointers in the order the list holds them; they are not cleared if a later handler
// destroys an object.
std::vector<GameObject*> PointerEventData::hovered() const {
    std::vector<GameObject*> out;
    out.reserve(hovered_.size());
    for (const Handle<GameObject>& h : hovered_)
        if (GameObject* go = h.get()) out.push_back(go);
    return out;
}

std::string PointerEventData::ToString() const {
    std::ostringstream s;
    s << "pointer " << pointerId_ << " at (" << position_.x << ", " << position_.y << "), delta (" << delta_.x << ", "
      << delta_.y << ")\n";
    s << "enter: " << DescribeObject(pointerEnter()) << ", press: " << DescribeObject(pointerPress())
      << ", last press: " << DescribeObject(lastPress()) << ", drag: " << DescribeObject(pointerDrag()) << "\n";
    s << "eligible for click: " << (eligibleForClick_ ? "yes" : "no") << ", dragging: " << (dragging_ ? "yes" : "no")
      << ", drag threshold: " << (useDragThreshold_ ? "yes" : "no") << "\n";
    s << "current raycast: " << currentRaycast_.ToString() << "\n";
    s << "press raycast: " << pressRaycast_.ToString();
    return s.str();
}

std::string RaycastResult::ToString() const {
    // Returns before the text below goes through gameObject.
    if (!isValid()) return "none";
    std::ostringstream s;
    s << gameObject->name() << " by " << DescribeObject(module.get()) << ": distance " << distance << ", index "
      << index << ", depth " << depth << ", sorting layer " << sortingLayer << ", order " << sortingOrder
      << ", world (" << worldPosition.x << ", " << worldPosition.y << ", " << worldPosition.z << "), screen ("
      << screenPosition.x << ", " << screenPosition.y << ")";
    return s.str();
}

}  // namespace engine
