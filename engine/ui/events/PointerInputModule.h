#pragma once
// What pointer-driven input modules share: one PointerEventData per
// pointer, kept while the pointer exists (the mouse's buttons for good, a
// finger until it lifts), and the press, release, move and drag steps.
//
// The rules, per pointer and frame (after its raycast):
// - Move: enter/exit follow the front hit (BaseInputModule's walk).
// - Press: a press on something whose nearest select handler is not the
//   selected object clears the selection. pointerPress is the nearest down
//   handler up the hierarchy, or else the nearest click handler;
//   rawPointerPress the object hit; clickCount counts presses on the same
//   pointerPress less than 0.3 s (unscaled) apart. Then OnPointerDown goes
//   to the down handler (which sees all of that). pointerDrag is the
//   nearest drag handler, which gets OnInitializePotentialDrag at once.
// - Drag: once the pointer is at least the event system's
//   pixelDragThreshold from where it was pressed (at its first movement when
//   useDragThreshold is off), OnBeginDrag, then OnDrag on every frame it
//   moves. When the drag handler is not the pressed object, the pressed
//   object gets OnPointerUp then and the press is over (no click). A drag
//   handled by the pressed object itself keeps the press: a release over
//   it still clicks, with `dragging` set in the data so the handler can
//   tell.
// - Release: OnPointerUp to pointerPress; OnPointerClick when the click
//   handler under the release is the one found at the press and the press
//   is still eligible; otherwise, after a drag, OnDrop up the hierarchy
//   from the object under the pointer; then OnEndDrag to the drag handler.
#include <map>
#include <memory>

#include "engine/input/Input.h"
#include "engine/ui/events/BaseInputModule.h"

namespace engine {

class PointerInputModule : public BaseInputModule {
public:
    // Presses on the same object this close (unscaled seconds) count up.
    static constexpr float kDoubleClickTime = 0.3f;

    bool IsPointerOverGameObject(int pointerId) const override;
    void DeactivateModule() override;

    // The pointer's data, or null when the pointer does not exist now.
    std::shared_ptr<PointerEventData> GetLastPointerEventData(int pointerId) const;

protected:
    enum class FramePressState { Pressed, Released, PressedAndReleased, NotChanged };

    // The pointer's data, made when missing and `create`; answers whether it
    // was made now.
    bool GetPointerData(int pointerId, std::shared_ptr<PointerEventData>& data, bool create);
    void RemovePointerData(int pointerId);

    // A finger's data for this frame, with its raycast; `pressed` when it
    // began (or is seen for the first time), `released` when it ended or was
    // canceled (a canceled finger is over nothing).
    std::shared_ptr<PointerEventData> GetTouchPointerEventData(const Touch& touch, bool& pressed, bool& released);

    struct ButtonState {
        FramePressState state = FramePressState::NotChanged;
        std::shared_ptr<PointerEventData> data;
        bool PressedThisFrame() const {
            return state == FramePressState::Pressed || state == FramePressState::PressedAndReleased;
        }
        bool ReleasedThisFrame() const {
            return state == FramePressState::Released || state == FramePressState::PressedAndReleased;
        }
    };
    // The mouse's three buttons for this frame: one raycast at the mouse
    // position, shared by the right and middle buttons' data.
    struct MouseState {
        ButtonState left, right, middle;
    };
    MouseState& GetMousePointerEventData(Vector2 scrollDelta);

    void ProcessPress(PointerEventData& data);
    void ProcessRelease(PointerEventData& data, GameObject* currentOverGo);
    void ProcessMove(PointerEventData& data);
    void ProcessDrag(PointerEventData& data);
    static bool ShouldStartDrag(Vector2 pressPos, Vector2 currentPos, float threshold, bool useDragThreshold);

    // Exits every pointer from what it is over and clears the selection.
    void ClearSelection();
    void DeselectIfSelectionChanged(GameObject* currentOverGo, BaseEventData& data);

    std::map<int, std::shared_ptr<PointerEventData>> pointerData_;

private:
    MouseState mouseState_;
};

}  // namespace engine
