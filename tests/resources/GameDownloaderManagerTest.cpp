// The download queue: slots, the once-a-second pass, replaced and cancelled
// tasks, forwarded events; and the same driven from a Lua script.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/lua/LuaState.h"
#include "resources/GameDownloadWorld.h"
#include "resources/GameDownloaderManager.h"
#include "support/LuaScripts.h"

using namespace AssetBundleBrowser::AssetBundlePacker;
namespace fs = std::filesystem;

namespace {

// A pack of one bundle: quick to build and to fetch.
std::unique_ptr<PackFixture> TinyPack(const std::string& name, std::uint32_t version) {
    auto pack = std::make_unique<PackFixture>(name, version);
    pack->File("Assets/Game/" + name + "/A.prefab", PackFixture::Prefab(name + "A"))
        .Bundle(name + "/a_ab", {"Assets/Game/" + name + "/A.prefab"});
    return pack;
}

class DownloadQueue : public GameDownloadWorld {
protected:
    using S = GameDownloader::emState;

    GameDownloaderManager* Manager() {
        GameDownloaderManager* m = GameDownloaderManager::Instance();
        if (!hooked_) {
            hooked_ = true;
            m->OnDone += [this](GameDownloader* d) { doneOf_[d->GamePackName]++; };
        }
        return m;
    }
    int DoneOf(const std::string& pack) { return doneOf_[pack]; }

    std::map<std::string, int> doneOf_;
    bool hooked_ = false;
};

TEST_F(DownloadQueue, SixQueuedPacksStartFiveAfterOneSecondAndTheSixthWhenASlotFrees) {
    std::vector<std::string> packs;
    for (int i = 1; i <= 6; ++i) {
        packs.push_back("g" + std::to_string(i));
        Serve(*TinyPack(packs.back(), 1));
    }
    Start();
    // Every run waits in its first manifest until released.
    for (const auto& p : packs) server().SetFault(ServerPath(p, 1, "ResourcesManifest.cfg"), {.stallAfterBytes = 10});
    GameDownloaderManager* m = Manager();
    for (const auto& p : packs) m->StartDownload(BaseUrl(), p);
    Step();
    EXPECT_EQ(m->DownloadingCount(), 0) << "nothing starts in the frame the tasks came";
    EXPECT_EQ(m->QueuedCount(), 6);

    rt().StepSeconds(1.0);
    Step();
    EXPECT_EQ(m->DownloadingCount(), 5);
    EXPECT_EQ(m->QueuedCount(), 1);
    EXPECT_FALSE(m->GetDownloader("g6")->IsRunning());

    // Still five after more seconds while all of them wait.
    rt().StepSeconds(2.0);
    EXPECT_EQ(m->DownloadingCount(), 5);

    server().ClearFaults();
    server().ReleaseStalls();
    ASSERT_TRUE(RunUntil([&] { return DoneOf("g6") == 1; })) << log().Dump();
    for (const auto& p : packs) {
        EXPECT_EQ(DoneOf(p), 1) << p;
        EXPECT_TRUE(fs::is_regular_file(LivePack(p) / (p + "/a_ab"))) << p;
    }
    // Ended downloaders leave the map, and then the routine ends.
    ASSERT_TRUE(RunUntil([&] { return !m->isRunning(); }));
    EXPECT_EQ(m->DownloadingCount(), 0);
    EXPECT_EQ(m->GetDownloader("g1"), nullptr);
}

TEST_F(DownloadQueue, ANewTaskReplacesTheWaitingOneAndLeavesAnEndedRunAlone) {
    Serve(*TinyPack("paint", 1));
    Start();
    GameDownloaderManager* m = Manager();
    // Two tasks for one pack in one frame: one run.
    m->StartDownload(BaseUrl(), "paint");
    m->StartDownload(std::vector<std::string>{BaseUrl()}, "paint");
    EXPECT_EQ(m->QueuedCount(), 1);
    ASSERT_TRUE(RunUntil([&] { return DoneOf("paint") == 1; })) << log().Dump();
    GameDownloader* d = m->GetDownloader("paint");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->CurrentState(), S::Completed);
    EXPECT_EQ(Requests("paint", 1, "ResourcesManifest.cfg"), 1);

    // A task for the ended run's pack: no cancel of it, no second OnDone
    // until the new run ends.
    m->StartDownload(BaseUrl(), "paint");
    EXPECT_EQ(DoneOf("paint"), 1);
    ASSERT_TRUE(RunUntil([&] { return DoneOf("paint") == 2; }));
    EXPECT_EQ(m->GetDownloader("paint")->CurrentState(), S::Completed);
}

TEST_F(DownloadQueue, CancelledBeforeItsTurnTheTaskIsSkipped) {
    Serve(*TinyPack("paint", 1));
    Start();
    GameDownloaderManager* m = Manager();
    m->StartDownload(BaseUrl(), "paint");
    m->CancelDownload("paint");
    EXPECT_EQ(DoneOf("paint"), 1);
    EXPECT_EQ(m->GetDownloader("paint")->CurrentState(), S::Cancel);
    rt().StepSeconds(1.5);
    EXPECT_EQ(Requests("paint", 1, "ResourcesManifest.cfg"), 0);
    EXPECT_EQ(DoneOf("paint"), 1) << "cancelled once, reported once";
}

TEST_F(DownloadQueue, ErrorsAreForwardedAndSizeChecksDoNotTakeASlot) {
    Serve(*TinyPack("paint", 1));
    Serve(*TinyPack("dots", 1));
    Start();
    GameDownloaderManager* m = Manager();
    std::vector<std::pair<std::string, emErrorCode>> errors;
    m->OnError += [&](GameDownloader* d, emErrorCode code, std::string) { errors.emplace_back(d->GamePackName, code); };
    std::int64_t checkedSize = -1;
    bool checkWasDownload = true;
    m->OnDone += [&](GameDownloader* d) {
        if (d->GamePackName != "paint") return;
        checkedSize = d->TotalSize;
        checkWasDownload = d->IsDownload();
    };
    server().SetFault(ServerPath("dots", 1, "dots/a_ab"), {.status = 404});
    m->StartDownload(BaseUrl(), "dots");
    m->StartCheckDownloadSize(BaseUrl(), "paint");
    ASSERT_TRUE(RunUntil([&] { return DoneOf("dots") == 1 && DoneOf("paint") == 1; })) << log().Dump();
    EXPECT_EQ(errors, (std::vector<std::pair<std::string, emErrorCode>>{{"dots", emErrorCode::DownloadAssetBundleFailed}}));
    EXPECT_FALSE(checkWasDownload);
    EXPECT_GT(checkedSize, 0);
    EXPECT_EQ(m->DownloadingCount(), 0);
}

TEST_F(DownloadQueue, ScriptsDriveDownloadsThroughTheManager) {
    Serve(*TinyPack("paint", 1));
    Start();
    auto lua = std::make_unique<engine::LuaState>();
    luatest::Script(*lua, R"(
        local M = AssetBundleBrowser.AssetBundlePacker.GameDownloaderManager
        local State = AssetBundleBrowser.AssetBundlePacker.GameDownloader.emState
        states = {}
        M.Instance.OnUpdate:Add(function(d) states[#states + 1] = d.CurrentState end)
        M.Instance.OnDone:Add(function(d)
            finished = d.GamePackName .. ":" .. tostring(d.CurrentState == State.Completed) .. ":" ..
                       string.format("%.2f", d.CurrentProgress) .. ":" .. tostring(d.IsFailed)
        end)
        M.Instance:StartDownload({")" + BaseUrl() + R"("}, "paint")
        queued = M.Instance.QueuedCount
        slots = M.MAX_WORKER
    )");
    EXPECT_EQ(lua->GetGlobal("queued").AsInteger().value_or(-1), 1);
    EXPECT_EQ(lua->GetGlobal("slots").AsInteger().value_or(-1), 5);
    ASSERT_TRUE(RunUntil([&] { return lua->GetGlobal("finished").AsString().has_value(); })) << log().Dump();
    EXPECT_EQ(lua->GetGlobal("finished").AsString().value_or(""), "paint:true:1.00:false");
    luatest::Script(*lua, R"(
        local d = AssetBundleBrowser.AssetBundlePacker.GameDownloaderManager.Instance:GetDownloader("paint")
        assert(d.IsDone and d.IsDownload)
        assert(d.ErrorCode == AssetBundleBrowser.AssetBundlePacker.emErrorCode.None)
        assert(#states > 5)
    )");
    lua.reset();
}

}  // namespace
