// The GUI from Lua: a script function drawing inside the pass, and the
// script face of styles, skins, contents, events and options.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/lua/LuaState.h"
#include "support/LuaScripts.h"
#include "tests/engine/ui/imgui/GUITestUtil.h"

using namespace engine;
using namespace engine::guitest;

namespace {

// What a scripted component will be: a C++ OnGUI that hands over to Lua.
class ScriptPanel : public Behaviour {
public:
    // Set by Attach after the component is made, and needed before the next Step, as OnGUI calls
    // it without a check.
    LuaFunction draw;
    void OnGUI() override { draw.Call(); }
};

// Gives each test its own Lua state beside the runtime. Scripts and tests talk through Lua
// globals: a script defines Draw, Attach hands it to a panel, Step runs it inside the pass, and
// the test reads back the globals it set.
class GUILuaTest : public GUIFixture {
protected:
    void SetUp() override {
        GUIFixture::SetUp();
        lua = std::make_unique<LuaState>();
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the Lua state goes while the runtime beneath it is still up.
        lua.reset();
        GUIFixture::TearDown();
    }
    void Script(const std::string& code) { luatest::Script(*lua, code); }
    std::string Fail(const std::string& code) { return luatest::Fail(*lua, code); }
    // A global that is missing or no integer reads as -999, a value no test expects, so it can't
    // pass for a real 0 or for the -1 that chosen starts with.
    std::int64_t Integer(const char* name) { return lua->GetGlobal(name).AsInteger().value_or(-999); }
    std::string Text(const char* name) { return lua->GetGlobal(name).AsString().value_or("<none>"); }
    // Looks up Draw at the time of the call, so the script that defines it has to run first.
    void Attach() {
        auto* p = GameObject::Create("Script")->AddComponent<ScriptPanel>();
        p->draw = LuaFunction(lua->GetGlobal("Draw"));
        ASSERT_TRUE(p->draw.valid());
    }
    std::unique_ptr<LuaState> lua;
};

TEST_F(GUILuaTest, ALuaFunctionDrawsAndGetsTheClick) {
    // With margins at zero the rects are plain sums. The button covers 80 by 30 from the corner,
    // and the grid lies below it at y = 30, 200 wide and 20 high, with two cells of 100.
    Script(R"(
        clicks, chosen, events = 0, -1, {}
        local style = GUIStyle(GUI.skin.button)
        style.margin = RectOffset(0, 0, 0, 0)
        function Draw()
            local e = Event.current
            if e.type == EventType.MouseDown then downX, downY = e.mousePosition.x, e.mousePosition.y end
            GUILayout.BeginArea(Rect(0, 0, 200, 100))
            GUILayout.BeginHorizontal()
            if GUILayout.Button("Go", style, GUILayout.Width(80), GUILayout.Height(30)) then
                clicks = clicks + 1
            end
            GUILayout.FlexibleSpace()
            GUILayout.EndHorizontal()
            chosen = GUILayout.SelectionGrid(chosen, {"a", "b"}, 2, style, GUILayout.Height(20))
            last = tostring(GUILayoutUtility.GetLastRect())
            GUILayout.EndArea()
        end
    )");
    Attach();
    Step();
    // Hits the middle of the button. The press and the release are separate frames with several
    // Draw calls, yet the button reports one click.
    Click({40, 15});
    EXPECT_EQ(Integer("clicks"), 1);
    // Checked before the next click, which overwrites downX and downY.
    EXPECT_EQ(lua->GetGlobal("downX").AsNumber().value_or(0), 40);
    EXPECT_EQ(lua->GetGlobal("downY").AsNumber().value_or(0), 15);
    // x = 150 falls in the second cell, which spans 100 to 200, and y = 40 in the grid's row from
    // 30 to 50.
    Click({150, 40});
    EXPECT_EQ(Integer("chosen"), 1) << "cells count from 0";
    EXPECT_EQ(Text("last"), "(x:0.00, y:30.00, width:200.00, height:20.00)");
    EXPECT_EQ(log().ErrorCount(), 0) << log().Dump();
}

TEST_F(GUILuaTest, ScriptFaceOfStylesAndValues) {
    // Runs outside any pass: styles and the skin can be used there, while Event.current is nil.
    // Each finding goes into a global flag, so the loop below can name the one that failed.
    Script(R"(
        local skin = GUI.skin
        local copy = GUIStyle(skin.button)
        copy.normal.textColor = Color.red
        copy.fontSize = 30
        copyKept = copy.normal.textColor == Color.red and copy.fontSize == 30
        skinKept = skin.button.normal.textColor ~= Color.red and skin.button.fontSize == 0
        -- a state is shared: changing it through the style changes the style
        local s = GUIStyle()
        local normal = s.normal
        normal.textColor = Color.green
        shared = s.normal.textColor == Color.green
        -- RectOffset is a value: change a copy, assign it back
        local p = s.padding
        p.left = 7
        untouched = s.padding.left == 0
        s.padding = p
        assigned = s.padding.left == 7 and s.padding.horizontal == 7
        found = skin:FindStyle("Button") == skin.button
        missing = skin:FindStyle("nothing") == nil
        local w1 = s:CalcSize("Hi").x
        local w2 = s:CalcSize(GUIContent("Hi there")).x
        wider = w2 > w1
        local mn, mx = skin.label:CalcMinMaxWidth(GUIContent("some words"))
        shrinks = mn < mx
        outside = Event.current == nil
        anchor = TextAnchor.MiddleCenter
        clip = TextClipping.Clip
        used = EventType.Used
    )");
    // A flag the script never set reads as false and fails, just like a wrong result.
    for (const char* flag : {"copyKept", "skinKept", "shared", "untouched", "assigned", "found", "missing", "wider",
                             "shrinks", "outside"})
        EXPECT_TRUE(lua->GetGlobal(flag).AsBool().value_or(false)) << flag;
    // Enums reach Lua as plain integers equal to the C++ values.
    EXPECT_EQ(Integer("anchor"), static_cast<int>(TextAnchor::MiddleCenter));
    EXPECT_EQ(Integer("clip"), static_cast<int>(TextClipping::Clip));
    EXPECT_EQ(Integer("used"), static_cast<int>(EventType::Used));
}

TEST_F(GUILuaTest, ScriptsReadKeysCharactersAndModifiers) {
    // Each key event is noted before it is changed, so the '!' still shows in the list although
    // the script then rewrites, clears and uses the event.
    Script(R"(
        keys = {}
        function Draw()
            local e = Event.current
            if e.type == EventType.KeyDown or e.type == EventType.KeyUp then
                keys[#keys + 1] = string.format("%s %d '%s' %s %d", e.type == EventType.KeyDown and "down" or "up",
                                                e.keyCode, e.character, tostring(e.shift), e.modifiers)
                if e.character == "!" then
                    e.character = "\u{e9}x"   -- the first character is kept
                    rewritten = e.character == "\u{e9}" and e.isKey
                    e.character = ""
                    cleared = e.character == "" and e.keyCode == KeyCode.None
                    e:Use()
                end
            end
            shiftFlag = EventModifiers.Shift
        end
    )");
    Attach();
    Step();
    Input::state().Push(KeyEvent{KeyCode::RightShift, true});
    Input::state().Push(KeyEvent{KeyCode::Alpha1, true});
    // Text arrives as a KeyDown of its own with key code 0, which is why pressing 1 gives two
    // lines: "down 49 ''" and "down 0 '!'".
    Input::state().PushText("!");
    Step();
    // Right shift is never released, so this line still reports shift as held.
    Input::state().Push(KeyEvent{KeyCode::Alpha1, false});
    Step();
    Script("joined = table.concat(keys, '|')");
    EXPECT_EQ(Text("joined"), "down 303 '' true 1|down 49 '' true 1|down 0 '!' true 1|up 49 '' true 1");
    EXPECT_TRUE(lua->GetGlobal("rewritten").AsBool().value_or(false));
    EXPECT_TRUE(lua->GetGlobal("cleared").AsBool().value_or(false));
    EXPECT_EQ(Integer("shiftFlag"), static_cast<int>(EventModifiers::Shift));
    EXPECT_EQ(log().ErrorCount(), 0) << log().Dump();
}

TEST_F(GUILuaTest, ErrorsInsideTheGUIStayInLua) {
    // No pass is running here, so the call raises a Lua error, and Fail returns its text.
    EXPECT_NE(Fail("GUI.Button(Rect(0, 0, 10, 10), 'x')").find("only be called from OnGUI"), std::string::npos);
    // 42 stands where a layout option belongs. pcall catches the error inside Draw, so EndArea
    // still runs and the pass has nothing to log.
    Script(R"(
        function Draw()
            GUILayout.BeginArea(Rect(0, 0, 100, 100))
            ok, err = pcall(GUILayout.Button, "x", 42)
            GUILayout.EndArea()
        end
    )");
    Attach();
    Step();
    // The fallback is true, so the check also fails if Draw never ran and ok was never set.
    EXPECT_FALSE(lua->GetGlobal("ok").AsBool().value_or(true));
    EXPECT_NE(Text("err").find("GUILayoutOption"), std::string::npos) << Text("err");
    EXPECT_EQ(log().ErrorCount(), 0) << log().Dump();
}

}  // namespace
