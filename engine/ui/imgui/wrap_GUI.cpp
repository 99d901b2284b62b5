/*
 * Binds the immediate-mode GUI calls and the GUIUtility helpers to Lua. The string and texture
 * overloads wrap their argument in a GUIContent and forward to the same GUI function as the
 * GUIContent overload, so the C++ side deals with one content type. Groups and scroll views are
 * bound as separate begin and end calls, and a script has to pair them itself.
 */
#include "engine/assets/Texture.h"
#include "engine/lua/Binder.h"
#include "engine/ui/imgui/GUI.h"

// Every control takes its content as a string, a GUIContent or a Texture,
// and an optional style (nil: the skin's).
VELOR_LUA_BINDINGS(GUI) {
    using namespace engine::lua;
    using engine::GUI;
    using engine::GUIContent;
    using engine::GUIUtility;
    using engine::Rect;
    using engine::Texture;
    using engine::Vector2;
    using SP = std::shared_ptr<engine::GUIStyle>;
    using Text = const std::string&;
    // One empty style pointer, reused as the default for the last parameter wherever the style is
    // the only optional argument. GUI.Button(r, "OK") therefore reaches C++ as Button(r,
    // GUIContent("OK"), null).
    const auto noStyle = Defaults(SP());

    Class<GUI>("GUI")
        .StaticProperty("enabled", &GUI::enabled, &GUI::set_enabled)
        .StaticProperty("color", &GUI::color, &GUI::set_color)
        .StaticProperty("backgroundColor", &GUI::backgroundColor, &GUI::set_backgroundColor)
        .StaticProperty("contentColor", &GUI::contentColor, &GUI::set_contentColor)
        .StaticProperty("matrix", &GUI::matrix, &GUI::set_matrix)
        .StaticProperty("skin", &GUI::skin, &GUI::set_skin)
        .StaticProperty("changed", &GUI::changed, &GUI::set_changed)
        // labels and boxes
        .Static("Label", [](const Rect& r, Text t, const SP& s) { GUI::Label(r, GUIContent(t), s); }, noStyle)
        .Static("Label", [](const Rect& r, const GUIContent& c, const SP& s) { GUI::Label(r, c, s); }, noStyle)
        .Static("Label", [](const Rect& r, Texture* t, const SP& s) { GUI::Label(r, GUIContent(t), s); }, noStyle)
        .Static("Box", [](const Rect& r, Text t, const SP& s) { GUI::Box(r, GUIContent(t), s); }, noStyle)
        .Static("Box", [](const Rect& r, const GUIContent& c, const SP& s) { GUI::Box(r, c, s); }, noStyle)
        .Static("Box", [](const Rect& r, Texture* t, const SP& s) { GUI::Box(r, GUIContent(t), s); }, noStyle)
        .Static("DrawTexture", &GUI::DrawTexture, Defaults(true))
        // controls
        .Static("Button", [](const Rect& r, Text t, const SP& s) { return GUI::Button(r, GUIContent(t), s); },
                noStyle)
        .Static("Button", [](const Rect& r, const GUIContent& c, const SP& s) { return GUI::Button(r, c, s); },
                noStyle)
        .Static("Button", [](const Rect& r, Texture* t, const SP& s) { return GUI::Button(r, GUIContent(t), s); },
                noStyle)
        .Static("SelectionGrid",
                [](const Rect& r, int selected, const std::vector<std::string>& texts, int xCount, const SP& s) {
                    // GUI::SelectionGrid wants contents, so each text becomes one, in the same
                    // order. That order must be kept because the selected index counts positions
                    // from 0: with {"A", "B", "C"}, index 2 is "C".
                    std::vector<GUIContent> contents;
                    for (const std::string& t : texts) contents.emplace_back(t);
                    return GUI::SelectionGrid(r, selected, contents, xCount, s);
                },
                noStyle)
        .Static("SelectionGrid", &GUI::SelectionGrid, noStyle)
        .Static("TextArea", &GUI::TextArea, noStyle)
        // groups and scroll views
        .Static("BeginGroup", [](const Rect& r, const SP& s) { GUI::BeginGroup(r, GUIContent::none(), s); },
                noStyle)
        .Static("BeginGroup", [](const Rect& r, Text t, const SP& s) { GUI::BeginGroup(r, GUIContent(t), s); },
                noStyle)
        .Static("EndGroup", &GUI::EndGroup)
        .Static("BeginScrollView", &GUI::BeginScrollView, Defaults(false, false, SP(), SP(), SP()))
        .Static("BeginScrollView",
                [](const Rect& p, Vector2 s, const Rect& v, const SP& h, const SP& vs) {
                    // The full signature has defaults only for its trailing arguments, so styles
                    // can't follow the view rectangle directly there. This form accepts them in
                    // that place and fills both flags with false.
                    return GUI::BeginScrollView(p, s, v, false, false, h, vs);
                })
        .Static("EndScrollView", &GUI::EndScrollView, Defaults(true))
        .Static("ScrollTo", &GUI::ScrollTo);

    // Control ids come from GetControlID, while hotControl and keyboardControl can be read and
    // written on the class itself, so a script can implement a control of its own. The two point
    // functions convert in opposite directions.
    Class<GUIUtility>("GUIUtility")
        .StaticProperty("hotControl", &GUIUtility::hotControl, &GUIUtility::set_hotControl)
        .StaticProperty("keyboardControl", &GUIUtility::keyboardControl, &GUIUtility::set_keyboardControl)
        .Static("GetControlID", &GUIUtility::GetControlID)
        .Static("GUIToScreenPoint", &GUIUtility::GUIToScreenPoint)
        .Static("ScreenToGUIPoint", &GUIUtility::ScreenToGUIPoint);
}
