#pragma once
// What an event carries to its handlers.
//
//   BaseEventData     every event: the event system it came from, `used`
//   PointerEventData  a pointer (the mouse's buttons, each finger): where it
//                     is and was pressed, what it is over, pressing and
//                     dragging, and the raycast hits behind them
//   AxisEventData     a navigation move (arrows, axes)
//
// The input module keeps one PointerEventData per pointer for as long as the
// pointer exists, and hands the same object to every handler. Event data is
// held by std::shared_ptr wherever it may reach Lua (scripts keep what they
// are given); make your own with std::make_shared.
//
// Pointer ids: the mouse's buttons are kMouseLeftId (-1), kMouseRightId (-2)
// and kMouseMiddleId (-3); a finger is its finger id (0, 1, ...).
#include <memory>
#include <string>
#include <vector>

#include "engine/core/EnumNames.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/math/Vector2.h"
#include "engine/ui/events/RaycastResult.h"

namespace engine {

class BaseInputModule;
class Camera;
class EventSystem;

enum class InputButton { Left = 0, Right = 1, Middle = 2 };
VELOR_ENUM_NAMES(InputButton, "InputButton", {"Left", InputButton::Left}, {"Right", InputButton::Right},
                 {"Middle", InputButton::Middle})

enum class MoveDirection { Left = 0, Up = 1, Right = 2, Down = 3, None = 4 };
VELOR_ENUM_NAMES(MoveDirection, "MoveDirection", {"Left", MoveDirection::Left}, {"Up", MoveDirection::Up},
                 {"Right", MoveDirection::Right}, {"Down", MoveDirection::Down}, {"None", MoveDirection::None})

class BaseEventData : public std::enable_shared_from_this<BaseEventData> {
public:
    explicit BaseEventData(EventSystem* eventSystem);
    BaseEventData(const BaseEventData&) = default;
    BaseEventData& operator=(const BaseEventData&) = default;
    virtual ~BaseEventData() = default;

    EventSystem* eventSystem() const { return eventSystem_.get(); }
    // The event system's active input module, or null.
    BaseInputModule* currentInputModule() const;
    // The event system's selection; setting it selects through the event
    // system with this data (deselect and select events).
    GameObject* selectedObject() const;
    void set_selectedObject(GameObject* go);

    // A handler that consumes the event says so; senders that care (the
    // navigation events) stop there.
    bool used() const { return used_; }
    void Use() { used_ = true; }
    void Reset() { used_ = false; }

private:
    Handle<EventSystem> eventSystem_;
    bool used_ = false;
};

class PointerEventData : public BaseEventData {
public:
    static constexpr int kMouseLeftId = -1;
    static constexpr int kMouseRightId = -2;
    static constexpr int kMouseMiddleId = -3;

    explicit PointerEventData(EventSystem* eventSystem) : BaseEventData(eventSystem) {}

    int pointerId() const { return pointerId_; }
    void set_pointerId(int v) { pointerId_ = v; }
    InputButton button() const { return button_; }
    void set_button(InputButton v) { button_ = v; }

    // Screen pixels, (0, 0) at the bottom left.
    Vector2 position() const { return position_; }
    void set_position(Vector2 v) { position_ = v; }
    // Movement since the last frame.
    Vector2 delta() const { return delta_; }
    void set_delta(Vector2 v) { delta_ = v; }
    Vector2 pressPosition() const { return pressPosition_; }
    void set_pressPosition(Vector2 v) { pressPosition_ = v; }
    Vector2 scrollDelta() const { return scrollDelta_; }
    void set_scrollDelta(Vector2 v) { scrollDelta_ = v; }
    bool IsPointerMoving() const { return delta_.sqrMagnitude() > 0.0f; }
    bool IsScrolling() const { return scrollDelta_.sqrMagnitude() > 0.0f; }

    // Presses in a row on the same object (a double click counts 2), and
    // the unscaled time of the last press.
    int clickCount() const { return clickCount_; }
    void set_clickCount(int v) { clickCount_ = v; }
    float clickTime() const { return clickTime_; }
    void set_clickTime(float v) { clickTime_ = v; }

    // The object under the pointer (the front raycast hit).
    GameObject* pointerEnter() const { return pointerEnter_.get(); }
    void set_pointerEnter(GameObject* go) { pointerEnter_ = go; }
    // The object that took the press (its down handler, or else its click
    // handler). Changing it moves the old one to lastPress.
    GameObject* pointerPress() const { return pointerPress_.get(); }
    void set_pointerPress(GameObject* go);
    GameObject* lastPress() const { return lastPress_.get(); }
    // The object the press landed on, whether or not it handles anything.
    GameObject* rawPointerPress() const { return rawPointerPress_.get(); }
    void set_rawPointerPress(GameObject* go) { rawPointerPress_ = go; }
    // The click handler found at the press: a release over the same click
    // handler is a click.
    GameObject* pointerClick() const { return pointerClick_.get(); }
    void set_pointerClick(GameObject* go) { pointerClick_ = go; }
    // The drag handler found at the press.
    GameObject* pointerDrag() const { return pointerDrag_.get(); }
    void set_pointerDrag(GameObject* go) { pointerDrag_ = go; }

    bool dragging() const { return dragging_; }
    void set_dragging(bool v) { dragging_ = v; }
    // False: a drag begins with the first movement, not after the event
    // system's pixelDragThreshold.
    bool useDragThreshold() const { return useDragThreshold_; }
    void set_useDragThreshold(bool v) { useDragThreshold_ = v; }
    // Whether a release may still be a click.
    bool eligibleForClick() const { return eligibleForClick_; }
    void set_eligibleForClick(bool v) { eligibleForClick_ = v; }

    const RaycastResult& pointerCurrentRaycast() const { return currentRaycast_; }
    void set_pointerCurrentRaycast(const RaycastResult& r) { currentRaycast_ = r; }
    const RaycastResult& pointerPressRaycast() const { return pressRaycast_; }
    void set_pointerPressRaycast(const RaycastResult& r) { pressRaycast_ = r; }
    // The cameras of those hits' raycasters (null for screen-space overlay).
    Camera* enterEventCamera() const;
    Camera* pressEventCamera() const;

    // Every object the pointer is in, from the entered object up to the
    // root, that got an enter and no exit yet (destroyed ones left out).
    std::vector<GameObject*> hovered() const;
    std::vector<Handle<GameObject>>& hoveredList() { return hovered_; }

    std::string ToString() const;

private:
    int pointerId_ = 0;
    InputButton button_ = InputButton::Left;
    Vector2 position_, delta_, pressPosition_, scrollDelta_;
    int clickCount_ = 0;
    float clickTime_ = 0.0f;
    Handle<GameObject> pointerEnter_, pointerPress_, lastPress_, rawPointerPress_, pointerClick_, pointerDrag_;
    bool dragging_ = false;
    bool useDragThreshold_ = true;
    bool eligibleForClick_ = false;
    RaycastResult currentRaycast_, pressRaycast_;
    std::vector<Handle<GameObject>> hovered_;
};

class AxisEventData : public BaseEventData {
public:
    explicit AxisEventData(EventSystem* eventSystem) : BaseEventData(eventSystem) {}

    Vector2 moveVector() const { return moveVector_; }
    void set_moveVector(Vector2 v) { moveVector_ = v; }
    MoveDirection moveDir() const { return moveDir_; }
    void set_moveDir(MoveDirection v) { moveDir_ = v; }

private:
    Vector2 moveVector_;
    MoveDirection moveDir_ = MoveDirection::None;
};

}  // namespace engine
