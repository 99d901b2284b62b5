// The input field's editing core: typing, keys, selection, validation,
// limits and its events, without drawing or devices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/InputFieldEditor.h"
#include "support/RuntimeTest.h"

namespace engine {
namespace {

using Editor = InputFieldEditor;
using Key = Editor::Key;
using Result = Editor::Result;
using CT = Editor::ContentType;
using CV = Editor::CharacterValidation;

// Fixture that records the text sent with each onValueChanged and onEndEdit event, in order, so a
// test can compare the whole sequence and catch an extra or lost event.
class InputFieldEditorTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        ed.onValueChanged.AddListener([this](const std::string& s) { changes.push_back(s); });
        ed.onEndEdit.AddListener([this](const std::string& s) { ends.push_back(s); });
    }
    Editor ed;
    std::vector<std::string> changes, ends;
};

// Keys that find nothing to erase or no room to move leave the text and the caret alone and raise
// no change event.
TEST_F(InputFieldEditorTest, TypingInsertsAtTheCaretAndKeysEdit) {
    ed.Begin();
    EXPECT_EQ(ed.Type("helo"), Result::Continue);
    EXPECT_EQ(ed.caretPosition(), 4);
    // Left takes the caret from 4 to 3, so the "l" goes in between "hel" and "o" and leaves the
    // caret at 4 again.
    ed.Press(Key::Left);
    ed.Type("l");
    EXPECT_EQ(ed.text(), "hello");
    EXPECT_EQ(ed.caretPosition(), 4);
    ed.Type("\b");  // Backspace typed in the text
    EXPECT_EQ(ed.text(), "helo");
    ed.Press(Key::Delete);
    EXPECT_EQ(ed.text(), "hel");
    ed.Press(Key::Home);
    ed.Press(Key::Backspace);  // nothing before the start
    ed.Press(Key::Left);
    EXPECT_EQ(ed.caretPosition(), 0);
    ed.Press(Key::End);
    ed.Press(Key::Delete);  // nothing after the end
    ed.Press(Key::Right);
    EXPECT_EQ(ed.caretPosition(), 3);
    // One event for each character rather than for each Type call: "helo" gives four, then one
    // each for the inserted "l", the Backspace and the Delete. The keys pressed at the two ends
    // add none.
    EXPECT_EQ(changes, (std::vector<std::string>{"h", "he", "hel", "helo", "hello", "helo", "hel"}));

    // Code points, not bytes.
    ed.Type("ö❤");
    // Left steps over the whole heart and Backspace removes the whole "ö", though both take
    // several bytes in UTF-8. A caret counted in bytes would split a character here.
    ed.Press(Key::Left);
    ed.Press(Key::Backspace);
    EXPECT_EQ(ed.text(), "hel❤");
    EXPECT_EQ(ed.length(), 4);
}

TEST_F(InputFieldEditorTest, ShiftSelectsAndTypingReplacesTheSelection) {
    ed.SetTextWithoutNotify("hello world");
    ed.set_caretPosition(11);
    // With shift held only the focus moves, 11 down to 6, while the anchor stays at 11. The focus
    // may therefore lie before the anchor, and selectedText still reads in text order.
    for (int i = 0; i < 5; ++i) ed.Press(Key::Left, true);
    EXPECT_EQ(ed.selectedText(), "world");
    EXPECT_EQ(ed.selectionAnchorPosition(), 11);
    EXPECT_EQ(ed.selectionFocusPosition(), 6);
    ed.Type("there");
    EXPECT_EQ(ed.text(), "hello there");
    EXPECT_FALSE(ed.hasSelection());

    // Left / Right collapse a selection to its ends.
    ed.Press(Key::Home, true);
    EXPECT_EQ(ed.selectedText(), "hello there");
    // The selection runs from anchor 11 back to focus 0. Right goes to its right end, 11, and not
    // one step on from the focus, which would give 1.
    ed.Press(Key::Right);
    EXPECT_EQ(ed.caretPosition(), 11);
    ed.set_caretPosition(2);
    ed.Press(Key::End, true);
    // The mirror case: the focus is at 11 and Left goes to the left end, 2, instead of 10.
    ed.Press(Key::Left);
    EXPECT_EQ(ed.caretPosition(), 2);

    // Backspace and Delete take the selection only.
    ed.Press(Key::SelectAll);
    EXPECT_EQ(ed.selectedText(), "hello there");
    ed.Press(Key::Backspace);
    EXPECT_EQ(ed.text(), "");
    ed.SetTextWithoutNotify("abcd");
    ed.set_caretPosition(1);
    // Selects just the "b". If Delete also took the character after the selection, "ad" would be
    // left instead of "acd".
    ed.Press(Key::Right, true);
    ed.Press(Key::Delete);
    EXPECT_EQ(ed.text(), "acd");
    EXPECT_EQ(ed.caretPosition(), 1);
}

TEST_F(InputFieldEditorTest, CharacterLimitRefusesAndCuts) {
    ed.set_characterLimit(3);
    ed.Type("abcdef");
    EXPECT_EQ(ed.text(), "abc");
    // A selection makes room for its replacement.
    ed.set_selectionAnchorPosition(0);
    // Anchor 0 and focus 1 select the "a". The text is already at its limit of 3, so the insert
    // can succeed only if the selected character stops counting first.
    ed.set_selectionFocusPosition(1);
    EXPECT_TRUE(ed.Insert(U'X'));
    EXPECT_EQ(ed.text(), "Xbc");
    ed.set_text("123456");
    EXPECT_EQ(ed.text(), "123");
    // A limit of 0 means no limit, so a fourth character fits.
    ed.set_characterLimit(0);
    ed.MoveTextEnd(false);
    ed.Type("4");
    EXPECT_EQ(ed.text(), "1234");
    // Lowering the limit cuts text that is already there, and the caret, which stood at 4, comes
    // back to the new end at 2.
    ed.set_characterLimit(2);
    EXPECT_EQ(ed.text(), "12");
    EXPECT_EQ(ed.caretPosition(), 2);
}

TEST_F(InputFieldEditorTest, ValidationByContentType) {
    struct Case {
        CT type;
        std::string typed, expected;
    };
    // The rules depend on what is already in the text. A minus counts only at the start and a
    // decimal point only once. Name drops leading and doubled spaces and second apostrophes and
    // capitalises the start of each word. EmailAddress refuses a leading @, a second @, a dot
    // right after a dot, and the space.
    const Case cases[] = {
        {CT::Standard, "a1 -.@", "a1 -.@"},
        {CT::IntegerNumber, "-12a-3.4", "-1234"},
        {CT::DecimalNumber, "-1.2.3x", "-1.23"},
        {CT::Pin, "12ab34", "1234"},
        {CT::Alphanumeric, "ab 1_2!C", "ab12C"},
        {CT::Name, "  mary  o'neil''x", "Mary O'neilx"},
        {CT::EmailAddress, "@mia..k@x@y.org ", "mia.k@xy.org"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // A new editor for each case, since text left from the previous one would change what the
        // rules accept.
        Editor e;
        e.set_contentType(c.type);
        e.Type(c.typed);
        EXPECT_EQ(e.text(), c.expected);
        // set_text goes through the same validation.
        Editor s;
        s.set_contentType(c.type);
        s.set_text(c.typed);
        EXPECT_EQ(s.text(), c.expected);
    }

    // Nothing goes in front of a leading minus.
    Editor e;
    e.set_contentType(CT::IntegerNumber);
    e.Type("-5");
    e.set_caretPosition(0);
    // A refused character is reported by the return value and leaves the text as it was.
    EXPECT_FALSE(e.Insert(U'1'));
    EXPECT_EQ(e.text(), "-5");
}

TEST_F(InputFieldEditorTest, ContentTypeSetsLineInputAndValidation) {
    struct Case {
        CT type;
        Editor::LineType line;
        Editor::InputType input;
        CV validation;
    };
    using LT = Editor::LineType;
    using IT = Editor::InputType;
    // Standard and Autocorrected expect MultiLineNewline because they leave the line type as they
    // find it, while the other types listed force SingleLine.
    const Case cases[] = {
        {CT::Standard, LT::MultiLineNewline, IT::Standard, CV::None},
        {CT::Autocorrected, LT::MultiLineNewline, IT::AutoCorrect, CV::None},
        {CT::IntegerNumber, LT::SingleLine, IT::Standard, CV::Integer},
        {CT::DecimalNumber, LT::SingleLine, IT::Standard, CV::Decimal},
        {CT::Alphanumeric, LT::SingleLine, IT::Standard, CV::Alphanumeric},
        {CT::Name, LT::SingleLine, IT::Standard, CV::Name},
        {CT::EmailAddress, LT::SingleLine, IT::Standard, CV::EmailAddress},
        {CT::Password, LT::SingleLine, IT::Password, CV::None},
        {CT::Pin, LT::SingleLine, IT::Password, CV::Integer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        Editor e;
        e.set_lineType(LT::MultiLineNewline);  // single line types take it back
        e.set_contentType(c.type);
        EXPECT_EQ(e.lineType(), c.line);
        EXPECT_EQ(e.inputType(), c.input);
        EXPECT_EQ(e.characterValidation(), c.validation);
    }
    // Changing a part by hand makes the type Custom.
    Editor e;
    e.set_contentType(CT::IntegerNumber);
    // IntegerNumber implies a single line, so another line type no longer fits it. Standard
    // prescribes no line type, which is why the same call below leaves it Standard until the
    // validation changes.
    e.set_lineType(LT::MultiLineSubmit);
    EXPECT_EQ(e.contentType(), CT::Custom);
    e.set_contentType(CT::Standard);
    e.set_lineType(LT::MultiLineSubmit);
    EXPECT_EQ(e.contentType(), CT::Standard);
    e.set_characterValidation(CV::Integer);
    EXPECT_EQ(e.contentType(), CT::Custom);

    // Setting the parts a type already has keeps it, as reading back a
    // written document does.
    Editor p;
    // The values set below are the ones Password already implies. What counts is whether a part
    // differs from the type, not that its setter was called.
    p.set_contentType(CT::Password);
    p.set_lineType(LT::SingleLine);
    p.set_inputType(IT::Password);
    p.set_characterValidation(CV::None);
    EXPECT_EQ(p.contentType(), CT::Password);
}

TEST_F(InputFieldEditorTest, PasswordShowsAsterisksAndKeepsTheText) {
    ed.set_contentType(CT::Password);
    ed.Type("sëcret");
    EXPECT_EQ(ed.text(), "sëcret");
    // One asterisk stands for each code point, so the two-byte "ë" does not add a seventh.
    EXPECT_EQ(ed.displayText(), "******");
}

TEST_F(InputFieldEditorTest, ReturnAndEscapeEndTheEditOnce) {
    ed.SetTextWithoutNotify("old");
    // Typing goes in at the caret, so it is put after "old" before the edit begins.
    ed.MoveTextEnd(false);
    ed.Begin();
    ed.Type("er");
    // The newline ends the call with Finish: "x" is in, the newline is not inserted, and "y" is
    // not reached.
    EXPECT_EQ(ed.Type("x\ny"), Result::Finish) << "typing stops at Return";
    EXPECT_EQ(ed.text(), "olderx");
    ed.End(false);
    // A second End without a new Begin raises no further event, so a caller may end an edit from
    // more than one place.
    ed.End(false);
    EXPECT_EQ(ends, (std::vector<std::string>{"olderx"}));

    // Escape restores the text from when the edit began.
    changes.clear();
    // Begin takes the text to go back to, here "olderx". Selecting all and typing then replaces
    // it, so the restore has something to undo.
    ed.Begin();
    ed.Press(Key::SelectAll);
    ed.Type("new");
    EXPECT_EQ(ed.Press(Key::Escape), Result::Cancel);
    ed.End(true);
    EXPECT_EQ(ed.text(), "olderx");
    EXPECT_EQ(ends.back(), "olderx");
    EXPECT_EQ(changes.back(), "olderx") << "the restore is a change";

    // Multi-line: Return is a newline in MultiLineNewline, the end in
    // MultiLineSubmit; a single line drops newlines from set_text.
    struct Case {
        Editor::LineType line;
        Result result;
        std::string text;
    };
    using LT = Editor::LineType;
    // The same "a\nb" is typed each time. Continue means that the "b" after the newline went in
    // too; Finish means that typing stopped with "a".
    for (Case c : {Case{LT::MultiLineNewline, Result::Continue, "a\nb"}, Case{LT::MultiLineSubmit, Result::Finish, "a"},
                   Case{LT::SingleLine, Result::Finish, "a"}}) {
        Editor e;
        e.set_lineType(c.line);
        EXPECT_EQ(e.Type("a\nb"), c.result);
        EXPECT_EQ(e.text(), c.text);
    }
    Editor single;
    // Unlike typing, set_text does not stop at the newline but skips it and carries on, hence "ab"
    // and not "a".
    single.set_text("a\nb");
    EXPECT_EQ(single.text(), "ab");
}

TEST_F(InputFieldEditorTest, OnValidateInputDecidesEachCharacter) {
    std::vector<int> indices;
    // The callback gets the text so far, the index where the character would go and its code. It
    // returns the code to insert, which may differ from the one typed, or 0 to refuse it.
    ed.onValidateInput = [&](const std::string& text, int index, int ch) {
        indices.push_back(index);
        if (ch == 'x') return 0;
        (void)text;
        return ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch;
    };
    // Integer validation would refuse letters, so "ABC" can come out only if the callback replaces
    // it instead of running beside it.
    ed.set_contentType(CT::IntegerNumber);  // the callback takes over from validation
    ed.Type("abxc");
    EXPECT_EQ(ed.text(), "ABC");
    // The refused "x" at index 2 does not move the caret, so "c" is offered at index 2 as well.
    EXPECT_EQ(indices, (std::vector<int>{0, 1, 2, 2}));
}

TEST_F(InputFieldEditorTest, ReadOnlyMovesButDoesNotEdit) {
    ed.SetTextWithoutNotify("fixed");
    ed.set_readOnly(true);
    ed.set_caretPosition(5);
    ed.Type("abc\b");
    ed.Press(Key::Left);
    // After Left the caret is at 4, where Delete would take the "d" if the field could be edited.
    ed.Press(Key::Delete);
    EXPECT_EQ(ed.text(), "fixed");
    EXPECT_EQ(ed.caretPosition(), 4);
    EXPECT_TRUE(changes.empty());
}

}  // namespace
}  // namespace engine
