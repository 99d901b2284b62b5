// Bundle, asset and scene loads through the two managers over real packs:
// dependencies across packs, CRC checks, on-demand copies, promises, scenes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <optional>
#include <string>

#include "engine/assets/ObjectDocument.h"
#include "engine/core/SceneManager.h"
#include "resources/PackWorld.h"
#include "resources/ResourcesManager.h"
#include "resources/SceneResourcesManager.h"

using namespace AssetBundleBrowser::AssetBundlePacker;
namespace fs = std::filesystem;

namespace {

// Panel is in paint/prefab/ui_ab, which depends on a bundle of the main pack; Other is in
// paint/prefab/other_ab. The index holds asset paths in lower case, so these two also exercise the
// lower-casing.
const char* kPanel = "Assets/Game/Paint/Prefab/Panel.prefab";
const char* kOther = "Assets/Game/Paint/Prefab/Other.prefab";

// Both packs are shipped before Start, because the managers copy them to the live folder at
// start-up. Each test then begins with two ready managers and an empty log, so that counts and
// searches see only its own lines.
class BundleLoading : public PackWorld {
protected:
    void SetUp() override {
        Ship(*MainPack(1));
        Ship(*GamePack("Paint", 1));
        Start();
        sub = Sub("Paint");
        main = AssetBundleManager::Instance();
        ASSERT_TRUE(sub->IsReady()) << log().Dump();
        ASSERT_TRUE(main->IsReady()) << log().Dump();
        log().Clear();
    }
    // A name begins with its pack too, so the pack appears twice in the path:
    // mainapp/mainapp/shared/common_ab.
    fs::path LiveBundle(const std::string& pack, const std::string& name) const { return Live() / pack / name; }

    AssetBundleSubGameManager* sub = nullptr;
    AssetBundleManager* main = nullptr;
};

TEST_F(BundleLoading, SubGameBundleDependingOnAMainBundleLoadsAcrossTheManagers) {
    EXPECT_EQ(RootName(sub->LoadAsset("", kPanel)), "PaintPanel") << log().Dump();
    EXPECT_EQ(AssetBundleManager::assetbundleDic().count("mainapp/shared/common_ab"), 1u);
    EXPECT_EQ(AssetBundleSubGameManager::assetbundleDic().count("paint/prefab/ui_ab"), 1u);
    // Each manager has its own map of open bundles; the dependency belongs to the main pack and so
    // is in the main manager's map alone.
    EXPECT_EQ(AssetBundleSubGameManager::assetbundleDic().count("mainapp/shared/common_ab"), 0u);
    // Opened once, then answered from the map.
    engine::AssetBundle* first = sub->LoadAssetBundle("paint/prefab/ui_ab");
    EXPECT_EQ(sub->LoadAssetBundle("paint/prefab/ui_ab"), first);

    // A missing dependency stops the walk, naming it.
    fs::remove(LiveBundle("mainapp", "mainapp/shared/common_ab"));
    // The shipped copy has to go as well, or the missing live file would be copied again.
    fs::remove(Shipped() / "mainapp" / "mainapp/shared/common_ab");
    // Bundles already open are answered from the maps without a look at the disk, so both maps
    // must forget them first.
    AssetBundleManager::assetbundleDic().erase("mainapp/shared/common_ab");
    AssetBundleSubGameManager::assetbundleDic().clear();
    EXPECT_EQ(sub->LoadAssetBundleAndDependencies("paint/prefab/ui_ab", true), nullptr);
    EXPECT_TRUE(Logged("paint/prefab/ui_ab's Dependencie AssetBundle can't find. Name is mainapp/shared/common_ab!"));
}

TEST_F(BundleLoading, EachManagerOpensOnlyItsOwnPacksBundles) {
    EXPECT_EQ(main->LoadAssetBundle("paint/prefab/ui_ab"), nullptr);
    EXPECT_EQ(log().ErrorCount(), 0) << "refused without a log line: " << log().Dump();
    EXPECT_NE(main->LoadAssetBundle("mainapp/prefabs_ab"), nullptr);
    EXPECT_EQ(sub->LoadAssetBundle("mainapp/prefabs_ab"), nullptr);

    EXPECT_TRUE(sub->IsExist("paint/prefab/ui_ab"));
    EXPECT_FALSE(main->IsExist("paint/prefab/ui_ab")) << "each manager looks in its own pack folder";
    EXPECT_TRUE(main->IsExist("mainapp/prefabs_ab"));
    EXPECT_TRUE(sub->IsAssetExist("assets/game/paint/prefab/panel.prefab"));
    // IsAssetExist compares the path as it stands with the lower-case index, while HasAsset lowers
    // it first; mixed case passes only the second.
    EXPECT_FALSE(sub->IsAssetExist(kPanel)) << "the path as given";
    EXPECT_TRUE(sub->HasAsset(kPanel));
    EXPECT_FALSE(main->HasAsset(kPanel));
}

TEST_F(BundleLoading, ASubGameManagerNeverLaunchedOpensNothing) {
    Restart();
    // Only the main manager is launched after the restart, so the sub-game manager has no pack
    // name and must answer each lookup with null or no value.
    Main();
    AssetBundleSubGameManager* fresh = AssetBundleSubGameManager::Instance();
    EXPECT_TRUE(fresh->GamePackName.empty());
    EXPECT_EQ(fresh->LoadAssetBundle("paint/prefab/ui_ab"), nullptr);
    EXPECT_EQ(fresh->LoadAsset("", kPanel), nullptr);
    EXPECT_FALSE(fresh->FindAllAssetBundleNameByAsset(kPanel).has_value());
    EXPECT_TRUE(Logged("AssetBundleSubGameManager not ready, can not load " + std::string(kPanel)));
}

TEST_F(BundleLoading, ABundleThatFailsItsCrcIsNotOpened) {
    const fs::path file = LiveBundle("paint", "paint/prefab/other_ab");
    std::string bytes = ReadFile(file);
    ASSERT_FALSE(bytes.empty());
    // The last byte changes but the length doesn't, so only the checksum can tell. The file still
    // exists, so it isn't replaced by the shipped copy.
    bytes.back() = static_cast<char>(bytes.back() ^ 0x5A);
    WriteFile(file, bytes);
    EXPECT_EQ(sub->LoadAsset("", kOther), nullptr);
    EXPECT_EQ(sub->LoadAssetBundle("paint/prefab/other_ab"), nullptr);
    // A refused bundle must stay out of the map, or the next call would be handed it without a
    // check.
    EXPECT_EQ(AssetBundleSubGameManager::assetbundleDic().count("paint/prefab/other_ab"), 0u);
    ResourcesManager::SetGameFolderName("Paint");
    EXPECT_EQ(ResourcesManager::Load("", kOther), nullptr);
    // The other bundles of the pack still load.
    EXPECT_EQ(RootName(sub->LoadAsset("", kPanel)), "PaintPanel");
}

TEST_F(BundleLoading, AnIndexWhoseCrcIsWrongRefusesTheShippedBundle) {
    auto broken = GamePack("Dino", 1);
    // Here the file is good and the index is wrong; the comparison fails just the same, and only
    // for this one bundle.
    broken->Fault(velor::pack::FaultKind::WrongCrc, "dino/prefab/ui_ab");
    Ship(*broken);
    sub->Relaunch("dino");
    WaitFor(sub);
    ASSERT_TRUE(sub->IsReady());
    EXPECT_EQ(sub->LoadAsset("", "Assets/Game/Dino/Prefab/Panel.prefab"), nullptr);
    EXPECT_EQ(RootName(sub->LoadAsset("", "Assets/Game/Dino/Prefab/Other.prefab")), "DinoOther");
}

TEST_F(BundleLoading, ADeletedLiveBundleIsCopiedAgainWithinTheCall) {
    const fs::path file = LiveBundle("paint", "paint/prefab/other_ab");
    fs::remove(file);
    // No frame passes: the copy is a local file copy.
    EXPECT_EQ(RootName(sub->LoadAsset("", kOther)), "PaintOther") << log().Dump();
    EXPECT_TRUE(fs::exists(file));

    // A bundle that was never shipped (a downloaded pack) stays missing.
    GamePack("Dino", 1)->Build(Live());
    // Built straight into the live folder, Dino has no shipped copy to fetch a deleted bundle
    // from.
    sub->Relaunch("dino");
    WaitFor(sub);
    ASSERT_TRUE(sub->IsReady()) << log().Dump();
    fs::remove(LiveBundle("dino", "dino/prefab/other_ab"));
    EXPECT_EQ(sub->LoadAsset("", "Assets/Game/Dino/Prefab/Other.prefab"), nullptr);
    EXPECT_FALSE(fs::exists(LiveBundle("dino", "dino/prefab/other_ab")));
}

TEST_F(BundleLoading, PathsInAnyLetterCase) {
    EXPECT_EQ(RootName(sub->LoadAsset("", "ASSETS/GAME/PAINT/PREFAB/PANEL.PREFAB")), "PaintPanel");
    EXPECT_NE(sub->LoadAssetAsync("", "Assets/Game/Paint/Prefab/OTHER.prefab"), nullptr);
    // TryLoadAsset takes the path as given, so its callers must pass lower case; LoadAsset and
    // LoadAssetAsync convert it themselves.
    EXPECT_EQ(sub->TryLoadAsset("", "ASSETS/GAME/PAINT/PREFAB/PANEL.PREFAB"), nullptr) << "not lower-cased";
    EXPECT_EQ(RootName(sub->TryLoadAsset("", "assets/game/paint/prefab/panel.prefab")), "PaintPanel");
    EXPECT_EQ(sub->FindAllAssetNames("paint/prefab/ui_ab"),
              (std::optional<std::vector<std::string>>{{"assets/game/paint/prefab/panel.prefab"}}));
}

TEST_F(BundleLoading, PromiseLoadsAlwaysSettle) {
    EXPECT_EQ(Outcome(sub->LoadAssetPromise("", kPanel)), "PaintPanel");
    EXPECT_EQ(Outcome(sub->LoadAssetPromise("", "Assets/Game/Paint/None.prefab")),
              "rejected: can NOT find asset's assetbundles:Assets/Game/Paint/None.prefab");

    // A bundle that cannot be brought: with a retry prompt, "yes" tries
    // again and "no" ends it rejected.
    const fs::path file = LiveBundle("paint", "paint/prefab/other_ab");
    WriteFile(file, "damaged");
    // With the live file damaged and the shipped one gone, no attempt can succeed.
    fs::remove(Shipped() / "paint" / "paint/prefab/other_ab");
    int prompts = 0;
    // The count is raised before the comparison: at the first prompt 1 is below 2, which answers
    // yes, and at the second 2 is not, which answers no. That makes two prompts in all.
    auto retry = [&prompts](std::function<void(bool)> answer) { answer(++prompts < 2); };
    // The bundle is brought by the preloader, frames later.
    auto settle = [this](const ResourcesManager::AssetPromise& p) {
        // The limit of 600 frames makes a promise that never settles fail the test instead of
        // hanging it. The short sleep gives work outside the frames real time to finish.
        for (int i = 0; i < 600 && p.isPending(); ++i) {
            Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return Outcome(p);
    };
    auto promise = sub->LoadAssetPromise("", kOther, retry);
    EXPECT_TRUE(settle(promise).rfind("rejected:", 0) == 0) << Outcome(promise);
    EXPECT_EQ(prompts, 2);
    EXPECT_TRUE(static_cast<bool>(AssetBundleSubGameManager::OnClickRetry())) << "the first prompt is kept";
    EXPECT_TRUE(settle(sub->LoadAssetPromise("", kOther)).rfind("rejected:", 0) == 0);

    // Before the manager is ready it rejects once.
    sub->Relaunch("dino");
    // No frame has passed since Relaunch, so the manager is still starting; the promise is settled
    // at once and not left pending.
    auto early = sub->LoadAssetPromise("", kPanel);
    EXPECT_EQ(Outcome(early), "rejected: AssetBundleSubGameManager is NOT ready");
}

TEST_F(BundleLoading, ScenesLoadThroughTheManagerTheirNameChooses) {
    std::vector<std::string> done;
    auto record = [&done](const std::string& name) { done.push_back(name); };
    // Additive keeps the first scene loaded when the second arrives, so both can be checked below.
    ASSERT_TRUE(SceneResourcesManager::LoadSceneAsync("MainApp_Menu", record, engine::LoadSceneMode::Additive));
    // The bundle is already open when the call returns, before a frame has passed; the callbacks
    // are awaited with Step.
    EXPECT_EQ(AssetBundleManager::assetbundleDic().count("mainapp/scenes_ab"), 1u) << "through the main manager";
    ASSERT_TRUE(SceneResourcesManager::LoadSceneAsync("Paint_Main", record, engine::LoadSceneMode::Additive));
    EXPECT_EQ(AssetBundleSubGameManager::assetbundleDic().count("paint/scenes_ab"), 1u);
    Step(5);
    EXPECT_EQ(done, (std::vector<std::string>{"MainApp_Menu", "Paint_Main"}));
    EXPECT_TRUE(engine::SceneManager::GetSceneByName("MainApp_Menu").isLoaded());
    EXPECT_NE(engine::GameObject::Find("PaintSceneRoot"), nullptr);

    EXPECT_TRUE(sub->IsSceneExist("Paint_Main"));
    EXPECT_TRUE(sub->CheckIsSceneReady("Paint_Main"));
    EXPECT_EQ(sub->FindAssetBundleNameByScene("Paint_Main"), "paint/scenes_ab");
}

TEST_F(BundleLoading, BundlesOfAPackageAreTheFirstBundleOfEachAsset) {
    // The package list reaches the live folder by other means (a hot-fix archive).
    fs::copy_file(Shipped() / "paint" / "ResourcesPackage.cfg", Live() / "paint" / "ResourcesPackage.cfg");
    // The list is read at launch, so the pack must be launched again after the file was added.
    sub->Launch("paint");
    WaitFor(sub);
    ASSERT_TRUE(sub->IsReady());
    log().Clear();
    // In the list's order (the pack tool sorts it: "other" before "panel").
    EXPECT_EQ(sub->FindAllAssetBundleFilesNameByPackage("ui"),
              (std::optional<std::vector<std::string>>{{"paint/prefab/other_ab", "paint/prefab/ui_ab"}}));
    EXPECT_FALSE(sub->FindAllAssetBundleFilesNameByPackage("none").has_value());
    EXPECT_EQ(log().ErrorCount(), 0) << "no scene lookups of other packs: " << log().Dump();
}

}  // namespace
