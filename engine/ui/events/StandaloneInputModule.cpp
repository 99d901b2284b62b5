/*
 * Turns one frame of touch, mouse, key and axis input into UI events. Process reads keys and axes
 * once, sends the update event to the selected object, runs the pointers, and then sends move,
 * submit and cancel to whatever is selected by that time. The inherited press, move, drag and
 * release steps do the pointer work; this code decides their order and whether touches or the
 * mouse feed them. Between calls it remembers the timing of move repeats, where touches left the
 * mouse, and which axis names failed.
 */
#include "engine/ui/events/StandaloneInputModule.h"

#include "engine/core/Errors.h"
#include "engine/core/FieldTable.h"
#include "engine/input/Input.h"
#include "engine/log/Debug.h"
#include "engine/math/Mathf.h"
#include "engine/time/Time.h"
#include "engine/ui/events/EventSystem.h"
#include "engine/ui/events/ExecuteEvents.h"

namespace engine {

VELOR_COMPONENT(StandaloneInputModule)

StandaloneInputModule::KeyInput StandaloneInputModule::ReadKeys() {
    const InputState& input = Input::state();
    KeyInput keys;
    keys.move = {ReadAxis(0), ReadAxis(1)};
    keys.submit = input.GetKeyDown(KeyCode::Return) || input.GetKeyDown(KeyCode::KeypadEnter) ||
                  input.GetKeyDown(KeyCode::Space);
    keys.cancel = input.GetKeyDown(KeyCode::Escape);
    keys.scroll = input.mouseScrollDelta();
    return keys;
}

float StandaloneInputModule::ReadAxis(int axis) {
    // The mark keeps a bad name from throwing and warning again on every frame; setting the axis
    // name clears it.
    if (axisUnknown_[axis]) return 0.0f;
    try {
        return Input::GetAxisRaw(axis == 0 ? horizontalAxis_ : verticalAxis_);
    } catch (const ArgumentError& e) {
        // A document's typo must not stop the pointers: the axis stays still.
        Debug::LogWarning(std::string("StandaloneInputModule: ") + e.what(), this);
        axisUnknown_[axis] = true;
        return 0.0f;
    }
}

void StandaloneInputModule::ActivateModule() {
    EventSystem* system = eventSystem();
    if (system == nullptr) return;
    // An existing selection is kept and sent through SetSelectedGameObject again. With neither a
    // selection nor a first object, null is passed.
    GameObject* toSelect = system->currentSelectedGameObject();
    if (toSelect == nullptr) toSelect = system->firstSelectedGameObject();
    system->SetSelectedGameObject(toSelect, &GetBaseEventData());
}

void StandaloneInputModule::Process() {
    EventSystem* system = eventSystem();
    if (system == nullptr) return;
    const KeyInput keys = ReadKeys();
    // A used update event holds back move, submit and cancel, but not the pointers.
    bool used = SendUpdateEventToSelectedObject();
    // Pointers first: a press may change the selection the keys then act on.
    if (!ProcessTouchEvents() && !MouseIdleAfterTouch()) ProcessMouseEvent(keys.scroll);
    if (system->sendNavigationEvents()) {
        if (!used) used = SendMoveEventToSelectedObject(keys.move);
        if (!used) SendSubmitEventToSelectedObject(keys);
    }
}

// ---- touches --------------------------------------------------------------

bool StandaloneInputModule::ProcessTouchEvents() {
    // A local copy of the list, since handlers run inside the loop.
    const std::vector<Touch> touches = Input::state().touches();
    for (const Touch& touch : touches) {
        bool pressed = false;
        bool released = false;
        // Holding the shared pointer keeps the record alive if a handler clears the module's
        // pointers.
        std::shared_ptr<PointerEventData> data = GetTouchPointerEventData(touch, pressed, released);
        ProcessTouchPress(*data, pressed, released);
        if (!released) {
            ProcessMove(*data);
            ProcessDrag(*data);
        } else {
            // Removed only after the release and exit events were sent from it. If the id comes
            // back, it gets a new record and counts as a new press.
            RemovePointerData(data->pointerId());
        }
    }
    if (!touches.empty()) {
        mouseFollowsTouch_ = true;
        const Vector3 m = Input::mousePosition();
        touchLeftMouseAt_ = {m.x, m.y};
    }
    return !touches.empty();
}

// Both flags can be set at once, when a finger is first seen as it lifts. It then gets enter,
// press, release and exit, in that order.
void StandaloneInputModule::ProcessTouchPress(PointerEventData& data, bool pressed, bool released) {
    Handle<GameObject> over = data.pointerCurrentRaycast().gameObject;
    if (pressed) {
        // A finger has no hover before it touches: it enters where it lands.
        if (data.pointerEnter() != over.get()) HandlePointerExitAndEnter(data, over.get());
        ProcessPress(data);
    }
    if (released) {
        // If a press handler destroyed the object, the handle gives null and the release happens
        // over nothing.
        ProcessRelease(data, over.get());
        HandlePointerExitAndEnter(data, nullptr);
    }
}

// ---- the mouse --------------------------------------------------------------

bool StandaloneInputModule::MouseIdleAfterTouch() {
    if (!mouseFollowsTouch_) return false;
    const InputState& input = Input::state();
    const Vector3 m = input.mousePosition();
    bool buttons = false;
    for (int b = 0; b < InputState::kMouseButtons; ++b)
        buttons = buttons || input.GetMouseButton(b) || input.GetMouseButtonDown(b) || input.GetMouseButtonUp(b);
    // The flag stays off until the next frame with touches, so moving the mouse back to the
    // recorded spot does not make it idle again.
    if (buttons || Vector2(m.x, m.y) != touchLeftMouseAt_) mouseFollowsTouch_ = false;
    return mouseFollowsTouch_;
}

void StandaloneInputModule::ProcessMouseEvent(Vector2 scroll) {
    MouseState& mouse = GetMousePointerEventData(scroll);
    // Copies: handlers may reach the module (a click that disables it).
    const ButtonState left = mouse.left;
    const ButtonState right = mouse.right;
    const ButtonState middle = mouse.middle;
    // For each button the press step comes before the drag step: a new press sets the pointerDrag
    // that ProcessDrag needs, and a release clears it, which makes that ProcessDrag do nothing.
    ProcessMousePress(left);
    // One enter/exit walk is enough, because the three records share one position and one hit.
    ProcessMove(*left.data);
    ProcessDrag(*left.data);
    ProcessMousePress(right);
    ProcessDrag(*right.data);
    ProcessMousePress(middle);
    ProcessDrag(*middle.data);
    if (left.data->IsScrolling()) {
        // Read after the presses and drags, so an object their handlers destroyed gives null and
        // gets no scroll.
        GameObject* over = left.data->pointerCurrentRaycast().gameObject.get();
        ExecuteEvents::ExecuteHierarchy(over, *left.data, EventTriggerType::Scroll);
    }
}

void StandaloneInputModule::ProcessMousePress(const ButtonState& button) {
    PointerEventData& data = *button.data;
    Handle<GameObject> over = data.pointerCurrentRaycast().gameObject;
    // A press and release in the same frame run both steps, press first, so a quick click still
    // works.
    if (button.PressedThisFrame()) ProcessPress(data);
    if (button.ReleasedThisFrame()) ProcessRelease(data, over.get());
}

// ---- navigation -------------------------------------------------------------

bool StandaloneInputModule::SendUpdateEventToSelectedObject() {
    EventSystem* system = eventSystem();
    GameObject* selected = system ? system->currentSelectedGameObject() : nullptr;
    if (selected == nullptr) return false;
    BaseEventData& data = GetBaseEventData();
    ExecuteEvents::Execute(selected, data, EventTriggerType::UpdateSelected);
    return data.used();
}

bool StandaloneInputModule::SendMoveEventToSelectedObject(Vector2 movement) {
    const float now = Time::unscaledTime();
    if (Mathf::Approximately(movement.x, 0.0f) && Mathf::Approximately(movement.y, 0.0f)) {
        consecutiveMoveCount_ = 0;
        return false;
    }
    // A positive dot product counts as the same direction. Right (1, 0) followed by up (0, 1)
    // gives 0 and moves at once, while right followed by (1, 1) gives 1 and waits as a repeat.
    const bool similarDir = consecutiveMoveCount_ > 0 && Vector2::Dot(movement, lastMoveVector_) > 0.0f;
    if (similarDir) {
        // With the defaults, a direction held from 0 s moves at 0 s, at 0.5 s, and then about
        // every 0.1 s, each wait counting from the last move sent. The lower bound avoids dividing
        // by zero: a rate of 0 waits 1000 s.
        const float wait = consecutiveMoveCount_ == 1 ? repeatDelay_ : 1.0f / std::max(inputActionsPerSecond_, 0.001f);
        if (now < prevActionTime_ + wait) return false;
    }
    AxisEventData& data = GetAxisEventData(movement.x, movement.y, 0.6f);
    // Resetting the count lets the next movement with a direction go out without waiting.
    if (data.moveDir() == MoveDirection::None) {
        consecutiveMoveCount_ = 0;
        return false;
    }
    EventSystem* system = eventSystem();
    ExecuteEvents::Execute(system ? system->currentSelectedGameObject() : nullptr, data, EventTriggerType::Move);
    // The count and time advance even when nothing is selected, so the repeat rhythm does not
    // depend on a receiver.
    consecutiveMoveCount_ = similarDir ? consecutiveMoveCount_ + 1 : 1;
    prevActionTime_ = now;
    lastMoveVector_ = movement;
    return data.used();
}

bool StandaloneInputModule::SendSubmitEventToSelectedObject(const KeyInput& keys) {
    EventSystem* system = eventSystem();
    GameObject* selected = system ? system->currentSelectedGameObject() : nullptr;
    if (selected == nullptr) return false;
    BaseEventData& data = GetBaseEventData();
    if (keys.submit) ExecuteEvents::Execute(selected, data, EventTriggerType::Submit);
    // The selection is read again because the submit handler may have changed it or destroyed the
    // selected object.
    if (keys.cancel) ExecuteEvents::Execute(system->currentSelectedGameObject(), data, EventTriggerType::Cancel);
    return data.used();
}

}  // namespace engine
