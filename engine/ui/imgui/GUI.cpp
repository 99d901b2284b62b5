/*
 * Immediate-mode controls: a control is a function called again for each GUI event, which reacts
 * to input, draws on Repaint and answers its result at once. What must outlast a call lives in
 * GUIModule: the hot control that holds the pointer, the pressed cell and a scroll state per
 * control id. Ids are handed out in call order, so the same controls must run in the same order
 * for every event. BeginGroup and BeginScrollView open a group that the matching End call must
 * close, innermost first.
 */
#include "engine/ui/imgui/GUI.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/assets/Texture.h"
#include "engine/ui/imgui/GUIModule.h"

namespace engine {

using imgui::GroupKind;

namespace {

GUIModule& M() { return GUIModule::Get(); }

// A negative maximum counts as 0, because std::clamp is undefined when its upper bound lies below
// the lower one.
Vector2 Clamp(Vector2 v, Vector2 max) {
    return {std::clamp(v.x, 0.0f, std::max(0.0f, max.x)), std::clamp(v.y, 0.0f, std::max(0.0f, max.y))};
}

// The size of a bar across its length: the style's fixed size, else a
// usable default.
float BarSize(const GUIStyle& s, bool vertical) {
    const float fixed = vertical ? s.fixedWidth() : s.fixedHeight();
    return fixed > 0 ? fixed : 12.0f;
}

// The parts of a pressable control (a button's one part, a grid's cells)
// under the pointer at its press and at its release; -1 for none.
struct Release {
    int pressed, under;
};

// The pointer events every pressable control answers alike: a press over
// `r` on one of its parts (partUnder() >= 0) takes the hot control, a drag
// while held is used, and the release lets go. Answers the release of the
// hold; nothing for any other event.
template <typename PartUnder>
std::optional<Release> TrackPress(GUIModule& m, GUIEvent& e, int id, const Rect& r, PartUnder partUnder) {
    // Only the press looks at enabled: a control disabled while held still gets its release and
    // lets go.
    switch (e.type()) {
    case EventType::MouseDown:
        if (m.enabled && m.MouseOver(r)) {
            // A press inside r but on no part, such as the gap between two grid cells, is neither
            // taken nor used.
            if (const int part = partUnder(); part >= 0) {
                m.hotControl = id;
                m.hotCell = part;
                e.Use();
            }
        }
        break;
    case EventType::MouseDrag:
        // The drag is used wherever the pointer is, even outside the control, as the hold lasts
        // until the release.
        if (m.hotControl == id) e.Use();
        break;
    case EventType::MouseUp:
        if (m.hotControl == id) {
            m.hotControl = 0;
            e.Use();
            // Reads hotCell before the reset below, or the pressed part would be lost.
            const Release release{m.hotCell, partUnder()};
            m.hotCell = -1;
            return release;
        }
        break;
    default:
        break;
    }
    return std::nullopt;
}

}  // namespace

// ---- state ------------------------------------------------------------------------

bool GUI::enabled() { return M().enabled; }
void GUI::set_enabled(bool on) { M().enabled = on; }
Color GUI::color() { return M().color; }
void GUI::set_color(const Color& c) { M().color = c; }
Color GUI::backgroundColor() { return M().backgroundColor; }
void GUI::set_backgroundColor(const Color& c) { M().backgroundColor = c; }
Color GUI::contentColor() { return M().contentColor; }
void GUI::set_contentColor(const Color& c) { M().contentColor = c; }
Matrix4x4 GUI::matrix() { return M().matrix(); }
void GUI::set_matrix(const Matrix4x4& m) { M().set_matrix(m); }
std::shared_ptr<GUISkin> GUI::skin() { return M().skin(); }
void GUI::set_skin(const std::shared_ptr<GUISkin>& skin) { M().set_skin(skin); }
bool GUI::changed() { return M().changed; }
void GUI::set_changed(bool on) { M().changed = on; }

// ---- controls ---------------------------------------------------------------------

void GUI::Label(const Rect& r, const GUIContent& content, const StylePtr& style) {
    GUIModule& m = M();
    // Takes no control id, so showing or hiding a label does not shift the ids of the controls
    // after it.
    if (m.eventType() == EventType::Repaint) m.StyleOr(style, &GUISkin::label)->Draw(r, content, {});
}

void GUI::Box(const Rect& r, const GUIContent& content, const StylePtr& style) {
    GUIModule& m = M();
    if (m.eventType() == EventType::Repaint) m.StyleOr(style, &GUISkin::box)->Draw(r, content, {});
}

void GUI::DrawTexture(const Rect& r, Texture* image, bool alphaBlend) {
    GUIModule& m = M();
    if (m.eventType() != EventType::Repaint || !image) return;
    Color tint = m.ContentTint();
    // Without blending the tint is made opaque, but its red, green and blue still apply.
    if (!alphaBlend) tint.a = 1.0f;
    m.DrawTexture(r, image, tint);
}

bool GUI::Button(const Rect& r, const GUIContent& content, const StylePtr& style) {
    GUIModule& m = M();
    GUIEvent& e = m.event();
    // Taken before any return, so that the count of ids is the same for every event.
    const int id = m.NextControlID();
    // The button is a single part, 0. A release away from it ends the hold and answers false, so
    // dragging off the button cancels the click.
    if (const auto release = TrackPress(m, e, id, r, [&] { return m.MouseOver(r) ? 0 : -1; }))
        return release->under == 0;
    if (e.type() == EventType::Repaint) {
        // While another control is hot this one does not light up under the pointer, and a held
        // button looks pressed only as long as the pointer is over it.
        const bool over = m.enabled && m.MouseOver(r);
        const bool held = m.hotControl == id;
        m.StyleOr(style, &GUISkin::button)
            ->Draw(r, content, {over && (m.hotControl == 0 || held), held && over, false, m.keyboardControl == id});
    }
    return false;
}

int GUI::SelectionGrid(const Rect& r, int selected, const std::vector<GUIContent>& contents, int xCount,
                       const StylePtr& style) {
    GUIModule& m = M();
    GUIEvent& e = m.event();
    const int id = m.NextControlID();
    const int n = static_cast<int>(contents.size());
    // An empty grid has used up its id by now, so later controls keep theirs; returning here also
    // avoids dividing by zero rows below.
    if (n == 0) return selected;
    const std::shared_ptr<GUIStyle> st = m.StyleOr(style, &GUISkin::button);
    const int cols = std::max(1, xCount);
    // Rounds up, so a last row that is only partly filled still counts: 7 contents in 3 columns
    // give (7 + 2) / 3 = 3 rows.
    const int rows = (n + cols - 1) / cols;
    const RectOffset margin = st->margin();
    // Neighbours share one gap, the larger of the two facing margins, not their sum. The grid's
    // outer edges get none: a width of 320 with 3 columns and a gap of 10 leaves (320 - 20) / 3 =
    // 100 for a cell.
    const float hs = static_cast<float>(std::max(margin.left, margin.right));
    const float vs = static_cast<float>(std::max(margin.top, margin.bottom));
    const float cw = (r.width - hs * static_cast<float>(cols - 1)) / static_cast<float>(cols);
    const float ch = (r.height - vs * static_cast<float>(rows - 1)) / static_cast<float>(rows);
    auto cell = [&](int i) {
        const float x = r.x + static_cast<float>(i % cols) * (cw + hs);
        const float y = r.y + static_cast<float>(i / cols) * (ch + vs);
        // Whole-pixel edges, as the layout gives them.
        const float x0 = std::round(x), y0 = std::round(y);
        // Rounds both edges and subtracts, instead of rounding the size, so cells meet without
        // holes or overlaps. A width of 100 in 3 columns with no gap gives edges at 0, 33, 67 and
        // 100, so widths of 33, 34 and 33.
        return Rect(x0, y0, std::round(x + cw) - x0, std::round(y + ch) - y0);
    };
    auto cellUnder = [&]() {
        for (int i = 0; i < n; ++i)
            if (m.MouseOver(cell(i))) return i;
        return -1;
    };
    if (const auto release = TrackPress(m, e, id, r, cellUnder)) {
        // A cell is chosen by a press and a release on it.
        const int c = release->under;
        // A release on another cell, or on none, falls through and leaves the selection as it was.
        // Choosing the selected cell again answers it without setting changed.
        if (c >= 0 && c == release->pressed) {
            if (c != selected) m.changed = true;
            return c;
        }
    }
    if (e.type() == EventType::Repaint) {
        const bool held = m.hotControl == id;
        for (int i = 0; i < n; ++i) {
            const Rect cr = cell(i);
            const bool over = m.enabled && m.MouseOver(cr);
            st->Draw(cr, contents[static_cast<std::size_t>(i)],
                     {over && (m.hotControl == 0 || held), held && m.hotCell == i && over, i == selected, false});
        }
    }
    return selected;
}

std::string GUI::TextArea(const Rect& r, const std::string& text, const StylePtr& style) {
    GUIModule& m = M();
    m.NextControlID();  // its place among the controls, for when it edits
    if (m.eventType() == EventType::Repaint) m.StyleOr(style, &GUISkin::textArea)->Draw(r, GUIContent(text), {});
    return text;
}

// ---- groups and scroll views -------------------------------------------------------

void GUI::BeginGroup(const Rect& r, const GUIContent& content, const StylePtr& style) {
    GUIModule& m = M();
    // Drawn before the group is pushed, since r is in the coordinates of the enclosing group.
    // There is no default style: without one, the content is not drawn either.
    if (style && m.eventType() == EventType::Repaint) style->Draw(r, content, {});
    m.PushGroup(r, GroupKind::Group);
}

void GUI::EndGroup() {
    GUIModule& m = M();
    if (!m.PopGroup(GroupKind::Group)) m.UsageError("GUI.EndGroup has no matching GUI.BeginGroup");
}

Vector2 GUI::BeginScrollView(const Rect& position, Vector2 scrollPosition, const Rect& viewRect,
                             bool alwaysShowHorizontal, bool alwaysShowVertical, const StylePtr& horizontalScrollbar,
                             const StylePtr& verticalScrollbar, const StylePtr& background) {
    GUIModule& m = M();
    GUIEvent& e = m.event();
    // All three ids are taken up front, before the early return for Layout and whether or not the
    // bars are shown, so the numbering does not depend on either.
    const int id = m.NextControlID();
    const int vThumb = m.NextControlID();
    const int hThumb = m.NextControlID();
    GUISkin& skin = *m.skin();
    const std::shared_ptr<GUIStyle> hs = horizontalScrollbar ? horizontalScrollbar : skin.horizontalScrollbar();
    const std::shared_ptr<GUIStyle> vs = verticalScrollbar ? verticalScrollbar : skin.verticalScrollbar();
    const std::shared_ptr<GUIStyle> bg = background ? background : skin.scrollView();
    imgui::ScrollState& state = m.scrollState(id);
    if (e.rawType() == EventType::Layout) {
        // Rects are not known yet (GUILayout passes placeholders): the
        // position goes through untouched, only the group is opened.
        m.PushGroup(position, GroupKind::ScrollView);
        // An entry is pushed even here, because EndScrollView expects one to pop.
        m.scrolls().push_back({id, position, scrollPosition, {}});
        return scrollPosition;
    }
    Vector2 scroll = scrollPosition;
    // A position left by the wheel or by ScrollTo during an earlier event replaces the caller's,
    // once. This comes after the Layout return, so a Layout event does not use it up.
    if (state.pending) {
        scroll = state.position;
        state.pending = false;
    }

    const Rect inner = bg->padding().Remove(position);
    const float barW = BarSize(*vs, true), barH = BarSize(*hs, false);
    // Each bar takes room from the other direction, so the vertical one is checked again once the
    // horizontal one is needed. With 100 by 100 inside, bars of 12 and content of 105 by 95, the
    // height fits at first; the horizontal bar leaves 88, so both show, the view is 88 by 88 and
    // the maximum scroll is 17 by 7.
    bool showV = alwaysShowVertical || viewRect.height > inner.height;
    const bool showH = alwaysShowHorizontal || viewRect.width > inner.width - (showV ? barW : 0);
    if (showH && !showV) showV = viewRect.height > inner.height - barH;
    const Rect view(inner.x, inner.y, inner.width - (showV ? barW : 0), inner.height - (showH ? barH : 0));
    const Vector2 maxScroll(std::max(0.0f, viewRect.width - view.width), std::max(0.0f, viewRect.height - view.height));
    // The caller's position may be out of range, for instance after the content shrank.
    scroll = Clamp(scroll, maxScroll);

    // The bars: a thumb sized by the visible share, moved by dragging it;
    // a press on the track beside it moves a page.
    const Rect vTrack(view.xMax(), inner.y, barW, view.height);
    // The tracks are as long as the view, so with both bars shown the corner between them stays
    // free.
    const Rect hTrack(inner.x, view.yMax(), view.width, barH);
    auto thumbOf = [&](bool vertical) {
        const Rect& t = vertical ? vTrack : hTrack;
        const float length = vertical ? t.height : t.width;
        const float total = vertical ? viewRect.height : viewRect.width;
        const float visible = vertical ? view.height : view.width;
        // At least as long as the bar is thick, so it can still be grabbed, and never longer than
        // the track. A track of 100 showing 100 of 400 gives 25. The lower limit of 1 on the total
        // avoids dividing by zero.
        const float size = std::min(length, std::max(vertical ? barW : barH, length * visible / std::max(1.0f, total)));
        const float maxS = vertical ? maxScroll.y : maxScroll.x;
        // Maps the scroll range onto the track's free length: with that thumb of 25 and a scroll
        // of 150 out of 300, it sits at 75 * 150 / 300 = 37.5.
        const float at = maxS > 0 ? (length - size) * (vertical ? scroll.y : scroll.x) / maxS : 0;
        return vertical ? Rect(t.x, t.y + at, t.width, size) : Rect(t.x + at, t.y, size, t.height);
    };
    auto handleBar = [&](bool vertical, int thumbId) {
        const Rect track = vertical ? vTrack : hTrack;
        const Rect thumb = thumbOf(vertical);
        const float mouse = vertical ? e.mousePosition().y : e.mousePosition().x;
        float& s = vertical ? scroll.y : scroll.x;
        const float maxS = vertical ? maxScroll.y : maxScroll.x;
        switch (e.type()) {
        case EventType::MouseDown:
            if (!m.enabled || !m.MouseOver(track)) break;
            if (m.MouseOver(thumb)) {
                m.hotControl = thumbId;
                // Keeps the point at which the thumb was grabbed, so it does not jump to the
                // pointer when the drag starts.
                state.grabOffset = mouse - (vertical ? thumb.y : thumb.x);
            } else {
                const float page = vertical ? view.height : view.width;
                // May leave the range; the clamp after the input handling brings it back. The hot
                // control is not taken, so holding the button does not go on paging.
                s += mouse < (vertical ? thumb.y : thumb.x) ? -page : page;
            }
            e.Use();
            break;
        case EventType::MouseDrag:
            if (m.hotControl != thumbId) break;
            // A thumb that fills its track has no room to move, and dividing by it would fail; the
            // drag is still used.
            if (const float room = (vertical ? track.height - thumb.height : track.width - thumb.width); room > 0) {
                const float at = mouse - state.grabOffset - (vertical ? track.y : track.x);
                // The inverse of the mapping in thumbOf: with 75 of room and a maximum of 300,
                // moving the pointer by 10 scrolls by 40.
                s = at / room * maxS;
            }
            e.Use();
            break;
        case EventType::MouseUp:
            if (m.hotControl != thumbId) break;
            m.hotControl = 0;
            e.Use();
            break;
        default:
            break;
        }
    };
    if (showV) handleBar(true, vThumb);
    if (showH) handleBar(false, hThumb);

    // Dragging the content: a press inside the view is left to the
    // controls under it until the pointer travels past the threshold; then
    // the view takes the pointer (the pressed control gets no click) and the
    // content follows it.
    const bool scrollable = maxScroll.x > 0 || maxScroll.y > 0;
    switch (e.type()) {
    case EventType::MouseDown:
        if (m.enabled && m.MouseOver(view)) {
            state.pressed = true;
            state.dragging = false;
            state.pressAt = e.mousePosition();
            // The drag is measured from this position and the press point each time, so steps do
            // not add up errors.
            state.scrollAtPress = scroll;
        } else {
            state.pressed = false;
        }
        break;
    case EventType::MouseDrag:
        if (!state.pressed) break;
        if (!state.dragging && scrollable &&
            Vector2::Distance(e.mousePosition(), state.pressAt) > GUIModule::kDragThreshold) {
            state.dragging = true;
            // Takes the hold from the pressed control, whose TrackPress then no longer finds its
            // own id at the release.
            m.hotControl = id;
        }
        if (state.dragging && m.hotControl == id) {
            // Subtracted because content and pointer move together: pressed at y 200 with a scroll
            // of 10 and now at 170, the scroll is 10 + 30 = 40.
            scroll = state.scrollAtPress - (e.mousePosition() - state.pressAt);
            e.Use();
        }
        break;
    case EventType::MouseUp:
        if (state.dragging && m.hotControl == id) {
            m.hotControl = 0;
            e.Use();
        }
        state.pressed = state.dragging = false;
        break;
    default:
        break;
    }
    // Paging and dragging can both overshoot, so the result is limited again before it is drawn,
    // stored and returned.
    scroll = Clamp(scroll, maxScroll);

    if (e.type() == EventType::Repaint) {
        bg->Draw(position, GUIContent::none(), {});
        if (showV) {
            vs->Draw(vTrack, GUIContent::none(), {});
            skin.verticalScrollbarThumb()->Draw(thumbOf(true), GUIContent::none(),
                                                {false, m.hotControl == vThumb, false, false});
        }
        if (showH) {
            hs->Draw(hTrack, GUIContent::none(), {});
            skin.horizontalScrollbarThumb()->Draw(thumbOf(false), GUIContent::none(),
                                                  {false, m.hotControl == hThumb, false, false});
        }
    }
    // Shifts the content so that its point at viewRect's origin plus the scroll lands on the
    // view's corner: an origin of y 5 and a scroll of 40 give -45. The frame and bars are drawn
    // before this, in the enclosing group's coordinates.
    m.PushGroup(view, GroupKind::ScrollView, -scroll - viewRect.position());
    m.scrolls().push_back({id, view, scroll, maxScroll});
    return scroll;
}

void GUI::EndScrollView(bool handleScrollWheel) {
    GUIModule& m = M();
    // The group is popped before the wheel is tested, because s.view is in the enclosing group's
    // coordinates.
    if (m.scrolls().empty() || !m.PopGroup(GroupKind::ScrollView)) {
        m.UsageError("GUI.EndScrollView has no matching GUI.BeginScrollView");
        return;
    }
    // A copy, since the entry is removed on the next line.
    const imgui::OpenScroll s = m.scrolls().back();
    m.scrolls().pop_back();
    GUIEvent& e = m.event();
    if (handleScrollWheel && e.type() == EventType::ScrollWheel && m.MouseOver(s.view)) {
        const Vector2 to = Clamp(s.scroll + e.delta() * GUIModule::kWheelStep, s.maxScroll);
        // At the end of its range the view leaves the wheel event unused, so an enclosing scroll
        // view, which ends later, can take it.
        if (to != s.scroll) {
            imgui::ScrollState& state = m.scrollState(s.id);
            // The content has already been placed for this event, so the new position waits for a
            // later BeginScrollView with the same id.
            state.pending = true;
            state.position = to;
            e.Use();
        }
    }
}

void GUI::ScrollTo(const Rect& position) {
    GUIModule& m = M();
    if (m.scrolls().empty()) return;
    const imgui::OpenScroll& s = m.scrolls().back();
    Vector2 to = s.scroll;
    // Far edges are tested before near ones, so a rect larger than the view ends up showing its
    // start. With a view 100 high at scroll 0, a rect from 150 to 180 scrolls to 80; one from 150
    // to 300 gives 200 first and then 150.
    if (position.xMax() > to.x + s.view.width) to.x = position.xMax() - s.view.width;
    if (position.xMin() < to.x) to.x = position.xMin();
    if (position.yMax() > to.y + s.view.height) to.y = position.yMax() - s.view.height;
    if (position.yMin() < to.y) to.y = position.yMin();
    imgui::ScrollState& state = m.scrollState(s.id);
    state.pending = true;
    state.position = Clamp(to, s.maxScroll);
}

// ---- GUIUtility -----------------------------------------------------------------------

int GUIUtility::hotControl() { return M().hotControl; }
void GUIUtility::set_hotControl(int id) { M().hotControl = id; }
int GUIUtility::keyboardControl() { return M().keyboardControl; }
void GUIUtility::set_keyboardControl(int id) { M().keyboardControl = id; }
int GUIUtility::GetControlID() {
    GUIModule& m = M();
    m.event();  // only inside the pass: the numbering is per OnGUI call
    return m.NextControlID();
}

Vector2 GUIUtility::GUIToScreenPoint(Vector2 p) {
    GUIModule& m = M();
    // The group's origin is added before the matrix applies: point 10 in a group at 100, under a
    // scale of 2, gives 220.
    const Vector2 top = p + m.groupOrigin();
    const Vector3 s = m.matrix().MultiplyPoint(Vector3(top.x, top.y, 0.0f));
    return {s.x, s.y};
}

Vector2 GUIUtility::ScreenToGUIPoint(Vector2 p) {
    GUIModule& m = M();
    // Undoes the two steps in reverse order, 220 / 2 - 100 = 10, which needs a matrix that can be
    // inverted.
    const Vector3 g = m.matrix().inverse().MultiplyPoint(Vector3(p.x, p.y, 0.0f));
    return Vector2(g.x, g.y) - m.groupOrigin();
}

}  // namespace engine
