#pragma once
// Input: the mouse, touches, keys, the wheel and typed text, as the front
// ends report them.
//
// Front ends push events at any time on the main thread; they take effect
// together at the start of the next frame, so a whole frame sees one
// consistent picture. Positions are screen pixels with (0, 0) at the bottom
// left. A press and a release inside one frame (a button, a key, a touch)
// still show as a press in that frame and a release in the next, so no tap
// is lost.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/EnumNames.h"
#include "engine/input/KeyCode.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace engine {

enum class TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };
VELOR_ENUM_NAMES(TouchPhase, "TouchPhase", {"Began", TouchPhase::Began}, {"Moved", TouchPhase::Moved},
                 {"Stationary", TouchPhase::Stationary}, {"Ended", TouchPhase::Ended},
                 {"Canceled", TouchPhase::Canceled})

struct Touch {
    int fingerId = 0;
    Vector2 position;
    Vector2 rawPosition;    // where the touch began
    Vector2 deltaPosition;  // since the last frame
    float deltaTime = 0;    // seconds since the touch last moved or began
    // 1, or one more than the previous touch's when this one began within
    // InputState::kMultiTapTime seconds and kMultiTapDistance pixels of
    // where the previous touch (of any finger) ended.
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

struct KeyEvent {
    KeyCode key = KeyCode::None;
    bool down = true;
    // The system repeating a held key: no change of state, but Backspace
    // and Return type into inputString again.
    bool repeat = false;
};

// Wheel steps; y > 0 is away from the user (scroll up), x > 0 to the right.
struct ScrollEvent {
    Vector2 delta;
};

// Text typed, UTF-8 (what the system's text input made of the keys).
struct TextEvent {
    std::string text;
};

using InputEvent = std::variant<PointerEvent, KeyEvent, ScrollEvent, TextEvent>;

// The per-runtime input state; Input reaches the current runtime's one.
class InputState {
public:
    static constexpr int kMouseButtons = 3;
    // GetAxis moves toward the keys' direction by this much a second.
    static constexpr float kAxisSensitivity = 3.0f;
    // Mouse X / Mouse Y per pixel moved, Mouse ScrollWheel per wheel step.
    static constexpr float kMouseAxisScale = 0.1f;
    static constexpr double kMultiTapTime = 0.5;
    static constexpr float kMultiTapDistance = 20.0f;

    void Push(InputEvent event) { pending_.push_back(std::move(event)); }
    void PushText(std::string utf8) { pending_.push_back(TextEvent{std::move(utf8)}); }
    // Applies what was pushed since the last frame. `now` is the frame's
    // unscaled time, for Touch::deltaTime, tap counts and GetAxis.
    void BeginFrame(double now);

    Vector3 mousePosition() const { return {mouse_.x, mouse_.y, 0.0f}; }
    // The wheel steps of this frame's events, summed; (0, 0) without any.
    Vector2 mouseScrollDelta() const { return scroll_; }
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

    // Keys; Mouse0..Mouse2 are the mouse buttons (Mouse3..6 never go down).
    // The name forms throw ArgumentError for a name that is no key
    // (KeyCode.h lists the names).
    bool GetKey(KeyCode key) const;
    bool GetKeyDown(KeyCode key) const;
    bool GetKeyUp(KeyCode key) const;
    bool GetKey(std::string_view name) const { return GetKey(KeyByName(name)); }
    bool GetKeyDown(std::string_view name) const { return GetKeyDown(KeyByName(name)); }
    bool GetKeyUp(std::string_view name) const { return GetKeyUp(KeyByName(name)); }
    // The keys (mouse buttons aside) held, pressed or released this frame,
    // as KeyCode values: what a frame's key changes are looked for in.
    const std::vector<int>& activeKeyCodes() const { return activeKeys_; }
    // A key or mouse button held / pressed this frame.
    bool anyKey() const;
    bool anyKeyDown() const;
    // Text typed this frame (UTF-8), with '\b' for each Backspace and '\n'
    // for each Return or keypad Enter pressed (repeats included), in order.
    const std::string& inputString() const { return text_; }

    // "Horizontal" (left/right arrows, A/D), "Vertical" (down/up arrows,
    // S/W): GetAxisRaw is -1, 0 or 1; GetAxis moves toward it by
    // kAxisSensitivity a second of unscaled time and, when the keys point
    // the other way than the value, starts again from 0. "Mouse X",
    // "Mouse Y": the pointer's movement this frame in pixels times
    // kMouseAxisScale; "Mouse ScrollWheel": the wheel's y steps times
    // kMouseAxisScale (both the same raw and smoothed). Other names throw
    // ArgumentError.
    float GetAxis(std::string_view axis) const;
    float GetAxisRaw(std::string_view axis) const;

private:
    // A button's or key's state in this frame.
    struct Button {
        bool held = false;
        bool pressed = false;      // this frame
        bool released = false;     // this frame
        bool releaseNext = false;  // released in the frame it went down: shows next frame
        bool idle() const { return !held && !pressed && !released && !releaseNext; }
        void Press();
        void Release();
        void NextFrame();
    };
    struct Finger {
        int id = 0;
        Vector2 position, start, lastFramePosition;
        double lastChange = 0;
        int tapCount = 1;
        bool down = true;        // false: released, reported as Ended this frame
        bool endPending = false; // released in the frame it began: ends next frame
        bool canceled = false;
        bool began = true;     // went down since the last frame
        bool moved = false;
    };
    static KeyCode KeyByName(std::string_view name);
    const Button* KeyButton(KeyCode key) const;
    Finger* FindFinger(int id);
    void MouseButton(int button, bool down);
    void Apply(const PointerEvent& e, double now);
    void Apply(const KeyEvent& e);
    int RawDirection(KeyCode negative, KeyCode negativeAlt, KeyCode positive, KeyCode positiveAlt) const;
    static float Smooth(float value, int raw, float step);

    std::vector<InputEvent> pending_;
    std::vector<Finger> fingers_;
    std::vector<Touch> touches_;
    Vector2 mouse_;
    Vector2 mouseDelta_;
    bool mouseKnown_ = false;  // a position was reported: the next one moves from it
    bool mouseJumped_ = false;  // this frame the mouse was put somewhere (first report, a finger went down), not moved
    Button mouseButtons_[kMouseButtons];
    int mouseFinger_ = -1;  // the finger simulating the mouse, -1 none
    std::array<Button, kKeyCodeCount> keys_{};
    std::vector<int> activeKeys_;  // codes whose Button is not idle, so a frame visits only those
    Vector2 scroll_;
    std::string text_;
    float horizontal_ = 0.0f, vertical_ = 0.0f;
    double lastFrameTime_ = 0;
    bool framed_ = false;  // BeginFrame ran before: lastFrameTime_ holds
    // Where and when the last touch ended, for tap counts.
    bool tapKnown_ = false;
    double tapEndTime_ = 0;
    Vector2 tapEndPosition_;
    int tapEndCount_ = 0;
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
    static bool GetKey(KeyCode key) { return state().GetKey(key); }
    static bool GetKeyDown(KeyCode key) { return state().GetKeyDown(key); }
    static bool GetKeyUp(KeyCode key) { return state().GetKeyUp(key); }
    static bool GetKey(std::string_view name) { return state().GetKey(name); }
    static bool GetKeyDown(std::string_view name) { return state().GetKeyDown(name); }
    static bool GetKeyUp(std::string_view name) { return state().GetKeyUp(name); }
    static bool anyKey() { return state().anyKey(); }
    static bool anyKeyDown() { return state().anyKeyDown(); }
    static float GetAxis(std::string_view axis) { return state().GetAxis(axis); }
    static float GetAxisRaw(std::string_view axis) { return state().GetAxisRaw(axis); }
    static const std::string& inputString() { return state().inputString(); }
};

}  // namespace engine
