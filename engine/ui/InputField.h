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
// submit and cancel. Backspace, Delete, Left and Right repeat while held:
// the first repeat 0.5 s after the press, then one every 0.05 s of
// unscaled time (the last of them pressed repeats; the window's own key
// repeats of Backspace are dropped so it does not repeat twice).
//
// The caret blinks on unscaled time: visible for the first half of each
// 1 / caretBlinkRate seconds since the last focus or edit (always with a
// rate of 0).
//
// What the field shows (each LateUpdate, when anything it depends on
// changed, or at once by ForceLabelUpdate):
// - textComponent shows displayText (asterisks for Password input). A
//   multi-line field writes all of it and the Text wraps it. A single-line
//   field writes the window of characters that fits the Text's rect
//   (measured unwrapped) and holds the caret: the window moves only as far
//   as the caret leaves it, pulls back from the left when the end of the
//   text leaves room, and starts at the first character while the field is
//   not focused.
// - placeholder (any Graphic) is enabled only while the text is empty.
// - The caret (caretWidth wide, the Text's line tall, in caretColor with
//   customCaretColor, else in the Text's colour) and the selection (a quad
//   per line in selectionColor) are drawn by a graphic on an object the
//   field makes beside the Text, just before it in the draw order, with
//   the Text's rect; it is not a raycast target and layouts ignore it. A
//   copy of the field (Instantiate) takes over the copied object.
// A press puts the caret at the character boundary nearest the pointer on
// the line under it, from the Text's laid-out character positions.
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/input/KeyCode.h"
#include "engine/math/Color.h"
#include "engine/math/Rect.h"
#include "engine/render/text/TextGenerator.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/InputFieldEditor.h"
#include "engine/ui/events/EventInterfaces.h"

namespace engine {

class InputField;
class Text;

// The caret and selection quads of an InputField, drawn in the space of
// its Text's rect. Made by the field; not meant to be added by hand.
class InputFieldCaret : public Graphic {
public:
    InputField* field() const { return field_.get(); }

protected:
    void OnPopulateMesh(VertexHelper& vh) override;

private:
    friend class InputField;
    Handle<InputField> field_;
};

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
    // Updates what the field shows now.
    void ForceLabelUpdate();

    Text* textComponent() const { return textComponent_.get(); }
    void set_textComponent(Text* t);
    Graphic* placeholder() const { return placeholder_.get(); }
    void set_placeholder(Graphic* g);
    bool customCaretColor() const { return customCaretColor_; }
    void set_customCaretColor(bool v);

    float caretBlinkRate() const { return caretBlinkRate_; }
    void set_caretBlinkRate(float v) { caretBlinkRate_ = v < 0 ? 0 : v; }
    int caretWidth() const { return caretWidth_; }
    void set_caretWidth(int v);
    Color caretColor() const { return caretColor_; }
    void set_caretColor(Color v);
    Color selectionColor() const { return selectionColor_; }
    void set_selectionColor(Color v);
    // Whether the caret shows this frame: focused, nothing selected, and in
    // the visible half of the blink.
    bool caretVisible() const;
    // The characters of displayText the Text shows: [drawStart, drawEnd).
    int drawStart() const { return drawStart_; }
    int drawEnd() const { return drawEnd_; }
    // The object drawing the caret and selection (null until the field has
    // a Text and has updated once).
    InputFieldCaret* caretGraphic() const { return caret_.get(); }

    void OnPointerDown(PointerEventData& eventData) override;
    void OnSelect(BaseEventData& eventData) override;
    void OnDeselect(BaseEventData& eventData) override;
    void OnUpdateSelected(BaseEventData& eventData) override;
    void OnDisable() override;
    void OnDestroy() override;
    void LateUpdate() override;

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
        f.Add("textComponent", &F::textComponent_, &F::set_textComponent, &F::textComponent);
        f.Add("placeholder", &F::placeholder_, &F::set_placeholder, &F::placeholder);
        f.Add("customCaretColor", &F::customCaretColor_, &F::set_customCaretColor);
        f.Add("caretBlinkRate", &F::caretBlinkRate_, &F::set_caretBlinkRate);
        f.Add("caretWidth", &F::caretWidth_, &F::set_caretWidth);
        f.Add("caretColor", &F::caretColor_, &F::set_caretColor);
        f.Add("selectionColor", &F::selectionColor_, &F::set_selectionColor);
        f.Add("onValueChanged", static_cast<UIEvent<std::string> F::*>(&F::onValueChanged));
        f.Add("onEndEdit", static_cast<UIEvent<std::string> F::*>(&F::onEndEdit));
    }

protected:
    // The caret position for a press; the end of the text without a Text
    // to measure.
    virtual int CaretPositionAt(const PointerEventData& eventData) const;

private:
    friend class InputFieldCaret;
    // What the shown label depends on; a change updates it.
    struct LabelKey {
        std::string text;
        int anchor = 0, focus = 0;
        bool focused = false, password = false, multiLine = false;
        const Text* component = nullptr;
        Vector2 size;
    };
    void RestartBlink();
    void UpdateLabel();
    void EnsureCaret();
    void MarkCaretDirty();
    void PopulateCaret(VertexHelper& vh);
    // Presses the held editing key again when its repeat is due.
    void RepeatHeldKey(bool shift, Result& result);

    Handle<Text> textComponent_;
    Handle<Graphic> placeholder_;
    bool customCaretColor_ = false;
    float caretBlinkRate_ = 0.85f;
    int caretWidth_ = 1;
    Color caretColor_{50 / 255.0f, 50 / 255.0f, 50 / 255.0f, 1};
    Color selectionColor_{168 / 255.0f, 206 / 255.0f, 1, 192 / 255.0f};
    double blinkStart_ = 0;
    bool pressFocus_ = false;
    bool cancelled_ = false;

    Handle<InputFieldCaret> caret_;
    int drawStart_ = 0;
    int drawEnd_ = 0;
    LabelKey shown_;
    bool labelDirty_ = true;
    bool caretDrawnVisible_ = false;
    TextGenerator measure_;
    KeyCode repeatKey_ = KeyCode::None;
    double repeatAt_ = 0;
};

}  // namespace engine
