#pragma once
// A text entry field: the editing core (InputFieldEditor) as a component,
// fed by the event system and the keyboard.
//
// Focus: a press with the left button (or a finger) selects the field in
// the event system, and selecting it by any means focuses it
// (ActivateInputField): the edit begins, the caret starts blinking. A
// field focused by a press puts the caret at the press
// (CaretPositionAt); one focused otherwise selects all of its text.
// Losing the selection, being disabled, Return in a single line or
// MultiLineSubmit field, and DeactivateInputField end the edit and raise
// onEndEdit once; Escape ends it with the text it had when focus began.
//
// While focused, each frame's update-selected event reads Input: the keys
// Delete, Left, Right, Home, End (Shift held extends the selection),
// Ctrl (or Cmd) + A, Escape; then the typed text (Input.inputString, with
// its '\b' for Backspace and '\n' for Return), ignored while Ctrl or Cmd
// is held. The event is used, so Return and Escape are not also sent as
// submit and cancel.
//
// The caret blinks on unscaled time: visible for the first half of each
// 1 / caretBlinkRate seconds since the last focus or edit (always with a
// rate of 0).
//
// The link to a Text (textComponent, the placeholder, the character
// positions for the press and the horizontal scroll of a single line) and
// the caret and selection quads join with the canvas graphics.
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/math/Color.h"
#include "engine/ui/InputFieldEditor.h"
#include "engine/ui/events/EventInterfaces.h"

namespace engine {

class InputField : public Behaviour,
                   public InputFieldEditor,
                   public IPointerDownHandler,
                   public ISelectHandler,
                   public IDeselectHandler,
                   public IUpdateSelectedHandler {
public:
    static constexpr std::string_view kTypeName = "InputField";

    bool isFocused() const { return editing(); }
    void ActivateInputField();
    void DeactivateInputField();
    // Updates what the field shows; the label joins with the Text link.
    void ForceLabelUpdate() {}

    float caretBlinkRate() const { return caretBlinkRate_; }
    void set_caretBlinkRate(float v) { caretBlinkRate_ = v < 0 ? 0 : v; }
    int caretWidth() const { return caretWidth_; }
    void set_caretWidth(int v) { caretWidth_ = v < 1 ? 1 : (v > 5 ? 5 : v); }
    Color caretColor() const { return caretColor_; }
    void set_caretColor(Color v) { caretColor_ = v; }
    Color selectionColor() const { return selectionColor_; }
    void set_selectionColor(Color v) { selectionColor_ = v; }
    // Whether the caret shows this frame: focused, nothing selected, and in
    // the visible half of the blink.
    bool caretVisible() const;

    void OnPointerDown(PointerEventData& eventData) override;
    void OnSelect(BaseEventData& eventData) override;
    void OnDeselect(BaseEventData& eventData) override;
    void OnUpdateSelected(BaseEventData& eventData) override;
    void OnDisable() override;

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        using F = InputField;
        // The text comes after what validates and limits it.
        f.Add("contentType", static_cast<ContentType F::*>(&F::contentType_), &F::set_contentType);
        f.Add("lineType", static_cast<LineType F::*>(&F::lineType_), &F::set_lineType);
        f.Add("inputType", static_cast<InputType F::*>(&F::inputType_), &F::set_inputType);
        f.Add("characterValidation", static_cast<CharacterValidation F::*>(&F::characterValidation_),
              &F::set_characterValidation);
        f.Add("characterLimit", static_cast<int F::*>(&F::characterLimit_), &F::set_characterLimit);
        f.Add("readOnly", static_cast<bool F::*>(&F::readOnly_), &F::set_readOnly);
        f.Add("text", static_cast<std::string F::*>(&F::text_), &F::set_text, &F::text);
        f.Add("caretBlinkRate", &F::caretBlinkRate_, &F::set_caretBlinkRate);
        f.Add("caretWidth", &F::caretWidth_, &F::set_caretWidth);
        f.Add("caretColor", &F::caretColor_, &F::set_caretColor);
        f.Add("selectionColor", &F::selectionColor_, &F::set_selectionColor);
        f.Add("onValueChanged", static_cast<UIEvent<std::string> F::*>(&F::onValueChanged));
        f.Add("onEndEdit", static_cast<UIEvent<std::string> F::*>(&F::onEndEdit));
    }

protected:
    // The caret position for a press; the end of the text until the field
    // has a Text to measure.
    virtual int CaretPositionAt(const PointerEventData& eventData) const;

private:
    void RestartBlink();

    float caretBlinkRate_ = 0.85f;
    int caretWidth_ = 1;
    Color caretColor_{50 / 255.0f, 50 / 255.0f, 50 / 255.0f, 1};
    Color selectionColor_{168 / 255.0f, 206 / 255.0f, 1, 192 / 255.0f};
    double blinkStart_ = 0;
    bool pressFocus_ = false;
    bool cancelled_ = false;
};

}  // namespace engine
