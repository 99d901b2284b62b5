// The resource loader over real packs and built-in resources: which source
// answers under each load pattern, the fall-back to the main pack, promise
// forms, and the script face.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <memory>
#include <string>

#include "engine/assets/ObjectDocument.h"
#include "engine/lua/LuaState.h"
#include "resources/PackWorld.h"
#include "resources/ResourcesManager.h"
#include "resources/SceneResourcesManager.h"
#include "support/LuaScripts.h"

using namespace AssetBundleBrowser::AssetBundlePacker;

namespace {

// Fixture for the tests below. SetUp ships a main pack and a "Paint" sub-game pack, starts the
// managers over them and makes Paint the current game, so each test begins with both packs ready
// and an empty log. It does not assign a LoadPattern, which is static state on the managers and
// not a member of this class.
class ResourceLoader : public PackWorld {
protected:
    void SetUp() override {
        Ship(*MainPack(1));
        auto paint = GamePack("Paint", 1);
        // Listed by the sub-game pack, and present in the main pack under the
        // same relative path.
        paint->File("Assets/Game/Paint/Art/Shared.prefab", PackFixture::Prefab("PaintShared"))
            .Bundle("paint/art_ab", {"Assets/Game/Paint/Art/**"});
        Ship(*paint);
        Start();
        // The folder name is what relative paths are resolved against: from here on
        // "Prefab/Panel.prefab" means "Assets/Game/Paint/Prefab/Panel.prefab".
        ResourcesManager::SetGameFolderName("Paint");
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a pack
        // that failed to launch; the dumped log tells why.
        ASSERT_TRUE(Sub("Paint")->IsReady()) << log().Dump();
        // Start-up messages are dropped so that later Contains checks see only what the test
        // itself caused.
        log().Clear();
    }
    // The script state goes first, while the fixture's base and the packs it set up still exist.
    void TearDown() override { lua.reset(); }

    // Stays null except in the script test; resetting a null pointer does nothing.
    std::unique_ptr<engine::LuaState> lua;
};

// Crosses four patterns with four sources and checks the direct load and the promise form against
// the same expectation, so the two cannot drift apart.
TEST_F(ResourceLoader, WhichSourceAnswersUnderEachPattern) {
    struct Source {
        const char* name;
        const char* path;
        const char* root;  // what bundles or built-in resources give
        bool fromBundle;
    };
    const Source sources[] = {
        {"sub-game pack", "Assets/Game/Paint/Prefab/Panel.prefab", "PaintPanel", true},
        {"main pack", "Assets/MainApp/Prefabs/Root.prefab", "MainRoot", true},
        {"built-in", "Assets/Resources/Prefabs/Fallback.prefab", "BuiltinFallback", false},
        {"nowhere", "Assets/Game/Paint/None.prefab", nullptr, false},
    };
    struct Pattern {
        const char* name;
        std::shared_ptr<ILoadPattern> pattern;
        // Which of the two kinds of source the pattern may use. Streaming has neither, so it is
        // expected to find none of these assets.
        bool bundles, original;
    };
    const Pattern patterns[] = {
        {"AssetBundle", std::make_shared<AssetBundleLoadPattern>(), true, false},
        {"Default", std::make_shared<DefaultLoadPattern>(), true, true},
        {"Original", std::make_shared<OriginalResourcesLoadPattern>(), false, true},
        {"Streaming", std::make_shared<StreamingResourcesLoadPattern>(), false, false},
    };
    for (const Pattern& p : patterns) {
        ResourcesManager::LoadPattern = p.pattern;
        for (const Source& s : sources) {
            // An asset is found when it exists and the pattern allows its kind of source.
            // AssetBundle x built-in: fromBundle is false, so original (false) decides and the
            // load must give nothing; Default x built-in takes original (true) and gives
            // "BuiltinFallback".
            const bool found = s.root && (s.fromBundle ? p.bundles : p.original);
            const std::string want = found ? s.root : "<none>";
            EXPECT_EQ(RootName(ResourcesManager::Load("", s.path)), want) << p.name << " x " << s.name;
            const std::string promised = Outcome(ResourcesManager::LoadPromise("", s.path));
            // A find from position 0 backwards is a starts-with test: the promise must be
            // rejected, whatever reason follows.
            if (found) EXPECT_EQ(promised, want) << p.name << " x " << s.name;
            else EXPECT_EQ(promised.rfind("rejected: ", 0), 0u) << p.name << " x " << s.name << ": " << promised;
        }
    }
    // The loop leaves the streaming pattern set, so the default one is put back before the empty
    // path is tried.
    ResourcesManager::LoadPattern = std::make_shared<DefaultLoadPattern>();
    EXPECT_EQ(Outcome(ResourcesManager::LoadPromise("", "")), "rejected: asset path is NullOrEmpty");
}

TEST_F(ResourceLoader, SubGamePathsFallBackToTheMainPackOnlyWhenTheSubGamePackLacksThem) {
    ResourcesManager::LoadPattern = std::make_shared<AssetBundleLoadPattern>();
    // "Assets/Game/Paint/Prefabs/Root.prefab" is in no sub-game bundle; the
    // main pack has "Assets/MainApp/Prefabs/Root.prefab".
    EXPECT_EQ(RootName(ResourcesManager::Load("", "Assets/Game/Paint/Prefabs/Root.prefab")), "MainRoot");
    // The fall-back keeps the part after the game folder, "Prefabs/Root.prefab", and looks for it
    // under "Assets/MainApp/". Mind the spelling: Paint's own panel lives in "Prefab", without the
    // s.
    EXPECT_TRUE(log().Contains(engine::LogType::Warning,
                               "Subapp res loading from main: Assets/Game/Paint/Prefabs/Root.prefab"));
    EXPECT_EQ(Outcome(ResourcesManager::LoadByRelativePathPromise("", "Prefabs/Root.prefab")), "MainRoot");

    // The sub-game pack lists its own "Art/Shared.prefab": a damaged bundle
    // is no reason to serve the main pack's asset instead.
    EXPECT_EQ(RootName(ResourcesManager::LoadByRelativePath("Art/Shared.prefab")), "PaintShared");
    // Overwriting the file is not enough after the load above: the bundle's entry must also leave
    // the dictionary, or the next load could be answered from the bundle already in memory.
    WriteFile(Live() / "paint" / "paint" / "art_ab", "damaged");
    AssetBundleSubGameManager::assetbundleDic().erase("paint/art_ab");
    // The fall-back warning from the first half would otherwise make the check for its absence
    // fail.
    log().Clear();
    EXPECT_EQ(ResourcesManager::Load("", "Assets/Game/Paint/Art/Shared.prefab"), nullptr);
    EXPECT_EQ(ResourcesManager::Load<engine::GameObjectTemplate>("Assets/Game/Paint/Art/Shared.prefab", false), nullptr);
    EXPECT_FALSE(log().Contains("Subapp res loading from main"));
    // The damaged bundle goes to the preloader, which rejects it frames later.
    auto promise = ResourcesManager::LoadByRelativePathPromise("", "Art/Shared.prefab");
    // The loop is bounded at 600 steps, so a promise that never settles ends in a failed
    // expectation and not in a hung test.
    for (int i = 0; i < 600 && promise.isPending(); ++i) {
        Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(Outcome(promise).rfind("rejected: ", 0), 0u) << Outcome(promise);
}

TEST_F(ResourceLoader, RelativeMainAndContainerForms) {
    EXPECT_EQ(RootName(ResourcesManager::LoadByRelativePath("Prefab/Panel.prefab")), "PaintPanel");
    EXPECT_EQ(RootName(ResourcesManager::LoadMainAppResource("Prefabs/Root.prefab")), "MainRoot");
    EXPECT_EQ(Outcome(ResourcesManager::LoadMainAppResourcePromise("", "Prefabs/Root.prefab")), "MainRoot");
    EXPECT_EQ(ResourcesManager::LoadContainerResource("Nothing.prefab"), nullptr);
    // The results stand in the order of the requested paths, and the promise is already settled
    // without a frame being stepped.
    auto all = ResourcesManager::LoadByRelativePathPromiseAll({"Prefab/Other.prefab", "Prefab/Panel.prefab"});
    ASSERT_TRUE(all.isResolved());
    EXPECT_EQ(RootName(all.value()[0]), "PaintOther");
    EXPECT_EQ(RootName(all.value()[1]), "PaintPanel");
    // One missing path rejects the whole set, even though the other one loads.
    EXPECT_TRUE(ResourcesManager::LoadByRelativePathPromiseAll({"Prefab/Panel.prefab", "None.prefab"}).isRejected());

    ResourcesManager::SetGameFolderName("");
    // An empty game name leaves both separators in place: "Assets/Game/" + "" + "/".
    EXPECT_EQ(ResourcesManager::SUBGAME_RESOURCES_DIRECTORY, "Assets/Game//");
    // An empty path and a missing file both give no value, which callers can tell apart from an
    // empty file's text.
    EXPECT_FALSE(ResourcesManager::LoadTextFile("").has_value());
    EXPECT_FALSE(ResourcesManager::LoadTextFile((Live() / "none.txt").string()).has_value());
    // The length is passed because a plain literal would end at the NUL and give just "a"; the
    // read must return all three bytes.
    WriteFile(Live() / "t.txt", std::string("a\0b", 3));
    EXPECT_EQ(ResourcesManager::LoadByteFile((Live() / "t.txt").string()), std::string("a\0b", 3));
}

// Loads by scene name under three patterns; a null result means that the pattern has no source for
// the scene.
TEST_F(ResourceLoader, ScenesOutsideThePacksComeFromTheBuiltInListUnderTheDefaultPattern) {
    SceneResourcesManager::LoadPattern = std::make_shared<DefaultLoadPattern>();
    EXPECT_NE(SceneResourcesManager::LoadSceneAsync("Builtin"), nullptr);
    EXPECT_EQ(SceneResourcesManager::LoadSceneAsync("Nowhere"), nullptr);
    EXPECT_TRUE(log().Contains(engine::LogType::Error,
                               "Editor Mode.Loading Scene Fail:Nowhere.Please Add the scene in building setting"));
    SceneResourcesManager::LoadPattern = std::make_shared<AssetBundleLoadPattern>();
    // The same scene that the default pattern found is refused here, since this pattern takes
    // scenes from bundles alone.
    EXPECT_EQ(SceneResourcesManager::LoadSceneAsync("Builtin"), nullptr);
    SceneResourcesManager::LoadPattern = std::make_shared<StreamingResourcesLoadPattern>();
    EXPECT_NE(SceneResourcesManager::LoadSceneAsync("Paint_Main"), nullptr);
}

TEST_F(ResourceLoader, ScriptsReachTheLoadersAndTheManagers) {
    lua = std::make_unique<engine::LuaState>();
    // The script checks with its own asserts. It expects the default pattern at the start, then
    // switches to bundles, after which the built-in prefab must be nil. The Then and Catch
    // handlers have to run before the next statement, because got and why are read at once with no
    // frame in between. The type argument GameObject may be given or left out.
    luatest::Script(*lua, R"(
        local P = AssetBundleBrowser.AssetBundlePacker
        local RM = P.ResourcesManager
        assert(RM.GAME_FOLDER == 'Paint', RM.GAME_FOLDER)
        assert(RM.Load('Assets/Game/Paint/Prefab/Panel.prefab').name == 'PaintPanel')
        assert(RM.LoadMainAppResource(GameObject, 'Prefabs/Root.prefab').name == 'MainRoot')
        assert(RM.LoadByRelativePath('Prefab/Other.prefab').name == 'PaintOther')
        assert(RM.LoadPattern.ResourcesLoadPatternEnum == P.LoadPatternEnum.All)
        RM.LoadPattern = P.AssetBundleLoadPattern()
        assert(RM.Load('Assets/Resources/Prefabs/Fallback.prefab') == nil)
        local got
        RM.LoadByRelativePathPromise(GameObject, 'Prefab/Panel.prefab'):Then(function(go) got = go.name end)
        assert(got == 'PaintPanel', tostring(got))
        local why
        RM.LoadByRelativePathPromise('None.prefab'):Catch(function(e) why = e end)
        assert(why and why:find('can NOT find'), tostring(why))

        local main = P.AssetBundleManager.Instance
        assert(main.IsReady and main.GamePackName == 'mainapp' and main.ErrorCode == P.emErrorCode.None)
        local sub = P.AssetBundleSubGameManager.Instance
        assert(sub.Version == 1 and sub:WaitForLaunch())
        assert(sub.ResourcesManifest:GetAssetBundleCrc('paint/prefab/ui_ab') ~= 0)
        assert(sub:Relaunch('paint') == false)
        assert(P.Common.GetFileFullName('../x', 'paint') == '')
        assert(P.emErrorCode.LoadResourcesManiFestFailed == 102 and P.emErrorCode.InvalidPackageName == 2001)
    )");
}

}  // namespace
