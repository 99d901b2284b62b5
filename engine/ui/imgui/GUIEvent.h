#pragma once
// The event an OnGUI call handles (scripts know it as `Event`; the C++ name
// differs because engine::Event is the multicast type).
//
// Each frame the GUI pass sends every OnGUI component a Layout event, then
// one event per pointer change of the frame, the key events, then Repaint.
// A control that handles an event calls Use(), which turns its type into
// Used so the controls and components after it leave it alone.
#include <memory>

#include "engine/core/EnumNames.h"
#include "engine/input/KeyCode.h"
#include "engine/math/Vector2.h"

namespace engine {

enum class EventType {
    MouseDown = 0,
    MouseUp = 1,
    MouseMove = 2,
    MouseDrag = 3,
    KeyDown = 4,
    KeyUp = 5,
    ScrollWheel = 6,
    Repaint = 7,
    Layout = 8,
    Ignore = 11,
    Used = 12,
};
VELOR_ENUM_NAMES(EventType, "EventType", {"MouseDown", EventType::MouseDown}, {"MouseUp", EventType::MouseUp},
                 {"MouseMove", EventType::MouseMove}, {"MouseDrag", EventType::MouseDrag},
                 {"KeyDown", EventType::KeyDown}, {"KeyUp", EventType::KeyUp},
                 {"ScrollWheel", EventType::ScrollWheel}, {"Repaint", EventType::Repaint},
                 {"Layout", EventType::Layout}, {"Ignore", EventType::Ignore}, {"Used", EventType::Used})

// The modifier keys held when an event was sent, as bit flags.
enum class EventModifiers { None = 0, Shift = 1, Control = 2, Alt = 4, Command = 8 };
VELOR_FLAG_NAMES(EventModifiers, "EventModifiers", {"None", EventModifiers::None},
                 {"Shift", EventModifiers::Shift}, {"Control", EventModifiers::Control},
                 {"Alt", EventModifiers::Alt}, {"Command", EventModifiers::Command})
constexpr EventModifiers operator|(EventModifiers a, EventModifiers b) {
    return static_cast<EventModifiers>(static_cast<int>(a) | static_cast<int>(b));
}
constexpr bool HasModifier(EventModifiers set, EventModifiers m) {
    return (static_cast<int>(set) & static_cast<int>(m)) != 0;
}

class GUIEvent {
public:
    GUIEvent() = default;
    explicit GUIEvent(EventType type) : type_(type), rawType_(type) {}

    // The event being handled: set during the GUI pass, null outside it.
    static const std::shared_ptr<GUIEvent>& current();

    EventType type() const { return type_; }
    void set_type(EventType type) { type_ = type; }
    // The type it was sent as, even after Use().
    EventType rawType() const { return rawType_; }
    // Marks the event handled.
    void Use() { type_ = EventType::Used; }

    bool isMouse() const {
        return rawType_ == EventType::MouseDown || rawType_ == EventType::MouseUp ||
               rawType_ == EventType::MouseMove || rawType_ == EventType::MouseDrag;
    }
    bool isScrollWheel() const { return rawType_ == EventType::ScrollWheel; }
    bool isKey() const { return rawType_ == EventType::KeyDown || rawType_ == EventType::KeyUp; }

    // GUI space of the current group and GUI::matrix (origin top left, y down).
    Vector2 mousePosition() const { return mousePosition_; }
    void set_mousePosition(Vector2 p) { mousePosition_ = p; }
    // Pointer movement since the last event (drags), or the wheel's scroll
    // (positive y scrolls down, towards the end of the content).
    Vector2 delta() const { return delta_; }
    void set_delta(Vector2 d) { delta_ = d; }
    // 0 left (and touches), 1 right, 2 middle.
    int button() const { return button_; }
    void set_button(int b) { button_ = b; }
    // 2 for the second press of a double click.
    int clickCount() const { return clickCount_; }
    void set_clickCount(int n) { clickCount_ = n; }

    // Key events: a key going down or up has its keyCode and no character;
    // each character typed is a KeyDown of its own with keyCode None ('\b'
    // for Backspace, '\n' for Return and keypad Enter).
    KeyCode keyCode() const { return keyCode_; }
    void set_keyCode(KeyCode k) { keyCode_ = k; }
    // A Unicode code point; 0 for none.
    char32_t character() const { return character_; }
    void set_character(char32_t c) { character_ = c; }
    // The modifier keys held (either side) when the event was sent.
    EventModifiers modifiers() const { return modifiers_; }
    void set_modifiers(EventModifiers m) { modifiers_ = m; }
    bool shift() const { return HasModifier(modifiers_, EventModifiers::Shift); }
    bool control() const { return HasModifier(modifiers_, EventModifiers::Control); }
    bool alt() const { return HasModifier(modifiers_, EventModifiers::Alt); }
    bool command() const { return HasModifier(modifiers_, EventModifiers::Command); }

    // Set by the GUI pass when it sends the event.
    void Start(EventType type) { type_ = rawType_ = type; }

private:
    EventType type_ = EventType::Ignore;
    EventType rawType_ = EventType::Ignore;
    Vector2 mousePosition_;
    Vector2 delta_;
    int button_ = 0;
    int clickCount_ = 0;
    KeyCode keyCode_ = KeyCode::None;
    char32_t character_ = 0;
    EventModifiers modifiers_ = EventModifiers::None;
};

}  // namespace engine
