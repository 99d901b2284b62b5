#pragma once
// The editing core of an input field, without drawing or input devices:
// the text, the caret and selection, validation by content type, the
// character limit, the editing keys, and the field's events.
//
// Positions count code points (0 before the first character, length after
// the last). The selection runs between the anchor and the focus (the
// caret); they are equal when nothing is selected.
//
// Editing rules:
// - A typed character goes through onValidateInput when one is set, else
//   through the character validation; 0 rejects it. It replaces the
//   selection, and is refused once the limit (characterLimit, 0 none) is
//   reached. Read-only fields take no edits but still move the caret.
// - Backspace / Delete remove the selection, else the character before /
//   after the caret. Left / Right collapse a selection to its start / end,
//   else move by one; Home / End go to the ends; with Shift these extend
//   the selection from the anchor. Ctrl+A selects everything.
// - Return ends the edit, except in MultiLineNewline where it types a
//   newline; Escape ends it with the text restored to what it was when the
//   edit began.
// - onValueChanged(text) follows every change of the text (one per edit
//   step, and set_text); SetTextWithoutNotify does not raise it.
//   onEndEdit(text) is raised by End, once per edit.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/EnumNames.h"
#include "engine/ui/events/UIEvent.h"

namespace engine {

class InputFieldEditor {
public:
    enum class ContentType {
        Standard = 0,
        Autocorrected = 1,
        IntegerNumber = 2,
        DecimalNumber = 3,
        Alphanumeric = 4,
        Name = 5,
        EmailAddress = 6,
        Password = 7,
        Pin = 8,
        Custom = 9,
    };
    friend VELOR_ENUM_NAMES(ContentType, "InputField.ContentType", {"Standard", ContentType::Standard},
                            {"Autocorrected", ContentType::Autocorrected},
                            {"IntegerNumber", ContentType::IntegerNumber},
                            {"DecimalNumber", ContentType::DecimalNumber},
                            {"Alphanumeric", ContentType::Alphanumeric}, {"Name", ContentType::Name},
                            {"EmailAddress", ContentType::EmailAddress}, {"Password", ContentType::Password},
                            {"Pin", ContentType::Pin}, {"Custom", ContentType::Custom})
    enum class LineType { SingleLine = 0, MultiLineSubmit = 1, MultiLineNewline = 2 };
    friend VELOR_ENUM_NAMES(LineType, "InputField.LineType", {"SingleLine", LineType::SingleLine},
                            {"MultiLineSubmit", LineType::MultiLineSubmit},
                            {"MultiLineNewline", LineType::MultiLineNewline})
    enum class CharacterValidation { None = 0, Integer = 1, Decimal = 2, Alphanumeric = 3, Name = 4, EmailAddress = 5 };
    friend VELOR_ENUM_NAMES(CharacterValidation, "InputField.CharacterValidation",
                            {"None", CharacterValidation::None}, {"Integer", CharacterValidation::Integer},
                            {"Decimal", CharacterValidation::Decimal},
                            {"Alphanumeric", CharacterValidation::Alphanumeric}, {"Name", CharacterValidation::Name},
                            {"EmailAddress", CharacterValidation::EmailAddress})
    enum class InputType { Standard = 0, AutoCorrect = 1, Password = 2 };
    friend VELOR_ENUM_NAMES(InputType, "InputField.InputType", {"Standard", InputType::Standard},
                            {"AutoCorrect", InputType::AutoCorrect}, {"Password", InputType::Password})

    // The editing keys (Backspace and Return also arrive as '\b' and '\n'
    // in typed text).
    enum class Key { Backspace, Delete, Left, Right, Home, End, SelectAll, Return, Escape };
    // What an edit step asks of the field.
    enum class Result { Continue, Finish, Cancel };

    // (text, index, character) -> the character to insert, 0 to reject it.
    // Code points.
    using ValidateInput = std::function<int(const std::string& text, int index, int character)>;

    const std::string& text() const { return text_; }
    // Validates and clamps to the limit, keeps the caret in range, and
    // raises onValueChanged when the text changed.
    void set_text(const std::string& value);
    void SetTextWithoutNotify(const std::string& value);
    // What the field shows: one '*' per character for Password input.
    std::string displayText() const;
    int length() const { return static_cast<int>(chars_.size()); }

    int characterLimit() const { return characterLimit_; }
    // Cuts the text when it is longer.
    void set_characterLimit(int limit);

    ContentType contentType() const { return contentType_; }
    // Sets lineType (single line for all but Standard, Autocorrected and
    // Custom), characterValidation and inputType to the type's; Custom
    // keeps them.
    void set_contentType(ContentType type);
    LineType lineType() const { return lineType_; }
    // A change to multi-line makes a single-line content type Custom.
    void set_lineType(LineType type);
    CharacterValidation characterValidation() const { return characterValidation_; }
    // A change makes the content type Custom.
    void set_characterValidation(CharacterValidation v);
    InputType inputType() const { return inputType_; }
    // A change makes the content type Custom.
    void set_inputType(InputType v);
    bool multiLine() const { return lineType_ != LineType::SingleLine; }

    bool readOnly() const { return readOnly_; }
    void set_readOnly(bool v) { readOnly_ = v; }

    int caretPosition() const { return focus_; }
    // Moves the caret and drops the selection.
    void set_caretPosition(int position);
    int selectionAnchorPosition() const { return anchor_; }
    void set_selectionAnchorPosition(int position) { anchor_ = Clamp(position); }
    int selectionFocusPosition() const { return focus_; }
    void set_selectionFocusPosition(int position) { focus_ = Clamp(position); }
    bool hasSelection() const { return anchor_ != focus_; }
    // The selected text, "" without a selection.
    std::string selectedText() const;
    void SelectAll();
    void MoveTextStart(bool shift);
    void MoveTextEnd(bool shift);

    // An edit begins: remembers the text for Escape and raises nothing.
    void Begin();
    bool editing() const { return editing_; }
    // Ends the edit: restores the text when `cancel`, then raises onEndEdit
    // once. Nothing when no edit runs.
    void End(bool cancel);

    // Typed text (UTF-8): characters are inserted, '\b' erases, '\n' or
    // '\r' is Return; other control characters are dropped. Stops at the
    // first step that finishes or cancels the edit and answers it.
    Result Type(std::string_view utf8);
    Result Press(Key key, bool shift = false);
    // One typed character; false when it was refused.
    bool Insert(char32_t ch);

    // The rule of a character validation (no onValidateInput): the
    // character to insert at `index` of `text`, or 0.
    static char32_t Validate(CharacterValidation validation, const std::u32string& text, int index, char32_t ch);

    UIEvent<std::string> onValueChanged;
    UIEvent<std::string> onEndEdit;
    ValidateInput onValidateInput;

protected:
    // The fields (InputField declares them for documents and scripts).
    std::string text_;
    int characterLimit_ = 0;
    ContentType contentType_ = ContentType::Standard;
    LineType lineType_ = LineType::SingleLine;
    CharacterValidation characterValidation_ = CharacterValidation::None;
    InputType inputType_ = InputType::Standard;
    bool readOnly_ = false;

private:
    int Clamp(int p) const { return p < 0 ? 0 : (p > length() ? length() : p); }
    int selectionStart() const { return anchor_ < focus_ ? anchor_ : focus_; }
    int selectionEnd() const { return anchor_ < focus_ ? focus_ : anchor_; }
    // Erases the selection; false when there is none.
    bool DeleteSelection();
    char32_t Check(char32_t ch, int index) const;
    void Assign(const std::u32string& chars, bool notify);
    void Changed();

    std::u32string chars_;
    std::u32string original_;
    int anchor_ = 0;
    int focus_ = 0;
    bool editing_ = false;
};

}  // namespace engine
