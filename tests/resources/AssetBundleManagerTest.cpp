// Start-up of the two bundle managers over real packs built by the pack tool:
// first-run and upgrade copies, version checks, failures, relaunching.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/SettingReader.h"
#include "engine/assets/ObjectDocument.h"
#include "engine/prefs/PlayerPrefs.h"
#include "resources/PackWorld.h"

using namespace AssetBundleBrowser::AssetBundlePacker;
using engine::PlayerPrefs;
namespace fs = std::filesystem;

namespace {

// Tests ship packs first, then Start the app and wait for a manager; some then change something
// and Restart. The live folder and the player prefs outlive a Restart, and the managers decide by
// them and by the shipped version whether to copy again.
class BundleManagerStartup : public PackWorld {};

TEST_F(BundleManagerStartup, FirstRunCopiesTheShippedPackAndASecondRunCopiesNothing) {
    Ship(*MainPack(3));
    Start("2.0");
    AssetBundleManager* main = Main();
    ASSERT_TRUE(main->IsReady()) << log().Dump();
    EXPECT_EQ(main->GamePackName, "mainapp");
    EXPECT_EQ(main->Version, 3u);
    EXPECT_EQ(main->ErrorCode(), emErrorCode::None);
    for (const char* file : {"AssetBundle", "ResourcesManifest.cfg", "mainapp/prefabs_ab", "mainapp/shared/common_ab",
                             "mainapp/scenes_ab"})
        EXPECT_TRUE(fs::is_regular_file(Live() / "mainapp" / file)) << file;
    // The default of -1 tells a flag that was never written from a written 0. The flag and the app
    // version are both stored with the pack name in the key, so packs don't share them.
    EXPECT_EQ(PlayerPrefs::GetInt("mainapp_CopyAllInitialFiles_IsFinished", -1), 1);
    EXPECT_EQ(PlayerPrefs::GetString("Copied_Version_mainapp"), "2.0");
    EXPECT_TRUE(Logged("mainapp  Start => CopyAllInitialFiles"));
    EXPECT_TRUE(Logged("mainapp AssetbundleSubGameManager launch finish:mainapp"));
    EXPECT_EQ(RootName(main->LoadAsset("", "Assets/MainApp/Prefabs/Root.prefab")), "MainRoot");

    // The shipped and live versions are both 3 and the finished flag is 1, so this start has no
    // reason to copy.
    Restart();
    main = Main();
    ASSERT_TRUE(main->IsReady()) << log().Dump();
    EXPECT_FALSE(Logged("Start => CopyAllInitialFiles")) << log().Dump();
    EXPECT_FALSE(fs::exists(Live() / "Cache" / "mainapp" / "ResourcesManifest.cfg")) << "the staged index is removed";
    EXPECT_EQ(main->Version, 3u);
}

TEST_F(BundleManagerStartup, NewerShippedVersionIsCopiedAndItsIndexIsTheOneInUse) {
    Ship(*MainPack(3));
    Start();
    ASSERT_TRUE(Main()->IsReady());
    // A file an older version left in a bundle folder.
    WriteFile(Live() / "mainapp" / "mainapp" / "shared" / "stale_ab", "old");

    // Version 4 replaces the shipped pack while the live one is still at 3, which is what makes
    // the next start copy.
    Ship(*MainPack(4, "MainRootV4"));
    Restart();
    AssetBundleManager* main = Main();
    ASSERT_TRUE(main->IsReady()) << log().Dump();
    EXPECT_TRUE(Logged("mainapp  COPY TRUE: Current Version smaller than Resource Version :3  <  4"));
    // The index is the copied one: its version, and CRCs that match the new
    // bundle files (the old index's CRC would refuse them).
    EXPECT_EQ(main->Version, 4u);
    EXPECT_EQ(main->ResourcesManifest()->RawData.Version, 4u);
    EXPECT_EQ(RootName(main->LoadAsset("", "Assets/MainApp/Prefabs/Root.prefab")), "MainRootV4") << log().Dump();
    // A copy clears the bundle folders before it fills them, so files that the new index doesn't
    // list don't pile up.
    EXPECT_FALSE(fs::exists(Live() / "mainapp" / "mainapp" / "shared" / "stale_ab"));
    EXPECT_TRUE(fs::exists(Live() / "mainapp" / "AssetBundle")) << "the pack root is never cleared";

    // The same version again copies nothing; an older shipped one never
    // replaces a newer live one.
    Restart();
    EXPECT_TRUE(Main()->IsReady());
    EXPECT_FALSE(Logged("COPY TRUE"));
    Ship(*MainPack(2, "MainRootOld"));
    Restart();
    main = Main();
    EXPECT_FALSE(Logged("COPY TRUE"));
    EXPECT_EQ(main->Version, 4u);
}

TEST_F(BundleManagerStartup, AnInterruptedCopyIsRedoneAtTheNextStart) {
    Ship(*MainPack(3));
    Start();
    ASSERT_TRUE(Main()->IsReady());
    // Flag 0 with a bundle gone stands for a copy that stopped halfway. The versions are equal, 3
    // and 3, so only the flag can cause the copy.
    PlayerPrefs::SetInt("mainapp_CopyAllInitialFiles_IsFinished", 0);
    fs::remove(Live() / "mainapp" / "mainapp" / "prefabs_ab");
    Restart();
    ASSERT_TRUE(Main()->IsReady());
    EXPECT_TRUE(Logged("mainapp  COPY TRUE: Current Version == Resource Version :3  ==  3     "
                       "mainapp_CopyAllInitialFiles_IsFinished:0"));
    EXPECT_TRUE(fs::exists(Live() / "mainapp" / "mainapp" / "prefabs_ab"));
    EXPECT_EQ(PlayerPrefs::GetInt("mainapp_CopyAllInitialFiles_IsFinished"), 1);
}

TEST_F(BundleManagerStartup, CopyClearsEachBundleFolderOnce) {
    // Two bundles share the folder "paint/prefab/": both survive the copy.
    Ship(*MainPack(1));
    Ship(*GamePack("Paint", 1));
    Start();
    AssetBundleSubGameManager* sub = Sub("Paint");
    ASSERT_TRUE(sub->IsReady()) << log().Dump();
    EXPECT_EQ(sub->GamePackName, "paint");
    // If the folder were cleared once for each bundle, the second clearing would delete the first
    // bundle, already copied.
    EXPECT_TRUE(fs::exists(Live() / "paint" / "paint" / "prefab" / "ui_ab"));
    EXPECT_TRUE(fs::exists(Live() / "paint" / "paint" / "prefab" / "other_ab"));
    // A parent folder of another bundle's folder is cleared before, not after, the copies.
    EXPECT_TRUE(fs::exists(Live() / "paint" / "paint" / "scenes_ab"));
    // The package list is not part of the copy: the live pack has none.
    ASSERT_NE(sub->ResourcesPackages(), nullptr);
    // A missing list gives an empty object and not null, so a lookup simply finds nothing.
    EXPECT_EQ(sub->ResourcesPackages()->Find("ui"), nullptr);
}

TEST_F(BundleManagerStartup, BothPacksMissingFailsWith101) {
    Ship(*MainPack(1));
    Start();
    AssetBundleSubGameManager* sub = Sub("Dino");
    // True means that the launch is over, not that it worked; IsReady and IsFailed tell the two
    // apart.
    EXPECT_TRUE(sub->WaitForLaunch());
    EXPECT_FALSE(sub->IsReady());
    EXPECT_TRUE(sub->IsFailed());
    EXPECT_EQ(sub->ErrorCode(), emErrorCode::LoadMainManifestFailed);
    EXPECT_TRUE(log().Contains(engine::LogType::Warning,
                               "[AssetBundleError] - LoadMainManifestFailed\ndino Can't load MainManifest file!"))
        << log().Dump();
    EXPECT_TRUE(Logged("dino  Can't load ResourcesManifest file!"));
    EXPECT_TRUE(Logged("dino  assetbundle manager Launch Fail!"));
    // Since the default is -1, the 0 was really written, so a later start doesn't take the copy
    // for complete.
    EXPECT_EQ(PlayerPrefs::GetInt("dino_CopyAllInitialFiles_IsFinished", -1), 0) << "a failed copy is not finished";
    EXPECT_EQ(sub->LoadAsset("", "Assets/Game/Dino/Prefab/Panel.prefab"), nullptr);
}

TEST_F(BundleManagerStartup, DamagedLiveIndexOfADownloadedPackFailsWith102) {
    Ship(*MainPack(1));
    Start();
    // A downloaded pack (not shipped) whose index got damaged.
    GamePack("Dino", 2)->Build(Live());
    // The text breaks off after a key, so it can't be parsed. With no shipped pack there is
    // nothing to repair it from, and the launch ends with an error.
    WriteFile(Live() / "dino" / "ResourcesManifest.cfg", "{\"Version\": 2, \"AssetBundles\": ");
    AssetBundleSubGameManager* sub = Sub("dino");
    EXPECT_TRUE(sub->WaitForLaunch());
    EXPECT_EQ(sub->ErrorCode(), emErrorCode::LoadResourcesManiFestFailed) << log().Dump();
    EXPECT_TRUE(Logged("[AssetBundleError] - LoadResourcesManiFestFailed\ndino Can't load ResourcesInfo file!"));

    // A damaged index of a shipped pack is healed by copying the pack again.
    Ship(*GamePack("Dino", 2));
    // The same manager can be launched again after a failure. The damaged index counts as none,
    // which orders the copy even though both packs are version 2.
    sub->Launch("dino");
    WaitFor(sub);
    EXPECT_TRUE(sub->IsReady()) << log().Dump();
    EXPECT_TRUE(Logged("dino  COPY TRUE: ResourcesManifest Null"));
}

TEST_F(BundleManagerStartup, SubGameRelaunchesForAnotherPackAndUnloadsThePreviousBundles) {
    Ship(*MainPack(1));
    Ship(*GamePack("Paint", 1));
    Ship(*GamePack("Dino", 5));
    Start();
    AssetBundleSubGameManager* sub = Sub("paint");
    ASSERT_TRUE(sub->IsReady());
    // The reference is held across the relaunch to show that unloading the bundles doesn't destroy
    // objects already loaded from them.
    engine::Ref<engine::Asset> panel = sub->LoadAsset("", "Assets/Game/Paint/Prefab/Panel.prefab");
    ASSERT_EQ(RootName(panel), "PaintPanel");
    EXPECT_EQ(AssetBundleSubGameManager::assetbundleDic().count("paint/prefab/ui_ab"), 1u);

    // Names are compared without regard to case. A false return means nothing was done: the
    // manager stays ready and its bundles stay open.
    EXPECT_FALSE(sub->Relaunch("PAINT")) << "the pack it serves, in any case";
    EXPECT_TRUE(sub->IsReady());
    EXPECT_EQ(AssetBundleSubGameManager::assetbundleDic().count("paint/prefab/ui_ab"), 1u);

    EXPECT_TRUE(sub->Relaunch("Dino"));
    // The old bundles are dropped inside Relaunch itself, before the new pack is ready, so bundles
    // of two packs aren't mixed in the map.
    EXPECT_TRUE(AssetBundleSubGameManager::assetbundleDic().empty());
    EXPECT_FALSE(sub->WaitForLaunch());
    WaitFor(sub);
    ASSERT_TRUE(sub->IsReady());
    EXPECT_EQ(sub->GamePackName, "dino");
    EXPECT_EQ(sub->Version, 5u);
    EXPECT_EQ(RootName(panel), "PaintPanel") << "objects loaded before stay alive";
    EXPECT_EQ(sub->LoadAsset("", "Assets/Game/Paint/Prefab/Panel.prefab"), nullptr);
    EXPECT_EQ(RootName(sub->LoadAsset("", "Assets/Game/Dino/Prefab/Panel.prefab")), "DinoPanel");
    // The main pack's bundles opened for the dependency stay open.
    EXPECT_EQ(AssetBundleManager::assetbundleDic().count("mainapp/shared/common_ab"), 1u);
}

TEST_F(BundleManagerStartup, MainRelaunchIsRefusedWhileStartingUp) {
    Ship(*MainPack(1));
    Start();
    AssetBundleManager* main = AssetBundleManager::Instance();
    ASSERT_NE(main, nullptr);
    EXPECT_FALSE(main->WaitForLaunch()) << "the first-run copy takes frames";
    // A second launch must not begin while the first is still copying; once the manager is ready
    // the same call is accepted.
    EXPECT_FALSE(main->Relaunch());
    WaitFor(main);
    ASSERT_TRUE(main->IsReady());
    EXPECT_TRUE(main->Relaunch());
    WaitFor(main);
    EXPECT_TRUE(main->IsReady());
}

TEST_F(BundleManagerStartup, CacheClearingIsNarrowAndRunsOncePerVersion) {
    Ship(*MainPack(1));
    Start("1.0");
    ASSERT_TRUE(Main()->IsReady());
    GamePack("Dino", 2)->Build(Live());  // a downloaded game

    Settings({{"IsNeedHotFix", true}, {"IsClearCache", true}});
    // The index doesn't list this file, so its absence later shows that the folder was cleared.
    WriteFile(Live() / "mainapp" / "mainapp" / "junk_ab", "junk");
    Restart("1.1");
    ASSERT_TRUE(Main()->IsReady()) << log().Dump();
    EXPECT_TRUE(Logged("Delete cached assetbundle: True"));
    EXPECT_FALSE(fs::exists(Live() / "mainapp" / "mainapp" / "junk_ab"));
    EXPECT_TRUE(Logged("mainapp  Start => CopyAllInitialFiles")) << "the main pack is copied afresh";
    EXPECT_TRUE(fs::exists(Live() / "dino" / "ResourcesManifest.cfg")) << "downloaded games stay installed";
    // The key holds the app version, so clearing happens once for 1.1 and would be due again under
    // another version.
    EXPECT_EQ(PlayerPrefs::GetInt("IsCleared_1.1"), 1);

    Restart("1.1");
    ASSERT_TRUE(Main()->IsReady());
    EXPECT_FALSE(Logged("Delete cached assetbundle"));
}

TEST_F(BundleManagerStartup, RealtimeHotFixPreparesFoldersAndCopiesBundlesOnFirstUse) {
    Settings({{"IsNeedHotFix", true}, {"IsRealtimeHotFix", true}});
    Ship(*MainPack(1));
    Start();
    AssetBundleManager* main = Main();
    ASSERT_TRUE(main->IsReady());
    // Launch makes only the folders; the first load copies the bundle it needs, so folders must
    // exist by then.
    EXPECT_TRUE(fs::is_directory(Live() / "mainapp" / "mainapp" / "shared"));
    EXPECT_FALSE(fs::exists(Live() / "mainapp" / "mainapp" / "prefabs_ab"));
    EXPECT_EQ(RootName(main->LoadAsset("", "Assets/MainApp/Prefabs/Root.prefab")), "MainRoot");
    EXPECT_TRUE(fs::exists(Live() / "mainapp" / "mainapp" / "prefabs_ab"));
}

TEST_F(BundleManagerStartup, SingleGameAppCopiesAgainWhenTheAppVersionChanges) {
    // IsNeedHotFix starts false here and is found true after launch, so the code that reads it
    // later in the run sees the changed setting.
    Settings({{"IsNeedHotFix", false}, {"isSingleGameApp", true}});
    Ship(*MainPack(1));
    Start("1.0");
    AssetBundleManager* main = Main();
    ASSERT_TRUE(main->IsReady()) << log().Dump();
    EXPECT_TRUE(Logged("mainapp  do_initial_copy ===> Sub true"));
    EXPECT_TRUE(SettingReader::ScriptableObject()->IsNeedHotFix) << "switched on for the rest of the run";
    // No asset has been loaded yet, so the bundle came with the launch and not on first use, as it
    // does in the test above.
    EXPECT_TRUE(fs::exists(Live() / "mainapp" / "mainapp" / "prefabs_ab"));
    EXPECT_EQ(PlayerPrefs::GetString("Copied_Version_mainapp"), "1.0");
}

}  // namespace
