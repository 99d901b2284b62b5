/*
 * Keeps the layout entries of an OnGUI as a flat list in call order, where a group is followed by
 * its contents and `end` gives the index just past them. Add and Close build the list while
 * recording, and CloseAll must fill in the missing ends before Compute. Compute takes each root in
 * turn, gathers wanted sizes from the children up (CalcSize) and hands out rects from the root
 * down (SetSize), with the widths done before the heights. After BeginReplay, Next and Close walk
 * the same list with a cursor and notice when the calls differ.
 */
#include "engine/ui/imgui/GUILayoutCache.h"

#include <algorithm>
#include <cmath>

namespace engine::imgui {

namespace {

// Across a group's axis: a stretching child takes the space within its
// limits, the others keep their preferred size (never below the minimum).
float Cross(float min, float pref, float max, bool stretch, float available) {
    // With min 20, preferred 50 and max 80, a space of 100 gives 80 when stretching and 50 when
    // not. A space of 10 gives 20 either way, so the child overflows its group.
    const float want = stretch ? std::min(available, max) : std::min(pref, available);
    return std::max(min, want);
}

// Edges on whole pixels, so borders and text stay sharp.
void Place(float& pos, float& size, float at, float length) {
    // Both edges are rounded, not the length, so neighbours that share an edge still meet:
    // position 10.4 with length 10.4 covers 10 to 21, and the next entry at 20.8 starts at 21.
    const float a = std::round(at);
    pos = a;
    size = std::max(0.0f, std::round(at + length) - a);
}

// One axis of an entry's sizes.
struct AxisSizes {
    float& min;
    float& pref;
    float& max;
    bool& stretch;
};
// The result refers into the entry, so writes reach it even through a const AxisSizes. The
// references hold only while entries_ does not grow, and sizing adds no entries.
AxisSizes SizesOn(LayoutEntry& e, Axis axis) {
    if (axis == Axis::X) return {e.minW, e.prefW, e.maxW, e.stretchW};
    return {e.minH, e.prefH, e.maxH, e.stretchH};
}

// An offset's edge before and after the content along the axis (left and
// right, top and bottom), and the two together.
int Lead(const RectOffset& o, Axis axis) { return axis == Axis::X ? o.left : o.top; }
int Trail(const RectOffset& o, Axis axis) { return axis == Axis::X ? o.right : o.bottom; }
float Span(const RectOffset& o, Axis axis) {
    return static_cast<float>(axis == Axis::X ? o.horizontal() : o.vertical());
}

// Whether a group lays its children out one after another on the axis
// (else side by side across it).
bool StacksAlong(EntryKind kind, Axis axis) { return (kind == EntryKind::Horizontal) == (axis == Axis::X); }

}  // namespace

// Take A (min 20, preferred 60) and B (min 20, preferred 40). A space of 30 leaves both at 20 and
// overflows; 70 is halfway between the sums 40 and 100, so they get 40 and 30.
std::vector<float> Distribute(std::span<const AxisItem> items, float available) {
    std::vector<float> out(items.size());
    float sumMin = 0, sumPref = 0;
    for (const AxisItem& it : items) {
        sumMin += it.min;
        sumPref += std::max(it.pref, it.min);
    }
    if (available <= sumMin) {
        for (std::size_t i = 0; i < items.size(); ++i) out[i] = items[i].min;
        return out;
    }
    if (available <= sumPref) {
        // Here available is above sumMin and at most sumPref, so the divisor is greater than zero.
        const float t = (available - sumMin) / (sumPref - sumMin);
        for (std::size_t i = 0; i < items.size(); ++i)
            out[i] = items[i].min + t * (std::max(items[i].pref, items[i].min) - items[i].min);
        return out;
    }
    std::vector<std::size_t> growing;
    for (std::size_t i = 0; i < items.size(); ++i) {
        out[i] = std::max(items[i].pref, items[i].min);
        if (items[i].stretch && out[i] < items[i].max) growing.push_back(i);
    }
    // A round uses up the extra or drops a child that is full, so the loop ends; the threshold
    // ignores float residue. With 60 extra, A 10 below its maximum and B unlimited, the share is
    // 30: A takes 10, B takes 30, and the next round gives B the other 20.
    float extra = available - sumPref;
    // Equal shares; a child that reaches its maximum hands the rest on.
    while (extra > 1e-3f && !growing.empty()) {
        const float share = extra / static_cast<float>(growing.size());
        std::vector<std::size_t> still;
        for (std::size_t i : growing) {
            const float give = std::min(share, items[i].max - out[i]);
            out[i] += give;
            extra -= give;
            if (out[i] < items[i].max) still.push_back(i);
        }
        growing.swap(still);
    }
    return out;
}

// Runs after the style's sizes are set, so options win over the style, and in list order, so later
// options win over earlier ones: MinWidth(50) then MaxWidth(30) leaves both limits at 30, the
// reverse order at 50. ExpandWidth(true) after Width(100) sets stretch, but the maximum stays 100.
void ApplyOptions(LayoutEntry& e, bool widths) {
    using T = GUILayoutOption::Type;
    const AxisSizes a = SizesOn(e, widths ? Axis::X : Axis::Y);
    const T fixed = widths ? T::FixedWidth : T::FixedHeight;
    const T min = widths ? T::MinWidth : T::MinHeight;
    const T max = widths ? T::MaxWidth : T::MaxHeight;
    const T grow = widths ? T::StretchWidth : T::StretchHeight;
    for (const GUILayoutOption& o : e.options) {
        const float v = std::max(0.0f, o.value);
        if (o.type == fixed) {
            a.min = a.pref = a.max = v;
            a.stretch = false;
        } else if (o.type == min) {
            a.min = v;
            a.pref = std::max(a.pref, v);
            a.max = std::max(a.max, v);
        } else if (o.type == max) {
            a.max = v;
            a.pref = std::min(a.pref, v);
            a.min = std::min(a.min, v);
        } else if (o.type == grow) {
            a.stretch = o.value != 0;
        }
    }
}

// ---- recording and replay ------------------------------------------------------

void LayoutCache::BeginRecording() {
    entries_.clear();
    open_.clear();
    cursor_ = 0;
    screenRoot_ = -1;
    recording_ = true;
    broken_ = false;
    lastRect = Rect(0, 0, 1, 1);
}

void LayoutCache::BeginReplay() {
    open_.clear();
    cursor_ = 0;
    recording_ = false;
    broken_ = false;
}

int LayoutCache::Add(LayoutEntry entry) {
    const int index = static_cast<int>(entries_.size());
    // Final for a control; for a group it is provisional until Close or CloseAll writes the index
    // after its last descendant.
    entry.end = index + 1;
    const bool group = entry.isGroup();
    entries_.push_back(std::move(entry));
    if (group) open_.push_back(index);
    return index;
}

int LayoutCache::Next(EntryKind kind) {
    if (broken_) return -1;
    // Only the kind is compared. After one mismatch broken_ makes the remaining calls of the event
    // answer -1, because carrying on could hand a control the rect of another entry.
    if (cursor_ >= static_cast<int>(entries_.size()) || entries_[static_cast<std::size_t>(cursor_)].kind != kind) {
        broken_ = true;
        return -1;
    }
    const int index = cursor_++;
    if (entries_[static_cast<std::size_t>(index)].isGroup()) open_.push_back(index);
    return index;
}

bool LayoutCache::Close(EntryKind kind) {
    if (open_.empty()) return broken_;
    const int top = open_.back();
    const LayoutEntry& e = at(top);
    bool fits;
    if (kind == EntryKind::ScrollView) {
        // The content must be on top of the stack with its view right below it, and directly after
        // that view in the list.
        fits = e.scrollContent && open_.size() >= 2 && open_[open_.size() - 2] == top - 1;
    } else {
        // EndVertical may not close a scroll view's content, though that is a Vertical entry too.
        fits = e.kind == kind && !e.scrollContent;
    }
    if (!fits) return broken_;
    const int pops = kind == EntryKind::ScrollView ? 2 : 1;
    for (int k = 0; k < pops; ++k) {
        const int g = open_.back();
        open_.pop_back();
        // In replay the cursor must have reached the recorded end: a group at index 4 with three
        // controls has end 8, so after only two of them the cursor is 7 and the replay is marked
        // broken. The group is still closed.
        if (recording_) at(g).end = static_cast<int>(entries_.size());
        else if (cursor_ != at(g).end) broken_ = true;  // a different number of controls inside
    }
    return true;
}

int LayoutCache::CloseAll() {
    int unclosed = 0;
    while (!open_.empty()) {
        const int g = open_.back();
        open_.pop_back();
        if (recording_) at(g).end = static_cast<int>(entries_.size());
        // The screen root has no End call, and a scroll view's content counts with its view, so
        // neither adds to the total.
        if (at(g).kind != EntryKind::ScreenRoot && !at(g).scrollContent) ++unclosed;
    }
    return unclosed;
}

// ---- sizing -------------------------------------------------------------------------

template <typename F>
void LayoutCache::ForChildren(int i, F&& f) {
    // Stepping from end to end visits direct children and jumps over their contents. Roots nested
    // in the range are left out, because Compute sizes them on their own.
    const int end = at(i).end;
    for (int c = i + 1; c < end; c = at(c).end)
        if (!at(c).isRoot()) f(c);
}

void LayoutCache::Compute() {
    for (int i = 0; i < static_cast<int>(entries_.size()); ++i) {
        LayoutEntry& e = at(i);
        if (!e.isRoot()) continue;
        // A root keeps the size it was recorded with; CalcSize is run on it for the sizes of what
        // it contains.
        const Vector2 size = e.rect.size();
        CalcSize(i, Axis::X);
        SetSize(i, Axis::X, 0, size.x);
        CalcSize(i, Axis::Y);
        SetSize(i, Axis::Y, 0, size.y);
    }
}

// Heights are measured after widths are set: text wraps at its width.
void LayoutCache::CalcSize(int i, Axis axis) {
    LayoutEntry& e = at(i);
    const bool x = axis == Axis::X;
    const AxisSizes a = SizesOn(e, axis);
    switch (e.kind) {
    case EntryKind::Control: {
        const GUIContent& content = e.contents.empty() ? GUIContent::none() : e.contents[0];
        if (x) {
            e.style->CalcMinMaxWidth(content, a.min, a.pref);
        } else {
            a.min = a.pref = e.style->CalcHeight(content, e.rect.width);
        }
        a.max = kUnbounded;
        a.stretch = x ? e.style->stretchWidth() : e.style->stretchHeight();
        // A fixed size in the style replaces the measured one and ends stretching.
        if (const float fixed = x ? e.style->fixedWidth() : e.style->fixedHeight(); fixed > 0) {
            a.min = a.pref = a.max = fixed;
            a.stretch = false;
        }
        break;
    }
    case EntryKind::Grid: {
        const int cols = std::max(1, e.xCount);
        const RectOffset m = e.style->margin();
        if (x) {
            float cell = 0;
            for (const GUIContent& c : e.contents) {
                float mn = 0, mx = 0;
                e.style->CalcMinMaxWidth(c, mn, mx);
                cell = std::max(cell, mx);
            }
            if (e.style->fixedWidth() > 0) cell = e.style->fixedWidth();
            const float spacing = static_cast<float>(std::max(m.left, m.right));
            const float n = static_cast<float>(cols);
            // Columns are as wide as the widest content: 3 columns of 40 with spacing 4 want 3 *
            // 40 + 2 * 4 = 128.
            a.min = a.pref = n * cell + (n - 1) * spacing;
        } else {
            const int rows = (static_cast<int>(e.contents.size()) + cols - 1) / cols;
            const float hs = static_cast<float>(std::max(m.left, m.right));
            const float vs = static_cast<float>(std::max(m.top, m.bottom));
            // Reverses the width sum: 128 pixels give back (128 - 8) / 3 = 40 per cell, the width
            // at which the contents' heights are measured.
            const float cellW = (e.rect.width - hs * static_cast<float>(cols - 1)) / static_cast<float>(cols);
            float cell = 0;
            for (const GUIContent& c : e.contents) cell = std::max(cell, e.style->CalcHeight(c, cellW));
            if (e.style->fixedHeight() > 0) cell = e.style->fixedHeight();
            a.min = a.pref = rows > 0 ? static_cast<float>(rows) * cell + static_cast<float>(rows - 1) * vs : 0;
        }
        a.max = kUnbounded;
        a.stretch = x ? e.style->stretchWidth() : e.style->stretchHeight();
        break;
    }
    case EntryKind::Space: {
        // Across the axis a space wants nothing, so it cannot widen its group.
        const bool along = e.alongX == x;
        a.min = a.pref = along ? e.space : 0;
        a.max = along ? e.space : kUnbounded;
        a.stretch = false;
        break;
    }
    case EntryKind::Flexible:
        a.min = a.pref = 0;
        a.max = kUnbounded;
        // With a preferred size of 0 it grows only from leftover space, shared with other
        // stretching children, and it makes its group stretch too.
        a.stretch = e.alongX == x;
        break;
    case EntryKind::Horizontal:
    case EntryKind::Vertical:
    case EntryKind::Area:
    case EntryKind::ScreenRoot: CalcGroup(i, axis); break;
    case EntryKind::ScrollView:
        if (x) {
            CalcSize(i + 1, axis);
            LayoutEntry& g = at(i);
            const float bar = g.alwaysV ? g.barWidth : 0;
            // The content's width is left out of the minimum, so the view can become narrower than
            // its content and scroll.
            g.minW = static_cast<float>(g.padding.horizontal()) + bar;
            g.prefW = at(i + 1).prefW + static_cast<float>(g.padding.horizontal()) + bar;
            g.maxW = kUnbounded;
            g.stretchW = true;
        } else {
            const float innerW =
                e.rect.width - static_cast<float>(e.padding.horizontal()) - (e.alwaysV ? e.barWidth : 0);
            const float contentW = std::max(innerW, at(i + 1).minW);
            // The content needs a trial width here, because heights depend on it and the X pass
            // sets only the view's own rect. LayoutScrollContent sets it again once the view's
            // height is known.
            SetSize(i + 1, Axis::X, 0, contentW);
            CalcSize(i + 1, axis);
            LayoutEntry& g = at(i);
            const bool barH = g.alwaysH || contentW > innerW + 0.5f;
            g.minH = static_cast<float>(g.padding.vertical()) + (g.alwaysH ? g.barHeight : 0);
            g.prefH = at(i + 1).prefH + static_cast<float>(g.padding.vertical()) + (barH ? g.barHeight : 0);
            g.maxH = kUnbounded;
            g.stretchH = true;
        }
        break;
    }
    ApplyOptions(at(i), x);
}

// Along its axis a group adds up its children and the margins between them
// (neighbouring margins overlap: the larger counts); across it, the largest
// child with its own margins.
void LayoutCache::CalcGroup(int i, Axis axis) {
    const bool along = StacksAlong(at(i).kind, axis);
    float mn = 0, pref = 0;
    int prevTrail = -1;
    bool stretch = false;
    ForChildren(i, [&](int c) {
        CalcSize(c, axis);
        LayoutEntry& k = at(c);
        const AxisSizes s = SizesOn(k, axis);
        if (along) {
            const int lead = Lead(k.margin, axis);
            // Two children of 50 with margins of 4 need 4 + 50 + 4 + 50 + 4 = 112; the last 4 is
            // added after the loop.
            const float gap = static_cast<float>(prevTrail < 0 ? lead : std::max(prevTrail, lead));
            mn += gap + s.min;
            pref += gap + std::max(s.pref, s.min);
            prevTrail = Trail(k.margin, axis);
        } else {
            const float m = Span(k.margin, axis);
            mn = std::max(mn, s.min + m);
            pref = std::max(pref, std::max(s.pref, s.min) + m);
        }
        stretch = stretch || s.stretch;
    });
    if (prevTrail > 0) {
        mn += static_cast<float>(prevTrail);
        pref += static_cast<float>(prevTrail);
    }
    LayoutEntry& g = at(i);
    const AxisSizes gs = SizesOn(g, axis);
    gs.min = mn + Span(g.padding, axis);
    gs.pref = pref + Span(g.padding, axis);
    gs.max = kUnbounded;
    gs.stretch = stretch;
}

void LayoutCache::SetSize(int i, Axis axis, float start, float length) {
    const bool x = axis == Axis::X;
    {
        LayoutEntry& e = at(i);
        if (x) Place(e.rect.x, e.rect.width, start, length);
        else Place(e.rect.y, e.rect.height, start, length);
    }
    const LayoutEntry& e = at(i);
    // Children are placed from the rounded rect, so they line up with the group's drawn edges.
    const float inner = (x ? e.rect.x : e.rect.y) + static_cast<float>(Lead(e.padding, axis));
    const float innerLength = (x ? e.rect.width : e.rect.height) - Span(e.padding, axis);
    switch (e.kind) {
    case EntryKind::Horizontal:
    case EntryKind::Vertical:
    case EntryKind::Area:
    case EntryKind::ScreenRoot:
        if (StacksAlong(e.kind, axis)) SetAlong(i, axis, inner, innerLength);
        else
            ForChildren(i, [&](int c) {
                LayoutEntry& k = at(c);
                const AxisSizes s = SizesOn(k, axis);
                const float avail = innerLength - Span(k.margin, axis);
                SetSize(c, axis, inner + static_cast<float>(Lead(k.margin, axis)),
                        Cross(s.min, s.pref, s.max, s.stretch, avail));
            });
        break;
    case EntryKind::ScrollView:
        // Its content is laid out with the height, once the width is known.
        if (!x) LayoutScrollContent(i);
        break;
    default:
        break;  // controls
    }
}

// Shares a group's inner length out along its axis, children one after
// another with the margins between them.
void LayoutCache::SetAlong(int i, Axis axis, float inner, float innerLength) {
    std::vector<int> kids;
    std::vector<AxisItem> items;
    std::vector<float> gaps;  // before each child
    int prevTrail = -1;
    float margins = 0;
    ForChildren(i, [&](int c) {
        LayoutEntry& k = at(c);
        const int lead = Lead(k.margin, axis);
        // This must stay the same gap rule as in CalcGroup, or a group given its preferred size
        // would not fit its children.
        const float gap = static_cast<float>(prevTrail < 0 ? lead : std::max(prevTrail, lead));
        gaps.push_back(gap);
        margins += gap;
        prevTrail = Trail(k.margin, axis);
        kids.push_back(c);
        const AxisSizes s = SizesOn(k, axis);
        items.push_back({s.min, s.pref, s.max, s.stretch});
    });
    margins += static_cast<float>(std::max(prevTrail, 0));
    const std::vector<float> lengths = Distribute(items, innerLength - margins);
    // The cursor adds up unrounded lengths and Place rounds each edge on its own, so rounding
    // errors do not pile up.
    float cursor = inner;
    for (std::size_t k = 0; k < kids.size(); ++k) {
        cursor += gaps[k];
        SetSize(kids[k], axis, cursor, lengths[k]);
        cursor += lengths[k];
    }
}

// The content of a scroll view is at least the view's size and as large as
// it needs; a bar takes its room from the view once the content overflows.
void LayoutCache::LayoutScrollContent(int i) {
    const int content = i + 1;
    LayoutEntry& e = at(i);
    const float innerW = e.rect.width - static_cast<float>(e.padding.horizontal());
    const float innerH = e.rect.height - static_cast<float>(e.padding.vertical());
    bool showV = e.alwaysV, showH = e.alwaysH;
    float viewW = innerW, viewH = innerH, contentW = innerW;
    // Adding a bar narrows the view, which may call for the other bar:
    // three rounds settle it (bars are only ever added).
    for (int round = 0; round < 3; ++round) {
        // With a 200 x 100 view, 12-pixel bars and content at least 195 wide and 150 high, round
        // one adds the vertical bar, round two finds 195 wider than 188 and adds the horizontal
        // one, and round three confirms both.
        viewW = innerW - (showV ? e.barWidth : 0);
        viewH = innerH - (showH ? e.barHeight : 0);
        contentW = std::max(viewW, at(content).minW);
        SetSize(content, Axis::X, 0, contentW);
        // Measured again in each round, because a narrower view can wrap text into more lines.
        CalcSize(content, Axis::Y);
        const bool needV = showV || at(content).prefH > viewH + 0.5f;
        const bool needH = showH || at(content).minW > viewW + 0.5f;
        if (needV == showV && needH == showH) break;
        showV = needV;
        showH = needH;
    }
    LayoutEntry& g = at(i);
    g.showV = showV;
    g.showH = showH;
    // The content fills at least the view, so flexible space and stretching children inside have
    // room to grow.
    SetSize(content, Axis::Y, 0, std::max(viewH, at(content).prefH));
}

}  // namespace engine::imgui
