// The main pack's missing bundles fetched from a loopback server into its
// live folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "resources/GameDownloadWorld.h"
#include "resources/PackageDownloader.h"

using namespace AssetBundleBrowser::AssetBundlePacker;
namespace fs = std::filesystem;

namespace {

class MainPackRepair : public GameDownloadWorld {
protected:
    using S = PackageDownloader::emState;

    // The main pack has to be ready before a test deletes live files, since each test starts from
    // a complete live folder. The build result is kept to compare downloaded bytes with the served
    // ones.
    void SetUp() override {
        served_ = MainPack(1)->BuildServer(server().folder());
        Start();
        ASSERT_TRUE(Main()->IsReady()) << log().Dump();
    }
    // The main pack's server folder, as the address the downloader extends
    // with "AssetBundle/".
    std::string MainBase() const { return server().Url("/game/mainapp/1"); }
    // Makes a new component for each run, so no state carries over. StartDownload returning true
    // means only that the run began; the outcome may be read once IsDone holds.
    PackageDownloader* Run(const std::vector<std::string>& packs) {
        auto* d = engine::GameObject::Create("repair")->AddComponent<PackageDownloader>();
        EXPECT_TRUE(d->StartDownload({MainBase()}, packs));
        EXPECT_TRUE(RunUntil([d] { return d->IsDone(); })) << log().Dump();
        return d;
    }
    std::int64_t MainRequests(const std::string& file) const {
        return server().requests("/game/mainapp/1/AssetBundle/" + file);
    }

    velor::pack::PackResult served_;
};

TEST_F(MainPackRepair, NothingMissingEndsCompletedWithoutARequest) {
    PackageDownloader* d = Run({"mainapp"});
    EXPECT_EQ(d->CurrentState(), S::Completed);
    // The Completed state alone would not show whether anything was fetched, so the server's
    // counters are checked too.
    for (const auto& b : served_.bundles) EXPECT_EQ(MainRequests(b.name), 0) << b.name;
}

TEST_F(MainPackRepair, MissingBundleLandsInTheMainPackWhateverTheListSpells) {
    const fs::path lost = LivePack("mainapp") / "mainapp/shared/common_ab";
    ASSERT_TRUE(fs::exists(lost));
    // Deleting the file and resetting the counters on each pass makes "exactly 1 request" hold for
    // each spelling separately.
    for (const std::string spelled : {"mainapp", "MainApp"}) {
        SCOPED_TRACE(spelled);
        fs::remove(lost);
        server().ResetCounters();
        PackageDownloader* d = Run({spelled});
        EXPECT_EQ(d->CurrentState(), S::Completed) << log().Dump();
        EXPECT_EQ(MainRequests("mainapp/shared/common_ab"), 1);
        // A bundle that is present is not fetched again.
        EXPECT_EQ(MainRequests("mainapp/prefabs_ab"), 0);
        EXPECT_EQ(ReadFile(lost), ReadFile(served_.Find("mainapp/shared/common_ab")->file));
    }
}

TEST_F(MainPackRepair, BadListsAndFailedBundlesFail) {
    auto* d = engine::GameObject::Create("repair")->AddComponent<PackageDownloader>();
    // An empty list is accepted at the start and fails only during the run, with
    // InvalidPackageName.
    ASSERT_TRUE(d->StartDownload({MainBase()}, {}));
    ASSERT_TRUE(RunUntil([d] { return d->IsDone(); }));
    EXPECT_EQ(d->ErrorCode(), emErrorCode::InvalidPackageName);
    EXPECT_EQ(d->CurrentState(), S::Failed);

    // The bundle has to be missing first: with the file in place no request would be made and the
    // 404 would go unnoticed.
    fs::remove(LivePack("mainapp") / "mainapp/scenes_ab");
    server().SetFault("/game/mainapp/1/AssetBundle/mainapp/scenes_ab", {.status = 404});
    d = Run({"mainapp"});
    EXPECT_EQ(d->ErrorCode(), emErrorCode::DownloadAssetBundleFailed);
    EXPECT_EQ(d->CurrentState(), S::Failed);
}

}  // namespace
