/*
 * Runs a text field on screen: it turns presses and keys into edits, shows the part of the text
 * that fits, and draws the caret or selection. Selection events and presses start and stop the
 * edit, and the update-selected event passes Input's keys and typed text to the inherited editor.
 * LateUpdate then compares the editor's state with the last shown state and, on a difference,
 * rewrites the Text and marks the caret graphic dirty. That graphic calls back into PopulateCaret
 * for its quads. The window [drawStart_, drawEnd_) links the two sides: positions in the whole
 * text minus drawStart_ are indices in the Text's generator, and pointer hits add it back.
 */
#include "engine/ui/InputField.h"

#include <algorithm>
#include <cmath>

#include "engine/core/FieldTable.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/render/text/Utf8.h"
#include "engine/time/Time.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/Text.h"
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
// The keys that repeat while held.
constexpr KeyBinding kRepeatingKeys[] = {
    {KeyCode::Backspace, InputFieldEditor::Key::Backspace}, {KeyCode::Delete, InputFieldEditor::Key::Delete},
    {KeyCode::LeftArrow, InputFieldEditor::Key::Left}, {KeyCode::RightArrow, InputFieldEditor::Key::Right}};
constexpr double kRepeatDelay = 0.5;
constexpr double kRepeatInterval = 0.05;
// A frame longer than this many repeats catches up no further.
constexpr int kMaxRepeatsPerFrame = 20;

// The line of generator character `index` (lines start at their first
// character).
int LineOf(const TextGenerator& g, int index) {
    const auto& lines = g.lines();
    int line = 0;
    for (int k = 1; k < static_cast<int>(lines.size()); ++k)
        if (lines[k].startCharIdx <= index) line = k;
    return line;
}
// One past the last character of `line`.
int LineEnd(const TextGenerator& g, int line) {
    const auto& lines = g.lines();
    return line + 1 < static_cast<int>(lines.size()) ? lines[line + 1].startCharIdx : g.characterCount() - 1;
}

void Quad(VertexHelper& vh, float x0, float y0, float x1, float y1, Color32 color) {
    // Read before the vertices are added, so the triangles point at this quad's own corners when a
    // selection puts several quads in one mesh.
    const int base = vh.currentVertCount();
    vh.AddVert({x0, y0, 0}, color, {0, 0});
    vh.AddVert({x1, y0, 0}, color, {1, 0});
    vh.AddVert({x1, y1, 0}, color, {1, 1});
    vh.AddVert({x0, y1, 0}, color, {0, 1});
    vh.AddTriangle(base, base + 1, base + 2);
    vh.AddTriangle(base + 2, base + 3, base);
}
}  // namespace

void InputFieldCaret::OnPopulateMesh(VertexHelper& vh) {
    // Cleared first, so a caret whose field is gone or not focused ends up with an empty mesh.
    vh.Clear();
    if (InputField* f = field_.get()) f->PopulateCaret(vh);
}

void InputField::set_textComponent(Text* t) {
    textComponent_ = t;
    labelDirty_ = true;
}

void InputField::set_placeholder(Graphic* g) {
    placeholder_ = g;
    // The placeholder is not part of LabelKey, so without this flag LateUpdate would not notice
    // the change.
    labelDirty_ = true;
}

void InputField::set_customCaretColor(bool v) {
    customCaretColor_ = v;
    MarkCaretDirty();
}

void InputField::set_caretWidth(int v) {
    // Clamped to 1..5: 0 becomes 1 and 9 becomes 5.
    caretWidth_ = v < 1 ? 1 : (v > 5 ? 5 : v);
    MarkCaretDirty();
}

void InputField::set_caretColor(Color v) {
    caretColor_ = v;
    MarkCaretDirty();
}

void InputField::set_selectionColor(Color v) {
    selectionColor_ = v;
    MarkCaretDirty();
}

void InputField::MarkCaretDirty() {
    if (InputFieldCaret* c = caret_.get()) c->SetVerticesDirty();
}

// Finds, adopts or creates the caret object, then aligns it with the Text. It runs every
// LateUpdate, so the steps below write only what differs.
void InputField::EnsureCaret() {
    Text* t = textComponent_.get();
    if (!t) return;
    Transform* textTransform = t->transform();
    Transform* parent = textTransform->parent();
    InputFieldCaret* caret = caret_.get();
    if (!caret && parent) {
        // A copied field finds the copy of its caret's object beside its
        // Text: the copy has no field yet.
        for (Transform* sibling : parent->children())
            if (auto* c = sibling->gameObject()->GetComponent<InputFieldCaret>(); c && !c->field()) caret = c;
    }
    if (!caret) {
        GameObject* go = GameObject::CreateWithTransform<RectTransform>(gameObject()->name() + " Input Caret");
        go->transform()->SetParent(parent, false);
        go->AddComponent<LayoutElement>()->set_ignoreLayout(true);
        caret = go->AddComponent<InputFieldCaret>();
    }
    // Claims a new or copied caret. Setting field_ also stops another field's sibling search from
    // taking it.
    if (caret->field_.get() != this) {
        caret->field_ = this;
        caret->set_raycastTarget(false);
        caret->SetVerticesDirty();
    }
    caret_ = caret;
    Transform* caretTransform = caret->transform();
    if (caretTransform->parent() != parent) caretTransform->SetParent(parent, false);
    if (parent) {
        const int textIndex = textTransform->GetSiblingIndex();
        const int caretIndex = caretTransform->GetSiblingIndex();
        // Taking the caret out from before the Text moves the Text down one index, so the target
        // depends on the side it comes from. With the Text at 3, a caret at 0 goes to 2 and the
        // Text stays at 3; a caret at 5 goes to 3 and pushes the Text to 4. Both end with the
        // caret directly before the Text.
        if (caretIndex != textIndex - 1) caretTransform->SetSiblingIndex(caretIndex < textIndex ? textIndex - 1 : textIndex);
    }
    // The Text's rect, so the quads share its local space.
    RectTransform* from = t->rectTransform();
    auto* to = dynamic_cast<RectTransform*>(caretTransform);
    if (!from || !to) return;
    if (to->anchorMin() != from->anchorMin()) to->set_anchorMin(from->anchorMin());
    if (to->anchorMax() != from->anchorMax()) to->set_anchorMax(from->anchorMax());
    if (to->pivot() != from->pivot()) to->set_pivot(from->pivot());
    if (to->sizeDelta() != from->sizeDelta()) to->set_sizeDelta(from->sizeDelta());
    if (to->anchoredPosition() != from->anchoredPosition()) to->set_anchoredPosition(from->anchoredPosition());
    if (to->localRotation() != from->localRotation()) to->set_localRotation(from->localRotation());
    if (to->localScale() != from->localScale()) to->set_localScale(from->localScale());
}

void InputField::UpdateLabel() {
    Text* t = textComponent_.get();
    // Handled before the Text is checked, so a field without a Text still switches its
    // placeholder.
    if (Graphic* p = placeholder_.get()) {
        const bool show = text().empty();
        if (p->enabled() != show) p->set_enabled(show);
    }
    if (!t) {
        drawStart_ = drawEnd_ = 0;
        return;
    }
    const std::u32string chars = render::DecodeUtf8(displayText());
    const int n = static_cast<int>(chars.size());
    RectTransform* rt = t->rectTransform();
    const Rect rect = rt ? rt->rect() : Rect{};
    if (multiLine()) {
        drawStart_ = 0;
        drawEnd_ = n;
    } else {
        // Measures on one unwrapped line at the Text's own font size; wrapping or best fit would
        // make differences between cursor positions useless as widths.
        TextGenerationSettings s = t->GetGenerationSettings(rect.size());
        s.horizontalOverflow = HorizontalWrapMode::Overflow;
        s.verticalOverflow = VerticalWrapMode::Overflow;
        s.resizeTextForBestFit = false;
        s.fontSize = t->fontSize();
        const float width = rect.width;
        // The window search reads entries 0 to n, so it needs exactly n + 1 of them. If measuring
        // fails, the count differs or the rect has no width, the whole text is shown.
        if (!measure_.Populate(chars, s) || measure_.characterCount() != n + 1 || width <= 0) {
            drawStart_ = 0;
            drawEnd_ = n;
        } else {
            const auto& c = measure_.characters();
            // Width of characters [a, b), taken from the cursor positions at both ends; the small
            // allowance keeps rounding from pushing out a character that just fits.
            auto fits = [&](int a, int b) { return c[b].cursorPos.x - c[a].cursorPos.x <= width + 0.01f; };
            // Largest end that fits from a. It returns a itself when not even one character fits,
            // which leaves an empty window.
            auto forward = [&](int a) {
                int b = a;
                while (b < n && fits(a, b + 1)) ++b;
                return b;
            };
            auto backward = [&](int b) {
                int a = b;
                while (a > 0 && fits(a - 1, b)) --a;
                return a;
            };
            const int caret = isFocused() ? caretPosition() : 0;
            // The text may have become shorter since the window was last set.
            drawStart_ = std::clamp(drawStart_, 0, n);
            // With ten characters 10 wide and a rect 50 wide, the window starts as [0, 5). A caret
            // at 7 makes 7 the end and gives [2, 7); a caret then at 1 gives [1, 6). If deleting
            // leaves 8 characters with the start at 5, the end is reached with room to spare and
            // the start pulls back to 3.
            if (fits(0, n)) {
                drawStart_ = 0;
                drawEnd_ = n;
            } else if (caret < drawStart_) {
                drawStart_ = caret;
                drawEnd_ = forward(drawStart_);
            } else {
                drawEnd_ = forward(drawStart_);
                if (caret > drawEnd_) {
                    drawEnd_ = caret;
                    drawStart_ = backward(drawEnd_);
                } else if (drawEnd_ == n) {
                    drawStart_ = backward(n);
                }
            }
        }
    }
    // The cut is made on decoded characters, so a multi-byte UTF-8 sequence is never split.
    t->set_text(drawStart_ == 0 && drawEnd_ == n ? displayText()
                                                 : render::EncodeUtf8(chars.substr(drawStart_, drawEnd_ - drawStart_)));
}

// Does the work of LateUpdate at once, without comparing against the last shown state.
void InputField::ForceLabelUpdate() {
    EnsureCaret();
    UpdateLabel();
    labelDirty_ = false;
    MarkCaretDirty();
}

void InputField::LateUpdate() {
    EnsureCaret();
    const Text* t = textComponent_.get();
    const RectTransform* rt = t ? t->rectTransform() : nullptr;
    // Compared in place: the text is copied only when something changed.
    const LabelKey& k = shown_;
    const Vector2 size = rt ? rt->rect().size() : Vector2{};
    // The text is compared last, so any cheaper difference skips the string comparison.
    const bool same = k.anchor == selectionAnchorPosition() && k.focus == selectionFocusPosition() &&
                      k.focused == isFocused() && k.password == (inputType() == InputType::Password) &&
                      k.multiLine == multiLine() && k.component == t && k.size == size && k.text == text();
    const bool visible = caretVisible();
    if (labelDirty_ || !same) {
        shown_ = LabelKey{text(), selectionAnchorPosition(), selectionFocusPosition(), isFocused(),
                          inputType() == InputType::Password, multiLine(), t, size};
        labelDirty_ = false;
        UpdateLabel();
        // A blink changes only the caret's mesh, so the label is left alone.
        MarkCaretDirty();
    } else if (visible != caretDrawnVisible_) {
        MarkCaretDirty();
    }
    caretDrawnVisible_ = visible;
}

void InputField::PopulateCaret(VertexHelper& vh) {
    Text* t = textComponent_.get();
    if (!t || !isFocused()) return;
    TextGenerator& g = t->cachedTextGenerator();
    const int count = g.characterCount();
    if (count == 0 || g.lineCount() == 0) return;
    const auto& chars = g.characters();
    const auto& lines = g.lines();
    // At least one line counts as visible, so a rect too short for a whole line still gets its
    // caret.
    const int visibleLines = std::max(g.visibleLineCount(), 1);
    // Maps a text position to a generator index. With drawStart_ at 2, position 7 becomes 5;
    // positions outside the window land on its edges, and the closing entry gives the caret a
    // place after the last character.
    auto shownIndex = [&](int position) { return std::clamp(position - drawStart_, 0, count - 1); };
    if (!hasSelection()) {
        if (!caretVisible()) return;
        const int i = shownIndex(caretPosition());
        const int line = LineOf(g, i);
        if (line >= visibleLines) return;
        const float x = chars[i].cursorPos.x;
        const float top = chars[i].cursorPos.y;
        const Color color = customCaretColor_ ? caretColor_ : t->color();
        Quad(vh, x, top - lines[line].height, x + static_cast<float>(caretWidth_), top, Color32(color));
        return;
    }
    // The focus may lie before the anchor, so the two are put in order first.
    const int s = shownIndex(std::min(selectionAnchorPosition(), selectionFocusPosition()));
    const int e = shownIndex(std::max(selectionAnchorPosition(), selectionFocusPosition()));
    const Color32 color(selectionColor_);
    // One quad for each line the selection touches. With lines starting at 0 and 6, a selection of
    // 4 to 8 gives [4, 6) and [6, 8).
    for (int line = LineOf(g, s); line < visibleLines && line < g.lineCount(); ++line) {
        const int a = std::max(s, lines[line].startCharIdx);
        const int b = std::min(e, LineEnd(g, line));
        if (a >= e) break;
        if (a >= b) continue;
        const float x0 = chars[a].cursorPos.x;
        // Uses the last selected character's own right edge, since the next entry may already
        // stand at the start of the following line.
        const float x1 = chars[b - 1].cursorPos.x + chars[b - 1].charWidth;
        const float top = lines[line].topY;
        Quad(vh, x0, top - lines[line].height, x1, top, color);
    }
}

void InputField::RestartBlink() { blinkStart_ = Time::unscaledTime(); }

// A rate of 0 returns before the division. At the default 0.85 the period is about 1.18 s, so the
// caret shows for about 0.59 s and hides for as long.
bool InputField::caretVisible() const {
    if (!isFocused() || hasSelection()) return false;
    if (caretBlinkRate_ <= 0) return true;
    const double period = 1.0 / caretBlinkRate_;
    return std::fmod(Time::unscaledTime() - blinkStart_, period) < period / 2;
}

// Does nothing when already focused, so a press that reaches it through OnSelect and again
// directly begins one edit.
void InputField::ActivateInputField() {
    if (isFocused() || !isActiveAndEnabled()) return;
    Begin();
    cancelled_ = false;
    if (!pressFocus_) SelectAll();
    RestartBlink();
}

void InputField::DeactivateInputField() {
    if (!isFocused()) return;
    // Copied and cleared before End, so a handler that End runs finds the flags already reset.
    const bool cancel = cancelled_;
    cancelled_ = false;
    pressFocus_ = false;
    set_caretPosition(caretPosition());
    End(cancel);
}

// Works in the Text's local space, where y grows upwards: first the line under the pointer, then
// the character on it.
int InputField::CaretPositionAt(const PointerEventData& eventData) const {
    Text* t = textComponent_.get();
    RectTransform* rt = t ? t->rectTransform() : nullptr;
    Vector2 local;
    if (!rt || !RectTransformUtility::ScreenPointToLocalPointInRectangle(rt, eventData.position(),
                                                                         eventData.pressEventCamera(), local))
        return length();
    // The Text shows what the last frame drew: the window the press saw.
    TextGenerator& g = t->cachedTextGenerator();
    if (g.characterCount() == 0 || g.lineCount() == 0) return length();
    const auto& chars = g.characters();
    const auto& lines = g.lines();
    const int visibleLines = std::max(g.visibleLineCount(), 1);
    int line = 0;
    while (line + 1 < visibleLines && local.y < lines[line].topY - lines[line].height) ++line;
    const int start = lines[line].startCharIdx;
    int end = LineEnd(g, line);
    // A line that a newline or a wrap ends takes the caret before its last
    // character; the next line starts after it.
    if (line + 1 < g.lineCount() && end > start) --end;
    // Used when the pointer is right of every character's middle. For a character at x 20 and 10
    // wide, 24 puts the caret before it and 26 after it.
    int index = end;
    for (int i = start; i < end; ++i) {
        if (local.x < chars[i].cursorPos.x + chars[i].charWidth * 0.5f) {
            index = i;
            break;
        }
    }
    return std::clamp(index + drawStart_, 0, length());
}

void InputField::OnPointerDown(PointerEventData& eventData) {
    if (eventData.button() != InputButton::Left || !isActiveAndEnabled()) return;
    if (EventSystem* system = eventData.eventSystem()) {
        // Set before selecting, because selecting can reach ActivateInputField through OnSelect,
        // which would otherwise select all of the text.
        pressFocus_ = true;
        system->SetSelectedGameObject(gameObject(), &eventData);
    }
    ActivateInputField();  // selected already: focus again after an end
    pressFocus_ = false;
    // Placed after focusing, so the press decides the caret even if focusing selected everything.
    set_caretPosition(CaretPositionAt(eventData));
    RestartBlink();
}

void InputField::OnSelect(BaseEventData&) { ActivateInputField(); }

void InputField::OnDeselect(BaseEventData&) { DeactivateInputField(); }

void InputField::OnDisable() {
    DeactivateInputField();
    // Forgets the held key, so it does not go on repeating when the field is enabled again.
    repeatKey_ = KeyCode::None;
    MarkCaretDirty();
}

void InputField::OnDestroy() {
    // The caret's object sits beside the Text, not under the field, so it has to be destroyed
    // separately.
    if (InputFieldCaret* c = caret_.get()) Object::Destroy(c->gameObject());
}

void InputField::RepeatHeldKey(bool shift, Result& result) {
    const InputState& in = Input::state();
    const double now = Time::unscaledTime();
    for (const KeyBinding& b : kRepeatingKeys) {
        // A new press takes over the repeat and only sets its time; the press itself is handled by
        // OnUpdateSelected, from the key table or from the typed text.
        if (in.GetKeyDown(b.code)) {
            repeatKey_ = b.code;
            repeatAt_ = now + kRepeatDelay;
            return;
        }
    }
    if (repeatKey_ == KeyCode::None) return;
    if (!in.GetKey(repeatKey_)) {
        repeatKey_ = KeyCode::None;
        return;
    }
    // The starting value is always replaced, since repeatKey_ is only ever set from this table.
    Key key = Key::Left;
    for (const KeyBinding& b : kRepeatingKeys)
        if (b.code == repeatKey_) key = b.key;
    // Catches up on repeats a long frame missed: with one due at 1.00 and now at 1.12, it presses
    // for 1.00, 1.05 and 1.10 and sets the next to 1.15. The tiny tolerance absorbs rounding from
    // adding the interval repeatedly.
    for (int n = 0; n < kMaxRepeatsPerFrame && result == Result::Continue && repeatAt_ <= now + 1e-9; ++n) {
        result = Press(key, shift);
        repeatAt_ += kRepeatInterval;
    }
    // Still behind after the cap, so the backlog is dropped rather than carried into later frames.
    if (repeatAt_ <= now) repeatAt_ = now + kRepeatInterval;
}

void InputField::OnUpdateSelected(BaseEventData& eventData) {
    if (!isFocused()) return;
    const InputState& in = Input::state();
    const bool shift = in.GetKey(KeyCode::LeftShift) || in.GetKey(KeyCode::RightShift);
    const bool ctrl = in.GetKey(KeyCode::LeftControl) || in.GetKey(KeyCode::RightControl) ||
                      in.GetKey(KeyCode::LeftCommand) || in.GetKey(KeyCode::RightCommand);
    // Kept to tell whether this event changed the text or moved the caret, which restarts the
    // blink so the caret is visible at once.
    const std::string before = text();
    const int caretBefore = caretPosition();
    Result result = Result::Continue;
    // Keys go in table order, before the repeats and the typed text; once a press ends the edit,
    // the remaining input of the frame is skipped.
    for (const KeyBinding& b : kEditingKeys) {
        if (result == Result::Continue && in.GetKeyDown(b.code)) result = Press(b.key, shift);
    }
    if (result == Result::Continue && ctrl && in.GetKeyDown(KeyCode::A)) Press(Key::SelectAll);
    if (result == Result::Continue) RepeatHeldKey(shift, result);
    if (result == Result::Continue) {
        std::string typed = in.inputString();
        // A held Backspace repeats here; the window's repeats would double it.
        if (in.GetKey(KeyCode::Backspace) && !in.GetKeyDown(KeyCode::Backspace))
            typed.erase(std::remove(typed.begin(), typed.end(), '\b'), typed.end());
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
    // Has to be set before DeactivateInputField, which reads it to choose between keeping and
    // cancelling the edit.
    if (result == Result::Cancel) cancelled_ = true;
    if (result != Result::Continue) DeactivateInputField();
}

}  // namespace engine
