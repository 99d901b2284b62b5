#pragma once
// The event system: one per scene is enough. Each frame, in its Update, the
// current event system lets its active input module (a BaseInputModule on
// the same object) turn the frame's input into events: raycasts through
// every enabled raycaster, pointer enter/exit, press, click, drag, drop,
// scroll and the navigation events to the selected object. It also keeps
// the selection.
//
// EventSystem::current is the first enabled event system of the runtime;
// the others stay idle until it goes (or one is made current).
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/ui/events/EventData.h"
#include "engine/ui/events/RaycastResult.h"

namespace engine {

class BaseInputModule;

class EventSystem : public Behaviour {
public:
    static EventSystem* current();
    // Moves an enabled event system to the front; null or a disabled one
    // changes nothing.
    static void set_current(EventSystem* system);

    // How far (screen pixels) a press must move before it becomes a drag.
    int pixelDragThreshold() const { return pixelDragThreshold_; }
    void set_pixelDragThreshold(int pixels) { pixelDragThreshold_ = pixels; }
    // Submit, cancel and move events to the selected object.
    bool sendNavigationEvents() const { return sendNavigationEvents_; }
    void set_sendNavigationEvents(bool on) { sendNavigationEvents_ = on; }
    // Selected when the input module starts, if nothing is selected yet.
    GameObject* firstSelectedGameObject() const { return firstSelected_.get(); }
    void set_firstSelectedGameObject(GameObject* go) { firstSelected_ = go; }

    GameObject* currentSelectedGameObject() const { return currentSelected_.get(); }
    BaseInputModule* currentInputModule() const { return currentModule_.get(); }
    // True inside SetSelectedGameObject's deselect and select events.
    bool alreadySelecting() const { return selecting_; }
    // Whether the application has the focus (the phone's lifecycle).
    bool isFocused() const { return focused_; }

    // Sends OnDeselect to the selected object and OnSelect to `go` (null
    // clears the selection). Selecting from inside a select or deselect
    // handler is refused with an error. Null data: the input module's
    // base event data.
    void SetSelectedGameObject(GameObject* go, BaseEventData* data);
    void SetSelectedGameObject(GameObject* go) { SetSelectedGameObject(go, nullptr); }

    // Every hit of every enabled raycaster, front first.
    void RaycastAll(const PointerEventData& eventData, std::vector<RaycastResult>& raycastResults) const;
    // Orders hits for RaycastAll: true when `a` lies in front of `b`. By
    // camera (a raycaster without one first, then higher camera depth),
    // then the raycasters' sortOrderPriority and renderOrderPriority
    // (higher first), the sorting layer's place in the draw order and
    // sortingOrder (later drawn first), depth (higher first, under the same
    // root raycaster), distance (nearer first) and index.
    static bool RaycastComparer(const RaycastResult& a, const RaycastResult& b);

    // Whether the last raycast of the pointer hit something: the mouse
    // (kMouseLeftId, -1, also without an argument) or a finger by its id.
    bool IsPointerOverGameObject() const { return IsPointerOverGameObject(PointerEventData::kMouseLeftId); }
    bool IsPointerOverGameObject(int pointerId) const;

    // Re-reads the input modules on this object (they call it when enabled
    // or disabled).
    void UpdateModules();

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void OnApplicationFocus(bool focused) override { focused_ = focused; }

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        f.Add("firstSelectedGameObject", &EventSystem::firstSelected_);
        f.Add("sendNavigationEvents", &EventSystem::sendNavigationEvents_, &EventSystem::set_sendNavigationEvents);
        f.Add("pixelDragThreshold", &EventSystem::pixelDragThreshold_, &EventSystem::set_pixelDragThreshold);
    }

private:
    void ChangeEventModule(BaseInputModule* module);

    std::vector<Handle<BaseInputModule>> modules_;
    Handle<BaseInputModule> currentModule_;
    Handle<GameObject> firstSelected_;
    Handle<GameObject> currentSelected_;
    std::shared_ptr<BaseEventData> selectionData_;
    int pixelDragThreshold_ = 10;
    bool sendNavigationEvents_ = true;
    bool selecting_ = false;
    bool focused_ = true;
};

}  // namespace engine
