#include "engine/ui/imgui/GUILayoutCache.h"

#include <algorithm>
#include <cmath>

namespace engine::imgui {

namespace {

// Across a group's axis: a stretching child takes the space within its
// limits, the others keep their preferred size (never below the minimum).
float Cross(float min, float pref, float max, bool stretch, float available) {
    const float want = stretch ? std::min(available, max) : std::min(pref, available);
    return std::max(min, want);
}

// Edges on whole pixels, so borders and text stay sharp.
void Place(float& pos, float& size, float at, float length) {
    const float a = std::round(at);
    pos = a;
    size = std::max(0.0f, std::round(at + length) - a);
}

}  // namespace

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

void ApplyOptions(LayoutEntry& e, bool widths) {
    using T = GUILayoutOption::Type;
    float& mn = widths ? e.minW : e.minH;
    float& pref = widths ? e.prefW : e.prefH;
    float& mx = widths ? e.maxW : e.maxH;
    bool& stretch = widths ? e.stretchW : e.stretchH;
    for (const GUILayoutOption& o : e.options) {
        const T fixed = widths ? T::FixedWidth : T::FixedHeight;
        const T min = widths ? T::MinWidth : T::MinHeight;
        const T max = widths ? T::MaxWidth : T::MaxHeight;
        const T grow = widths ? T::StretchWidth : T::StretchHeight;
        const float v = std::max(0.0f, o.value);
        if (o.type == fixed) {
            mn = pref = mx = v;
            stretch = false;
        } else if (o.type == min) {
            mn = v;
            pref = std::max(pref, v);
            mx = std::max(mx, v);
        } else if (o.type == max) {
            mx = v;
            pref = std::min(pref, v);
            mn = std::min(mn, v);
        } else if (o.type == grow) {
            stretch = o.value != 0;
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
    entry.end = index + 1;
    const bool group = entry.isGroup();
    entries_.push_back(std::move(entry));
    if (group) open_.push_back(index);
    return index;
}

int LayoutCache::Next(EntryKind kind) {
    if (broken_) return -1;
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
        fits = e.scrollContent && open_.size() >= 2 && open_[open_.size() - 2] == top - 1;
    } else {
        fits = e.kind == kind && !e.scrollContent;
    }
    if (!fits) return broken_;
    const int pops = kind == EntryKind::ScrollView ? 2 : 1;
    for (int k = 0; k < pops; ++k) {
        const int g = open_.back();
        open_.pop_back();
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
        if (at(g).kind != EntryKind::ScreenRoot && !at(g).scrollContent) ++unclosed;
    }
    return unclosed;
}

// ---- sizing -------------------------------------------------------------------------

template <typename F>
void LayoutCache::ForChildren(int i, F&& f) {
    const int end = at(i).end;
    for (int c = i + 1; c < end; c = at(c).end)
        if (!at(c).isRoot()) f(c);
}

void LayoutCache::Compute() {
    for (int i = 0; i < static_cast<int>(entries_.size()); ++i) {
        LayoutEntry& e = at(i);
        if (!e.isRoot()) continue;
        const Vector2 size = e.rect.size();
        CalcWidth(i);
        SetWidth(i, 0, size.x);
        CalcHeight(i);
        SetHeight(i, 0, size.y);
    }
}

void LayoutCache::CalcWidth(int i) {
    LayoutEntry& e = at(i);
    switch (e.kind) {
    case EntryKind::Control: {
        float mn = 0, mx = 0;
        e.style->CalcMinMaxWidth(e.contents.empty() ? GUIContent::none() : e.contents[0], mn, mx);
        e.minW = mn;
        e.prefW = mx;
        e.maxW = kUnbounded;
        e.stretchW = e.style->stretchWidth();
        if (e.style->fixedWidth() > 0) {
            e.minW = e.prefW = e.maxW = e.style->fixedWidth();
            e.stretchW = false;
        }
        break;
    }
    case EntryKind::Grid: {
        float cell = 0;
        for (const GUIContent& c : e.contents) {
            float mn = 0, mx = 0;
            e.style->CalcMinMaxWidth(c, mn, mx);
            cell = std::max(cell, mx);
        }
        if (e.style->fixedWidth() > 0) cell = e.style->fixedWidth();
        const float spacing = static_cast<float>(std::max(e.style->margin().left, e.style->margin().right));
        const float cols = static_cast<float>(std::max(1, e.xCount));
        e.minW = e.prefW = cols * cell + (cols - 1) * spacing;
        e.maxW = kUnbounded;
        e.stretchW = e.style->stretchWidth();
        break;
    }
    case EntryKind::Space:
        e.minW = e.prefW = e.alongX ? e.space : 0;
        e.maxW = e.alongX ? e.space : kUnbounded;
        e.stretchW = false;
        break;
    case EntryKind::Flexible:
        e.minW = e.prefW = 0;
        e.maxW = kUnbounded;
        e.stretchW = e.alongX;
        break;
    case EntryKind::Horizontal: {
        float mn = 0, pref = 0;
        int prevRight = -1;
        bool stretch = false;
        ForChildren(i, [&](int c) {
            CalcWidth(c);
            const LayoutEntry& k = at(c);
            const float gap = static_cast<float>(prevRight < 0 ? k.margin.left : std::max(prevRight, k.margin.left));
            mn += gap + k.minW;
            pref += gap + std::max(k.prefW, k.minW);
            prevRight = k.margin.right;
            stretch = stretch || k.stretchW;
        });
        if (prevRight > 0) {
            mn += static_cast<float>(prevRight);
            pref += static_cast<float>(prevRight);
        }
        LayoutEntry& g = at(i);
        g.minW = mn + static_cast<float>(g.padding.horizontal());
        g.prefW = pref + static_cast<float>(g.padding.horizontal());
        g.maxW = kUnbounded;
        g.stretchW = stretch;
        break;
    }
    case EntryKind::Vertical:
    case EntryKind::Area:
    case EntryKind::ScreenRoot: {
        float mn = 0, pref = 0;
        bool stretch = false;
        ForChildren(i, [&](int c) {
            CalcWidth(c);
            const LayoutEntry& k = at(c);
            const float m = static_cast<float>(k.margin.horizontal());
            mn = std::max(mn, k.minW + m);
            pref = std::max(pref, std::max(k.prefW, k.minW) + m);
            stretch = stretch || k.stretchW;
        });
        LayoutEntry& g = at(i);
        g.minW = mn + static_cast<float>(g.padding.horizontal());
        g.prefW = pref + static_cast<float>(g.padding.horizontal());
        g.maxW = kUnbounded;
        g.stretchW = stretch;
        break;
    }
    case EntryKind::ScrollView: {
        CalcWidth(i + 1);
        LayoutEntry& g = at(i);
        const float bar = g.alwaysV ? g.barWidth : 0;
        g.minW = static_cast<float>(g.padding.horizontal()) + bar;
        g.prefW = at(i + 1).prefW + static_cast<float>(g.padding.horizontal()) + bar;
        g.maxW = kUnbounded;
        g.stretchW = true;
        break;
    }
    }
    ApplyOptions(at(i), true);
}

void LayoutCache::SetWidth(int i, float x, float w) {
    {
        LayoutEntry& e = at(i);
        Place(e.rect.x, e.rect.width, x, w);
    }
    const LayoutEntry& e = at(i);
    const float innerX = e.rect.x + static_cast<float>(e.padding.left);
    const float innerW = e.rect.width - static_cast<float>(e.padding.horizontal());
    switch (e.kind) {
    case EntryKind::Vertical:
    case EntryKind::Area:
    case EntryKind::ScreenRoot:
        ForChildren(i, [&](int c) {
            const LayoutEntry& k = at(c);
            const float avail = innerW - static_cast<float>(k.margin.horizontal());
            SetWidth(c, innerX + static_cast<float>(k.margin.left), Cross(k.minW, k.prefW, k.maxW, k.stretchW, avail));
        });
        break;
    case EntryKind::Horizontal: {
        std::vector<int> kids;
        std::vector<AxisItem> items;
        std::vector<float> gaps;  // before each child, and one after the last
        int prevRight = -1;
        float margins = 0;
        ForChildren(i, [&](int c) {
            const LayoutEntry& k = at(c);
            const float gap = static_cast<float>(prevRight < 0 ? k.margin.left : std::max(prevRight, k.margin.left));
            gaps.push_back(gap);
            margins += gap;
            prevRight = k.margin.right;
            kids.push_back(c);
            items.push_back({k.minW, k.prefW, k.maxW, k.stretchW});
        });
        margins += static_cast<float>(std::max(prevRight, 0));
        const std::vector<float> widths = Distribute(items, innerW - margins);
        float cx = innerX;
        for (std::size_t k = 0; k < kids.size(); ++k) {
            cx += gaps[k];
            SetWidth(kids[k], cx, widths[k]);
            cx += widths[k];
        }
        break;
    }
    default:
        break;  // controls; scroll views lay their content out with the height
    }
}

void LayoutCache::CalcHeight(int i) {
    LayoutEntry& e = at(i);
    switch (e.kind) {
    case EntryKind::Control: {
        const GUIContent& content = e.contents.empty() ? GUIContent::none() : e.contents[0];
        e.minH = e.prefH = e.style->CalcHeight(content, e.rect.width);
        e.maxH = kUnbounded;
        e.stretchH = e.style->stretchHeight();
        if (e.style->fixedHeight() > 0) {
            e.minH = e.prefH = e.maxH = e.style->fixedHeight();
            e.stretchH = false;
        }
        break;
    }
    case EntryKind::Grid: {
        const int cols = std::max(1, e.xCount);
        const int rows = (static_cast<int>(e.contents.size()) + cols - 1) / cols;
        const RectOffset m = e.style->margin();
        const float hs = static_cast<float>(std::max(m.left, m.right));
        const float vs = static_cast<float>(std::max(m.top, m.bottom));
        const float cellW = (e.rect.width - hs * static_cast<float>(cols - 1)) / static_cast<float>(cols);
        float cell = 0;
        for (const GUIContent& c : e.contents) cell = std::max(cell, e.style->CalcHeight(c, cellW));
        if (e.style->fixedHeight() > 0) cell = e.style->fixedHeight();
        e.minH = e.prefH = rows > 0 ? static_cast<float>(rows) * cell + static_cast<float>(rows - 1) * vs : 0;
        e.maxH = kUnbounded;
        e.stretchH = e.style->stretchHeight();
        break;
    }
    case EntryKind::Space:
        e.minH = e.prefH = e.alongX ? 0 : e.space;
        e.maxH = e.alongX ? kUnbounded : e.space;
        e.stretchH = false;
        break;
    case EntryKind::Flexible:
        e.minH = e.prefH = 0;
        e.maxH = kUnbounded;
        e.stretchH = !e.alongX;
        break;
    case EntryKind::Horizontal: {
        float mn = 0, pref = 0;
        bool stretch = false;
        ForChildren(i, [&](int c) {
            CalcHeight(c);
            const LayoutEntry& k = at(c);
            const float m = static_cast<float>(k.margin.vertical());
            mn = std::max(mn, k.minH + m);
            pref = std::max(pref, std::max(k.prefH, k.minH) + m);
            stretch = stretch || k.stretchH;
        });
        LayoutEntry& g = at(i);
        g.minH = mn + static_cast<float>(g.padding.vertical());
        g.prefH = pref + static_cast<float>(g.padding.vertical());
        g.maxH = kUnbounded;
        g.stretchH = stretch;
        break;
    }
    case EntryKind::Vertical:
    case EntryKind::Area:
    case EntryKind::ScreenRoot: {
        float mn = 0, pref = 0;
        int prevBottom = -1;
        bool stretch = false;
        ForChildren(i, [&](int c) {
            CalcHeight(c);
            const LayoutEntry& k = at(c);
            const float gap = static_cast<float>(prevBottom < 0 ? k.margin.top : std::max(prevBottom, k.margin.top));
            mn += gap + k.minH;
            pref += gap + std::max(k.prefH, k.minH);
            prevBottom = k.margin.bottom;
            stretch = stretch || k.stretchH;
        });
        if (prevBottom > 0) {
            mn += static_cast<float>(prevBottom);
            pref += static_cast<float>(prevBottom);
        }
        LayoutEntry& g = at(i);
        g.minH = mn + static_cast<float>(g.padding.vertical());
        g.prefH = pref + static_cast<float>(g.padding.vertical());
        g.maxH = kUnbounded;
        g.stretchH = stretch;
        break;
    }
    case EntryKind::ScrollView: {
        const float innerW = e.rect.width - static_cast<float>(e.padding.horizontal()) - (e.alwaysV ? e.barWidth : 0);
        const float contentW = std::max(innerW, at(i + 1).minW);
        SetWidth(i + 1, 0, contentW);
        CalcHeight(i + 1);
        LayoutEntry& g = at(i);
        const bool barH = g.alwaysH || contentW > innerW + 0.5f;
        g.minH = static_cast<float>(g.padding.vertical()) + (g.alwaysH ? g.barHeight : 0);
        g.prefH = at(i + 1).prefH + static_cast<float>(g.padding.vertical()) + (barH ? g.barHeight : 0);
        g.maxH = kUnbounded;
        g.stretchH = true;
        break;
    }
    }
    ApplyOptions(at(i), false);
}

void LayoutCache::SetHeight(int i, float y, float h) {
    {
        LayoutEntry& e = at(i);
        Place(e.rect.y, e.rect.height, y, h);
    }
    const LayoutEntry& e = at(i);
    const float innerY = e.rect.y + static_cast<float>(e.padding.top);
    const float innerH = e.rect.height - static_cast<float>(e.padding.vertical());
    switch (e.kind) {
    case EntryKind::Horizontal:
        ForChildren(i, [&](int c) {
            const LayoutEntry& k = at(c);
            const float avail = innerH - static_cast<float>(k.margin.vertical());
            SetHeight(c, innerY + static_cast<float>(k.margin.top), Cross(k.minH, k.prefH, k.maxH, k.stretchH, avail));
        });
        break;
    case EntryKind::Vertical:
    case EntryKind::Area:
    case EntryKind::ScreenRoot: {
        std::vector<int> kids;
        std::vector<AxisItem> items;
        std::vector<float> gaps;
        int prevBottom = -1;
        float margins = 0;
        ForChildren(i, [&](int c) {
            const LayoutEntry& k = at(c);
            const float gap = static_cast<float>(prevBottom < 0 ? k.margin.top : std::max(prevBottom, k.margin.top));
            gaps.push_back(gap);
            margins += gap;
            prevBottom = k.margin.bottom;
            kids.push_back(c);
            items.push_back({k.minH, k.prefH, k.maxH, k.stretchH});
        });
        margins += static_cast<float>(std::max(prevBottom, 0));
        const std::vector<float> heights = Distribute(items, innerH - margins);
        float cy = innerY;
        for (std::size_t k = 0; k < kids.size(); ++k) {
            cy += gaps[k];
            SetHeight(kids[k], cy, heights[k]);
            cy += heights[k];
        }
        break;
    }
    case EntryKind::ScrollView:
        LayoutScrollContent(i);
        break;
    default:
        break;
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
        viewW = innerW - (showV ? e.barWidth : 0);
        viewH = innerH - (showH ? e.barHeight : 0);
        contentW = std::max(viewW, at(content).minW);
        SetWidth(content, 0, contentW);
        CalcHeight(content);
        const bool needV = showV || at(content).prefH > viewH + 0.5f;
        const bool needH = showH || at(content).minW > viewW + 0.5f;
        if (needV == showV && needH == showH) break;
        showV = needV;
        showH = needH;
    }
    LayoutEntry& g = at(i);
    g.showV = showV;
    g.showH = showH;
    SetHeight(content, 0, std::max(viewH, at(content).prefH));
}

}  // namespace engine::imgui
