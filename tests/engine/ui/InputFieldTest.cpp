// InputField as a component: focus through the event system, keys and text
// from Input (and from a headless input script), its events, documents and
// scripts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/assets/ObjectDocument.h"
#include "engine/host/InputScript.h"
#include "engine/input/Input.h"
#include <lua.hpp>

#include "engine/lua/Binder.h"
#include "engine/lua/LuaState.h"
#include "engine/ui/InputField.h"
#include "events/EventTestSupport.h"
#include "support/DocumentBuilder.h"
#include "support/LuaScripts.h"

namespace engine {
namespace {

using CT = InputField::ContentType;

// Fixture with one InputField in a box that covers (120, 120), and a second box at (400, 100) to
// press outside the field. It sets no Text on the field, so these tests look at the component's
// own state. Both events are recorded in order.
class InputFieldTest : public EventSystemTest {
protected:
    void SetUp() override {
        EventSystemTest::SetUp();
        fieldObject = Box("Field", {100, 100, 200, 40});
        field = fieldObject->AddComponent<InputField>();
        field->onValueChanged.AddListener([this](const std::string& s) { changes.push_back(s); });
        field->onEndEdit.AddListener([this](const std::string& s) { ends.push_back(s); });
        Box("Elsewhere", {400, 100, 50, 50});
    }
    // Press and release go into separate frames, so the field sees the key go down in one and up
    // in the next.
    void Key(KeyCode key) {
        Input::state().Push(KeyEvent{key, true});
        Step();
        Input::state().Push(KeyEvent{key, false});
        Step();
    }
    // Text arrives on its own path, apart from key events, and is read in the frame that follows.
    void Typed(const std::string& text) {
        Input::state().PushText(text);
        Step();
    }
    // Takes focus by selecting the object in the event system, without a pointer press that would
    // also place the caret.
    void Focus() {
        system->SetSelectedGameObject(fieldObject);
        Step();
    }

    GameObject* fieldObject = nullptr;
    InputField* field = nullptr;
    std::vector<std::string> changes, ends;
};

// "Miaa" loses its last letter to backspace, the caret steps left to stand before the "a", and "r"
// makes it "Mira". Return then ends the edit, so the later "ignored" reaches no focused field and
// changes nothing.
TEST_F(InputFieldTest, AnInputScriptTypesIntoTheTappedField) {
    InputScriptPlayer player(ParseInputScript(
        "0.05 down 120 120\n"
        "0.10 up   120 120\n"
        "0.20 text \"Miaa\"\n"
        "0.25 key down backspace\n"
        "0.30 key up backspace\n"
        "0.35 key down left\n"
        "0.40 key up left\n"
        "0.45 text \"r\"\n"
        "0.50 key down return\n"
        "0.55 key up return\n"
        "0.60 text \"ignored\"\n"));
    const double start = rt().runtime().time().unscaledTime;
    bool focusedAfterTap = false;
    for (int frame = 0; frame < 45; ++frame) {
        // The script's clock starts at 0, so the start time is taken off. One frame is added
        // because the events are fed before the Step that moves the time on.
        player.Feed(Input::state(), rt().runtime().time().unscaledTime - start + TestRuntime::kFrameDelta);
        Step();
        // Focus has to be sampled midway, after the tap and before the text: by the end of the
        // script Return has taken it away again.
        if (frame == 8) focusedAfterTap = field->isFocused();
    }
    EXPECT_TRUE(player.finished());
    EXPECT_TRUE(focusedAfterTap);
    EXPECT_EQ(field->text(), "Mira");
    EXPECT_EQ(changes, (std::vector<std::string>{"M", "Mi", "Mia", "Miaa", "Mia", "Mira"}));
    EXPECT_EQ(ends, (std::vector<std::string>{"Mira"})) << "Return ends the edit once";
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(system->currentSelectedGameObject(), fieldObject) << "still selected, no longer editing";
}

TEST_F(InputFieldTest, FocusSelectsAllAndTypingReplacesIt) {
    field->set_text("old name");
    changes.clear();
    Focus();
    ASSERT_TRUE(field->isFocused());
    EXPECT_EQ(field->selectedText(), "old name");
    // Focus selected the old name, so "B" replaces all of it and "o" follows.
    Typed("Bo");
    EXPECT_EQ(field->text(), "Bo");

    // Shift + Home selects back to the start; Ctrl + A selects all.
    Input::state().Push(KeyEvent{KeyCode::LeftShift, true});
    Key(KeyCode::Home);
    Input::state().Push(KeyEvent{KeyCode::LeftShift, false});
    EXPECT_EQ(field->selectedText(), "Bo");
    // End drops the selection made by Home; otherwise the check after Ctrl + A would pass even if
    // the shortcut did nothing.
    Key(KeyCode::End);
    Input::state().Push(KeyEvent{KeyCode::LeftControl, true});
    // Control, A and the typed "a" all arrive in one frame. If the character were taken as text it
    // would replace the selection, and the field would read "a".
    Input::state().Push(KeyEvent{KeyCode::A, true});
    Input::state().PushText("a");  // a shortcut types nothing
    Step();
    Input::state().Push(KeyEvent{KeyCode::A, false});
    Input::state().Push(KeyEvent{KeyCode::LeftControl, false});
    Step();
    EXPECT_EQ(field->text(), "Bo");
    EXPECT_EQ(field->selectedText(), "Bo");
    Key(KeyCode::Delete);
    EXPECT_EQ(field->text(), "");
}

TEST_F(InputFieldTest, EscapeRestoresTheTextFromWhenFocusBegan) {
    field->set_text("keep");
    Focus();
    // Focus selects all, so this replaces "keep" entirely before Escape brings it back. onEndEdit
    // then carries the restored text, not the abandoned one.
    Typed("gone");
    Key(KeyCode::Escape);
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(field->text(), "keep");
    EXPECT_EQ(ends, (std::vector<std::string>{"keep"}));
}

TEST_F(InputFieldTest, PressingElsewhereEndsTheEditAndAPressPlacesTheCaret) {
    ClickAt(120, 120);
    ASSERT_TRUE(field->isFocused());
    Typed("abc");
    Key(KeyCode::LeftArrow);
    // The arrow left the caret at 2, so a caret at 3 shows that the press moved it. The press also
    // selects nothing, unlike gaining focus through selection.
    ClickAt(130, 120);  // a press on the focused field moves the caret
    EXPECT_TRUE(field->isFocused());
    EXPECT_EQ(field->caretPosition(), 3);
    EXPECT_FALSE(field->hasSelection());
    ClickAt(420, 120);
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(ends, (std::vector<std::string>{"abc"}));
    ClickAt(430, 120);
    EXPECT_EQ(ends.size(), 1u) << "ended once";

    // Disabling a focused field ends its edit too.
    ClickAt(120, 120);
    // No Step follows: the edit ends, with its event, during the call itself.
    field->set_enabled(false);
    EXPECT_EQ(ends.size(), 2u);
}

TEST_F(InputFieldTest, ContentTypeAndLimitApplyToTypedText) {
    struct Case {
        CT type;
        int limit;
        std::string typed, text, shown;
    };
    // Refused characters do not use up the limit: in "12x345" the "x" is dropped, "1234" fills the
    // four places and "5" is refused. The masked forms have one asterisk per character, "ä"
    // included.
    const Case cases[] = {
        {CT::IntegerNumber, 0, "12ab3", "123", "123"},
        {CT::Standard, 4, "abcdef", "abcd", "abcd"},
        {CT::Password, 0, "pässword", "pässword", "********"},
        {CT::Pin, 4, "12x345", "1234", "****"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The last case's edit is ended before its text and settings are replaced, so the new case
        // does not start in the middle of it.
        field->DeactivateInputField();
        field->set_text("");
        field->set_contentType(c.type);
        field->set_characterLimit(c.limit);
        // A field that stops editing can stay the selected object, so the selection is cleared to
        // make Focus select it anew.
        system->SetSelectedGameObject(nullptr);
        Focus();
        Typed(c.typed);
        EXPECT_EQ(field->text(), c.text);
        EXPECT_EQ(field->displayText(), c.shown);
    }
}

TEST_F(InputFieldTest, MultiLineNewlineTakesReturnAsANewline) {
    field->set_lineType(InputField::LineType::MultiLineNewline);
    Focus();
    Typed("a");
    // The same key that ends a single-line edit goes into the text here, so the field stays
    // focused and onEndEdit is not raised.
    Key(KeyCode::Return);
    Typed("b");
    EXPECT_TRUE(field->isFocused());
    EXPECT_EQ(field->text(), "a\nb");
    EXPECT_TRUE(ends.empty());
}

TEST_F(InputFieldTest, CaretBlinksOnUnscaledTime) {
    field->set_caretBlinkRate(2);  // 0.5 s a blink: shown for 0.25 s
    // With scaled time standing still, only unscaled time can make the caret blink.
    Time::set_timeScale(0);
    ClickAt(120, 120);
    EXPECT_TRUE(field->caretVisible());
    // 0.3 s lies past the shown 0.25 s and before the next blink at 0.5 s, so the caret is in its
    // hidden half.
    rt().StepSeconds(0.3);
    EXPECT_FALSE(field->caretVisible());
    Typed("x");  // an edit shows it again
    EXPECT_TRUE(field->caretVisible());
    // A rate of 0 stops the blinking and keeps the caret shown, even after the same 0.3 s that hid
    // it before.
    field->set_caretBlinkRate(0);
    rt().StepSeconds(0.3);
    EXPECT_TRUE(field->caretVisible());
    // The time scale is global, so it is put back for the tests that run after this one.
    Time::set_timeScale(1);
}

TEST_F(InputFieldTest, LoadsFromADocument) {
    // The text must come out as if the type and the limit were set before it: "12a345" loses the
    // "a" and is then cut to "123". Being read-only does not keep the document from filling the
    // field.
    const Json doc = DocumentOf({ObjectDraft("Age").With(
        "InputField", {{"contentType", "IntegerNumber"}, {"characterLimit", 3}, {"text", "12a345"},
                       {"caretBlinkRate", 1.5}, {"readOnly", true}})});
    auto roots = ObjectDocument::Load(doc, nullptr, nullptr, DocumentOptions{"age.prefab", {}});
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(log().ErrorCount(), 0);
    auto* f = roots[0]->GetComponent<InputField>();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->contentType(), CT::IntegerNumber);
    // The document does not give a line type; this one follows from IntegerNumber.
    EXPECT_EQ(f->lineType(), InputField::LineType::SingleLine);
    EXPECT_EQ(f->characterLimit(), 3);
    EXPECT_EQ(f->text(), "123") << "validated and cut to the limit";
    EXPECT_FLOAT_EQ(f->caretBlinkRate(), 1.5f);
    EXPECT_TRUE(f->readOnly());
}

// Adds a Lua state to the fixture, with the field as the global "field".
class LuaInputField : public InputFieldTest {
protected:
    // The base runs first because it creates the field that is pushed here. lua_setglobal pops the
    // pushed value, which leaves the stack balanced.
    void SetUp() override {
        InputFieldTest::SetUp();
        lua = std::make_unique<LuaState>();
        lua::Push(lua->raw(), field);
        lua_setglobal(lua->raw(), "field");
    }
    // The Lua state closes before the base tears down, while the field that its global refers to
    // still exists.
    void TearDown() override {
        lua.reset();
        InputFieldTest::TearDown();
    }
    void Script(const std::string& code) { luatest::Script(*lua, code); }
    std::unique_ptr<LuaState> lua;
};

// The script runs without a frame in between, so activating, moving the caret and deactivating
// must each take effect at once. MoveTextEnd(true) extends the selection from the anchor at 0 to
// 2. The validator compares codes, hence string.byte.
TEST_F(LuaInputField, ScriptsListenValidateAndEdit) {
    Script(R"(
        ended = {}
        field.onEndEdit:AddListener(function(t) ended[#ended + 1] = t end)
        field.onValidateInput = function(text, index, ch)
            if ch == string.byte("!") then return 0 end
            return ch
        end
        field.contentType = InputField.ContentType.Alphanumeric
        assert(field.characterValidation == InputField.CharacterValidation.Alphanumeric)
        field.text = "hi!"
        assert(field.text == "hi", field.text)
        field:ActivateInputField()
        assert(field.isFocused)
        field:MoveTextStart(false)
        assert(field.caretPosition == 0)
        field:MoveTextEnd(true)
        assert(field.selectionAnchorPosition == 0 and field.selectionFocusPosition == 2)
        field:DeactivateInputField()
        assert(#ended == 1 and ended[1] == "hi")
    )");
}

}  // namespace
}  // namespace engine
