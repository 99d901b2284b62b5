// InputField linked to a Text on a real canvas: what the Text shows, the
// placeholder, presses that place the caret from the laid-out characters,
// the scrolling window of a single line, held keys on the manual clock, and
// the caret and selection in a rendered frame.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "controls/ControlsTestSupport.h"
#include "engine/assets/ObjectDocument.h"
#include "engine/host/InputScript.h"
#include "engine/lua/Binder.h"
#include "engine/lua/LuaState.h"
#include "engine/time/Time.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "support/DocumentBuilder.h"
#include "support/LuaScripts.h"

namespace engine::controlstest {
namespace {

using canvastest::Near;
using canvastest::Str;

// Must be wider than the 130 units of the Text. It is plain ASCII, so character positions such as
// drawStart can be used directly as byte offsets in substr.
constexpr const char* kLong = "The quick brown fox jumps over the lazy dog";

// A field at screen (10, 40)..(150, 70) with a black Text at (15, 45)..
// (145, 65) and a grey placeholder Text at the same place.
class InputFieldText : public ControlsFixture {
protected:
    // The placeholder and the Text are children of the field's image, so their (5, 5) offset puts
    // both at (15, 45) on screen. The last Step lays them out before a test reads any positions.
    void SetUp() override {
        ControlsFixture::SetUp();
        Image* back = MakeGraphic(canvas, "Field", {10, 40, 140, 30});
        field = back->gameObject()->AddComponent<InputField>();
        placeholder = MakeGraphic<Text>(back, "Placeholder", {5, 5, 130, 20}, Color(0.5f, 0.5f, 0.5f, 1));
        placeholder->set_text("Name...");
        text = MakeGraphic<Text>(back, "Text", {5, 5, 130, 20}, Color::black());
        field->set_textComponent(text);
        field->set_placeholder(placeholder);
        field->set_caretBlinkRate(0);  // always shown while focused
        Step();
    }
    // Screen point of caret boundary `i` of what the Text shows, `dx` to
    // its right, in the middle of its line.
    Vector2 ScreenOf(int i, float dx = 0) {
        // Reads the layout the Text last made, so a Step has to come between a change of text and
        // this call. The index counts from the start of the shown text, not of the field's full
        // text.
        const TextGenerator& g = text->cachedTextGenerator();
        const UICharInfo& c = g.characters()[i];
        // The last line that starts at or before `i` holds it. For "ab\ncd" the lines start at 0
        // and 3, so boundary 2 is on the first line and 3 on the second.
        int line = 0;
        for (int k = 0; k < g.lineCount(); ++k)
            if (g.lines()[k].startCharIdx <= i) line = k;
        const UILineInfo& l = g.lines()[line];
        // (15, 45) is the Text's lower left corner on screen, with y going up: half the height is
        // taken off the line's top to reach its middle. The fixed corner holds as long as a test
        // resizes the Text without moving it.
        return {15 + c.cursorPos.x + dx, 45 + l.topY - l.height / 2};
    }
    void PressAt(Vector2 p) { ClickAt(p.x, p.y); }
    // The width the Text's font gives `s` on one line.
    float WidthOf(const std::string& s) {
        TextGenerator g;
        TextGenerationSettings settings = text->GetGenerationSettings({0, 0});
        settings.horizontalOverflow = HorizontalWrapMode::Overflow;
        return g.GetPreferredWidth(s, settings);
    }
    void Typed(const std::string& s) {
        Input::state().PushText(s);
        Step();
    }

    InputField* field = nullptr;
    Text* text = nullptr;
    Text* placeholder = nullptr;
};

// "Mia" loses its "a" to backspace and "ra" completes "Mira". The field pushes its text to the
// linked Text and switches the placeholder off as soon as there is something to show.
TEST_F(InputFieldText, TypingFromAnInputScriptShowsInTheTextAndHidesThePlaceholder) {
    EXPECT_TRUE(placeholder->enabled());
    EXPECT_EQ(text->text(), "");
    InputScriptPlayer player(ParseInputScript(
        "0.05 down 30 55\n"
        "0.10 up   30 55\n"
        "0.20 text \"Mia\"\n"
        "0.25 key down backspace\n"
        "0.30 key up backspace\n"
        "0.35 text \"ra\"\n"));
    const double start = rt().runtime().time().unscaledTime;
    for (int frame = 0; frame < 30; ++frame) {
        // The player gets the time at the end of the coming frame, counted from the start of the
        // test, since the Step after it is what moves the clock.
        player.Feed(Input::state(), rt().runtime().time().unscaledTime - start + TestRuntime::kFrameDelta);
        Step();
    }
    ASSERT_TRUE(player.finished());
    EXPECT_EQ(field->text(), "Mira");
    EXPECT_EQ(text->text(), "Mira");
    EXPECT_FALSE(placeholder->enabled());

    // Changing the type changes only what the Text shows; the field keeps the real characters.
    field->set_contentType(InputField::ContentType::Password);
    Step();
    EXPECT_EQ(text->text(), "****");
    EXPECT_EQ(field->text(), "Mira");
    field->set_text("");
    Step();
    EXPECT_EQ(text->text(), "");
    EXPECT_TRUE(placeholder->enabled()) << "an empty field shows its placeholder, focused or not";
}

TEST_F(InputFieldText, APressPutsTheCaretAtTheNearestCharacterBoundary) {
    field->set_text("abcdef");
    Step();
    struct Case {
        const char* what;
        int boundary;
        float dx;
        int caret;
    };
    // Half the width of the character after boundary 3. Just beyond that point boundary 4 is
    // nearer, which is the turning point the third case tests.
    const float half = text->cachedTextGenerator().characters()[3].charWidth / 2;
    // Presses outside the text are clamped: 3 to the left of the start gives 0, and 30 to the
    // right of the end gives 6.
    const Case cases[] = {
        {"just right of a boundary", 3, 1, 3},
        {"just left of a boundary", 3, -1, 3},
        {"past the middle of a character", 3, half + 1, 4},
        {"before the text", 0, -3, 0},
        {"right of the text", 6, 30, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PressAt(ScreenOf(c.boundary, c.dx));
        EXPECT_TRUE(field->isFocused());
        EXPECT_EQ(field->caretPosition(), c.caret);
    }

    // Lines of a multi-line field: the line under the pointer, and the end
    // of a line is before its newline.
    field->set_lineType(InputField::LineType::MultiLineNewline);
    // Comes after the change of line type, because a single-line field drops newlines from the
    // text it is given.
    field->set_text("ab\ncd");
    text->rectTransform()->set_sizeDelta({130, 40});  // screen y 45..85: two lines
    Step();
    ASSERT_EQ(text->cachedTextGenerator().lineCount(), 2);
    EXPECT_EQ(text->text(), "ab\ncd") << "a multi-line field shows all of its text";
    // Boundary 3 is the start of the second line, so a press there must not be taken for a place
    // on the first.
    PressAt(ScreenOf(3, 1));
    EXPECT_EQ(field->caretPosition(), 3);
    // Far to the right of "ab" the caret stops at 2, before the newline. Position 3 would put it
    // on the next line, away from the pointer.
    PressAt(ScreenOf(2, 40));
    EXPECT_EQ(field->caretPosition(), 2);
}

TEST_F(InputFieldText, ALongSingleLineShowsTheWindowThatHoldsTheCaret) {
    ASSERT_GT(WidthOf(kLong), 130.0f) << "the text must not fit";
    PressAt({30, 55});
    Typed(kLong);
    const std::string full = kLong;
    const int n = static_cast<int>(full.size());
    // After typing the caret is at the end, so the shown window must reach it, and its start has
    // moved right to make room.
    EXPECT_EQ(field->drawEnd(), n);
    ASSERT_GT(field->drawStart(), 0);
    const std::string window = full.substr(field->drawStart());
    EXPECT_EQ(text->text(), window);
    EXPECT_LE(WidthOf(window), 130.0f + 0.01f);
    // With one more character on the left the window would be too wide, so it is as long as it can
    // be and not merely short enough.
    EXPECT_GT(WidthOf(full.substr(field->drawStart() - 1)), 130.0f) << "as much as fits";
    EXPECT_EQ(text->cachedTextGenerator().lineCount(), 1);

    // A press at the right edge maps through the window.
    PressAt({144, 55});
    EXPECT_EQ(field->caretPosition(), n);
    PressAt({15, 55});
    EXPECT_EQ(field->caretPosition(), field->drawStart());

    // Home moves the caret out of the window on the left, so the window goes back to 0 and is now
    // cut at its right end.
    Tap(KeyCode::Home);
    EXPECT_EQ(field->drawStart(), 0);
    EXPECT_EQ(text->text(), full.substr(0, field->drawEnd()));
    EXPECT_EQ(text->text().rfind("The quick", 0), 0u);
    EXPECT_LT(field->drawEnd(), n);

    // Stepping right past the window's end moves it by as little as needed.
    const int end = field->drawEnd();
    // One position past the visible end. The window's end moves to exactly this caret, and
    // characters leave on the left to make room.
    field->set_caretPosition(end + 1);
    Step();
    EXPECT_EQ(field->drawEnd(), end + 1);
    EXPECT_GT(field->drawStart(), 0);

    // Erasing at the end pulls the text back in from the left.
    Tap(KeyCode::End);
    const int startAtEnd = field->drawStart();
    // Two erased characters leave free width at the right, which is filled with earlier text. If
    // the window kept its start, the line would show a gap though hidden text could fill it.
    Tap(KeyCode::Backspace);
    Tap(KeyCode::Backspace);
    EXPECT_LT(field->drawStart(), startAtEnd);
    EXPECT_EQ(field->drawEnd(), n - 2);

    // Unfocused, the field shows its start.
    ClickAt(155, 5);
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(field->drawStart(), 0);
}

TEST_F(InputFieldText, HeldKeysRepeatOnUnscaledTime) {
    PressAt({30, 55});
    // 26 letters and 10 digits put the caret at 36, far enough from the start that the repeats
    // below do not run into it.
    Typed("abcdefghijklmnopqrstuvwxyz0123456789");
    ASSERT_EQ(field->caretPosition(), 36);
    Time::set_timeScale(0);  // a paused game still edits
    Input::state().Push(KeyEvent{KeyCode::LeftArrow, true});
    Step();
    EXPECT_EQ(field->caretPosition(), 35) << "the press moves once";
    rt().StepSeconds(0.45);
    EXPECT_EQ(field->caretPosition(), 35) << "no repeat before 0.5 s";
    // The press itself moves once and the repeats from 0.5 to 1.0 s, 0.05 s apart, add 11. That
    // makes 12 moves, so the caret goes from 36 to 24.
    rt().StepSeconds(0.57);  // 1.02 s held: repeats at 0.5, 0.55 ... 1.0 s
    EXPECT_EQ(field->caretPosition(), 36 - 12);
    Input::state().Push(KeyEvent{KeyCode::LeftArrow, false});
    Step();
    // Twenty more repeats would fit in this second if the release did not stop them.
    rt().StepSeconds(1.0);
    EXPECT_EQ(field->caretPosition(), 24) << "released: no more moves";

    // Backspace repeats the same way; the window's own repeats of it do not
    // add to that.
    Input::state().Push(KeyEvent{KeyCode::Backspace, true});
    Step();
    EXPECT_EQ(field->text().size(), 35u);
    for (int i = 0; i < 10; ++i) {
        // The last flag marks a repeat sent by the window. If the field acted on these as well as
        // on its own timer, ten more characters would go.
        Input::state().Push(KeyEvent{KeyCode::Backspace, true, true});
        Step();
    }
    EXPECT_EQ(field->text().size(), 35u);
    Input::state().Push(KeyEvent{KeyCode::Backspace, false});
    Step();
    // The time scale outlives the test, so it is set back to normal.
    Time::set_timeScale(1);
}

// The caret and the selection share one graphic, placed right before the Text among its siblings
// so that the glyphs are drawn over it. It takes no raycasts, so presses go past it to the field.
TEST_F(InputFieldText, CaretAndSelectionAreDrawnJustBeforeTheText) {
    field->set_text("aaaa");
    field->set_customCaretColor(true);
    field->set_caretColor(Color::red());
    field->set_caretWidth(2);
    field->set_selectionColor(Color::blue());
    Step();
    InputFieldCaret* caret = field->caretGraphic();
    ASSERT_NE(caret, nullptr);
    EXPECT_EQ(caret->transform()->GetSiblingIndex() + 1, text->transform()->GetSiblingIndex());
    EXPECT_FALSE(caret->raycastTarget());

    // Up in the line, where lower-case glyphs do not reach.
    const UILineInfo& line = text->cachedTextGenerator().lines()[0];
    // Two units below the top of the line, above the lower-case glyphs, so the sampled colour
    // comes from the caret or the selection and not from a letter.
    const int top = static_cast<int>(45 + line.topY - 2);
    // Half a unit right of boundary 2, to land inside the caret, which is 2 wide.
    const int x = static_cast<int>(ScreenOf(2, 0.5f).x), y = top;
    EXPECT_FALSE(Near(Pixel(x, y), Color32(255, 0, 0, 255))) << "no caret while not focused";
    PressAt(ScreenOf(2, 1));
    ASSERT_EQ(field->caretPosition(), 2);
    // The tolerance of 40 allows for a caret edge that does not fall exactly on a pixel.
    EXPECT_TRUE(Near(Pixel(x, y), Color32(255, 0, 0, 255), 40)) << Str(Pixel(x, y));

    // The selection: blue behind the glyphs, up where lower-case letters do
    // not reach; no caret while it shows.
    field->set_selectionAnchorPosition(0);
    // Anchor 0 and focus 4 select all of "aaaa". The caret's old place at boundary 2 is now inside
    // the selection, so the red check there shows that the caret is gone.
    field->set_selectionFocusPosition(4);
    Step();
    const Vector2 mid = ScreenOf(1, 1);
    EXPECT_TRUE(Near(Pixel(static_cast<int>(mid.x), top), Color32(0, 0, 255, 255), 40))
        << Str(Pixel(static_cast<int>(mid.x), top));
    EXPECT_FALSE(Near(Pixel(x, top), Color32(255, 0, 0, 255), 40));
    const Vector2 after = ScreenOf(4, 6);
    EXPECT_FALSE(Near(Pixel(static_cast<int>(after.x), top), Color32(0, 0, 255, 255), 40)) << "past the selection";

    // The caret without a custom colour takes the Text's.
    field->set_caretPosition(2);
    field->set_customCaretColor(false);
    // The glyphs turn green too, but the sampled pixel is above them, so green there means that
    // the caret took the colour.
    text->set_color(Color::green());
    Step();
    EXPECT_TRUE(Near(Pixel(x, y), Color32(0, 255, 0, 255), 40)) << Str(Pixel(x, y));
}

TEST_F(InputFieldText, TheDrawnCaretBlinksAndSitsOnItsWrappedLine) {
    field->set_customCaretColor(true);
    field->set_caretColor(Color::red());
    field->set_caretWidth(2);
    field->set_lineType(InputField::LineType::MultiLineNewline);
    text->rectTransform()->set_sizeDelta({130, 60});  // screen y 45..105
    field->set_text("aaaa aaaa aaaa aaaa aaaa aaaa aaaa");
    Step();
    // A reference to the Text's own generator, so after later edits and a Step it describes the
    // new layout. Positions worked out from it earlier do not follow.
    const TextGenerator& g = text->cachedTextGenerator();
    ASSERT_GE(g.lineCount(), 2) << "the text must wrap";
    // The last entry of the generator is the boundary after the final character, so this press
    // lands at the end of the text.
    PressAt(ScreenOf(g.characterCount() - 1, 20));  // right of the last line's end
    ASSERT_EQ(field->caretPosition(), field->length());
    const UILineInfo& first = g.lines()[0];
    const UILineInfo& last = g.lines()[g.lineCount() - 1];
    const int x = static_cast<int>(ScreenOf(g.characterCount() - 1, 0.5f).x);
    const int lastTop = static_cast<int>(45 + last.topY - 2);
    // The same x is sampled on the first line too: a caret placed without regard to wrapping, or
    // stretched over all the lines, would show up there.
    const int firstTop = static_cast<int>(45 + first.topY - 2);
    const Color32 red(255, 0, 0, 255);
    EXPECT_TRUE(Near(Pixel(x, lastTop), red, 40)) << Str(Pixel(x, lastTop));
    EXPECT_FALSE(Near(Pixel(x, firstTop), red, 40)) << "only on its own line";

    field->set_caretBlinkRate(2);  // shown for the first 0.25 s of each 0.5 s
    // The edit starts the blink afresh, so the waits below count from a known moment. The caret
    // has moved right by one letter, hence the new x, while the line stays the same.
    Typed("a");
    const int endX = static_cast<int>(ScreenOf(g.characterCount() - 1, 0.5f).x);
    EXPECT_TRUE(Near(Pixel(endX, lastTop), red, 40));
    rt().StepSeconds(0.3);
    EXPECT_FALSE(Near(Pixel(endX, lastTop), red, 40)) << "the hidden half of the blink is drawn too";
    // 0.55 s after the edit, the second blink has begun 0.05 s earlier, so the caret is shown
    // again.
    rt().StepSeconds(0.25);
    EXPECT_TRUE(Near(Pixel(endX, lastTop), red, 40));
}

TEST_F(InputFieldText, LoadsLinkedFromADocumentAndCopiesKeepOneCaret) {
    // The field refers to its Text and its placeholder by the ids of children that come after it
    // in the document, so the links can be resolved only once those exist.
    const Json doc = DocumentOf(
        {ObjectDraft("Field")
             .Id(1)
             .With("RectTransform", {{"sizeDelta", {140, 30}}})
             .With("InputField", {{"text", "Zoë"}, {"textComponent", RefTo(2)}, {"placeholder", RefTo(3)},
                                  {"customCaretColor", true}})
             .Child(ObjectDraft("Text").Id(2).With("RectTransform", {{"sizeDelta", {130, 20}}}).With("Text"))
             .Child(ObjectDraft("Hint").Id(3).With("RectTransform").With("Text", {{"text", "Name"}}))});
    auto roots = ObjectDocument::Load(doc, nullptr, nullptr, DocumentOptions{"field.prefab", {}});
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(log().ErrorCount(), 0);
    // The loaded object has no canvas of its own. Passing false keeps its local placement instead
    // of its place in the world.
    roots[0]->transform()->SetParent(canvas->transform(), false);
    auto* f = roots[0]->GetComponent<InputField>();
    ASSERT_NE(f->textComponent(), nullptr);
    EXPECT_TRUE(f->customCaretColor());
    Step();
    EXPECT_EQ(f->textComponent()->text(), "Zoë");
    EXPECT_FALSE(f->placeholder()->enabled());

    // Counts carets among the direct children only, which is where the field puts its caret, next
    // to the Text.
    auto carets = [](GameObject* root) {
        int count = 0;
        for (Transform* child : root->transform()->children())
            if (child->gameObject()->GetComponent<InputFieldCaret>()) ++count;
        return count;
    };
    EXPECT_EQ(carets(roots[0]), 1);
    // Copied after the caret exists, so the copy already contains a caret object. Its field has to
    // adopt that one; making another would leave two.
    GameObject* copy = GameObject::Instantiate(roots[0], canvas->transform());
    Step();
    auto* cf = copy->GetComponent<InputField>();
    EXPECT_EQ(carets(copy), 1) << "the copy takes over the copied caret object";
    ASSERT_NE(cf->caretGraphic(), nullptr);
    // The copied caret must point to the copy's field. If it still pointed to the first one, it
    // would draw the wrong field's caret and selection.
    EXPECT_EQ(cf->caretGraphic()->field(), cf);
    EXPECT_EQ(cf->caretGraphic()->transform()->parent(), copy->transform());
    EXPECT_EQ(f->caretGraphic()->field(), f);

    // Destroys only the component, and its object lives on, so the caret has to be removed by the
    // field. Destruction is deferred, which is why frames run before the count.
    Object::Destroy(f);
    Step(2);
    EXPECT_EQ(carets(roots[0]), 0) << "the caret goes with its field";
}

TEST_F(InputFieldText, ScriptsLinkTheTextAndThePlaceholder) {
    // Undoes the links the fixture made, so that the script's own assignments are what the asserts
    // see.
    field->set_textComponent(nullptr);
    field->set_placeholder(nullptr);
    // Local to the test, so it closes at the end of the body, before the fixture takes down the
    // field and the label.
    LuaState lua;
    lua::Push(lua.raw(), field);
    lua_setglobal(lua.raw(), "field");
    lua::Push(lua.raw(), text);
    lua_setglobal(lua.raw(), "label");
    // One Text serves as both label and placeholder, so a single object shows the pushed text and
    // the hiding. ForceLabelUpdate does the work of a frame, since none runs while the script
    // does. The link is compared by instance id rather than by the Lua values.
    luatest::Script(lua, R"(
        field.textComponent = label
        field.placeholder = label
        assert(field.textComponent:GetInstanceID() == label:GetInstanceID())
        field.customCaretColor = true
        field.text = "hello"
        field:ForceLabelUpdate()
        assert(label.text == "hello", label.text)
        assert(not label.enabled, "the placeholder hides while there is text")
    )");
}

}  // namespace
}  // namespace engine::controlstest
