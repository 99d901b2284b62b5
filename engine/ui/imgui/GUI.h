#pragma once
// The immediate-mode GUI for developer panels: controls placed by explicit
// rectangles (GUI) or by the automatic layout (GUILayout.h), called from a
// component's OnGUI.
//
// An OnGUI runs once per GUI event of the frame (GUIEvent.h): controls
// answer input in the input events and draw in Repaint. Call the same
// controls in the same order in every event of a frame; each control's
// identity is its place in that order.
//
// Rects are GUI space of the current group (GUIStyle.h), mapped to the
// screen by GUI::matrix. Controls outside their group's clip neither draw
// nor take input. GUI state (enabled, colours, matrix, skin) starts afresh
// at every OnGUI call. The functions that need an event throw
// std::logic_error outside the GUI pass.
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"
#include "engine/ui/imgui/GUISkin.h"
#include "engine/ui/imgui/GUIStyle.h"

namespace engine {

class Texture;

class GUI {
public:
    using StylePtr = std::shared_ptr<GUIStyle>;

    // Controls ignore input and draw at half alpha while false.
    static bool enabled();
    static void set_enabled(bool on);
    // Tints everything drawn; backgroundColor only backgrounds and
    // contentColor only text and images, on top of color.
    static Color color();
    static void set_color(const Color& c);
    static Color backgroundColor();
    static void set_backgroundColor(const Color& c);
    static Color contentColor();
    static void set_contentColor(const Color& c);
    // Maps GUI space onto the screen (drawing and the mouse alike), e.g. a
    // scale for the screen's density.
    static Matrix4x4 matrix();
    static void set_matrix(const Matrix4x4& m);
    // Null sets the default skin back.
    static std::shared_ptr<GUISkin> skin();
    static void set_skin(const std::shared_ptr<GUISkin>& skin);
    // Whether a control changed its value during this OnGUI call (a grid's
    // selection).
    static bool changed();
    static void set_changed(bool on);

    static void Label(const Rect& r, const GUIContent& content, const StylePtr& style = nullptr);
    static void Box(const Rect& r, const GUIContent& content, const StylePtr& style = nullptr);
    static void DrawTexture(const Rect& r, Texture* image, bool alphaBlend = true);
    // True once, at the release over the control that was pressed.
    static bool Button(const Rect& r, const GUIContent& content, const StylePtr& style = nullptr);
    // Cells in rows of xCount, each a button; answers the chosen index (the
    // one given when nothing was chosen in this event).
    static int SelectionGrid(const Rect& r, int selected, const std::vector<GUIContent>& contents, int xCount,
                             const StylePtr& style = nullptr);
    // A read-only view of (rich) text in the text-area style: answers the
    // text unchanged.
    static std::string TextArea(const Rect& r, const std::string& text, const StylePtr& style = nullptr);

    // A group: the rect becomes the origin of what is inside, which is
    // clipped to it.
    static void BeginGroup(const Rect& r, const GUIContent& content = GUIContent::none(),
                           const StylePtr& style = nullptr);
    static void EndGroup();
    // Shows `viewRect` (content space) through `position`, scrolled to
    // `scrollPosition`; answers the position after this event (dragging
    // the content, the wheel and the scrollbars change it). Bars show when
    // the content is larger than the view, or always when asked.
    static Vector2 BeginScrollView(const Rect& position, Vector2 scrollPosition, const Rect& viewRect,
                                   bool alwaysShowHorizontal = false, bool alwaysShowVertical = false,
                                   const StylePtr& horizontalScrollbar = nullptr,
                                   const StylePtr& verticalScrollbar = nullptr, const StylePtr& background = nullptr);
    static void EndScrollView(bool handleScrollWheel = true);
    // Scrolls the innermost scroll view so that `position` (its content
    // space) is visible.
    static void ScrollTo(const Rect& position);
};

// Control identities and coordinate helpers.
class GUIUtility {
public:
    // The control that holds the pointer (pressed and not yet released); 0
    // for none.
    static int hotControl();
    static void set_hotControl(int id);
    static int keyboardControl();
    static void set_keyboardControl(int id);
    // The next control's identity: the same place in the same OnGUI gives
    // the same number in every event.
    static int GetControlID();
    // Between GUI space of the current group and screen pixels (top left
    // origin, y down).
    static Vector2 GUIToScreenPoint(Vector2 p);
    static Vector2 ScreenToGUIPoint(Vector2 p);
};

}  // namespace engine
