/*
 * Holds the text of an input field as code points in chars_ and as the same text in UTF-8 in
 * text_, and turns keys and typed characters into edits. Type splits its input into Press and
 * Insert calls, and Insert asks Check whether a character may land. Finished edits go through
 * Assign, which refreshes both forms of the text, pulls the caret and anchor into range and raises
 * onValueChanged. Press and Type only report Finish or Cancel; the edit stays open until End is
 * called.
 */
#include "engine/ui/InputFieldEditor.h"

#include "engine/render/text/Utf8.h"

namespace engine {

namespace {

bool IsDigit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool IsLower(char32_t c) { return c >= U'a' && c <= U'z'; }
bool IsUpper(char32_t c) { return c >= U'A' && c <= U'Z'; }
// Letters beyond ASCII count as letters for names: a name field must take
// "Zoë" and "Łukasz".
bool IsLetter(char32_t c) { return IsLower(c) || IsUpper(c) || c > 0x7F; }

// Accepted in an email address at any position, next to letters and digits. '@' and '.' are absent
// because Validate gives them rules of their own.
constexpr std::u32string_view kEmailSpecials = U"!#$%&'*+-/=?^_`{|}~";

}  // namespace

char32_t InputFieldEditor::Validate(CharacterValidation validation, const std::u32string& text, int index, char32_t ch) {
    const int n = static_cast<int>(text.size());
    // At either end of the text the missing neighbour reads as 0, which equals none of the
    // characters compared below.
    const char32_t before = index > 0 ? text[index - 1] : 0;
    const char32_t after = index < n ? text[index] : 0;
    switch (validation) {
        case CharacterValidation::None: return ch;
        case CharacterValidation::Integer:
        case CharacterValidation::Decimal: {
            // Nothing goes in front of a leading minus.
            if (index == 0 && n > 0 && text[0] == U'-') return 0;
            if (IsDigit(ch)) return ch;
            // A minus fits only at index 0, and the check above has already refused a second one.
            // So "5" can become "-5", but nothing can then be put before that minus.
            if (ch == U'-' && index == 0) return ch;
            if (validation == CharacterValidation::Decimal && ch == U'.' && text.find(U'.') == std::u32string::npos)
                return ch;
            return 0;
        }
        case CharacterValidation::Alphanumeric:
            return IsDigit(ch) || IsLower(ch) || IsUpper(ch) ? ch : 0;
        case CharacterValidation::Name: {
            // Words start with a capital and go on in small letters; one
            // space between words, one apostrophe in the name.
            if (IsLetter(ch)) {
                // Typing "mcDONALD" gives "Mcdonald". After an apostrophe the case is kept as
                // typed, so both "O'Brien" and "O'brien" can be entered. IsLower and IsUpper cover
                // ASCII only, so other letters pass with their case unchanged.
                const bool wordStart = index == 0 || before == U' ';
                if (wordStart && IsLower(ch)) return ch - U'a' + U'A';
                if (!wordStart && before != U'\'' && IsUpper(ch)) return ch - U'A' + U'a';
                return ch;
            }
            if (ch == U'\'')
                return before != U' ' && before != U'\'' && index > 0 && text.find(U'\'') == std::u32string::npos
                           ? ch
                           : 0;
            // Looks at both neighbours, since the caret may stand in front of an existing space:
            // in "Ann Lee" a space is refused at index 3 and at index 4.
            if (ch == U' ') return index > 0 && before != U' ' && before != U'\'' && after != U' ' ? ch : 0;
            return 0;
        }
        case CharacterValidation::EmailAddress: {
            if (IsDigit(ch) || IsLower(ch) || IsUpper(ch)) return ch;
            if (ch == U'@') return text.find(U'@') == std::u32string::npos && index > 0 ? ch : 0;
            // Dots may not touch: in "a.b" another dot is refused at index 1, where one follows,
            // and at index 2, where one precedes.
            if (ch == U'.') return index > 0 && before != U'.' && after != U'.' ? ch : 0;
            return kEmailSpecials.find(ch) != std::u32string_view::npos ? ch : 0;
        }
    }
    return 0;
}

// A callback replaces the built-in rule entirely, and a zero or negative answer rejects the
// character. It receives UTF-8 text but an index in code points: at the end of "Zoë" the index is
// 3 although the string has 4 bytes.
char32_t InputFieldEditor::Check(char32_t ch, int index) const {
    if (onValidateInput) {
        const int r = onValidateInput(text_, index, static_cast<int>(ch));
        return r > 0 ? static_cast<char32_t>(r) : 0;
    }
    return Validate(characterValidation_, chars_, index, ch);
}

void InputFieldEditor::Assign(const std::u32string& chars, bool notify) {
    // Compared before chars_ is overwritten. Clamp measures the new chars_, so the positions are
    // fixed after the text, and the event comes last so that handlers find text, caret and anchor
    // in agreement.
    const bool changed = chars != chars_;
    chars_ = chars;
    text_ = render::EncodeUtf8(chars_);
    anchor_ = Clamp(anchor_);
    focus_ = Clamp(focus_);
    if (changed && notify) Changed();
}

void InputFieldEditor::Changed() { onValueChanged.Invoke(text_); }

void InputFieldEditor::SetTextWithoutNotify(const std::string& value) {
    // Built up as if typed at the end, so validation sees each character in
    // its place.
    InputFieldEditor scratch;
    scratch.characterValidation_ = characterValidation_;
    scratch.lineType_ = lineType_;
    scratch.onValidateInput = onValidateInput;
    std::u32string out;
    for (char32_t ch : render::DecodeUtf8(value)) {
        // The limit counts accepted characters, not those offered: with Alphanumeric and a limit
        // of 2, "a-bc" gives "ab".
        if (characterLimit_ > 0 && static_cast<int>(out.size()) >= characterLimit_) break;
        if (ch == U'\n' && !multiLine()) continue;
        // Check reads chars_ for the built-in rule and text_ for the callback, so both must hold
        // the text accepted so far. With Integer validation "1-2a" becomes "12", because the minus
        // is tested at index 1.
        scratch.chars_ = out;
        scratch.text_ = render::EncodeUtf8(out);
        const char32_t v = scratch.Check(ch, static_cast<int>(out.size()));
        if (v != 0) out.push_back(v);
    }
    Assign(out, false);
}

void InputFieldEditor::set_text(const std::string& value) {
    // The silent setter raises nothing, so the old text is kept here to tell whether validation
    // and the limit left a real change.
    const std::u32string before = chars_;
    SetTextWithoutNotify(value);
    if (chars_ != before) Changed();
}

std::string InputFieldEditor::displayText() const {
    // Counts code points rather than bytes, so "Zoë" shows three stars.
    if (inputType_ == InputType::Password) return std::string(chars_.size(), '*');
    return text_;
}

void InputFieldEditor::set_characterLimit(int limit) {
    characterLimit_ = limit < 0 ? 0 : limit;
    // A limit of 0 means no limit and must not reach the cut, which would empty the text.
    // Shortening counts as a change and raises onValueChanged.
    if (characterLimit_ > 0 && length() > characterLimit_) Assign(chars_.substr(0, characterLimit_), true);
}

void InputFieldEditor::set_contentType(ContentType type) {
    contentType_ = type;
    using CV = CharacterValidation;
    // Writes the fields directly, because set_inputType and set_characterValidation would turn the
    // content type into Custom. Text already in the field is not validated again.
    auto set = [this](bool singleLine, InputType input, CV validation) {
        if (singleLine) lineType_ = LineType::SingleLine;
        inputType_ = input;
        characterValidation_ = validation;
    };
    switch (type) {
        case ContentType::Standard: set(false, InputType::Standard, CV::None); break;
        case ContentType::Autocorrected: set(false, InputType::AutoCorrect, CV::None); break;
        case ContentType::IntegerNumber: set(true, InputType::Standard, CV::Integer); break;
        case ContentType::DecimalNumber: set(true, InputType::Standard, CV::Decimal); break;
        case ContentType::Alphanumeric: set(true, InputType::Standard, CV::Alphanumeric); break;
        case ContentType::Name: set(true, InputType::Standard, CV::Name); break;
        case ContentType::EmailAddress: set(true, InputType::Standard, CV::EmailAddress); break;
        case ContentType::Password: set(true, InputType::Password, CV::None); break;
        case ContentType::Pin: set(true, InputType::Password, CV::Integer); break;
        case ContentType::Custom: break;
    }
}

void InputFieldEditor::set_lineType(LineType type) {
    if (type == lineType_) return;
    lineType_ = type;
    // Name with MultiLineSubmit becomes Custom, while Standard stays Standard. Going back to a
    // single line leaves the content type alone.
    if (type != LineType::SingleLine && contentType_ != ContentType::Standard &&
        contentType_ != ContentType::Autocorrected)
        contentType_ = ContentType::Custom;
}

void InputFieldEditor::set_characterValidation(CharacterValidation v) {
    if (v == characterValidation_) return;
    characterValidation_ = v;
    contentType_ = ContentType::Custom;
}

void InputFieldEditor::set_inputType(InputType v) {
    if (v == inputType_) return;
    inputType_ = v;
    contentType_ = ContentType::Custom;
}

void InputFieldEditor::set_caretPosition(int position) { anchor_ = focus_ = Clamp(position); }

std::string InputFieldEditor::selectedText() const {
    // Cuts by code point and encodes afterwards, so a multi-byte character is not split.
    return render::EncodeUtf8(chars_.substr(selectionStart(), selectionEnd() - selectionStart()));
}

void InputFieldEditor::SelectAll() {
    anchor_ = 0;
    focus_ = length();
}

void InputFieldEditor::MoveTextStart(bool shift) {
    focus_ = 0;
    if (!shift) anchor_ = 0;
}

void InputFieldEditor::MoveTextEnd(bool shift) {
    focus_ = length();
    if (!shift) anchor_ = focus_;
}

void InputFieldEditor::Begin() {
    // The text that a cancelled End goes back to. Calling Begin again during an edit replaces it
    // with the current text.
    original_ = chars_;
    editing_ = true;
}

void InputFieldEditor::End(bool cancel) {
    if (!editing_) return;
    // Cleared before any event, so a handler that calls End again returns at the check above and
    // onEndEdit is not raised twice. A cancel that alters the text raises onValueChanged first,
    // then onEndEdit.
    editing_ = false;
    if (cancel) Assign(original_, true);
    onEndEdit.Invoke(text_);
}

bool InputFieldEditor::DeleteSelection() {
    if (!hasSelection()) return false;
    const int start = selectionStart();
    std::u32string next = chars_;
    next.erase(start, selectionEnd() - start);
    // The start is read before the caret moves, as selectionStart depends on it. The caret is set
    // before Assign so that onValueChanged handlers see its final place.
    anchor_ = focus_ = start;
    Assign(next, true);
    return true;
}

bool InputFieldEditor::Insert(char32_t ch) {
    if (readOnly_) return false;
    const int at = selectionStart();
    // The selection goes first, so validation and the limit see the text
    // the character lands in.
    std::u32string rest = chars_;
    rest.erase(at, selectionEnd() - at);
    if (characterLimit_ > 0 && static_cast<int>(rest.size()) >= characterLimit_) return false;
    // Check reads the members, so they briefly hold the text without the selection. They are put
    // back before the verdict is used: a refusal then leaves text and selection untouched, and
    // Assign compares against the real old text.
    const std::u32string keep = chars_;
    const std::string keepText = text_;
    chars_ = rest;
    text_ = render::EncodeUtf8(rest);
    const char32_t v = Check(ch, at);
    chars_ = keep;
    text_ = keepText;
    if (v == 0) return false;
    rest.insert(rest.begin() + at, v);
    // Just after the new character, and within the new length, so the clamp in Assign leaves it
    // there.
    anchor_ = focus_ = at + 1;
    Assign(rest, true);
    return true;
}

InputFieldEditor::Result InputFieldEditor::Press(Key key, bool shift) {
    switch (key) {
        case Key::Backspace:
            // Removing a selection uses up the key press. Without one, the caret at 3 in "abcd"
            // erases index 2 and moves to 2.
            if (readOnly_ || DeleteSelection()) break;
            if (focus_ > 0) {
                std::u32string next = chars_;
                next.erase(focus_ - 1, 1);
                anchor_ = focus_ = focus_ - 1;
                Assign(next, true);
            }
            break;
        case Key::Delete:
            if (readOnly_ || DeleteSelection()) break;
            if (focus_ < length()) {
                std::u32string next = chars_;
                next.erase(focus_, 1);
                anchor_ = focus_;
                Assign(next, true);
            }
            break;
        case Key::Left:
            // With Shift only the focus moves. Without it a selection collapses and takes no
            // further step: anchor 5 and focus 2 give 2 for Left and 5 for Right.
            if (shift) focus_ = Clamp(focus_ - 1);
            else if (hasSelection()) anchor_ = focus_ = selectionStart();
            else anchor_ = focus_ = Clamp(focus_ - 1);
            break;
        case Key::Right:
            if (shift) focus_ = Clamp(focus_ + 1);
            else if (hasSelection()) anchor_ = focus_ = selectionEnd();
            else anchor_ = focus_ = Clamp(focus_ + 1);
            break;
        case Key::Home: MoveTextStart(shift); break;
        case Key::End: MoveTextEnd(shift); break;
        case Key::SelectAll: SelectAll(); break;
        case Key::Return:
            // SingleLine and MultiLineSubmit both finish here, even in a read-only field.
            if (lineType_ != LineType::MultiLineNewline) return Result::Finish;
            Insert(U'\n');
            break;
        case Key::Escape: return Result::Cancel;
    }
    return Result::Continue;
}

InputFieldEditor::Result InputFieldEditor::Type(std::string_view utf8) {
    for (char32_t ch : render::DecodeUtf8(utf8)) {
        Result r = Result::Continue;
        if (ch == U'\b') r = Press(Key::Backspace);
        else if (ch == U'\n' || ch == U'\r') r = Press(Key::Return);
        else if (ch >= 0x20 && ch != 0x7F) Insert(ch);
        // The rest of the input is dropped: "ab\ncd" in a single-line field inserts "ab" and
        // answers Finish. A character refused by Insert does not stop the loop.
        if (r != Result::Continue) return r;
    }
    return Result::Continue;
}

}  // namespace engine
