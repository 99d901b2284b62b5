/*
 * Turns automatic-layout calls into entries in the module's LayoutCache and then into GUI calls
 * with explicit rects. During the Layout event an entry is recorded and a placeholder rect is
 * used; in later events the same call reads its computed rect back by position and kind, so the
 * order of calls must not change. Begin and End calls keep the cache's stack of open groups in
 * step with the GUI groups and scroll views, and an unmatched End is reported through UsageError.
 */
#include "engine/ui/imgui/GUILayout.h"

#include "engine/ui/imgui/GUI.h"
#include "engine/ui/imgui/GUIModule.h"

namespace engine {

using imgui::EntryKind;
using imgui::GroupKind;
using imgui::LayoutCache;
using imgui::LayoutEntry;

namespace {

// Where nothing was computed: during Layout, and after a replay gave up.
constexpr Rect kLayoutPlaceholder(0, 0, 1, 1);
constexpr Rect kNoRect(0, 0, 0, 0);

// Calls outside any area lay out over the screen: its root opens with the
// first such call and closes when the OnGUI returns.
void EnsureRoot(GUIModule& m) {
    // An area that is already open serves as the parent. In replay the root takes its turn in the
    // sequence like other entries; without that Next the cursor would stay on the root and the
    // first control would not match.
    LayoutCache& L = m.layout();
    if (!L.open().empty()) return;
    if (L.recording()) {
        LayoutEntry root;
        root.kind = EntryKind::ScreenRoot;
        root.rect = Rect(Vector2(), m.screenSizeInGUI());
        L.set_screenRoot(L.Add(std::move(root)));
    } else {
        L.Next(EntryKind::ScreenRoot);
    }
}

// The parent lays out horizontally.
bool AlongX(GUIModule& m) {
    LayoutCache& L = m.layout();
    return !L.open().empty() && L.at(L.open().back()).kind == EntryKind::Horizontal;
}

// Records an entry (Layout) or reads its rect back (later events).
Rect Place(GUIModule& m, LayoutEntry entry) {
    EnsureRoot(m);
    LayoutCache& L = m.layout();
    if (L.recording()) {
        L.Add(std::move(entry));
        return kLayoutPlaceholder;
    }
    // In replay only the entry's kind matters, as its style, contents and options have already
    // gone into the sizes. A failed match gives an empty rect at the origin, which also becomes
    // lastRect.
    const int i = L.Next(entry.kind);
    const Rect r = i >= 0 ? L.at(i).rect : kNoRect;
    L.lastRect = r;
    return r;
}

LayoutEntry Control(EntryKind kind, const std::shared_ptr<GUIStyle>& style, std::vector<GUIContent> contents,
                    GUILayout::Options options) {
    LayoutEntry e;
    e.kind = kind;
    e.style = style;
    e.margin = style->margin();
    e.contents = std::move(contents);
    // The options are copied because the span may point at a temporary list in the caller, while
    // sizes are computed only after the OnGUI has returned.
    e.options.assign(options.begin(), options.end());
    return e;
}

void BeginLayoutGroup(EntryKind kind, const std::shared_ptr<GUIStyle>& style, GUILayout::Options options) {
    GUIModule& m = GUIModule::Get();
    m.event();
    LayoutEntry e;
    e.kind = kind;
    e.style = style;
    if (style) {
        e.padding = style->padding();
        e.margin = style->margin();
    }
    e.options.assign(options.begin(), options.end());
    const Rect r = Place(m, std::move(e));
    if (style && m.eventType() == EventType::Repaint) style->Draw(r, GUIContent::none(), {});
}

const char* BeginName(const LayoutEntry& e) {
    // The content of a scroll view is recorded as a Vertical entry, so this test must come before
    // the switch or the message would name BeginVertical.
    if (e.scrollContent || e.kind == EntryKind::ScrollView) return "GUILayout.BeginScrollView";
    switch (e.kind) {
    case EntryKind::Horizontal: return "GUILayout.BeginHorizontal";
    case EntryKind::Area: return "GUILayout.BeginArea";
    default: return "GUILayout.BeginVertical";
    }
}

// Closes the innermost group, which must be a `kind`; else says which
// group is open instead (or that none is).
bool CloseGroup(GUIModule& m, EntryKind kind, const char* endName, const char* beginName) {
    LayoutCache& L = m.layout();
    // Close also answers true when the replay has already lost its place, so one mismatch does not
    // bring a report from each End that follows. True does not prove that a group was popped.
    if (L.Close(kind)) return true;
    const std::vector<int>& open = L.open();
    if (open.empty() || L.at(open.back()).kind == EntryKind::ScreenRoot)
        m.UsageError(std::string(endName) + " has no matching " + beginName);
    else
        m.UsageError(std::string(endName) + ": " + BeginName(L.at(open.back())) + " is still open");
    return false;
}

void EndLayoutGroup(EntryKind kind, const char* endName, const char* beginName) {
    GUIModule& m = GUIModule::Get();
    m.event();
    CloseGroup(m, kind, endName, beginName);
}

}  // namespace

// ---- controls ---------------------------------------------------------------------

void GUILayout::Label(const GUIContent& content, const StylePtr& style, Options options) {
    GUIModule& m = GUIModule::Get();
    const auto st = m.StyleOr(style, &GUISkin::label);
    // The GUI call is made in the Layout event too, with the placeholder rect, which keeps the
    // sequence of controls the same.
    GUI::Label(Place(m, Control(EntryKind::Control, st, {content}, options)), content, st);
}

void GUILayout::Box(const GUIContent& content, const StylePtr& style, Options options) {
    GUIModule& m = GUIModule::Get();
    const auto st = m.StyleOr(style, &GUISkin::box);
    GUI::Box(Place(m, Control(EntryKind::Control, st, {content}, options)), content, st);
}

bool GUILayout::Button(const GUIContent& content, const StylePtr& style, Options options) {
    GUIModule& m = GUIModule::Get();
    const auto st = m.StyleOr(style, &GUISkin::button);
    return GUI::Button(Place(m, Control(EntryKind::Control, st, {content}, options)), content, st);
}

int GUILayout::SelectionGrid(int selected, const std::vector<GUIContent>& contents, int xCount,
                             const StylePtr& style, Options options) {
    GUIModule& m = GUIModule::Get();
    const auto st = m.StyleOr(style, &GUISkin::button);
    LayoutEntry e = Control(EntryKind::Grid, st, contents, options);
    e.xCount = std::max(1, xCount);
    return GUI::SelectionGrid(Place(m, std::move(e)), selected, contents, xCount, st);
}

std::string GUILayout::TextArea(const std::string& text, const StylePtr& style, Options options) {
    GUIModule& m = GUIModule::Get();
    const auto st = m.StyleOr(style, &GUISkin::textArea);
    return GUI::TextArea(Place(m, Control(EntryKind::Control, st, {GUIContent(text)}, options)), text, st);
}

void GUILayout::Space(float pixels) {
    GUIModule& m = GUIModule::Get();
    m.event();
    EnsureRoot(m);
    LayoutEntry e;
    e.kind = EntryKind::Space;
    e.space = std::max(0.0f, pixels);
    // The axis is stored with the entry because sizing is not told the parent: 10 pixels in a
    // horizontal group become a width of 10 and no height.
    e.alongX = AlongX(m);
    Place(m, std::move(e));
}

void GUILayout::FlexibleSpace() {
    GUIModule& m = GUIModule::Get();
    m.event();
    EnsureRoot(m);
    LayoutEntry e;
    e.kind = EntryKind::Flexible;
    e.alongX = AlongX(m);
    Place(m, std::move(e));
}

// ---- groups -----------------------------------------------------------------------

void GUILayout::BeginHorizontal(const StylePtr& style, Options options) {
    BeginLayoutGroup(EntryKind::Horizontal, style, options);
}
void GUILayout::EndHorizontal() {
    EndLayoutGroup(EntryKind::Horizontal, "GUILayout.EndHorizontal", "GUILayout.BeginHorizontal");
}
void GUILayout::BeginVertical(const StylePtr& style, Options options) {
    BeginLayoutGroup(EntryKind::Vertical, style, options);
}
void GUILayout::EndVertical() {
    EndLayoutGroup(EntryKind::Vertical, "GUILayout.EndVertical", "GUILayout.BeginVertical");
}

void GUILayout::BeginArea(const Rect& screenRect, const StylePtr& style) {
    GUIModule& m = GUIModule::Get();
    // The background is drawn before PushGroup, while screenRect is still in the space of the
    // enclosing group.
    if (style && m.eventType() == EventType::Repaint) style->Draw(screenRect, GUIContent::none(), {});
    LayoutCache& L = m.layout();
    if (L.recording()) {
        LayoutEntry e;
        e.kind = EntryKind::Area;
        // The area's layout starts at (0, 0), because the group pushed below makes the area's
        // corner the origin for its controls.
        e.rect = Rect(Vector2(), screenRect.size());
        if (style) e.padding = style->padding();
        L.Add(std::move(e));
    } else {
        L.Next(EntryKind::Area);
    }
    // Pushed even when the replay has lost its place, so that the PopGroup in EndArea has a group
    // to remove.
    m.PushGroup(screenRect, GroupKind::Area);
}

void GUILayout::EndArea() {
    GUIModule& m = GUIModule::Get();
    m.event();
    // The layout group closes first; when that fails, PopGroup is not tried, so one EndArea logs
    // one error at most.
    if (CloseGroup(m, EntryKind::Area, "GUILayout.EndArea", "GUILayout.BeginArea") &&
        !m.PopGroup(GroupKind::Area))
        m.UsageError("GUILayout.EndArea: a GUI group or scroll view is still open");
}

Vector2 GUILayout::BeginScrollView(Vector2 scrollPosition, bool alwaysShowHorizontal, bool alwaysShowVertical,
                                   const StylePtr& background, Options options) {
    GUIModule& m = GUIModule::Get();
    m.event();
    GUISkin& skin = *m.skin();
    const auto bg = background ? background : skin.scrollView();
    EnsureRoot(m);
    LayoutCache& L = m.layout();
    if (L.recording()) {
        LayoutEntry e;
        e.kind = EntryKind::ScrollView;
        e.style = bg;
        e.padding = bg->padding();
        e.margin = bg->margin();
        e.options.assign(options.begin(), options.end());
        const float bw = skin.verticalScrollbar()->fixedWidth(), bh = skin.horizontalScrollbar()->fixedHeight();
        e.barWidth = bw > 0 ? bw : 12.0f;
        e.barHeight = bh > 0 ? bh : 12.0f;
        e.alwaysH = alwaysShowHorizontal;
        e.alwaysV = alwaysShowVertical;
        L.Add(std::move(e));
        // The content is added straight after its view: the cache finds it at the view's index
        // plus one and closes the two together.
        LayoutEntry content;
        content.kind = EntryKind::Vertical;
        content.scrollContent = true;
        L.Add(std::move(content));
        return GUI::BeginScrollView(kLayoutPlaceholder, scrollPosition, kLayoutPlaceholder);
    }
    const int i = L.Next(EntryKind::ScrollView);
    const int c = i >= 0 ? L.Next(EntryKind::Vertical) : -1;
    // Even without rects a GUI scroll view is opened, because EndScrollView closes one whatever
    // CloseGroup answers.
    if (i < 0 || c < 0) return GUI::BeginScrollView(kNoRect, scrollPosition, kNoRect);
    const LayoutEntry& e = L.at(i);
    L.lastRect = e.rect;
    // The content rect starts at (0, 0) in its own space. showH and showV carry the layout's
    // decision, so the bars shown are the ones that room was set aside for.
    return GUI::BeginScrollView(e.rect, scrollPosition, Rect(Vector2(), L.at(c).rect.size()), e.showH, e.showV,
                                skin.horizontalScrollbar(), skin.verticalScrollbar(), bg);
}

void GUILayout::EndScrollView() {
    GUIModule& m = GUIModule::Get();
    m.event();
    CloseGroup(m, EntryKind::ScrollView, "GUILayout.EndScrollView", "GUILayout.BeginScrollView");
    GUI::EndScrollView(true);
}

// A group stores its rect at its Begin and nothing at its End, so after EndHorizontal this is the
// rect of the last entry placed inside. BeginArea does not change it.
Rect GUILayoutUtility::GetLastRect() { return GUIModule::Get().layout().lastRect; }

}  // namespace engine
