/*
 * Binds the automatic-layout GUI calls to Lua. Controls with trailing options are raw Lua
 * functions: each reads its fixed arguments by position, then StyleAt takes an optional style and
 * advances the index, and OptionsFrom collects what is left up to the top of the stack. The style
 * must be read before the options, because the index StyleAt leaves behind is where they start.
 * Calls with a fixed signature are bound directly instead.
 */
#include <string>
#include <vector>

#include "engine/assets/Texture.h"
#include "engine/lua/Binder.h"
#include "engine/ui/imgui/GUILayout.h"

namespace engine {
namespace {

// GUILayout controls take a variable number of trailing GUILayoutOption
// arguments, which no fixed C++ signature describes, so they read the
// stack themselves: content, then an optional style, then the options.
//   GUILayout.Button("OK", GUILayout.Width(80), GUILayout.Height(40))
//   GUILayout.Label(text, myStyle)

using StylePtr = std::shared_ptr<GUIStyle>;

GUIContent ContentAt(lua_State* L, int idx) {
    // lua_type is used instead of lua_isstring because the latter also accepts numbers, so a
    // number is not taken as text here.
    if (lua_type(L, idx) == LUA_TSTRING) return GUIContent(std::string(lua::CheckStringView(L, idx)));
    // The content is returned by value, so the control works on a copy and not on the script's own
    // object.
    if (lua::IsClassPtr<GUIContent>(L, idx, false)) return *lua::CheckClassPtr<GUIContent>(L, idx, false);
    if (lua::IsClassPtr<Texture>(L, idx, false)) return GUIContent(lua::CheckClassPtr<Texture>(L, idx, true));
    // This call has to leave by throwing, since no return follows it for an argument of another
    // type.
    lua::ThrowExpected(L, idx, "string, GUIContent or Texture");
}

// A style (or nil) at `idx` is taken and `idx` moves past it.
StylePtr StyleAt(lua_State* L, int& idx) {
    // Reading past the last argument gives "none", which lua_isnil does not match, so this case
    // needs its own test. For Label("hi") the top is 1 and idx is 2: no style is taken and
    // OptionsFrom finds nothing to read.
    if (idx > lua_gettop(L)) return nullptr;
    // An explicit nil holds the style's place and must be stepped over, or OptionsFrom would check
    // it as an option.
    if (lua_isnil(L, idx)) {
        ++idx;
        return nullptr;
    }
    // Something other than a style is left for OptionsFrom, so idx stays put. In Button("OK",
    // Width(80)) it remains 2 and the width becomes the first option.
    if (!lua::IsClassPtr<GUIStyle>(L, idx, false)) return nullptr;
    // The postfix increment reads at the old index and then moves the caller's: Label(text,
    // myStyle, Width(80)) goes from 2 to 3.
    return lua::Stack<StylePtr>::Get(L, idx++);
}

// Copies the arguments from idx to the top of the stack, so options have to come last in a call.
// An idx past the top gives an empty list.
std::vector<GUILayoutOption> OptionsFrom(lua_State* L, int idx) {
    std::vector<GUILayoutOption> out;
    for (int i = idx; i <= lua_gettop(L); ++i) out.push_back(*lua::CheckClassPtr<GUILayoutOption>(L, i, false));
    return out;
}

// The bodies get the Lua state as a parameter, so the lambdas passed here need no captures. The
// name identifies the call to RunBound.
template <typename F>
int Bound(lua_State* L, const char* name, F body) {
    return lua::RunBound(L, name, body);
}

// Label / Box / Button / TextArea (content [, style] [, options...]).
int Label(lua_State* L) {
    return Bound(L, "GUILayout.Label", [](lua_State* L) -> int {
        int i = 2;
        const GUIContent c = ContentAt(L, 1);
        // This is a statement of its own because StyleAt changes i. Inside the call below, C++
        // would not fix the order of the two arguments, and OptionsFrom could read i too early.
        const StylePtr s = StyleAt(L, i);
        GUILayout::Label(c, s, OptionsFrom(L, i));
        return 0;
    });
}

int Box(lua_State* L) {
    return Bound(L, "GUILayout.Box", [](lua_State* L) -> int {
        int i = 2;
        const GUIContent c = ContentAt(L, 1);
        const StylePtr s = StyleAt(L, i);
        GUILayout::Box(c, s, OptionsFrom(L, i));
        return 0;
    });
}

int Button(lua_State* L) {
    return Bound(L, "GUILayout.Button", [](lua_State* L) -> int {
        int i = 2;
        const GUIContent c = ContentAt(L, 1);
        const StylePtr s = StyleAt(L, i);
        // The button runs, and its options are read, before the result is pushed, so the pushed
        // boolean is never counted among the options.
        lua_pushboolean(L, GUILayout::Button(c, s, OptionsFrom(L, i)) ? 1 : 0);
        return 1;
    });
}

int TextArea(lua_State* L) {
    return Bound(L, "GUILayout.TextArea", [](lua_State* L) -> int {
        int i = 2;
        // Only text is accepted here, not the other content types, because the result goes back to
        // the script as a string.
        const std::string text(lua::CheckStringView(L, 1));
        const StylePtr s = StyleAt(L, i);
        const std::string out = GUILayout::TextArea(text, s, OptionsFrom(L, i));
        // The length is passed explicitly, so text containing zero bytes comes back whole.
        lua_pushlstring(L, out.data(), out.size());
        return 1;
    });
}

// SelectionGrid(selected, { contents }, xCount [, style] [, options...]):
// indices from 0, as GUI.SelectionGrid answers them.
int SelectionGrid(lua_State* L) {
    return Bound(L, "GUILayout.SelectionGrid", [](lua_State* L) -> int {
        const int selected = lua::Stack<int>::Get(L, 1);
        if (!lua_istable(L, 2)) lua::ThrowExpected(L, 2, "table");
        std::vector<GUIContent> contents;
        const auto n = static_cast<int>(lua_rawlen(L, 2));
        for (int k = 1; k <= n; ++k) {
            lua_rawgeti(L, 2, k);
            // lua_rawgeti has just pushed the element, so it sits at the top. Lua tables count
            // from 1 and the vector from 0, so element k lands at k - 1.
            contents.push_back(ContentAt(L, lua_gettop(L)));
            // Each element must be popped again: OptionsFrom reads up to the top of the stack and
            // would otherwise take leftover contents for options.
            lua_pop(L, 1);
        }
        const int xCount = lua::Stack<int>::Get(L, 3);
        int i = 4;
        const StylePtr s = StyleAt(L, i);
        lua_pushinteger(L, GUILayout::SelectionGrid(selected, contents, xCount, s, OptionsFrom(L, i)));
        return 1;
    });
}

// BeginHorizontal / BeginVertical ([style] [, options...]).
template <void (*Begin)(const StylePtr&, GUILayout::Options)>
int BeginGroup(lua_State* L) {
    // Both group functions share this body, with the C++ function as a template argument, and so
    // they also share this name. There is no content argument, so the style is looked for at index
    // 1.
    return Bound(L, "GUILayout.Begin", [](lua_State* L) -> int {
        int i = 1;
        const StylePtr s = StyleAt(L, i);
        Begin(s, OptionsFrom(L, i));
        return 0;
    });
}

// BeginScrollView(position [, alwaysShowHorizontal, alwaysShowVertical]
// [, background] [, options...]).
int BeginScrollView(lua_State* L) {
    return Bound(L, "GUILayout.BeginScrollView", [](lua_State* L) -> int {
        const Vector2 position = *lua::CheckClassPtr<Vector2>(L, 1, false);
        int i = 2;
        bool alwaysH = false, alwaysV = false;
        // A boolean at index 2 means both flags are given. BeginScrollView(pos, true, false,
        // Width(100)) reads them at 2 and 3 and continues at 4, while BeginScrollView(pos,
        // Width(100)) keeps both false and stays at 2.
        if (lua_isboolean(L, i)) {
            alwaysH = lua_toboolean(L, i) != 0;
            alwaysV = lua::Stack<bool>::Get(L, i + 1);
            i += 2;
        }
        const StylePtr s = StyleAt(L, i);
        lua::Push(L, GUILayout::BeginScrollView(position, alwaysH, alwaysV, s, OptionsFrom(L, i)));
        return 1;
    });
}

}  // namespace
}  // namespace engine

VELOR_LUA_BINDINGS(GUILayout) {
    using namespace engine::lua;
    using engine::GUILayout;
    using engine::GUILayoutOption;
    using L = GUILayout;
    namespace e = engine;

    // Width, Height and the other option functions hand these objects to scripts, and OptionsFrom
    // reads them back from the stack.
    Class<GUILayoutOption>("GUILayoutOption").ValueType();

    // Inside this block L names the GUILayout class and e the engine namespace. e::Label is
    // therefore the raw stack-reading function above, and L::Label would be the C++ control it
    // calls.
    Class<GUILayout>("GUILayout")
        // options
        .Static("Width", &L::Width)
        .Static("Height", &L::Height)
        .Static("MinWidth", &L::MinWidth)
        .Static("MaxWidth", &L::MaxWidth)
        .Static("MinHeight", &L::MinHeight)
        .Static("MaxHeight", &L::MaxHeight)
        .Static("ExpandWidth", &L::ExpandWidth)
        .Static("ExpandHeight", &L::ExpandHeight)
        // controls (content [, style] [, options...])
        .RawStatic("Label", &e::Label)
        .RawStatic("Box", &e::Box)
        .RawStatic("Button", &e::Button)
        .RawStatic("TextArea", &e::TextArea)
        .RawStatic("SelectionGrid", &e::SelectionGrid)
        .Static("Space", &L::Space)
        .Static("FlexibleSpace", &L::FlexibleSpace)
        // groups ([style] [, options...])
        .RawStatic("BeginHorizontal", &e::BeginGroup<&L::BeginHorizontal>)
        .Static("EndHorizontal", &L::EndHorizontal)
        .RawStatic("BeginVertical", &e::BeginGroup<&L::BeginVertical>)
        .Static("EndVertical", &L::EndVertical)
        .Static("BeginArea", &L::BeginArea, Defaults(std::shared_ptr<engine::GUIStyle>()))
        .Static("EndArea", &L::EndArea)
        .RawStatic("BeginScrollView", &e::BeginScrollView)
        .Static("EndScrollView", &L::EndScrollView);

    Class<engine::GUILayoutUtility>("GUILayoutUtility").Static("GetLastRect", &engine::GUILayoutUtility::GetLastRect);
}
