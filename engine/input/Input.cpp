#include "engine/input/Input.h"

#include <algorithm>
#include <string>

#include "engine/core/Errors.h"
#include "engine/core/Runtime.h"
#include "engine/input/InputModule.h"

namespace engine {

// Before assets and rendering: nothing it holds uses them.
VELOR_MODULE(InputModule, 100);

void InputModule::OnFrameStage(FrameStage) { state.BeginFrame(runtime_->time().unscaledTime); }

InputState& Input::state() { return Runtime::Get().module<InputModule>().state; }

InputState::Finger* InputState::FindFinger(int id) {
    auto it = std::find_if(fingers_.begin(), fingers_.end(), [id](const Finger& f) { return f.id == id; });
    return it == fingers_.end() ? nullptr : &*it;
}

void InputState::MouseButton(int button, bool down) {
    if (button < 0 || button >= kMouseButtons) return;
    if (down) {
        if (!held_[button]) held_[button] = pressed_[button] = true;
    } else if (held_[button]) {
        // Released in the frame it went down: the release shows next frame.
        if (pressed_[button]) {
            releaseNext_[button] = true;
        } else {
            held_[button] = false;
            released_[button] = true;
        }
    }
}

void InputState::BeginFrame(double now) {
    for (int b = 0; b < kMouseButtons; ++b) {
        pressed_[b] = released_[b] = false;
        if (releaseNext_[b]) {
            held_[b] = false;
            released_[b] = true;
            releaseNext_[b] = false;
        }
    }
    std::erase_if(fingers_, [](const Finger& f) { return !f.down; });
    for (Finger& f : fingers_) {
        if (f.endPending) {
            f.down = false;
            f.endPending = false;
        }
        f.began = f.moved = false;
        f.lastFramePosition = f.position;
    }

    for (const PointerEvent& e : pending_) {
        if (!e.touch) {
            mouse_ = e.position;
            if (e.kind == PointerEvent::Kind::Down) MouseButton(e.id, true);
            if (e.kind == PointerEvent::Kind::Up || e.kind == PointerEvent::Kind::Cancel) MouseButton(e.id, false);
            continue;
        }
        Finger* f = FindFinger(e.id);
        const bool live = f != nullptr && f->down && !f->endPending;
        switch (e.kind) {
        case PointerEvent::Kind::Down:
            if (live) {
                f->moved = f->moved || f->position != e.position;
                f->position = e.position;
                break;
            }
            if (!multiTouchEnabled && anyPointerDown()) break;
            if (f != nullptr) std::erase_if(fingers_, [&e](const Finger& g) { return g.id == e.id; });
            fingers_.push_back(Finger{e.id, e.position, e.position, e.position, now});
            if (simulateMouseWithTouches && mouseFinger_ < 0) {
                mouseFinger_ = e.id;
                mouse_ = e.position;
                MouseButton(0, true);
            }
            break;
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
    pending_.clear();

    touches_.clear();
    for (const Finger& f : fingers_) {
        Touch t;
        t.fingerId = f.id;
        t.position = f.position;
        t.rawPosition = f.start;
        t.deltaPosition = f.began ? Vector2{} : f.position - f.lastFramePosition;
        t.deltaTime = static_cast<float>(now - f.lastChange);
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
    return button >= 0 && button < kMouseButtons && held_[button];
}

bool InputState::GetMouseButtonDown(int button) const {
    return button >= 0 && button < kMouseButtons && pressed_[button];
}

bool InputState::GetMouseButtonUp(int button) const {
    return button >= 0 && button < kMouseButtons && released_[button];
}

Touch InputState::GetTouch(int index) const {
    if (index < 0 || index >= touchCount())
        throw ArgumentError("touch index " + std::to_string(index) + " is out of range (" +
                            std::to_string(touchCount()) + " touches)");
    return touches_[static_cast<std::size_t>(index)];
}

bool InputState::anyPointerDown() const {
    for (bool h : held_)
        if (h) return true;
    return std::any_of(fingers_.begin(), fingers_.end(), [](const Finger& f) { return f.down && !f.endPending; });
}

}  // namespace engine
