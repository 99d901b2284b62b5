// Play-time and page-time accounting on the runtime's manual clock, with
// the ad events raised by the native stand-in and "gameEnd" reported to a
// loopback tracking server at quit.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/app/Application.h"
#include "engine/core/Runtime.h"
#include "engine/prefs/PlayerPrefs.h"
#include "native/HFBrokenNetworkLog.h"
#include "native/HFUtils.h"
#include "native/HollowFenHelper.h"
#include "native/KQUtils.h"
#include "native/NativeFixture.h"
#include "native/TrackServer.h"
#include "support/NetTest.h"

using namespace engine;
using H = VESKO::HollowFenHelper;
using nlohmann::json;

namespace {

constexpr double kFrame = TestRuntime::kFrameDelta;

class HFUtilsTest : public NativeFixture {
protected:
    void SetUp() override {
        NativeFixture::SetUp();
        u = HFUtils::Instance();
    }
    void Advance(double s) { rt().clock().Advance(s); }
    // One native message, handled in the next frame.
    void Native(int code) {
        fake->PushCallback(0, "fake", code, 1);
        Step(1);
    }
    void StartClient() {
        H::EventAddress = track.server.Url("/track.do");
        H::InstallHost = track.server.origin();
        PlayerPrefs::SetInt(H::kInstallKey, 1);
        PlayerPrefs::SetInt(H::kInstallEventsKey, 1);
        H::Init("app1", "k3y");
    }
    std::vector<json> GameEnds() const {
        std::vector<json> out;
        for (const auto& r : track.requests()) {
            json e = json::parse(r.body)["events"][0];
            if (e["action"] == "gameEnd") out.push_back(e);
        }
        return out;
    }

    HFUtils* u = nullptr;
    TrackServer track;
};

TEST_F(HFUtilsTest, PagesAreCreditedWhenTheyAreLeft) {
    u->EnterPage("X", "");  // before any game: the map works too
    EXPECT_EQ(u->GetPagePlayTimeDictString(), "{}");
    u->StartGame("paint");
    u->EnterPage("A", "");
    Advance(12.9);
    u->EnterPage("B", "A");
    Advance(0.4);
    u->EnterPage("A", "B");
    EXPECT_EQ(u->GetPagePlayTimeDictString(), "{A:12,B:0,}");
    Advance(3);
    EXPECT_EQ(u->GetPagePlayTimeDictString(), "{A:12,B:0,}") << "the second visit counts once A is left";
    u->EnterPage("C", "A");
    EXPECT_EQ(u->GetPagePlayTimeDictString(), "{A:15,B:0,}");
    EXPECT_NEAR(u->pagePlayTimes()[0].second, 15.9, 1e-6);
    EXPECT_EQ(u->currentPage(), "C");
    u->StartGame("draw");
    EXPECT_EQ(u->GetPagePlayTimeDictString(), "{}") << "a new game starts a new map";
}

TEST_F(HFUtilsTest, GameMiniGameAndMainAppClocks) {
    u->StartGame("MainApp");
    Advance(4);
    u->SettlePlayTime();
    EXPECT_NEAR(u->mainappPlaytime, 4, 1e-6);
    u->EndGame("ignored");
    EXPECT_EQ(u->gameName(), "");

    u->StartGame("paint");
    u->StartMiniGame("stars");
    EXPECT_EQ(u->minigameName(), "stars");
    Advance(7);
    u->EndMiniGame("stars");
    EXPECT_NEAR(u->playminigametime(), 7, 1e-6);
    EXPECT_EQ(u->minigameName(), "");
    Advance(2);
    rt().runtime().SetPaused(true);  // no mini-game current: its clock still runs
    EXPECT_NEAR(u->playminigametime(), 9, 1e-6);
    EXPECT_NEAR(u->playtime(), 9, 1e-6);
    rt().runtime().SetPaused(false);
    u->EndGame("paint");
    const double total = u->playtime();
    rt().runtime().SetPaused(true);  // no game current: nothing settles
    EXPECT_EQ(u->playtime(), total);
    rt().runtime().SetPaused(false);
    EXPECT_NEAR(u->mainappPlaytime, 4, 1e-6) << "only MainApp time counts there";

    // A clock set back adds nothing.
    u->StartGame("paint");
    rt().clock().SetUtc(rt().clock().UtcNow() - std::chrono::seconds(30));
    u->SettlePlayTime();
    EXPECT_EQ(u->playtime(), 0);
    EXPECT_EQ(log().ErrorCount(), 0) << "settling is no error: " << log().Dump();
    EXPECT_TRUE(log().Contains(LogType::Log, "curTime = "));
}

TEST_F(HFUtilsTest, AdsStopEveryClock) {
    const struct {
        const char* what;
        int start, stop;
    } ads[] = {{"interstitial", KQUtils::_ACTION_VOID_CALLBACK_INTERSTITIAL_START,
                KQUtils::_ACTION_VOID_CALLBACK_INTERSTITIAL_STOP},
               {"rewarded video", KQUtils::_ACTION_VOID_CALLBACK_ADCOLONY_VIDEO_START,
                KQUtils::_ACTION_VOID_CALLBACK_ADCOLONY_VIDEO_STOP}};
    for (const auto& ad : ads) {
        SCOPED_TRACE(ad.what);
        u->StartGame("paint");
        u->StartMiniGame("m");
        u->EnterPage("P", "");
        Advance(10);
        Native(ad.start);  // one frame runs, then the ad starts
        EXPECT_TRUE(u->clocksStopped());
        Advance(30);
        u->SettlePlayTime();  // a settle during the ad adds nothing
        Native(ad.stop);      // the ad ends in this frame
        EXPECT_FALSE(u->clocksStopped());
        Advance(5);
        u->EnterPage("Q", "P");
        u->SettlePlayTime();
        EXPECT_NEAR(u->playtime(), 15 + kFrame, 1e-3);
        EXPECT_NEAR(u->playminigametime(), 15 + kFrame, 1e-3);
        EXPECT_NEAR(u->pagePlayTimes().at(0).second, 15 + kFrame, 1e-3);
    }
}

TEST_F(HFUtilsTest, StopsNestAndTheClocksRunOnlyWhenAllHaveEnded) {
    u->StartGame("paint");
    Advance(10);
    Native(KQUtils::_ACTION_VOID_CALLBACK_INTERSTITIAL_START);
    Advance(20);
    rt().runtime().SetPaused(true);  // a stop on top of a stop
    Advance(20);
    Native(KQUtils::_ACTION_VOID_CALLBACK_INTERSTITIAL_STOP);  // still in the background
    EXPECT_TRUE(u->clocksStopped());
    Advance(100);
    rt().runtime().SetPaused(false);
    Advance(3);
    u->SettlePlayTime();
    EXPECT_NEAR(u->playtime(), 13 + kFrame, 1e-3);

    // An ad end with no start and a resume with no pause change nothing.
    Native(KQUtils::_ACTION_VOID_CALLBACK_INTERSTITIAL_STOP);
    rt().runtime().SetPaused(false);
    Advance(2);
    u->SettlePlayTime();
    EXPECT_NEAR(u->playtime(), 15 + 2 * kFrame, 1e-3);
}

TEST_F(HFUtilsTest, QuitReportsGameEndWithoutTheBackgroundTime) {
    StartClient();
    u->StartGame("paint");
    u->EnterPage("A", "");
    Advance(10);
    rt().runtime().SetPaused(true);
    Advance(500);  // in the background until the application is ended
    NextRun();
    const auto ends = GameEnds();
    ASSERT_EQ(ends.size(), 1u) << "sent before the run ended";
    EXPECT_NEAR(std::stod(ends[0]["v1"].get<std::string>()), 10, 1e-6);
    EXPECT_EQ(ends[0]["v2"], "paint");
    EXPECT_EQ(ends[0]["v3"], "1");
    // The pause's own events were still on their way when the run ended:
    // they were kept for the next run; the sent "gameEnd" was not.
    const auto kept = HFBrokenNetworkLog::Deserialize(PlayerPrefs::GetString(HFBrokenNetworkLog::HFKeyName));
    ASSERT_EQ(kept.size(), 2u);
    for (const auto& body : kept) EXPECT_EQ(body.find("gameEnd"), std::string::npos) << body;
}

TEST_F(HFUtilsTest, GameEndThatCannotBeSentWaitsForTheNextRun) {
    StartClient();
    track.eventStatus = 500;
    u->StartGame("paint");
    Advance(6);
    NextRun();
    ASSERT_EQ(GameEnds().size(), 1u);
    const auto saved = HFBrokenNetworkLog::Deserialize(PlayerPrefs::GetString(HFBrokenNetworkLog::HFKeyName));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_NE(saved[0].find("\"gameEnd\""), std::string::npos);

    // Offline at quit: queued at once, nothing tried.
    u = HFUtils::Instance();
    StartClient();
    rt().runtime().app().set_internetReachability(NetworkReachability::NotReachable);
    u->StartGame("draw");
    NextRun();
    EXPECT_EQ(GameEnds().size(), 1u);
    EXPECT_EQ(HFBrokenNetworkLog::Deserialize(PlayerPrefs::GetString(HFBrokenNetworkLog::HFKeyName)).size(), 2u);

    // Back online, the next run sends both.
    track.eventStatus = 200;
    StartClient();
    ASSERT_TRUE(nettest::StepUntil(rt(), [&] { return GameEnds().size() == 3u; }));
}

TEST_F(HFUtilsTest, NoGameEndForMainAppOrNoGame) {
    StartClient();
    u->StartGame("MainApp");
    Advance(3);
    NextRun();
    u = HFUtils::Instance();
    StartClient();
    NextRun();
    EXPECT_TRUE(GameEnds().empty());
}

TEST_F(HFUtilsTest, ScriptsDriveTheAccounting) {
    Script(R"(
        local u = HFUtils.Instance
        u:StartGame("paint")
        u:EnterPage("A", "")
        HFUtils.HFInterstitialSource = 3
        u:setStartGameSource(2)
    )");
    Advance(2.5);
    Script(R"(
        local u = HFUtils.Instance
        u:EnterPage("B", "A")
        u:SettlePlayTime()
        pages = u:GetPagePlayTimeDictString()
        game = u.gameName
        t = tostring(u.playtime)
        src = tostring(u:getStartGameSource()) .. "," .. tostring(HFUtils.HFInterstitialSource)
    )");
    EXPECT_EQ(Global("pages"), "{A:2,}");
    EXPECT_EQ(Global("game"), "paint");
    EXPECT_EQ(Global("t"), "2.5");
    EXPECT_EQ(Global("src"), "2,3");
}

}  // namespace
