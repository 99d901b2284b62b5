#pragma once
// The recorded layout of one OnGUI component (internal to engine/ui/imgui):
// the Layout event records entries in call order, Compute sizes them, and
// the later events of the frame replay the same order and read each
// entry's rect. See GUILayout.h for the sizing rules.
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/math/Rect.h"
#include "engine/math/RectOffset.h"
#include "engine/ui/imgui/GUILayout.h"
#include "engine/ui/imgui/GUIStyle.h"

namespace engine::imgui {

inline constexpr float kUnbounded = std::numeric_limits<float>::infinity();

enum class EntryKind : std::uint8_t {
    Control,     // content measured by its style
    Grid,        // a selection grid: cells of the largest content
    Space,       // fixed space along the parent's axis
    Flexible,    // flexible space
    Vertical,
    Horizontal,
    Area,        // a root: a fixed rect, laid out vertically
    ScreenRoot,  // the root of calls outside any area
    ScrollView,  // its one child is the content (a vertical group)
};

enum class Axis : std::uint8_t { X, Y };

struct LayoutEntry {
    EntryKind kind = EntryKind::Control;
    // One past the last entry of this subtree (children follow in order).
    int end = 0;
    // Sizes per axis: minimum, preferred, maximum; whether it stretches.
    float minW = 0, prefW = 0, maxW = kUnbounded;
    float minH = 0, prefH = 0, maxH = kUnbounded;
    bool stretchW = false, stretchH = false;
    RectOffset margin, padding;
    // Controls and grids measure this; groups draw its background.
    std::shared_ptr<GUIStyle> style;
    std::vector<GUIContent> contents;  // a control's one content, or the grid's cells
    int xCount = 1;
    float space = 0;
    bool alongX = false;  // spaces: the parent lays out horizontally
    bool scrollContent = false;  // the content group of the scroll view before it
    std::vector<GUILayoutOption> options;
    // Scroll views: bar sizes and what the layout chose.
    float barWidth = 0, barHeight = 0;
    bool alwaysH = false, alwaysV = false;
    bool showH = false, showV = false;
    // The computed rect, in the space of the group the entry is drawn in
    // (an area's children: the area; a scroll view's content: the content).
    Rect rect;

    bool isGroup() const {
        return kind == EntryKind::Vertical || kind == EntryKind::Horizontal || kind == EntryKind::Area ||
               kind == EntryKind::ScreenRoot || kind == EntryKind::ScrollView;
    }
    bool isRoot() const { return kind == EntryKind::Area || kind == EntryKind::ScreenRoot; }
};

class LayoutCache {
public:
    // Starts a Layout event: forgets the last frame's entries.
    void BeginRecording();
    // Starts a later event: the cursor goes back to the first entry.
    void BeginReplay();
    bool recording() const { return recording_; }

    // Recording: appends an entry as a child of the open group and answers
    // its index. A group stays open until Close.
    int Add(LayoutEntry entry);
    // Replay: the next entry, or -1 (after which replay gives up for the
    // event) when it is not of `kind`.
    int Next(EntryKind kind);

    // Groups left open (areas, groups, scroll views and their content),
    // innermost last. The screen root is among them once it is opened.
    std::vector<int>& open() { return open_; }
    // Closes the innermost open group, which must be of `kind` (scroll
    // views close content and view together). False on a mismatch.
    bool Close(EntryKind kind);
    // Closes what is still open when the OnGUI returned, screen root
    // included; answers how many groups besides the screen root were open.
    int CloseAll();
    bool broken() const { return broken_; }
    void set_broken() { broken_ = true; }

    LayoutEntry& at(int index) { return entries_[static_cast<std::size_t>(index)]; }
    const std::vector<LayoutEntry>& entries() const { return entries_; }
    // The screen root's index, or -1.
    int screenRoot() const { return screenRoot_; }
    void set_screenRoot(int index) { screenRoot_ = index; }

    // Sizes every root to the size its rect was recorded with (areas:
    // their rect; the screen root: the screen in GUI space). Each root's
    // content is placed from (0, 0), the origin of its group.
    void Compute();

    // Last frame the component ran in, for dropping caches of gone ones.
    std::uint64_t lastPass = 0;
    // The rect of the last control or group handed out.
    Rect lastRect{0, 0, 1, 1};

private:
    // Measures entry i and its subtree on one axis (heights once widths
    // are set), then places it at `start`, `length` long.
    void CalcSize(int i, Axis axis);
    void CalcGroup(int i, Axis axis);
    void SetSize(int i, Axis axis, float start, float length);
    void SetAlong(int i, Axis axis, float inner, float innerLength);
    void LayoutScrollContent(int i);
    template <typename F>
    void ForChildren(int i, F&& f);

    std::vector<LayoutEntry> entries_;
    std::vector<int> open_;
    int cursor_ = 0;
    int screenRoot_ = -1;
    bool recording_ = false;
    bool broken_ = false;
};

// Applies the options to an entry's measured sizes.
void ApplyOptions(LayoutEntry& e, bool widths);

// Sizes along one axis: each item's minimum, preferred size, maximum and
// whether it stretches, shared out over `available`.
struct AxisItem {
    float min = 0, pref = 0, max = kUnbounded;
    bool stretch = false;
};
std::vector<float> Distribute(std::span<const AxisItem> items, float available);

}  // namespace engine::imgui
