// The pointer listener, the UI root and the shared extensions from real Lua.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/EventTriggerListener.h"
#include "app/ZGUITools.h"
#include "engine/app/Application.h"
#include "engine/lua/Binder.h"
#include "engine/lua/LuaState.h"
#include "engine/render/Camera.h"
#include "engine/ui/events/EventTestSupport.h"
#include "support/LuaScripts.h"

namespace fs = std::filesystem;

namespace engine {
namespace {

using UiExtBindings = ScriptedEventSystemTest;  // real pointers and Lua

TEST_F(UiExtBindings, ListenerEventsFromLua) {
    GameObject* go = Box("Play", {0, 0, 100, 100});
    SetObject("go", go);
    // SetCommonClick replaces what was on OnDown before: the handler that writes 'never' is added
    // first and must not show in the trace.
    Script(R"lua(
        trace = ''
        local L = VESKO.MODULE.EventTriggerListener
        local l = L.Get(go)
        assert(L.Get(go) == l, 'one listener per object')
        l.OnClick:Add(function(obj, data) trace = trace .. 'click(' .. obj.name .. ',' .. data.pointerId .. ') ' end)
        l.OnVelorClick:AddListener(function() trace = trace .. 'velor ' end)
        l.OnDown:Add(function() trace = trace .. 'never ' end)
        l:SetCommonClick(function(obj) trace = trace .. 'down ' end, function(obj) trace = trace .. 'up ' end)
    )lua");
    ClickAt(50, 50);
    // The order is down, up, click, then the Velor click, and this click carries pointer id -1.
    EXPECT_EQ(Global("trace"), "down up click(Play,-1) velor ");

    // The second Remove gets an object without a listener and must pass without an error. The step
    // below gives the first one time to take effect before the check.
    Script(R"lua(
        VESKO.MODULE.EventTriggerListener.Remove(go)
        VESKO.MODULE.EventTriggerListener.Remove(GameObject.Create('Bare'))
    )lua");
    Step();
    EXPECT_EQ(go->GetComponent<VESKO::MODULE::EventTriggerListener>(), nullptr);
}

TEST_F(UiExtBindings, OnUpClickFromLuaClicksAfterTheRelease) {
    GameObject* go = Box("Btn", {0, 0, 100, 100});
    SetObject("go", go);
    Script(R"lua(
        clicked = 'no'
        go:OnUpClick(function(obj, data) clicked = obj.name end, true)
    )lua");
    ClickAt(50, 50);
    EXPECT_EQ(Global("clicked"), "no");
    // Right after the release the callback has not run yet; 0.3 seconds of frames are enough for
    // it to come.
    rt().StepSeconds(0.3);
    EXPECT_EQ(Global("clicked"), "Btn");
}

// The path of a GameObject has no leading slash, while that of a Transform has one. The rects
// 0..10 and 5..15 overlap in 5..10, hence position 5 and size 5 on both axes.
TEST_F(UiExtBindings, HierarchyTexturesRectsAndVisibilityAsEngineMethods) {
    // The atlas rect starts at column 2 and is 4 wide in a texture of 4 columns, so it asks for
    // columns 2 to 5. Those past the edge take column 3, the red one, so pixel 3 of the part is
    // red. The camera shows one unit per pixel; the box begins 50 before the right edge and is 100
    // wide, so half of it sticks out: visible, but not fully.
    Script(R"lua(
        local a = GameObject.Create('A')
        local b = GameObject.Create('B')
        b.transform:SetParent(a.transform)
        assert(b:GetHierarchyPath() == 'A/B', b:GetHierarchyPath())
        assert(b.transform:GetHierarchyPath() == '/A/B')

        local r = Rect(0, 0, 10, 10):IntersectionWith(Rect(5, 5, 10, 10))
        assert(r.x == 5 and r.y == 5 and r.width == 5 and r.height == 5)

        local tex = Texture2D(4, 4)
        tex:SetPixel(3, 0, Color.red)
        local part = tex:CreateTextureFromAtlas(Rect(2, 0, 4, 1), 4, 4)
        assert(part.width == 4 and part.height == 1)
        assert(part:GetPixel(3, 0) == Color.red, 'the last column repeats')
        assert(tex:CreateTextureFromAtlas(Rect(0, 0, 0, 1), 4, 4) == nil)

        local cam = GameObject.Create('Eye'):AddComponent(Camera)
        cam.orthographic = true
        cam.orthographicSize = Screen.height / 2
        cam.transform.position = Vector3(Screen.width / 2, Screen.height / 2, -10)
        local box = GameObject('Box', RectTransform)
        local rt = box:GetComponent(RectTransform)
        rt.sizeDelta = Vector2(100, 100)
        rt.pivot = Vector2(0, 0)
        rt.position = Vector3(Screen.width - 50, 10, 0)
        assert(rt:IsVisibleFrom(cam) and not rt:IsFullyVisibleFrom(cam))
    )lua");
}

TEST_F(UiExtBindings, NumberListsAndFoldersOnTheClass) {
    const fs::path data = Application::persistentDataPath();
    fs::create_directories(data / "hotfix" / "sub");
    std::ofstream(data / "hotfix" / "sub" / "a.txt") << "a";
    // The separator '|x' still splits '1.5|2' at the bar. In the pcall the text '1,5' has no bar,
    // so it stays whole and raises an error as it is not a number. The folder names are relative
    // and resolve under the persistent data path, as the checks below show.
    Script(R"lua(
        local X = ContainerCoreMain.Extensions
        local ints = X.ToIntArray('1,2,3', ',')
        assert(#ints == 3 and ints[3] == 3 and math.type(ints[1]) == 'integer')
        local floats = X.ToFloatArray('1.5|2', '|x')
        assert(#floats == 2 and floats[1] == 1.5)
        local ok, err = pcall(X.ToFloatArray, '1,5', '|')
        assert(not ok and tostring(err):find("is not a number"), tostring(err))

        X.MoveDirectory('hotfix', 'bundles')
        X.DeleteDirectory('bundles/sub')
    )lua");
    EXPECT_FALSE(fs::exists(data / "hotfix"));
    EXPECT_TRUE(fs::exists(data / "bundles"));
    EXPECT_FALSE(fs::exists(data / "bundles" / "sub"));

    // Three paths are refused with an error: an absolute one, the data folder itself, and a move
    // target that climbs out of it.
    EXPECT_NE(Fail("ContainerCoreMain.Extensions.DeleteDirectory('/etc')").find("path refused"), std::string::npos);
    EXPECT_NE(Fail("ContainerCoreMain.Extensions.DeleteDirectory('.')").find("whole data or cache folder"),
              std::string::npos);
    EXPECT_NE(Fail("ContainerCoreMain.Extensions.MoveDirectory('bundles', '../../elsewhere')").find("path refused"),
              std::string::npos);
    EXPECT_TRUE(fs::exists(data / "bundles"));
}

TEST_F(UiExtBindings, UIRootAndBundlePathsFromLua) {
    // The camera is nil until SetUI has run; its name is matched as it stands, 'UI Camra'. The
    // root is built without a CanvasScaler, yet one is found after SetUI. In GetAssetBundlePath
    // the second argument becomes the folder, so ('ui', 'paint') gives 'paint/ui'. A path that
    // climbs out and an unknown scene answer false or nil and raise no error.
    Script(R"lua(
        assert(ZGUITools.uiCamera == nil and ZGUITools.UICamera() == nil)
        local root = GameObject('Root', RectTransform, Canvas)
        ZGUITools.SetUI(root)
        local cam = ZGUITools.uiCamera
        assert(cam ~= nil and cam.gameObject.name == 'UI Camra')
        assert(ZGUITools.uiRoot:GetComponent(Canvas).worldCamera == cam)
        assert(ZGUITools.GetUIRootSrc(CanvasScaler) ~= nil)
        local G = VESKO.GameResourceManager
        assert(G.GetAssetBundlePath('ui', 'paint') == G.RES_ROOT .. 'paint/ui')
        assert(G.CheckAssetBundleIsReady('../../etc/passwd') == false)
        assert(G.LoadScene('x') == false and G.GetSceneAssetBundles('x') == nil)
    )lua");
    EXPECT_NE(ZGUITools::uiCamera(), nullptr);
}

}  // namespace
}  // namespace engine
