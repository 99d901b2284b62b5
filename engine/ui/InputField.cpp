#include "engine/ui/InputField.h"

#include <cmath>

#include "engine/core/FieldTable.h"
#include "engine/input/Input.h"
#include "engine/time/Time.h"
#include "engine/ui/events/EventData.h"
#include "engine/ui/events/EventSystem.h"

namespace engine {

VELOR_COMPONENT(InputField)

namespace {
// The editing keys read with GetKeyDown; Backspace and Return come in the
// typed text.
struct KeyBinding {
    KeyCode code;
    InputFieldEditor::Key key;
};
constexpr KeyBinding kEditingKeys[] = {
    {KeyCode::Delete, InputFieldEditor::Key::Delete}, {KeyCode::LeftArrow, InputFieldEditor::Key::Left},
    {KeyCode::RightArrow, InputFieldEditor::Key::Right}, {KeyCode::Home, InputFieldEditor::Key::Home},
    {KeyCode::End, InputFieldEditor::Key::End}, {KeyCode::Escape, InputFieldEditor::Key::Escape}};
}  // namespace

void InputField::RestartBlink() { blinkStart_ = Time::unscaledTime(); }

bool InputField::caretVisible() const {
    if (!isFocused() || hasSelection()) return false;
    if (caretBlinkRate_ <= 0) return true;
    const double period = 1.0 / caretBlinkRate_;
    return std::fmod(Time::unscaledTime() - blinkStart_, period) < period / 2;
}

void InputField::ActivateInputField() {
    if (isFocused() || !isActiveAndEnabled()) return;
    Begin();
    cancelled_ = false;
    if (!pressFocus_) SelectAll();
    RestartBlink();
}

void InputField::DeactivateInputField() {
    if (!isFocused()) return;
    const bool cancel = cancelled_;
    cancelled_ = false;
    pressFocus_ = false;
    set_caretPosition(caretPosition());
    End(cancel);
}

int InputField::CaretPositionAt(const PointerEventData&) const { return length(); }

void InputField::OnPointerDown(PointerEventData& eventData) {
    if (eventData.button() != InputButton::Left || !isActiveAndEnabled()) return;
    if (EventSystem* system = eventData.eventSystem()) {
        pressFocus_ = true;
        system->SetSelectedGameObject(gameObject(), &eventData);
    }
    ActivateInputField();  // selected already: focus again after an end
    pressFocus_ = false;
    set_caretPosition(CaretPositionAt(eventData));
    RestartBlink();
}

void InputField::OnSelect(BaseEventData&) { ActivateInputField(); }

void InputField::OnDeselect(BaseEventData&) { DeactivateInputField(); }

void InputField::OnDisable() { DeactivateInputField(); }

void InputField::OnUpdateSelected(BaseEventData& eventData) {
    if (!isFocused()) return;
    const InputState& in = Input::state();
    const bool shift = in.GetKey(KeyCode::LeftShift) || in.GetKey(KeyCode::RightShift);
    const bool ctrl = in.GetKey(KeyCode::LeftControl) || in.GetKey(KeyCode::RightControl) ||
                      in.GetKey(KeyCode::LeftCommand) || in.GetKey(KeyCode::RightCommand);
    const std::string before = text();
    const int caretBefore = caretPosition();
    Result result = Result::Continue;
    for (const KeyBinding& b : kEditingKeys) {
        if (result == Result::Continue && in.GetKeyDown(b.code)) result = Press(b.key, shift);
    }
    if (result == Result::Continue && ctrl && in.GetKeyDown(KeyCode::A)) Press(Key::SelectAll);
    if (result == Result::Continue) {
        const std::string& typed = in.inputString();
        if (!ctrl) {
            result = Type(typed);
        } else {
            // Shortcuts type nothing; Backspace and Return still count.
            std::string controls;
            for (char c : typed)
                if (c == '\b' || c == '\n') controls.push_back(c);
            result = Type(controls);
        }
    }
    if (text() != before || caretPosition() != caretBefore) RestartBlink();
    eventData.Use();
    if (result == Result::Cancel) cancelled_ = true;
    if (result != Result::Continue) DeactivateInputField();
}

}  // namespace engine
