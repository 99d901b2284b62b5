#pragma once
// The input module for phones and the desktop window: touches (one pointer
// per finger id) when any finger is on the screen, else the mouse (its
// three buttons; the wheel scrolls), and the navigation events to the
// selected object: OnUpdateSelected every frame, then OnMove from the
// module's two axes (the arrows and WASD by default), OnSubmit (Return,
// keypad Enter or Space pressed this frame) and OnCancel (Escape pressed
// this frame), each only while no earlier event of the frame was used. An
// axis name Input does not know stays still (one warning per name set).
//
// Move repeats while held: the first at once, the second after repeatDelay
// seconds, then inputActionsPerSecond a second (unscaled time); a new
// direction starts over.
//
// Touches also drive mouse button 0 (engine/input). After a frame with
// touches, the mouse stays idle until it moves away from where the touch
// left it or a button changes, so a tap leaves nothing hovered behind.
#include <string>

#include "engine/math/Vector2.h"
#include "engine/ui/events/PointerInputModule.h"

namespace engine {

class StandaloneInputModule : public PointerInputModule {
public:
    void Process() override;
    void ActivateModule() override;

    float inputActionsPerSecond() const { return inputActionsPerSecond_; }
    void set_inputActionsPerSecond(float v) { inputActionsPerSecond_ = v; }
    float repeatDelay() const { return repeatDelay_; }
    void set_repeatDelay(float v) { repeatDelay_ = v; }
    // The axes the navigation moves by (Input's GetAxisRaw names).
    const std::string& horizontalAxis() const { return horizontalAxis_; }
    void set_horizontalAxis(std::string v) {
        horizontalAxis_ = std::move(v);
        axisUnknown_[0] = false;
    }
    const std::string& verticalAxis() const { return verticalAxis_; }
    void set_verticalAxis(std::string v) {
        verticalAxis_ = std::move(v);
        axisUnknown_[1] = false;
    }

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        using M = StandaloneInputModule;
        f.Add("horizontalAxis", &M::horizontalAxis_, &M::set_horizontalAxis);
        f.Add("verticalAxis", &M::verticalAxis_, &M::set_verticalAxis);
        f.Add("inputActionsPerSecond", &M::inputActionsPerSecond_, &M::set_inputActionsPerSecond);
        f.Add("repeatDelay", &M::repeatDelay_, &M::set_repeatDelay);
    }

private:
    // The keyboard and the wheel for this frame.
    struct KeyInput {
        Vector2 move;      // -1..1 per axis
        bool submit = false;
        bool cancel = false;
        Vector2 scroll;    // wheel movement this frame
    };
    // The one place the module reads keys and the wheel.
    KeyInput ReadKeys();
    // Axis 0 horizontal, 1 vertical.
    float ReadAxis(int axis);

    bool ProcessTouchEvents();
    void ProcessTouchPress(PointerEventData& data, bool pressed, bool released);
    void ProcessMouseEvent(Vector2 scroll);
    void ProcessMousePress(const ButtonState& button);
    bool MouseIdleAfterTouch();
    bool SendUpdateEventToSelectedObject();
    bool SendMoveEventToSelectedObject(Vector2 movement);
    bool SendSubmitEventToSelectedObject(const KeyInput& keys);

    std::string horizontalAxis_ = "Horizontal";
    std::string verticalAxis_ = "Vertical";
    float inputActionsPerSecond_ = 10.0f;
    float repeatDelay_ = 0.5f;

    float prevActionTime_ = 0.0f;
    Vector2 lastMoveVector_;
    int consecutiveMoveCount_ = 0;
    bool axisUnknown_[2] = {};  // warned once: read as 0 until the name changes
    bool mouseFollowsTouch_ = false;
    Vector2 touchLeftMouseAt_;
};

}  // namespace engine
