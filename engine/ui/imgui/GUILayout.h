#pragma once
// Automatic layout for the immediate-mode GUI: controls are stacked in
// vertical and horizontal groups and sized from their content, style and
// options, instead of being given rects.
//
// Two passes: in the Layout event every call records a group or a control
// and its wanted size; when the OnGUI returns the rects are computed; the
// later events of the frame read them back in the same order. Calls outside
// any area lay out over the whole screen (in GUI space). A Begin without
// its End, an End without its Begin, or controls that differ from the
// Layout event's log an error (once a frame) and are closed or skipped; the
// next frame starts clean.
//
// Sizes, per axis: a control has a minimum, a preferred size and a maximum.
// A group along its axis gives each child its minimum when space is short,
// scales them towards their preferred sizes as space allows, and shares
// what is left equally among the children that stretch (up to their
// maximum). Across its axis a child that stretches takes the whole space
// (within its limits); one that does not keeps its preferred size. A group
// stretches when one of its children does. Neighbouring margins collapse to
// the larger one.
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/EnumNames.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"
#include "engine/ui/imgui/GUIStyle.h"

namespace engine {

// A size rule for one GUILayout control or group (GUILayout::Width(...)).
struct GUILayoutOption {
    enum class Type { FixedWidth, FixedHeight, MinWidth, MaxWidth, MinHeight, MaxHeight, StretchWidth, StretchHeight };
    Type type = Type::FixedWidth;
    float value = 0;  // pixels, or 0 / 1 for the stretch rules
};

class GUILayout {
public:
    using StylePtr = std::shared_ptr<GUIStyle>;
    using Options = std::span<const GUILayoutOption>;

    static GUILayoutOption Width(float w) { return {GUILayoutOption::Type::FixedWidth, w}; }
    static GUILayoutOption Height(float h) { return {GUILayoutOption::Type::FixedHeight, h}; }
    static GUILayoutOption MinWidth(float w) { return {GUILayoutOption::Type::MinWidth, w}; }
    static GUILayoutOption MaxWidth(float w) { return {GUILayoutOption::Type::MaxWidth, w}; }
    static GUILayoutOption MinHeight(float h) { return {GUILayoutOption::Type::MinHeight, h}; }
    static GUILayoutOption MaxHeight(float h) { return {GUILayoutOption::Type::MaxHeight, h}; }
    static GUILayoutOption ExpandWidth(bool on) { return {GUILayoutOption::Type::StretchWidth, on ? 1.0f : 0.0f}; }
    static GUILayoutOption ExpandHeight(bool on) { return {GUILayoutOption::Type::StretchHeight, on ? 1.0f : 0.0f}; }

    // Null styles take the skin's (label, box, button, textArea, scrollView).
    static void Label(const GUIContent& content, const StylePtr& style = nullptr, Options options = {});
    static void Box(const GUIContent& content, const StylePtr& style = nullptr, Options options = {});
    static bool Button(const GUIContent& content, const StylePtr& style = nullptr, Options options = {});
    static int SelectionGrid(int selected, const std::vector<GUIContent>& contents, int xCount,
                             const StylePtr& style = nullptr, Options options = {});
    static std::string TextArea(const std::string& text, const StylePtr& style = nullptr, Options options = {});

    // Fixed space along the current group's axis; flexible space takes what
    // the group has left.
    static void Space(float pixels);
    static void FlexibleSpace();

    // Null style: none (no background, no padding).
    static void BeginHorizontal(const StylePtr& style = nullptr, Options options = {});
    static void EndHorizontal();
    static void BeginVertical(const StylePtr& style = nullptr, Options options = {});
    static void EndVertical();
    // A fixed rect (GUI space of the current group) whose content is laid
    // out vertically inside it, over the style's background and within its
    // padding.
    static void BeginArea(const Rect& screenRect, const StylePtr& style = nullptr);
    static void EndArea();
    // A scroll view taking its place in the layout; its content is laid out
    // vertically and may be larger than the view.
    static Vector2 BeginScrollView(Vector2 scrollPosition, bool alwaysShowHorizontal = false,
                                   bool alwaysShowVertical = false, const StylePtr& background = nullptr,
                                   Options options = {});
    static void EndScrollView();
};

class GUILayoutUtility {
public:
    // The rect the last GUILayout control or group got: (0, 0, 1, 1)
    // during the Layout event, when nothing is computed yet.
    static Rect GetLastRect();
};

}  // namespace engine
