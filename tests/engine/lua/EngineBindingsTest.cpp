// Scripts driving the engine's object model, scenes and resources through
// the Lua bindings, as game code would.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/assets/ObjectDocument.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/host/TestRuntime.h"
#include "engine/lua/Binder.h"
#include "engine/lua/LuaState.h"
#include "support/LuaScripts.h"
#include "support/RuntimeTest.h"

namespace luabind {

// Registered under its own name, so AddComponent finds it by the full name.
class Walker : public engine::Behaviour {
public:
    // The string must stay equal to the name given to Class<Walker> in the bindings below and to
    // the component type in the prefab that LuaResources writes; a script naming the type and a
    // prefab loading it both depend on that spelling.
    static constexpr std::string_view kTypeName = "LuaTest.Walker";
    float speed = 1;
    int hits = 0;
    // Adds to the total instead of replacing it, so the sum shows that several messages arrived:
    // 5, 2 and 10 give 17 in the hierarchy test.
    void OnHit(int damage) { hits += damage; }
    // Ties the string that scripts pass to SendMessage and BroadcastMessage to the member
    // function. Renaming OnHit means changing the string here and in the scripts, since the
    // compiler does not check either.
    static void DeclareMessages(engine::MessageTable& t) { t.Add("OnHit", &Walker::OnHit); }
};
VELOR_COMPONENT(Walker)

// Registered by its C++ name; found through the last segment of its Lua name.
class LuaBindSpinner : public engine::Behaviour {
public:
    int turns = 0;
};
VELOR_COMPONENT(LuaBindSpinner)

}  // namespace luabind

// The dotted names put both classes in a Lua table called LuaTest. Naming Behaviour as the base is
// what lets inherited members such as enabled, gameObject and StartCoroutine work on them, and
// what makes the Behaviour token match them.
VELOR_LUA_BINDINGS(EngineBindingsTest) {
    using namespace engine::lua;
    using luabind::LuaBindSpinner;
    using luabind::Walker;
    // The member pointers make speed and hits live views of the C++ fields: a script's write to
    // speed is read back in C++, and hits counted by OnHit is read from Lua.
    Class<Walker>("LuaTest.Walker").Base<engine::Behaviour>().Property("speed", &Walker::speed).Property("hits", &Walker::hits);
    Class<LuaBindSpinner>("LuaTest.LuaBindSpinner").Base<engine::Behaviour>().Property("turns", &LuaBindSpinner::turns);
}

namespace engine {
namespace {

namespace fs = std::filesystem;

// Helpers every chunk can use.
constexpr const char* kPrelude = R"lua(
    function near(a, b) return math.abs(a - b) < 1e-4 end
    function nearV(v, x, y, z) return near(v.x, x) and near(v.y, y) and near(v.z, z) end
)lua";

// Joins the engine runtime with the script helpers. The tests lean on one Lua state across Script
// calls: a global set in one chunk is visible in the next, while a local ends with its chunk.
class LuaEngineObjects : public RuntimeTest, public LuaScripts {
protected:
    // The runtime is set up before the first chunk runs. The prelude then leaves near and nearV as
    // globals, comparing with a tolerance of 1e-4 because transforms go through floating-point
    // maths.
    void SetUp() override {
        RuntimeTest::SetUp();
        Script(kPrelude);
    }
};

// One long script builds the state, and C++ then reads the same objects to prove that the writes
// went through. Where the script uses rawequal it asks for the identical Lua value, not just two
// values that compare equal, so repeated lookups of one object must give back the same wrapper.
TEST_F(LuaEngineObjects, ScriptBuildsAHierarchyAndDrivesComponents) {
    // The child's world position is the parent's plus its local offset: (1, 2, 3) + (0, 1, 0) =
    // (1, 3, 3). The broadcast starts at the root, which has no Walker, so its 10 can reach hits
    // only by travelling down to the child.
    Script(R"lua(
        local root = GameObject.Create("Root")
        local child = GameObject("Child", LuaTest.Walker)     -- constructor form adds components
        assert(child.name == "Child" and getmetatable(child).__name == "GameObject")
        child.transform:SetParent(root.transform, false)
        assert(child.transform.parent == root.transform and root.transform.childCount == 1)
        assert(rawequal(root.transform:GetChild(0), child.transform) and child.transform.root == root.transform)

        -- lookup by name, by path and below a transform
        assert(GameObject.Find("Root") == root and GameObject.Find("Root/Child") == child)
        assert(GameObject.Find("/Root/Child") == child and root.transform:Find("Child").gameObject == child)
        assert(GameObject.Find("Nobody") == nil)

        -- properties reach C++
        root.name = "Base"
        root.transform.position = Vector3(1, 2, 3)
        child.transform.localPosition = Vector3(0, 1, 0)
        assert(nearV(child.transform.position, 1, 3, 3), tostring(child.transform.position))
        assert(GameObject.Find("Base/Child") == child)
        root.tag = "Player"
        assert(root:CompareTag("Player") and child.transform:CompareTag("Untagged"))
        assert(GameObject.FindWithTag("Player") == root)

        -- components by type token, by name and through the hierarchy
        local mover = child:GetComponent(LuaTest.Walker)
        assert(mover ~= nil and getmetatable(mover).__name == "LuaTest.Walker")
        assert(rawequal(child:GetComponent(Behaviour), mover) and rawequal(child:GetComponent(MonoBehaviour), mover))
        assert(MonoBehaviour == Behaviour)
        assert(rawequal(child:GetComponent("LuaTest.Walker"), mover) and rawequal(child:GetComponent("Walker"), mover))
        assert(rawequal(root:GetComponentInChildren(LuaTest.Walker), mover))
        assert(rawequal(mover:GetComponentInParent(Transform), child.transform))
        assert(root:GetComponent(LuaTest.Walker) == nil)
        assert(mover.gameObject == child and mover.transform == child.transform and mover.isActiveAndEnabled)
        local spinner = root:AddComponent(LuaTest.LuaBindSpinner)
        assert(spinner ~= nil and spinner.turns == 0 and spinner.gameObject == root)
        mover.speed = 4.5

        -- messages reach C++ receivers, with their argument
        child:SendMessage("OnHit", 5)
        mover:SendMessage("OnHit", 2)
        root:BroadcastMessage("OnHit", 10, SendMessageOptions.DontRequireReceiver)
        assert(mover.hits == 17)

        -- activity
        root:SetActive(false)
        assert(not root.activeSelf and child.activeSelf and not child.activeInHierarchy)
        assert(GameObject.Find("Base/Child") == nil, "inactive objects are not found")
        assert(root:GetComponentInChildren(LuaTest.Walker) == nil)
        assert(rawequal(root:GetComponentInChildren(LuaTest.Walker, true), mover))
        root:SetActive(true)
        mover.enabled = false
        assert(not mover.isActiveAndEnabled)
    )lua");

    // The path uses the new name, as the script renamed Root to Base. The lookup also relies on
    // the script having switched the root back on, because inactive objects are not found.
    GameObject* child = GameObject::Find("Base/Child");
    ASSERT_NE(child, nullptr);
    auto* mover = child->GetComponent<luabind::Walker>();
    ASSERT_NE(mover, nullptr);
    // This value and the ones below were set from Lua; reading them through the C++ types rules
    // out a script that merely saw its own copies.
    EXPECT_FLOAT_EQ(mover->speed, 4.5f);
    EXPECT_EQ(mover->hits, 17);
    EXPECT_FALSE(mover->enabled());
    // The tag was put on the root, so it is reached from the child through the parent transform.
    EXPECT_EQ(child->transform()->parent()->gameObject()->tag(), "Player");
}

// Runs the same queries for a table of type tokens on one object holding a Transform, a Walker and
// a LuaBindSpinner. The object is kept in the global go, so the later chunks can use it.
TEST_F(LuaEngineObjects, TypeTokensMatchBoundClassesAndTheirBases) {
    Script(R"lua(
        go = GameObject("Probe", LuaTest.Walker, LuaTest.LuaBindSpinner)
    )lua");
    // A row pairs a Lua type expression with the number of matching components.
    struct Case {
        const char* token;
        int count;  // components of that type on the object (Transform, Walker, Spinner)
    };
    // Object and Component match all three components. Behaviour and its alias MonoBehaviour match
    // two, because a Transform is not a Behaviour. GameObject and TextAsset give zero: they are
    // valid class tokens, but no component is of those types.
    for (const Case& k : {Case{"Object", 3}, Case{"Component", 3}, Case{"Behaviour", 2}, Case{"MonoBehaviour", 2},
                          Case{"Transform", 1}, Case{"LuaTest.Walker", 1}, Case{"LuaTest.LuaBindSpinner", 1},
                          Case{"GameObject", 0}, Case{"TextAsset", 0}}) {
        SCOPED_TRACE(k.token);
        // The token is pasted in without quotes, so Lua evaluates it to the class table; in quotes
        // it would test lookup by name instead. The single and plural forms must agree, and asking
        // through the transform must give the same count as asking the object.
        Script(std::string("n = #go:GetComponents(") + k.token + ")\n" +
            "first = go:GetComponent(" + k.token + ")\n" +
            "assert((first ~= nil) == (n > 0))\n" +
            "assert(n == #go.transform:GetComponents(" + k.token + "), 'components answer the same')");
        // n is left global in the chunk so that C++ can read it here; a local would be gone by
        // now.
        EXPECT_EQ(lua.GetGlobal("n").AsInteger(), k.count);
    }
    // The object made above holds the two Behaviours found here, and it is the one GameObject in
    // the scene. Calling go.GetComponent with a dot passes the object by hand, which lets pcall
    // catch the error for the unsupported number argument.
    Script(R"lua(
        local all = Object.FindObjectsOfType(Behaviour)
        assert(#all == 2 and rawequal(Object.FindObjectOfType(LuaTest.LuaBindSpinner), go:GetComponent(LuaTest.LuaBindSpinner)))
        assert(#GameObject.FindObjectsOfType(GameObject) == 1, "statics are reachable from derived class tables")
        assert(go:GetComponent("NoSuchType") == nil)
        local ok, err = pcall(go.GetComponent, go, 42)
        assert(not ok and err:find("no overload of 'GameObject:GetComponent'", 1, true), err)
    )lua");

    // A class that is no component type: logged, nil, the script goes on.
    Script("assert(go:AddComponent(TextAsset) == nil)");
    // The nil result alone would not tell the script why the call failed, so the message in the
    // log is checked too.
    EXPECT_TRUE(log().Contains("unknown component type 'TextAsset'")) << log().Dump();
}

// Follows two objects with different deadlines: doomed goes at the end of the current frame, later
// after half a second. The variables are global because the checks run in separate chunks, after
// frames have passed.
TEST_F(LuaEngineObjects, DestroyedObjectsRaiseCatchableErrorsAfterTheFrame) {
    Script(R"lua(
        doomed = GameObject("Doomed", LuaTest.Walker)
        mover = doomed:GetComponent(LuaTest.Walker)
        later = GameObject.Create("Later")
        Object.Destroy(doomed)
        Object.Destroy(later, 0.5)
        assert(doomed.name == "Doomed" and not IsNull(doomed), "destruction waits for the frame's end")
    )lua");
    // One frame carries out the plain Destroy but stays short of the 0.5 s delay, so doomed must
    // now be null and later must not.
    Step();
    Script(R"lua(
        assert(IsNull(doomed) and doomed:IsNull() and IsNull(mover))
        assert(GameObject.Find("Doomed") == nil and not IsNull(later))
        local ok, err = pcall(function() return doomed.name end)
        assert(not ok and err:find("The object of type 'GameObject' has been destroyed", 1, true), err)
        ok, err = pcall(function() mover.speed = 2 end)
        assert(not ok and err:find("'LuaTest.Walker' has been destroyed", 1, true), err)
        Object.Destroy(doomed)   -- a dead object passed on is null: harmless
    )lua");

    // Uncaught, the error stops the chunk, not the host.
    const std::string err = Fail("local t = doomed.transform");
    // Fail runs a chunk that is expected to break and hands back its error text, which is matched
    // in part so that the type name in front does not matter.
    EXPECT_NE(err.find("has been destroyed but you are still trying to access it."), std::string::npos) << err;
    // 0.6 s is past the 0.5 s delay even without counting the frame already stepped.
    rt().StepSeconds(0.6);
    Script("assert(IsNull(later))");

    // Unlike Destroy, the immediate form must show its effect within the same chunk, with no frame
    // stepped in between.
    Script(R"lua(
        local now = GameObject.Create("Now")
        Object.DestroyImmediate(now)
        assert(IsNull(now))
    )lua");
}

// The whole life of a scripted object: made, found, moved, given a
// component whose routine waits half a second and then destroys it.
TEST_F(LuaEngineObjects, ScriptedRoutineWaitsThenDestroysItsObject) {
    // The routine runs up to its first yield and records a step at each stage. Both steps and
    // mover are globals, so later chunks can follow its progress and still hold the object's
    // reference after its death.
    Script(R"lua(
        steps = {}
        local go = GameObject.Create("Mover")
        local walker = go:AddComponent(LuaTest.Walker)
        walker.speed = 4
        go.transform.position = Vector3(1, 2, 3)
        assert(GameObject.Find("Mover") == go and go:GetComponent(LuaTest.Walker) == walker)
        mover = go
        walker:StartCoroutine(function()
            steps[#steps + 1] = "started"
            coroutine.yield(WaitForSeconds(0.5))
            steps[#steps + 1] = string.format("woke at %.2f", Time.time)
            go.transform.position = go.transform.position + Vector3.up * walker.speed
            coroutine.yield()  -- one frame
            Object.Destroy(go)
            steps[#steps + 1] = "destroyed"
        end)
    )lua");
    // Fetched while the object is alive; the raw pointer is used just to build the handle.
    GameObject* mover = GameObject::Find("Mover");
    ASSERT_NE(mover, nullptr);
    // The handle can be asked whether the object still exists. The raw pointer could not, and
    // would dangle once the routine destroys its object.
    Handle<GameObject> handle(mover);
    // Stops 0.1 s short of the wait, so just the first step may be recorded and the object must
    // still be there.
    rt().StepSeconds(0.4);
    Script(R"lua(assert(#steps == 1 and steps[1] == "started", table.concat(steps, ",")))lua");
    EXPECT_FALSE(handle.IsNull());
    // Frame by frame up to the wake-up, which must come at 0.5 s.
    for (int i = 0; i < 12 && lua.DoString("assert(#steps < 2)", "probe", false); ++i) Step();
    // The loop above ends once its probe fails, which happens when the second step is recorded. At
    // that point the routine has moved the object and is waiting one more frame before Destroy, so
    // the handle must still be valid. If the 12 frames run out first, the position check below
    // fails.
    ASSERT_FALSE(handle.IsNull());
    // The start height of 2 plus up times the speed of 4 gives 6.
    EXPECT_NEAR(handle->transform()->position().y, 6.0f, 1e-5f);
    // Leaves room for the routine to resume from its bare yield, call Destroy, and for the
    // destruction to take place at the end of a frame.
    Step(2);
    EXPECT_TRUE(handle.IsNull());
    // The pattern accepts wake-up times from 0.50 to 0.59, as the clock moves in whole frames and
    // need not land exactly on the half second.
    Script(R"lua(
        assert(steps[2]:match("^woke at 0%.5"), steps[2])
        assert(steps[3] == "destroyed" and IsNull(mover))
        local ok, err = pcall(function() mover.transform.position = Vector3.zero end)
        assert(not ok and err:find("has been destroyed", 1, true), err)
    )lua");
    // An uncaught touch of the dead object is a script error; the host goes on.
    EXPECT_NE(Fail("mover:SetActive(false)").find("has been destroyed"), std::string::npos);
    // Stepping on after the script error shows that the runtime still runs its frames.
    Step(3);
    Script("assert(GameObject.Find('Mover') == nil)");
}

// Covers the forms of Instantiate: plain, with a parent, with a pose, and with both. Cloning a
// component copies its whole object and returns the matching component of the copy. The count of
// six Walkers is the original, the clones a to d, and the one behind m.
TEST_F(LuaEngineObjects, InstantiateClonesObjectsAndComponents) {
    Script(R"lua(
        local parent = GameObject.Create("Parent")
        local original = GameObject("Unit", LuaTest.Walker)
        original.transform.position = Vector3(5, 0, 0)

        local a = Object.Instantiate(original)
        assert(a.name == "Unit(Clone)" and a ~= original and nearV(a.transform.position, 5, 0, 0))
        local b = Object.Instantiate(original, parent.transform)
        assert(b.transform.parent == parent.transform)
        local c = Object.Instantiate(original, Vector3(1, 2, 3), Quaternion.identity)
        assert(nearV(c.transform.position, 1, 2, 3) and c.transform.parent == nil)
        local d = GameObject.Instantiate(original, Vector3(0, 1, 0), Quaternion.identity, parent.transform)
        assert(d.transform.parent == parent.transform and nearV(d.transform.position, 0, 1, 0))

        local m = Object.Instantiate(original:GetComponent(LuaTest.Walker))
        assert(getmetatable(m).__name == "LuaTest.Walker" and m.gameObject ~= original and m.gameObject.name == "Unit(Clone)")
        assert(#Object.FindObjectsOfType(LuaTest.Walker) == 6)

        local ok, err = pcall(Object.Instantiate, nil)
        assert(not ok and err:find("you want to instantiate is null", 1, true), err)
        ok, err = pcall(Object.Instantiate, TextAsset.Create("x"))
        assert(not ok and err:find("not a scene object", 1, true), err)
    )lua");
}

// The table tries single calls on a new root transform; the script after it covers parenting and
// sibling order, which need several objects.
TEST_F(LuaEngineObjects, TransformMovesRotatesAndConverts) {
    struct Case {
        const char* call;  // on a fresh root transform `t`
        const char* check;
    };
    // A turn of 90 degrees about y takes forward (0, 0, 1) to (1, 0, 0). A later Translate by (0,
    // 0, 1) therefore ends at (1, 0, 0) in local space but at (0, 0, 1) with Space.World. With
    // scale 2 and position x = 1, the point x = 1 maps to 1 * 2 + 1 = 3, and back by (3 - 1) / 2 =
    // 1. TransformDirection ignores the scale and TransformVector applies it.
    for (const Case& k : {
             Case{"t:Rotate(Vector3(0, 90, 0))", "nearV(t.eulerAngles, 0, 90, 0)"},
             Case{"t:Rotate(Vector3.up, 90)", "nearV(t.eulerAngles, 0, 90, 0)"},
             Case{"t:Rotate(Vector3.up, 90.0, Space.World)", "nearV(t.eulerAngles, 0, 90, 0)"},
             Case{"t:Rotate(Vector3(0, 90, 0), Space.World)", "nearV(t.eulerAngles, 0, 90, 0)"},
             Case{"t:Rotate(0, 90, 0)", "nearV(t.eulerAngles, 0, 90, 0)"},
             Case{"t:Rotate(Vector3(0, 90, 0)); t:Translate(Vector3(0, 0, 1))", "nearV(t.position, 1, 0, 0)"},
             Case{"t:Rotate(Vector3(0, 90, 0)); t:Translate(Vector3(0, 0, 1), Space.World)", "nearV(t.position, 0, 0, 1)"},
             Case{"t:Translate(1, 2, 3)", "nearV(t.position, 1, 2, 3)"},
             Case{"t:LookAt(Vector3(1, 0, 0))", "nearV(t.forward, 1, 0, 0)"},
             Case{"t.localScale = Vector3(2, 2, 2); t.position = Vector3(1, 0, 0)",
                  "nearV(t:TransformPoint(Vector3(1, 0, 0)), 3, 0, 0) and nearV(t:InverseTransformPoint(3, 0, 0), 1, 0, 0)"},
             Case{"t.localScale = Vector3(2, 2, 2)",
                  "nearV(t:TransformDirection(Vector3.forward), 0, 0, 1) and nearV(t:TransformVector(Vector3.forward), 0, 0, 2)"},
             Case{"t.eulerAngles = Vector3(0, 180, 0)", "nearV(t.right, -1, 0, 0) and nearV(t.localEulerAngles, 0, 180, 0)"},
         }) {
        SCOPED_TRACE(k.call);
        // Both halves of a row are pasted as Lua source around a local t, so rows do not share a
        // transform. The assert message prints the pose, since the row alone would not show what
        // came out.
        Script(std::string("local t = GameObject.Create('T').transform\n") + k.call + "\nassert(" + k.check +
            ", tostring(t.position) .. ' ' .. tostring(t.eulerAngles))");
    }

    // Under a root of scale 2, keeping the world pose forces the local scale to 1 / 2 = 0.5, while
    // keeping the local pose leaves 1 and doubles the world scale. The bad argument is number 2
    // because the transform itself is passed as number 1, and the integer 3 must be refused, not
    // turned into a string.
    Script(R"lua(
        local root = GameObject.Create("Root").transform
        root.localScale = Vector3(2, 2, 2)
        local kids = {}
        for i = 1, 3 do kids[i] = GameObject.Create("Kid" .. i).transform end
        kids[1].parent = root                 -- keeps the world pose
        kids[2]:SetParent(root, false)        -- keeps the local pose
        kids[3]:SetParent(root)
        assert(nearV(kids[1].lossyScale, 1, 1, 1) and nearV(kids[1].localScale, 0.5, 0.5, 0.5))
        assert(nearV(kids[2].lossyScale, 2, 2, 2) and kids[2]:IsChildOf(root) and not root:IsChildOf(kids[1]))
        kids[3]:SetSiblingIndex(0)
        assert(kids[3]:GetSiblingIndex() == 0 and rawequal(root:GetChild(0), kids[3]))
        local ok, err = pcall(root.GetChild, root, 7)
        assert(not ok, "an index past the end raises")
        root:DetachChildren()
        assert(root.childCount == 0 and kids[1].parent == nil)
        local ok2, err2 = pcall(root.Find, root, 3)
        assert(not ok2 and err2:find("bad argument #2 to 'Transform:Find' (string expected, got integer)", 1, true), err2)
    )lua");
}

// ---- scenes -------------------------------------------------------------

class LuaScenes : public LuaEngineObjects {
protected:
    // The order of registration sets the build indices the tests use: Menu is 0 and Game is 1.
    // Scripts load them by the file name without folder or extension.
    void SetUp() override {
        LuaEngineObjects::SetUp();
        // The callback stands in for a scene file's content: it runs when the scene loads, and the
        // objects it creates become that scene's roots, in creation order.
        SceneManager::AddBuildScene("Scenes/Menu.json", [](Scene) {
            GameObject::Create("MenuRoot");
            GameObject::Create("MenuCamera");
        });
        SceneManager::AddBuildScene("Scenes/Game.json", [](Scene) { GameObject::Create("GameRoot"); });
    }
};

// Loads Menu, adds Game beside it with activation held back, then replaces both by loading Game
// alone. Loads take effect as frames are stepped, so the script is cut into chunks with Step
// between them; menu, op and completed are globals to survive the cuts.
TEST_F(LuaScenes, LoadsBuiltScenesAndReadsThem) {
    Script(R"lua(
        assert(SceneManager.sceneCountInBuildSettings == 2)
        SceneManager.LoadScene("Menu")
    )lua");
    Step();
    Script(R"lua(
        local s = SceneManager.GetActiveScene()
        assert(s.name == "Menu" and s.path == "Scenes/Menu.json" and s.buildIndex == 0, s.name)
        assert(s.isLoaded and s:IsValid() and s.rootCount == 2)
        local roots = s:GetRootGameObjects()
        assert(#roots == 2 and roots[1].name == "MenuRoot" and roots[2].name == "MenuCamera")
        assert(roots[1].scene == s and SceneManager.GetSceneByName("Menu") == s and SceneManager.GetSceneAt(0) == s)
        assert(SceneManager.sceneCount == 1 and not SceneManager.GetSceneByName("Game"):IsValid())
        menu = s

        op = SceneManager.LoadSceneAsync("Game", LoadSceneMode.Additive)
        op.allowSceneActivation = false
        op:OnCompleted(function(o) completed = o end)
    )lua");
    // Two frames would be enough for the load to finish, so a progress still at 0.9 shows that
    // allowSceneActivation is what holds it.
    Step(2);
    Script(R"lua(
        assert(near(op.progress, 0.9) and not op.isDone and completed == nil)
        op.allowSceneActivation = true
    )lua");
    // With activation allowed, one frame must finish the load and call the handler, which stored
    // the operation it was given in completed.
    Step();
    Script(R"lua(
        assert(op.isDone and completed == op, "the handler gets the operation")
        assert(SceneManager.sceneCount == 2 and SceneManager.GetSceneByName("Game").rootCount == 1)
        assert(GameObject.Find("GameRoot").scene.buildIndex == 1)
        SceneManager.LoadScene(1)            -- by build index, single
    )lua");
    // The load by index is not additive, so both Menu and the earlier Game are dropped and one new
    // Game scene is left. The old menu value must then report itself invalid and give an empty
    // name instead of raising.
    Step();
    Script(R"lua(
        assert(SceneManager.sceneCount == 1 and SceneManager.GetActiveScene().name == "Game")
        assert(not menu:IsValid() and menu.name == "", "a scene value outlives its scene safely")
        assert(SceneManager.LoadSceneAsync("Nowhere") == nil)
    )lua");
    // An unknown scene gives the script nil, and the log must name the scene that was asked for.
    EXPECT_TRUE(log().Contains("Nowhere")) << log().Dump();
}

// ---- resources ----------------------------------------------------------

void Write(const fs::path& file, std::string_view bytes) {
    // Opening an output stream does not create missing folders, so they are made first.
    fs::create_directories(file.parent_path());
    // Binary mode stops line ends from being translated, and writing a string_view sends its full
    // length, zero bytes included. The unnamed stream closes at the end of the statement, so the
    // data is on disk before the caller goes on.
    std::ofstream(file, std::ios::binary) << bytes;
}

// Owns its runtime instead of deriving from RuntimeTest, because the runtime is built over a
// package folder that must be filled first.
class LuaResources : public ::testing::Test, public LuaScripts {
protected:
    void SetUp() override {
        package = MakeTempFolder("velor-luares");
        Write(package / "app.json", R"({"productName": "Demo"})");
        Write(package / "Resources/Data/words.txt", "hello=Hello|||你好\n");
        // The length is given explicitly because a view made from the plain array would stop at
        // the first zero byte. Subtracting 1 drops the terminator the compiler adds, leaving 13
        // bytes.
        Write(package / "Resources/Data/blob.bytes", std::string_view(kBlob, sizeof(kBlob) - 1));
        // The component type must match Walker's registered name, or the clone in the test would
        // have no Walker to find.
        Write(package / "Resources/Prefabs/Thing.prefab", R"({"objects": [{"name": "Thing", "id": 1,
            "components": [{"type": "LuaTest.Walker"}]}]})");
        // Comes after the writes, so the runtime starts on a complete package.
        rt = std::make_unique<TestRuntime>(package);
        Script(kPrelude);
    }
    // The order matters: the Lua state goes first, while the engine its values refer to still
    // exists; then the runtime; and last the folder, once nothing is using its files.
    void TearDown() override {
        lua.Dispose();
        rt.reset();
        fs::remove_all(package);
    }
    // A byte-order mark, zero bytes and bytes that are not UTF-8.
    static constexpr char kBlob[] = "\xEF\xBB\xBFok\0\x01\xFF\xFE\0end";
    fs::path package;
    // Held by pointer so that it can be created after the files are written and destroyed before
    // they are removed.
    std::unique_ptr<TestRuntime> rt;
};

// Loads one asset of each kind by its path under Resources, without extension. A type that does
// not fit gives nil or an empty list, not an error. LoadAll on Data finds two assets, words and
// blob. The prefab itself is not the live object: its clone is, found as Thing(Clone).
TEST_F(LuaResources, LoadsTextAssetsBinarySafeAndPrefabs) {
    Script(R"lua(
        local blob = Resources.Load("Data/blob")
        assert(blob ~= nil and getmetatable(blob).__name == "TextAsset" and blob.name == "blob")
        local expected = "\xEF\xBB\xBFok\0\1\255\254\0end"
        assert(#blob.bytes == #expected and blob.bytes == expected and blob.dataSize == #expected)
        assert(blob.bytes:byte(6) == 0 and blob.bytes:byte(8) == 255)
        assert(blob.text == "ok\0\1\255\254\0end", "text drops the byte-order mark only")

        local words = Resources.Load("Data/words", TextAsset)
        assert(words.text == "hello=Hello|||你好\n")
        assert(rawequal(Resources.Load("data/WORDS", "TextAsset"), words), "the same asset, any letter case")
        assert(Resources.Load("Data/words", Sprite) == nil and Resources.Load("Data/missing") == nil)
        assert(#Resources.LoadAll("Data") == 2 and #Resources.LoadAll("Data", TextAsset) == 2)
        assert(#Resources.LoadAll("Data", "Sprite") == 0)

        -- a prefab comes as its root object, ready to clone
        local prefab = Resources.Load("Prefabs/Thing", GameObject)
        assert(getmetatable(prefab).__name == "GameObject" and prefab.name == "Thing")
        local thing = Object.Instantiate(prefab)
        assert(thing.activeInHierarchy and thing:GetComponent(LuaTest.Walker) ~= nil)
        assert(GameObject.Find("Thing(Clone)") == thing)

        request = Resources.LoadAsync("Data/words")
        assert(getmetatable(request).__name == "ResourceRequest" and not request.isDone)
    )lua");
    // The request must not be done in the chunk that made it; one frame is enough to complete it.
    rt->StepFrame();
    Script(R"lua(
        assert(request.isDone and request.asset.text:find("hello", 1, true) == 1)
        assert(getmetatable(request.asset).__name == "TextAsset")
    )lua");
}

// A script's reference keeps an asset loaded, as any other holder would;
// once the script lets go, unloading frees it.
TEST_F(LuaResources, ScriptReferencesKeepAssetsLoaded) {
    // The global kept is a strong reference, so words must survive an unload both before and after
    // a collection. The weak table does not keep blob alive by itself.
    Script(R"lua(
        kept = Resources.Load("Data/words")
        Resources.UnloadUnusedAssets()
        collectgarbage()
        Resources.UnloadUnusedAssets()
        assert(not IsNull(kept) and kept.text:find("hello", 1, true) == 1)
        weak = setmetatable({}, {__mode = "v"})
        weak[1] = Resources.Load("Data/blob")
    )lua");
    // Taken while the script still holds words, to give the next count something to fall below.
    const std::size_t before = Asset::LiveCount();
    // Setting kept to nil does not release the asset at once: the Lua value has to be collected
    // before the engine can see the asset as unused, so the collections must come before the
    // unload.
    Script("kept = nil; collectgarbage(); collectgarbage(); Resources.UnloadUnusedAssets()");
    // Asks for fewer live assets, not an exact number, as blob may already have been freed or may
    // go in the same pass.
    EXPECT_LT(Asset::LiveCount(), before);
}

}  // namespace
}  // namespace engine
