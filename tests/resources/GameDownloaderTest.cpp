// Pack downloads end to end: real packs from the pack tool on a loopback
// content server, installed into the data folder of a test runtime, then
// opened by the sub-game bundle manager.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "resources/AssetBundleSubGameManager.h"
#include "resources/DownloadCache.h"
#include "resources/GameDownloadWorld.h"

using namespace AssetBundleBrowser::AssetBundlePacker;
namespace fs = std::filesystem;

namespace {

class GameDownload : public GameDownloadWorld {
protected:
    // Every state change of a downloader, in order (repeats folded).
    void Track(GameDownloader* d) {
        states_.clear();
        d->OnUpdate += [this](GameDownloader* x) {
            if (states_.empty() || states_.back() != x->CurrentState()) states_.push_back(x->CurrentState());
        };
    }
    std::vector<GameDownloader::emState> states_;
};

using S = GameDownloader::emState;

TEST_F(GameDownload, FreshInstallStagesEverythingAndCommitsWhenComplete) {
    auto v1 = Serve(*GamePack("paint", 1));
    Start();
    GameDownloader* d = NewDownloader("paint");
    int done = 0;
    int errors = 0;
    float lastProgress = -1;
    bool liveTouchedEarly = false;
    d->OnDone += [&](GameDownloader*) { ++done; };
    d->OnError += [&](GameDownloader*, emErrorCode, std::string) { ++errors; };
    d->OnUpdate += [&](GameDownloader* x) {
        lastProgress = x->CurrentProgress();
        // Nothing reaches the live folder before the commit step.
        if (x->CurrentState() < S::CopyCacheFile && fs::exists(LivePack("paint"))) liveTouchedEarly = true;
    };
    Track(d);
    const std::vector<std::string> urls = {BaseUrl()};
    ASSERT_TRUE(d->StartDownload(urls, "paint"));
    EXPECT_FALSE(d->StartDownload(urls, "paint")) << "a run is active";
    ASSERT_TRUE(RunUntil([d] { return d->IsDone(); })) << log().Dump();

    EXPECT_EQ(d->CurrentState(), S::Completed) << log().Dump();
    EXPECT_EQ(d->ErrorCode(), emErrorCode::None);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(errors, 0);
    EXPECT_FLOAT_EQ(lastProgress, 1.0f);
    EXPECT_FLOAT_EQ(d->CurrentProgress(), 1.0f);
    EXPECT_FALSE(liveTouchedEarly);
    EXPECT_EQ(states_, (std::vector<S>{S::VerifyURL, S::DownloadManifeset, S::DownloadAssetBundle, S::CopyCacheFile,
                                       S::Dispose, S::Completed}));
    EXPECT_EQ(urls, std::vector<std::string>{BaseUrl()}) << "the caller's list is not rewritten";
    EXPECT_EQ(d->current_url(), server().Url("/game/paint/1/AssetBundle/"));

    for (const auto& bundle : v1.bundles) {
        EXPECT_TRUE(fs::is_regular_file(LivePack("paint") / bundle.name)) << bundle.name;
        EXPECT_EQ(Requests("paint", 1, bundle.name), 1) << bundle.name;
    }
    EXPECT_EQ(Requests("paint", 1, "mainapp/shared/common_ab"), 0) << "the main pack's bundles are not fetched";
    EXPECT_TRUE(fs::is_regular_file(LivePack("paint") / "ResourcesManifest.cfg"));
    EXPECT_TRUE(fs::is_regular_file(LivePack("paint") / "AssetBundle"));
    EXPECT_FALSE(fs::exists(CachePack("paint"))) << "the cache folder goes after a success";

    // The installed pack works: its bundles open against the installed index.
    AssetBundleSubGameManager* sub = Sub("paint");
    ASSERT_TRUE(sub->IsReady()) << log().Dump();
    EXPECT_EQ(sub->Version, 1u);
    EXPECT_EQ(RootName(sub->LoadAsset("", "Assets/Game/paint/Prefab/Panel.prefab")), "paintPanel");
}

TEST_F(GameDownload, UpdateFetchesChangedAndAddedBundlesAndRemovesTheDroppedOne) {
    auto v1 = Serve(*GamePack("paint", 1));
    Start();
    ASSERT_EQ(Download("paint")->CurrentState(), S::Completed) << log().Dump();
    ASSERT_EQ(Sub("paint")->Version, 1u);

    // v2: the panel changes, "other" goes, "extra" comes, the scenes stay.
    PackFixture v2pack("paint", 2);
    v2pack.File("Assets/Game/paint/Prefab/Panel.prefab", PackFixture::Prefab("paintPanelV2"))
        .File("Assets/Game/paint/Scenes/paint_Main.scene", PackFixture::Prefab("paintSceneRoot"))
        .File("Assets/Game/paint/Extra/Extra.prefab", PackFixture::Prefab("paintExtra"))
        .Bundle("paint/extra_ab", {"Assets/Game/paint/Extra/**"})
        .Bundle("paint/prefab/ui_ab", {"Assets/Game/paint/Prefab/Panel.prefab"})
        .DependsOn({"mainapp/shared/common_ab"})
        .Bundle("paint/scenes_ab", {"Assets/Game/paint/Scenes/**"});
    auto v2 = Serve(v2pack);
    ASSERT_NE(v1.Find("paint/scenes_ab")->hash, "");
    ASSERT_EQ(v1.Find("paint/scenes_ab")->hash, v2.Find("paint/scenes_ab")->hash);
    ASSERT_NE(v1.Find("paint/prefab/ui_ab")->hash, v2.Find("paint/prefab/ui_ab")->hash);

    GameDownloader* d = Download("paint");
    ASSERT_EQ(d->CurrentState(), S::Completed) << log().Dump();
    EXPECT_EQ(Requests("paint", 2, "paint/prefab/ui_ab"), 1);
    EXPECT_EQ(Requests("paint", 2, "paint/extra_ab"), 1);
    EXPECT_EQ(Requests("paint", 2, "paint/scenes_ab"), 0) << "an unchanged bundle stays";
    EXPECT_FALSE(fs::exists(LivePack("paint") / "paint/prefab/other_ab")) << "a dropped bundle is deleted";
    EXPECT_TRUE(fs::is_regular_file(LivePack("paint") / "paint/scenes_ab"));

    // The pack in use was updated: the next start of that game relaunches
    // its manager with the new index.
    AssetBundleSubGameManager* sub = AssetBundleSubGameManager::Instance();
    EXPECT_TRUE(sub->IsPackUpdated("paint"));
    EXPECT_TRUE(sub->Relaunch("paint"));
    WaitFor(sub);
    ASSERT_TRUE(sub->IsReady()) << log().Dump();
    EXPECT_EQ(sub->Version, 2u);
    EXPECT_EQ(RootName(sub->LoadAsset("", "Assets/Game/paint/Prefab/Panel.prefab")), "paintPanelV2");
    EXPECT_EQ(RootName(sub->LoadAsset("", "Assets/Game/paint/Extra/Extra.prefab")), "paintExtra");
    EXPECT_FALSE(sub->Relaunch("paint")) << "once relaunched, the same pack is not launched again";
}

TEST_F(GameDownload, FailureAfterTwoOfFiveLeavesTheInstallWorkingAndTheNextRunFetchesTheRest) {
    Serve(*FiveBundlePack("dots", 1));
    Start();
    ASSERT_EQ(Download("dots")->CurrentState(), S::Completed) << log().Dump();
    const std::string installedIndex = ReadFile(LivePack("dots") / "ResourcesManifest.cfg");
    const std::string installedB0 = ReadFile(LivePack("dots") / "dots/b0_ab");

    auto v2 = Serve(*FiveBundlePack("dots", 2, "V2", {0, 1, 2, 3, 4}));
    // The server fails the last three of the five (one worker fetches them in order).
    for (const char* b : {"dots/b2_ab", "dots/b3_ab", "dots/b4_ab"})
        server().SetFault(ServerPath("dots", 2, b), {.status = 500});
    GameDownloader* d = Download("dots");
    EXPECT_EQ(d->CurrentState(), S::Failed);
    EXPECT_EQ(d->ErrorCode(), emErrorCode::DownloadAssetBundleFailed);

    // The installed pack is exactly as it was and opens.
    EXPECT_EQ(ReadFile(LivePack("dots") / "ResourcesManifest.cfg"), installedIndex);
    EXPECT_EQ(ReadFile(LivePack("dots") / "dots/b0_ab"), installedB0);
    AssetBundleSubGameManager* sub = Sub("dots");
    ASSERT_TRUE(sub->IsReady());
    EXPECT_EQ(sub->Version, 1u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(RootName(sub->LoadAsset("", "Assets/Game/dots/B" + std::to_string(i) + "/Item.prefab")),
                  "dotsItem" + std::to_string(i));

    DownloadCache cache;
    ASSERT_TRUE(cache.Load((CachePack("dots") / "DownloadCache.cfg").string()));
    EXPECT_EQ(cache.Data.AssetBundles.size(), 2u);
    EXPECT_EQ(cache.GetHash("dots/b0_ab"), v2.Find("dots/b0_ab")->hash);
    EXPECT_EQ(cache.GetHash("dots/b1_ab"), v2.Find("dots/b1_ab")->hash);

    server().ClearFaults();
    server().ResetCounters();
    d = Download("dots");
    ASSERT_EQ(d->CurrentState(), S::Completed) << log().Dump();
    EXPECT_EQ(Requests("dots", 2, "dots/b0_ab"), 0);
    EXPECT_EQ(Requests("dots", 2, "dots/b1_ab"), 0);
    for (const char* b : {"dots/b2_ab", "dots/b3_ab", "dots/b4_ab"}) EXPECT_EQ(Requests("dots", 2, b), 1) << b;
    EXPECT_TRUE(sub->Relaunch("dots"));
    WaitFor(sub);
    EXPECT_EQ(sub->Version, 2u);
    EXPECT_EQ(RootName(sub->LoadAsset("", "Assets/Game/dots/B0/Item.prefab")), "dotsItem0V2");
    EXPECT_EQ(RootName(sub->LoadAsset("", "Assets/Game/dots/B4/Item.prefab")), "dotsItem4V2");
}

TEST_F(GameDownload, ManifestDigestMismatchLeavesTheInstallUntouched) {
    Serve(*GamePack("paint", 1));
    Start();
    ASSERT_EQ(Download("paint")->CurrentState(), S::Completed);
    const std::string before = ReadFile(LivePack("paint") / "AssetBundle");

    struct Case {
        const char* what;
        std::function<void(MainApp::AppResInfo&)> change;
    } cases[] = {
        {"wrong main manifest digest", [](MainApp::AppResInfo& i) { i.md5_AssetBundle = std::string(32, '0'); }},
        {"wrong index digest", [](MainApp::AppResInfo& i) { i.md5_ResourcesManifest_cfg = std::string(32, 'A'); }},
        {"no digest at all", [](MainApp::AppResInfo& i) { i.md5_AssetBundle.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Serve(*GamePack("paint", 2));
        c.change(*catalogue()["paint"]);
        Publish();
        server().ResetCounters();
        int errors = 0;
        GameDownloader* d = NewDownloader("paint");
        d->OnError += [&](GameDownloader*, emErrorCode code, std::string) {
            ++errors;
            EXPECT_EQ(code, emErrorCode::DownloadMainConfigFileFailed);
        };
        ASSERT_TRUE(d->StartDownload({BaseUrl()}, "paint"));
        ASSERT_TRUE(RunUntil([d] { return d->IsDone(); }));
        EXPECT_EQ(d->CurrentState(), S::Failed);
        EXPECT_EQ(d->ErrorCode(), emErrorCode::DownloadMainConfigFileFailed);
        EXPECT_EQ(errors, 1);
        EXPECT_EQ(ReadFile(LivePack("paint") / "AssetBundle"), before);
        EXPECT_EQ(Requests("paint", 2, "paint/prefab/ui_ab"), 0) << "no bundle is fetched";
    }
}

TEST_F(GameDownload, PackMissingFromTheCatalogueIsNotInstalled) {
    Serve(*GamePack("paint", 1));
    // The pack's files are there, the catalogue only lists the main app.
    catalogue().erase("paint");
    Start();
    auto summary = MainApp::SummaryModel::Instance;
    summary->mainapp = std::make_shared<MainApp::MainAppResInfo>();
    summary->mainapp->version = 1;
    summary->mainapp->md5_AssetBundle = "00";
    GameDownloader* d = Download("paint");
    EXPECT_EQ(d->ErrorCode(), emErrorCode::DownloadMainConfigFileFailed);
    EXPECT_FALSE(fs::exists(LivePack("paint")));
}

TEST_F(GameDownload, UnsafeOrEmptyPackNamesFailBeforeAnyFile) {
    Start();
    // Something beside the cache folder that a careless delete would reach.
    WriteFile(Live() / "Cache" / "keep.txt", "x");
    WriteFile(Live() / "keep.txt", "x");
    for (const std::string name : {"", "..", "a/b", "."}) {
        SCOPED_TRACE("'" + name + "'");
        GameDownloader* d = NewDownloader("x");
        ASSERT_TRUE(d->StartDownload({BaseUrl()}, name));
        ASSERT_TRUE(RunUntil([d] { return d->IsDone(); }));
        EXPECT_EQ(d->ErrorCode(), emErrorCode::InvalidPackageName);
        EXPECT_EQ(d->CurrentState(), S::Failed);
        EXPECT_TRUE(fs::exists(Live() / "Cache" / "keep.txt"));
        EXPECT_TRUE(fs::exists(Live() / "keep.txt"));
    }
}

TEST_F(GameDownload, WithoutTheAddressHookTheRunFailsQuietly) {
    Serve(*GamePack("paint", 1));
    Start();
    Common::GetAssetBundleDownloadURLBySubGameFunc = nullptr;
    int errors = 0;
    GameDownloader* d = NewDownloader("paint");
    d->OnError += [&](GameDownloader*, emErrorCode, std::string) { ++errors; };
    ASSERT_TRUE(d->StartDownload({BaseUrl()}, "paint"));
    ASSERT_TRUE(RunUntil([d] { return d->IsDone(); }));
    EXPECT_EQ(d->ErrorCode(), emErrorCode::PreprocessError);
    EXPECT_EQ(errors, 0);
}

TEST_F(GameDownload, DroppedConnectionMidBundleResumesOnTheNextRun) {
    auto v1 = Serve(*GamePack("paint", 1));
    Start();
    const auto* ui = v1.Find("paint/prefab/ui_ab");
    ASSERT_GT(ui->size, 200u);
    server().SetFault(ServerPath("paint", 1, "paint/prefab/ui_ab"), {.dropAfterBytes = 100});
    GameDownloader* d = Download("paint");
    ASSERT_EQ(d->CurrentState(), S::Failed);
    EXPECT_FALSE(fs::exists(LivePack("paint")));

    server().ClearFaults();
    server().ResetCounters();
    d = Download("paint");
    ASSERT_EQ(d->CurrentState(), S::Completed) << log().Dump();
    // The bundles the first run finished are not fetched again; the broken
    // one continues from where it stopped.
    EXPECT_EQ(Requests("paint", 1, "paint/scenes_ab"), 0);
    const auto headers = server().headersLog(ServerPath("paint", 1, "paint/prefab/ui_ab"));
    ASSERT_FALSE(headers.empty());
    EXPECT_TRUE(std::any_of(headers.begin(), headers.end(), [](const auto& h) { return h.count("Range") != 0; }));
    EXPECT_LT(server().bytesSent(ServerPath("paint", 1, "paint/prefab/ui_ab")), static_cast<std::int64_t>(ui->size));
    EXPECT_EQ(ReadFile(LivePack("paint") / "paint/prefab/ui_ab"), ReadFile(ui->file));
}

TEST_F(GameDownload, CompressedBundleArrivesAsThePlainFile) {
    auto pack = GamePack("paint", 1);
    pack->Compressed();  // the scenes bundle, added last
    auto v1 = Serve(*pack);
    Start();
    ASSERT_EQ(Download("paint")->CurrentState(), S::Completed) << log().Dump();
    const auto* scenes = v1.Find("paint/scenes_ab");
    ASSERT_TRUE(scenes->compress);
    EXPECT_EQ(Requests("paint", 1, "paint/scenes_ab.7z"), 1);
    EXPECT_EQ(Requests("paint", 1, "paint/scenes_ab"), 0);
    EXPECT_EQ(ReadFile(LivePack("paint") / "paint/scenes_ab"), ReadFile(scenes->file));
    EXPECT_FALSE(fs::exists(LivePack("paint") / "paint/scenes_ab.7z"));
}

TEST_F(GameDownload, CancelStopsTheTransfersAndANewRunFinishesCleanly) {
    auto v1 = Serve(*GamePack("paint", 1));
    Start();
    server().SetFault(ServerPath("paint", 1, "paint/prefab/ui_ab"), {.stallAfterBytes = 50});
    GameDownloader* d = NewDownloader("paint");
    int done = 0;
    d->OnDone += [&](GameDownloader*) { ++done; };
    ASSERT_TRUE(d->StartDownload({BaseUrl()}, "paint"));
    ASSERT_TRUE(RunUntil([&] { return server().stalledBodies() > 0; })) << log().Dump();
    d->CancelDownload();
    EXPECT_EQ(d->CurrentState(), S::Cancel);
    EXPECT_TRUE(d->IsDone());
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(fs::exists(LivePack("paint")));
    server().ClearFaults();
    server().ReleaseStalls();

    ASSERT_TRUE(d->StartDownload({BaseUrl()}, "paint"));
    ASSERT_TRUE(RunUntil([d] { return d->IsDone(); })) << log().Dump();
    EXPECT_EQ(d->CurrentState(), S::Completed) << log().Dump();
    EXPECT_EQ(done, 2);
    for (const auto& bundle : v1.bundles)
        EXPECT_EQ(ReadFile(LivePack("paint") / bundle.name), ReadFile(bundle.file)) << bundle.name;
}

TEST_F(GameDownload, SizeCheckCountsWhatAnUpdateWouldFetchAndKeepsStagedWork) {
    auto v1 = Serve(*FiveBundlePack("dots", 1));
    Start();
    {
        SCOPED_TRACE("not installed: every bundle");
        GameDownloader* d = NewDownloader("dots");
        Track(d);
        ASSERT_TRUE(d->StartCheckDownloadSize({BaseUrl()}, "dots"));
        ASSERT_TRUE(RunUntil([d] { return d->IsDone(); }));
        EXPECT_EQ(d->CurrentState(), S::Completed) << log().Dump();
        EXPECT_FALSE(d->IsDownload());
        std::int64_t all = 0;
        for (const auto& b : v1.bundles) all += static_cast<std::int64_t>(b.size);
        EXPECT_EQ(d->TotalSize, all);
        EXPECT_EQ(states_, (std::vector<S>{S::VerifyURL, S::DownloadManifeset, S::Dispose, S::Completed}));
        EXPECT_FALSE(fs::exists(CachePack("dots")));
        EXPECT_FALSE(fs::exists(LivePack("dots")));
    }
    ASSERT_EQ(Download("dots")->CurrentState(), S::Completed);
    auto v2 = Serve(*FiveBundlePack("dots", 2, "V2", {1, 3}));
    server().SetFault(ServerPath("dots", 2, "dots/b3_ab"), {.status = 404});
    ASSERT_EQ(Download("dots")->ErrorCode(), emErrorCode::DownloadAssetBundleFailed);
    {
        SCOPED_TRACE("installed, one changed bundle staged by a failed run");
        GameDownloader* d = NewDownloader("dots");
        ASSERT_TRUE(d->StartCheckDownloadSize({BaseUrl()}, "dots"));
        ASSERT_TRUE(RunUntil([d] { return d->IsDone(); }));
        EXPECT_EQ(d->CurrentState(), S::Completed);
        EXPECT_EQ(d->TotalSize, static_cast<std::int64_t>(v2.Find("dots/b3_ab")->size));
        EXPECT_TRUE(fs::exists(CachePack("dots") / "DownloadCache.cfg")) << "the failed run's record stays";
    }
    server().ClearFaults();
    server().ResetCounters();
    ASSERT_EQ(Download("dots")->CurrentState(), S::Completed);
    EXPECT_EQ(Requests("dots", 2, "dots/b1_ab"), 0);
    EXPECT_EQ(Requests("dots", 2, "dots/b3_ab"), 1);
}

TEST_F(GameDownload, MissingLiveBundleOfAnInstalledPackIsFetched) {
    auto v1 = Serve(*GamePack("paint", 1));
    Start();
    ASSERT_EQ(Download("paint")->CurrentState(), S::Completed);
    fs::remove(LivePack("paint") / "paint/prefab/other_ab");
    server().ResetCounters();
    GameDownloader* d = Download("paint");
    EXPECT_EQ(d->CurrentState(), S::Completed);
    EXPECT_EQ(Requests("paint", 1, "paint/prefab/other_ab"), 1);
    EXPECT_EQ(Requests("paint", 1, "paint/prefab/ui_ab"), 0);
    EXPECT_TRUE(fs::is_regular_file(LivePack("paint") / "paint/prefab/other_ab"));
}

TEST_F(GameDownload, BundleMissingFromTheNewIndexFailsTheRunInsteadOfHanging) {
    auto pack = GamePack("paint", 1);
    pack->Fault(velor::pack::FaultKind::UnlistedBundle, "paint/prefab/other_ab");
    Serve(*pack);
    Start();
    GameDownloader* d = Download("paint");
    EXPECT_EQ(d->CurrentState(), S::Failed);
    EXPECT_EQ(d->ErrorCode(), emErrorCode::NotFindAssetBundle);
    EXPECT_FALSE(fs::exists(LivePack("paint")));
}

TEST_F(GameDownload, CommitThatCannotFinishPutsTheInstalledFilesBack) {
    auto v1 = Serve(*GamePack("paint", 1));
    Start();
    ASSERT_EQ(Download("paint")->CurrentState(), S::Completed);
    const std::string ui = ReadFile(LivePack("paint") / "paint/prefab/ui_ab");
    const std::string index = ReadFile(LivePack("paint") / "ResourcesManifest.cfg");

    // v2 changes the panel and adds a bundle whose live path is taken by a
    // folder, so its move fails after the panel's has been made.
    auto v2pack = GamePack("paint", 2);
    v2pack->File("Assets/Game/paint/Prefab/Panel.prefab", PackFixture::Prefab("paintPanelV2"))
        .File("Assets/Game/paint/Zed/Z.prefab", PackFixture::Prefab("paintZ"))
        .Bundle("paint/zed_ab", {"Assets/Game/paint/Zed/**"});
    Serve(*v2pack);
    WriteFile(LivePack("paint") / "paint/zed_ab/blocker", "x");
    GameDownloader* d = Download("paint");
    EXPECT_EQ(d->CurrentState(), S::Failed);
    EXPECT_EQ(ReadFile(LivePack("paint") / "paint/prefab/ui_ab"), ui);
    EXPECT_EQ(ReadFile(LivePack("paint") / "ResourcesManifest.cfg"), index);
    AssetBundleSubGameManager* sub = Sub("paint");
    ASSERT_TRUE(sub->IsReady());
    EXPECT_EQ(sub->Version, 1u);
    EXPECT_EQ(RootName(sub->LoadAsset("", "Assets/Game/paint/Prefab/Panel.prefab")), "paintPanel");
    EXPECT_FALSE(sub->IsPackUpdated("paint"));

    // With the path free the same staged files install.
    fs::remove_all(LivePack("paint") / "paint/zed_ab");
    server().ResetCounters();
    ASSERT_EQ(Download("paint")->CurrentState(), S::Completed) << log().Dump();
    EXPECT_EQ(Requests("paint", 2, "paint/prefab/ui_ab"), 0) << "kept from the failed run";
    EXPECT_TRUE(sub->Relaunch("paint"));
    WaitFor(sub);
    EXPECT_EQ(RootName(sub->LoadAsset("", "Assets/Game/paint/Zed/Z.prefab")), "paintZ");
}

}  // namespace
