#pragma once
// Pointer input: the mouse and touches, as the front ends report them.
//
// Front ends push pointer events at any time on the main thread; they take
// effect together at the start of the next frame, so a whole frame sees one
// consistent picture. Positions are screen pixels with (0, 0) at the bottom
// left. A press and a release inside one frame still show as a press in
// that frame and a release in the next, so no tap is lost.
#include <cstdint>
#include <vector>

#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace engine {

enum class TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };

struct Touch {
    int fingerId = 0;
    Vector2 position;
    Vector2 rawPosition;    // where the touch began
    Vector2 deltaPosition;  // since the last frame
    float deltaTime = 0;    // seconds since the touch last moved or began
    int tapCount = 1;
    TouchPhase phase = TouchPhase::Began;
};

struct PointerEvent {
    enum class Kind { Down, Move, Up, Cancel };
    Kind kind = Kind::Down;
    // A finger id (0...) for touches; the button (0 left, 1 right, 2 middle)
    // for the mouse.
    int id = 0;
    bool touch = false;
    Vector2 position;
};

// The per-runtime input state; Input reaches the current runtime's one.
class InputState {
public:
    static constexpr int kMouseButtons = 3;

    void Push(const PointerEvent& event) { pending_.push_back(event); }
    // Applies what was pushed since the last frame. `now` is the frame's
    // unscaled time, for Touch::deltaTime.
    void BeginFrame(double now);

    Vector3 mousePosition() const { return {mouse_.x, mouse_.y, 0.0f}; }
    Vector2 mouseScrollDelta() const { return {}; }
    bool GetMouseButton(int button) const;
    bool GetMouseButtonDown(int button) const;
    bool GetMouseButtonUp(int button) const;
    int touchCount() const { return static_cast<int>(touches_.size()); }
    // Throws ArgumentError outside 0..touchCount-1.
    Touch GetTouch(int index) const;
    const std::vector<Touch>& touches() const { return touches_; }
    // Touches also drive mouse button 0 (the first finger down), as phones do.
    bool simulateMouseWithTouches = true;
    bool multiTouchEnabled = true;
    bool anyPointerDown() const;

private:
    struct Finger {
        int id = 0;
        Vector2 position, start, lastFramePosition;
        double lastChange = 0;
        bool down = true;        // false: released, reported as Ended this frame
        bool endPending = false; // released in the frame it began: ends next frame
        bool canceled = false;
        bool began = true;     // went down since the last frame
        bool moved = false;
    };
    Finger* FindFinger(int id);
    void MouseButton(int button, bool down);

    std::vector<PointerEvent> pending_;
    std::vector<Finger> fingers_;
    std::vector<Touch> touches_;
    Vector2 mouse_;
    bool held_[kMouseButtons] = {};
    bool pressed_[kMouseButtons] = {};   // this frame
    bool released_[kMouseButtons] = {};  // this frame
    bool releaseNext_[kMouseButtons] = {};
    int mouseFinger_ = -1;  // the finger simulating the mouse, -1 none
};

class Input {
public:
    static InputState& state();

    static Vector3 mousePosition() { return state().mousePosition(); }
    static Vector2 mouseScrollDelta() { return state().mouseScrollDelta(); }
    static bool GetMouseButton(int button) { return state().GetMouseButton(button); }
    static bool GetMouseButtonDown(int button) { return state().GetMouseButtonDown(button); }
    static bool GetMouseButtonUp(int button) { return state().GetMouseButtonUp(button); }
    static int touchCount() { return state().touchCount(); }
    static Touch GetTouch(int index) { return state().GetTouch(index); }
    static std::vector<Touch> touches() { return state().touches(); }
    static bool touchSupported() { return true; }
    static bool mousePresent() { return true; }
    static bool multiTouchEnabled() { return state().multiTouchEnabled; }
    static void set_multiTouchEnabled(bool on) { state().multiTouchEnabled = on; }
    static bool simulateMouseWithTouches() { return state().simulateMouseWithTouches; }
    static void set_simulateMouseWithTouches(bool on) { state().simulateMouseWithTouches = on; }
};

}  // namespace engine
