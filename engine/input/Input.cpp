/*
 * Turns queued input events into the state that keys, mouse, touches, axes and typed text show for
 * one frame. BeginFrame does the work in a fixed order: it ages what the last frame showed,
 * applies the pending events, then derives the mouse movement, the smoothed axes and the touch
 * list. Keys and mouse buttons share one latch, Button, and a touch that stands in for the mouse
 * drives button 0 through it. A press and release that arrive together are spread over two frames,
 * so that both can be seen.
 */
#include "engine/input/Input.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

#include "engine/core/Errors.h"
#include "engine/core/Runtime.h"
#include "engine/input/InputModule.h"

namespace engine {

// Before assets and rendering: nothing it holds uses them.
VELOR_MODULE(InputModule, 100);

void InputModule::OnFrameStage(FrameStage) { state.BeginFrame(runtime_->time().unscaledTime); }

InputState& Input::state() { return Runtime::Get().module<InputModule>().state; }

// ---- buttons and keys

void InputState::Button::Press() {
    if (releaseNext) {
        // Down, up and down again inside one frame: it ends held.
        releaseNext = false;
        return;
    }
    // A second press while held changes nothing, so pressed marks only the frame in which the
    // button went down.
    if (!held) held = pressed = true;
}

void InputState::Button::Release() {
    if (!held || releaseNext) return;
    // Released in the frame it went down: the release shows next frame.
    if (pressed) {
        // held stays true for the rest of this frame, so GetKey still sees a tap shorter than a
        // frame; NextFrame completes the release.
        releaseNext = true;
    } else {
        held = false;
        released = true;
    }
}

// Has to run before the frame's new events are applied, or it would wipe the flags they set. For a
// key that goes down and up in frame 5, frame 5 shows pressed and held, and this call makes frame
// 6 show released. A new press in frame 6 then leaves both released and pressed set.
void InputState::Button::NextFrame() {
    pressed = released = false;
    if (releaseNext) {
        held = false;
        released = true;
        releaseNext = false;
    }
}

KeyCode InputState::KeyByName(std::string_view name) {
    if (const std::optional<KeyCode> key = KeyCodeFromName(name)) return *key;
    throw ArgumentError("Input key named '" + std::string(name) + "' is unknown");
}

// Mouse codes lead to the same buttons that pointer events drive, so both ways of asking agree.
// Codes outside the known ranges give null, which the getters answer with false.
const InputState::Button* InputState::KeyButton(KeyCode key) const {
    const int code = static_cast<int>(key);
    if (code >= static_cast<int>(KeyCode::Mouse0)) {
        const int button = code - static_cast<int>(KeyCode::Mouse0);
        return button < kMouseButtons ? &mouseButtons_[button] : nullptr;
    }
    if (code <= 0 || code >= kKeyCodeCount) return nullptr;
    return &keys_[static_cast<std::size_t>(code)];
}

bool InputState::GetKey(KeyCode key) const {
    const Button* b = KeyButton(key);
    return b != nullptr && b->held;
}

bool InputState::GetKeyDown(KeyCode key) const {
    const Button* b = KeyButton(key);
    return b != nullptr && b->pressed;
}

bool InputState::GetKeyUp(KeyCode key) const {
    const Button* b = KeyButton(key);
    return b != nullptr && b->released;
}

bool InputState::anyKey() const {
    // The active list spares a scan of the whole key table; mouse buttons count as keys here too.
    for (int code : activeKeys_)
        if (keys_[static_cast<std::size_t>(code)].held) return true;
    return std::any_of(std::begin(mouseButtons_), std::end(mouseButtons_), [](const Button& b) { return b.held; });
}

bool InputState::anyKeyDown() const {
    for (int code : activeKeys_)
        if (keys_[static_cast<std::size_t>(code)].pressed) return true;
    return std::any_of(std::begin(mouseButtons_), std::end(mouseButtons_), [](const Button& b) { return b.pressed; });
}

void InputState::Apply(const KeyEvent& e) {
    const int code = static_cast<int>(e.key);
    if (e.key >= KeyCode::Mouse0) {
        MouseButton(code - static_cast<int>(KeyCode::Mouse0), e.down);
        return;
    }
    if (code <= 0 || code >= kKeyCodeCount) return;
    // Both text lines come before the repeat check, so holding Backspace or Return keeps adding
    // characters while the key's button ignores the repeats.
    if (e.down && e.key == KeyCode::Backspace) text_ += '\b';
    if (e.down && (e.key == KeyCode::Return || e.key == KeyCode::KeypadEnter)) text_ += '\n';
    if (e.repeat) return;
    Button& b = keys_[static_cast<std::size_t>(code)];
    if (b.idle()) activeKeys_.push_back(code);
    if (e.down) b.Press();
    else b.Release();
}

// ---- axes

int InputState::RawDirection(KeyCode negative, KeyCode negativeAlt, KeyCode positive, KeyCode positiveAlt) const {
    // Either key of a side is enough and both together still count once; opposite sides cancel to
    // 0.
    const bool neg = GetKey(negative) || GetKey(negativeAlt);
    const bool pos = GetKey(positive) || GetKey(positiveAlt);
    return (pos ? 1 : 0) - (neg ? 1 : 0);
}

float InputState::Smooth(float value, int raw, float step) {
    const float target = static_cast<float>(raw);
    if ((raw > 0 && value < 0.0f) || (raw < 0 && value > 0.0f)) value = 0.0f;  // reversed: start again from 0
    if (value < target) return std::min(target, value + step);
    return std::max(target, value - step);
}

float InputState::GetAxisRaw(std::string_view axis) const {
    if (axis == "Horizontal")
        return static_cast<float>(RawDirection(KeyCode::LeftArrow, KeyCode::A, KeyCode::RightArrow, KeyCode::D));
    if (axis == "Vertical")
        return static_cast<float>(RawDirection(KeyCode::DownArrow, KeyCode::S, KeyCode::UpArrow, KeyCode::W));
    // The mouse axes are not smoothed, so raw and plain values are the same; an unknown name
    // throws there.
    return GetAxis(axis);
}

float InputState::GetAxis(std::string_view axis) const {
    if (axis == "Horizontal") return horizontal_;
    if (axis == "Vertical") return vertical_;
    if (axis == "Mouse X") return mouseDelta_.x * kMouseAxisScale;
    if (axis == "Mouse Y") return mouseDelta_.y * kMouseAxisScale;
    if (axis == "Mouse ScrollWheel") return scroll_.y * kMouseAxisScale;
    throw ArgumentError("Input axis '" + std::string(axis) +
                        "' is not set up (Horizontal, Vertical, Mouse X, Mouse Y, Mouse ScrollWheel)");
}

// ---- pointers

InputState::Finger* InputState::FindFinger(int id) {
    // The pointer is good only until fingers_ next grows or shrinks; the Down case of Apply does
    // not use it after its erase_if.
    auto it = std::find_if(fingers_.begin(), fingers_.end(), [id](const Finger& f) { return f.id == id; });
    return it == fingers_.end() ? nullptr : &*it;
}

void InputState::MouseButton(int button, bool down) {
    if (button < 0 || button >= kMouseButtons) return;
    if (down) mouseButtons_[button].Press();
    else mouseButtons_[button].Release();
}

void InputState::Apply(const PointerEvent& e, double now) {
    if (!e.touch) {
        mouse_ = e.position;
        if (!mouseKnown_) mouseJumped_ = true;  // the first report is where it is, not a movement
        mouseKnown_ = true;
        if (e.kind == PointerEvent::Kind::Down) MouseButton(e.id, true);
        if (e.kind == PointerEvent::Kind::Up || e.kind == PointerEvent::Kind::Cancel) MouseButton(e.id, false);
        return;
    }
    Finger* f = FindFinger(e.id);
    // A finger whose end is pending is still down for this frame's touch list, but for further
    // events it has already lifted.
    const bool live = f != nullptr && f->down && !f->endPending;
    switch (e.kind) {
    case PointerEvent::Kind::Down: {
        if (live) {
            f->moved = f->moved || f->position != e.position;
            f->position = e.position;
            break;
        }
        // A held mouse button blocks the new finger as well. A refused finger is never stored, so
        // its later moves and its release find nothing and are dropped.
        if (!multiTouchEnabled && anyPointerDown()) break;
        // Removing the finished entry first keeps ids unique, so FindFinger cannot return the old
        // touch for the new one.
        if (f != nullptr) std::erase_if(fingers_, [&e](const Finger& g) { return g.id == e.id; });
        Finger added{e.id, e.position, e.position, e.position, now};
        // Compares with the end of the last touch, whichever finger made it: one that ended with
        // count 1, near enough in time and place, makes this one 2. The tiny addition keeps
        // rounding in the subtraction from failing a gap of exactly kMultiTapTime.
        if (tapKnown_ && now - tapEndTime_ <= kMultiTapTime + 1e-9 &&
            Vector2::Distance(e.position, tapEndPosition_) <= kMultiTapDistance)
            added.tapCount = tapEndCount_ + 1;
        fingers_.push_back(added);
        // One finger at a time plays the mouse, and it keeps the part until it lifts. Fingers
        // already down do not take over then; only a new Down does.
        if (simulateMouseWithTouches && mouseFinger_ < 0) {
            mouseFinger_ = e.id;
            mouse_ = e.position;
            mouseKnown_ = true;
            // The pointer leaps to the finger, which must not read as a mouse movement.
            mouseJumped_ = true;
            MouseButton(0, true);
        }
        break;
    }
    case PointerEvent::Kind::Move:
        if (!live) break;
        if (f->position != e.position) {
            f->moved = true;
            f->lastChange = now;
        }
        f->position = e.position;
        if (mouseFinger_ == e.id) mouse_ = e.position;
        break;
    case PointerEvent::Kind::Up:
    case PointerEvent::Kind::Cancel:
        if (!live) break;
        f->position = e.position;
        f->canceled = e.kind == PointerEvent::Kind::Cancel;
        // A canceled touch was no tap: the next one counts from 1.
        tapKnown_ = !f->canceled;
        tapEndTime_ = now;
        tapEndPosition_ = e.position;
        tapEndCount_ = f->tapCount;
        // A touch that began in this frame has to be reported as Began first, so its end waits for
        // the next BeginFrame. Otherwise it stays in the list as not down and is reported as ended
        // in this frame.
        if (f->began) {
            f->endPending = true;
        } else {
            f->down = false;
        }
        if (mouseFinger_ == e.id) {
            mouse_ = e.position;
            MouseButton(0, false);
            mouseFinger_ = -1;
        }
        break;
    }
}

// ---- the frame

void InputState::BeginFrame(double now) {
    // The first frame, and a clock that steps back, give 0, so the axes never move by a negative
    // step.
    const float dt = framed_ ? static_cast<float>(std::max(0.0, now - lastFrameTime_)) : 0.0f;
    lastFrameTime_ = now;
    framed_ = true;

    for (Button& b : mouseButtons_) b.NextFrame();
    for (int code : activeKeys_) keys_[static_cast<std::size_t>(code)].NextFrame();
    std::erase_if(activeKeys_, [this](int code) { return keys_[static_cast<std::size_t>(code)].idle(); });
    scroll_ = {};
    text_.clear();

    // Must come before pending ends are carried out below, or those touches would vanish without
    // showing their last phase. A touch down and up in frame 5 is Began in 5, Ended in 6 and
    // removed here in 7.
    std::erase_if(fingers_, [](const Finger& f) { return !f.down; });
    for (Finger& f : fingers_) {
        if (f.endPending) {
            f.down = false;
            f.endPending = false;
        }
        f.began = f.moved = false;
        f.lastFramePosition = f.position;
    }

    const Vector2 mouseBefore = mouse_;
    mouseJumped_ = false;
    for (const InputEvent& event : pending_) {
        if (const auto* p = std::get_if<PointerEvent>(&event)) {
            Apply(*p, now);
        } else if (const auto* k = std::get_if<KeyEvent>(&event)) {
            Apply(*k);
        } else if (const auto* s = std::get_if<ScrollEvent>(&event)) {
            scroll_ += s->delta;
        } else if (const auto* t = std::get_if<TextEvent>(&event)) {
            text_ += t->text;
        }
    }
    pending_.clear();
    // One jump during the frame drops the movement of the whole frame, since the start position is
    // not comparable with the end.
    mouseDelta_ = mouseJumped_ ? Vector2{} : mouse_ - mouseBefore;

    const float step = kAxisSensitivity * dt;
    // The directions are read after the events, so a key pressed in this frame already moves its
    // axis.
    horizontal_ = Smooth(horizontal_, RawDirection(KeyCode::LeftArrow, KeyCode::A, KeyCode::RightArrow, KeyCode::D), step);
    vertical_ = Smooth(vertical_, RawDirection(KeyCode::DownArrow, KeyCode::S, KeyCode::UpArrow, KeyCode::W), step);

    touches_.clear();
    for (const Finger& f : fingers_) {
        Touch t;
        t.fingerId = f.id;
        t.position = f.position;
        t.rawPosition = f.start;
        t.deltaPosition = f.began ? Vector2{} : f.position - f.lastFramePosition;
        t.deltaTime = static_cast<float>(now - f.lastChange);
        t.tapCount = f.tapCount;
        // The end is tested first, because a finger that has lifted may also have moved in the
        // same frame.
        if (!f.down) {
            t.phase = f.canceled ? TouchPhase::Canceled : TouchPhase::Ended;
        } else if (f.began) {
            t.phase = TouchPhase::Began;
        } else {
            t.phase = f.moved ? TouchPhase::Moved : TouchPhase::Stationary;
        }
        touches_.push_back(t);
    }
}

bool InputState::GetMouseButton(int button) const {
    return button >= 0 && button < kMouseButtons && mouseButtons_[button].held;
}

bool InputState::GetMouseButtonDown(int button) const {
    return button >= 0 && button < kMouseButtons && mouseButtons_[button].pressed;
}

bool InputState::GetMouseButtonUp(int button) const {
    return button >= 0 && button < kMouseButtons && mouseButtons_[button].released;
}

// Unlike the mouse button getters, which answer false for a bad index, this throws. An index is
// good for the current frame only, as the list is rebuilt in each BeginFrame.
Touch InputState::GetTouch(int index) const {
    if (index < 0 || index >= touchCount())
        throw ArgumentError("touch index " + std::to_string(index) + " is out of range (" +
                            std::to_string(touchCount()) + " touches)");
    return touches_[static_cast<std::size_t>(index)];
}

bool InputState::anyPointerDown() const {
    for (const Button& b : mouseButtons_)
        if (b.held) return true;
    // Fingers with a pending end are left out: they have lifted, though the touch list still shows
    // them as begun.
    return std::any_of(fingers_.begin(), fingers_.end(), [](const Finger& f) { return f.down && !f.endPending; });
}

}  // namespace engine
