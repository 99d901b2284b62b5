// Ads, more games and rewarded video over a scripted native layer: what
// each operation sends, how replies read, and the rewarded-video exchange.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio/AudioListener.h"
#include "engine/prefs/PlayerPrefs.h"
#include "native/KQUtils.h"
#include "native/NativeFixture.h"

using namespace engine;

namespace {

using K = KQUtils;

// Runs on the scripted native layer of NativeFixture: `fake` records the calls KQUtils makes,
// answers queries with the replies a test sets, and delivers queued callback messages as Step
// moves the runtime on. Tests of sent codes and replies use it directly; the rewarded-video tests
// derive from it to add event recording.
class KQUtilsAdsTest : public NativeFixture {};

// Codes are written as plain numbers instead of KQUtils constants, so a constant that changes its
// value fails here. They are a contract with the native side.
TEST_F(KQUtilsAdsTest, OperationsSendTheirCodeAndExactParameter) {
    // Some rows fix number formatting: ShowFeedList sends two rounded decimals joined by "|||", so
    // 1.006 becomes 1.01 and 0.004 becomes 0.00, while whole numbers keep ".00".
    const struct {
        // Names the row in failure output, since several rows share one code.
        const char* what;
        std::function<void()> call;
        int code;
        // Compared as a whole, so field order and filler zeros count. Commas separate fields, so
        // one inside an ads id becomes the full-width comma (EF BC 8C) and one inside a more-games
        // address becomes "%2C"; both messages keep eight fields. The literal is split before "b"
        // because b is a hex digit and would otherwise join the escape.
        const char* param;
    } cases[] = {
        {"ShowAds", [] { K::ShowAds("abc", K::ADSIZE_BANNER, K::ADPOS_X_CENTER, K::ADPOS_Y_BOTTOM); }, 12,
         "1,-2,-2,0,0,abc,0,0"},
        {"ShowAds at pixels", [] { K::ShowAds("id", K::ADSIZE_IAB_MRECT, 10, 300); }, 12, "2,10,300,0,0,id,0,0"},
        {"ShowAds comma in id", [] { K::ShowAds("a,b", K::ADSIZE_BANNER, 0, 0); }, 12, "1,0,0,0,0,a\xEF\xBC\x8C" "b,0,0"},
        {"HideAds", [] { K::HideAds(); }, 13, ""},
        {"PrepareAdsFullScreen", [] { K::PrepareAdsFullScreen("inter-7"); }, 41, "inter-7"},
        {"ShowAdsFullScreen", [] { K::ShowAdsFullScreen(); }, 42, ""},
        {"ShowChartboost", [] { K::ShowChartboost(K::ChartboostLocation::LevelComplete); }, 31, "3"},
        {"ChartboostParentControlPass yes", [] { K::ChartboostParentControlPass(true); }, 82, "1"},
        {"ChartboostParentControlPass no", [] { K::ChartboostParentControlPass(false); }, 82, "0"},
        {"ShowFeedList", [] { K::ShowFeedList(10, 20.5f, 300, 250.5f); }, 139, "10.00|||20.50|||300.00|||250.50"},
        {"ShowFeedList rounds", [] { K::ShowFeedList(1.006f, -2.5f, 0, 0.004f); }, 139, "1.01|||-2.50|||0.00|||0.00"},
        {"HideFeedList", [] { K::HideFeedList(); }, 140, ""},
        {"TryGetNativeAdInfo", [] { K::TryGetNativeAdInfo(); }, 3005, ""},
        {"NavigateToMiniGame", [] { K::NavigateToMiniGame("com.vesko.draw"); }, 3003, "com.vesko.draw"},
        {"ReportNativeAdClick", [] { K::ReportNativeAdClick("n1"); }, 3004, "n1"},
        {"ReportNativeAdShow", [] { K::ReportNativeAdShow("n2"); }, 3007, "n2"},
        {"SetUseReplacementInterstitial", [] { K::SetUseReplacementInterstitial(true); }, 143, "1"},
        {"setGDPRAdsConsent", [] { K::setGDPRAdsConsent(false); }, 132, "0"},
        {"ShowMoreGameButton",
         [] { K::ShowMoreGameButton(-1, -1, 100, 50, "app1", "http://d.example/x", K::MOREGAME_TEXT_COLOR_WHITE, true); },
         19, "-1,-1,100,50,1,app1,http://d.example/x,1"},
        {"ShowMoreGameButton hidden text",
         [] { K::ShowMoreGameButton(5, 6, 7, 8, "a", "u", K::MOREGAME_TEXT_HIDE, false); }, 19, "5,6,7,8,0,a,u,0"},
        {"ShowMoreGameButton comma in address",
         [] { K::ShowMoreGameButton(0, 0, 1, 1, "a", "http://x/?a=1,2", K::MOREGAME_TEXT_COLOR_BLACK, false); }, 19,
         "0,0,1,1,2,a,http://x/?a=1%2C2,0"},
        {"HideMoreGameButton", [] { K::HideMoreGameButton(); }, 20, ""},
        {"UpdateMoreGameData", [] { K::UpdateMoreGameData("app1"); }, 21, ",0,app1"},
        {"ShowMoreGameDialog", [] { K::ShowMoreGameDialog("app1", "http://d"); }, 25, "app1,http://d"},
        {"RequestMoreGameData", [] { K::RequestMoreGameData(); }, 144, ""},
        {"SetMoreGameDialogClickCallbackEnabled", [] { K::SetMoreGameDialogClickCallbackEnabled(true); }, 83, "1"},
        {"MoreGameDialogClickContinue", [] { K::MoreGameDialogClickContinue(); }, 85, ""},
        {"ReportMoreGameShow", [] { K::ReportMoreGameShow("p,q"); }, 145, "p,q"},
        {"ReportMoreGameClick", [] { K::ReportMoreGameClick("r"); }, 146, "r"},
        {"PlayGetFreeRewardVideo", [] { K::PlayGetFreeRewardVideo("claimCoinKey", true); }, 51, "claimCoinKey"},
        {"ShowOfferwall", [] { K::ShowOfferwall(); }, 92, ""},
        {"CheckOfferwallRewardOnStartup", [] { K::CheckOfferwallRewardOnStartup(); }, 96, ""},
    };
    for (const auto& c : cases) {
        // Drops the previous row's call, so the size check below counts this row alone.
        fake->ClearCalls();
        c.call();
        // An ASSERT, since back() on an empty record is undefined; a row that sends nothing ends
        // the test here.
        ASSERT_EQ(fake->calls().size(), 1u) << c.what;
        EXPECT_EQ(fake->calls().back().action, c.code) << c.what;
        EXPECT_EQ(fake->calls().back().method, "android_callaction_void") << c.what;
        EXPECT_EQ(fake->calls().back().param, c.param) << c.what;
    }
    // These four must return without touching the native layer. ShowChartboostOnPlayButton still
    // changes a stored preference, which PlayButtonHookIsThrottledAndClearsTheFirstPlay covers.
    fake->ClearCalls();
    K::ShowMoreGame();
    K::HideMoreGame();
    K::ShowPromoteInter();
    K::ShowChartboostOnPlayButton();
    EXPECT_TRUE(fake->calls().empty()) << "these send nothing";
}

// Each query compares the entire reply, case included, with its own literal: "Y" for 36 and 57,
// "1" for 118 and 93. Code 79 works the other way round: "0" means no, while an empty or absent
// reply means yes.
TEST_F(KQUtilsAdsTest, RepliesReadAgainstOneLiteral) {
    const struct {
        int code;
        // nullopt stands for no reply at all, which is a different input from an empty one.
        std::optional<std::string> reply;
        std::function<bool()> ask;
        bool want;
    } cases[] = {
        {36, "Y", K::IsAdsVisible, true},          {36, "y", K::IsAdsVisible, false},
        {36, "", K::IsAdsVisible, false},          {57, "Y", K::IsAdsReallyVisible, true},
        {57, "YES", K::IsAdsReallyVisible, false}, {118, "1", K::IsInterstitialReady, true},
        {118, "Y", K::IsInterstitialReady, false}, {118, std::nullopt, K::IsInterstitialReady, false},
        {93, "1", K::IsOfferwallReady, true},      {93, "true", K::IsOfferwallReady, false},
        {79, "", K::IsMoreGameEnabled, true},      {79, "1", K::IsMoreGameEnabled, true},
        {79, "0", K::IsMoreGameEnabled, false},    {79, std::nullopt, K::IsMoreGameEnabled, true},
    };
    for (const auto& c : cases) {
        fake->SetReply(c.code, c.reply);
        EXPECT_EQ(c.ask(), c.want) << c.code << " " << c.reply.value_or("<none>");
    }
    // The rewarded video's readiness is asked with the lock key.
    fake->SetReply(K::kNativeClass, 52, "DayGetGift", "1");
    // The reply is scripted for the parameter "DayGetGift", so this passes if the query sends its
    // key. The other key finds no such reply and reads as not ready.
    EXPECT_TRUE(K::IsGetFreeRewardVideoReady(true, "DayGetGift"));
    EXPECT_FALSE(K::IsGetFreeRewardVideoReady(false, "BoxGetGift"));

    using G = K::GDPRConsentStatus;
    // The first character tells whether the SDK is ready, the second whether consent was given. A
    // reply shorter than two characters reads as HAS_USER_CONSENT, so "0" differs from "00" and
    // the length has to be checked before the first character.
    const struct {
        const char* reply;
        G want;
    } consent[] = {{"00", G::SDK_NOT_INITIALIZED}, {"01", G::SDK_NOT_INITIALIZED}, {"10", G::NO_USER_CONSENT},
                   {"11", G::HAS_USER_CONSENT},    {"", G::HAS_USER_CONSENT},      {"0", G::HAS_USER_CONSENT}};
    for (const auto& c : consent) {
        fake->SetReply(138, c.reply);
        EXPECT_EQ(K::GetGDPRAdsConsent(), c.want) << c.reply;
    }

    // The brackets' shape does not matter. A part that is no number becomes 0 without spoiling the
    // other, so "(a,50)" gives 0 and 50; with no comma, or with the comma in first place, both are
    // 0.
    const struct {
        const char* reply;
        float x, y;
    } sizes[] = {{"(320,50)", 320, 50}, {"320", 0, 0},      {"", 0, 0},         {",50)", 0, 0},
                 {"(a,50)", 0, 50},     {"(728,90]", 728, 90}, {"(320,", 320, 0}, {"[12.5,3]", 12.5f, 3}};
    for (const auto& s : sizes) {
        fake->SetReply(102, s.reply);
        const Vector2 v = K::GetAdsRealSize(K::ADSIZE_BANNER);
        EXPECT_FLOAT_EQ(v.x, s.x) << s.reply;
        EXPECT_FLOAT_EQ(v.y, s.y) << s.reply;
    }
    // The size constant itself is the parameter: ADSIZE_BANNER is "1".
    EXPECT_EQ(fake->LastParam(102), "1");
    // The native ad's description is handed back as raw text, without parsing.
    fake->SetReply(3006, "{\"id\":\"n1\"}");
    EXPECT_EQ(K::GetNativeAdInfo(), "{\"id\":\"n1\"}");
}

// The exchange: 54, 53, 55 through the device layer.
class RewardedVideoTest : public KQUtilsAdsTest {
protected:
    // Turns each event into a line of text, so one comparison checks order, key and tag together.
    void SetUp() override {
        KQUtilsAdsTest::SetUp();
        K::OnGetFreeRewardVideoStart.Add([this](const std::string& k, int t) { events.push_back("start " + k + " " + std::to_string(t)); });
        K::OnGetFreeRewardVideoCallback.Add([this](const std::string& k, int t) { events.push_back("reward " + k + " " + std::to_string(t)); });
        // Asks for the mark inside the handler, so the text shows whether the key was already
        // unlocked when the close was raised, not some time later.
        K::OnGetFreeRewardVideoClose.Add([this](const std::string& k, int) {
            events.push_back("close " + k + (K::IsGetFreeUnlocked(k) ? " unlocked" : " locked"));
        });
    }
    // In the order raised.
    std::vector<std::string> events;
};

// The play stores the key, since the messages carry none: 54 raises the start, 53 marks the key
// and raises the reward, 55 raises the close. Handlers of the close may therefore rely on the
// mark.
TEST_F(RewardedVideoTest, RewardUnlocksTheKeyBeforeTheClose) {
    AudioListener::set_volume(1);
    K::PlayGetFreeRewardVideo("claimCoinKey", true);
    // The 5 comes back as the reward's tag; the start's tag stays 0.
    fake->RewardedVideo(5, false, "net");
    // One step reaches the start but not the close, so the game is silent here. The next two steps
    // bring the reward and the close, which restores the volume.
    Step();
    EXPECT_FLOAT_EQ(AudioListener::volume(), 0.0f);
    Step(2);
    EXPECT_EQ(events, (std::vector<std::string>{"start claimCoinKey 0", "reward claimCoinKey 5", "close claimCoinKey unlocked"}));
    EXPECT_FLOAT_EQ(AudioListener::volume(), 1.0f);
    EXPECT_EQ(K::rewardedVideoSource, "net");
    // The key outlives the close.
    EXPECT_EQ(K::GetLastRewardVideoLockKey(), "claimCoinKey");
}

TEST_F(RewardedVideoTest, AnEarlyCloseGrantsNothing) {
    // An old mark is set first, to show that it cannot pass for a fresh reward: had the play kept
    // it, the close below would read "unlocked".
    K::SetGetFreeUnlocked("BoxGetGift", true);
    K::PlayGetFreeRewardVideo("BoxGetGift", true);  // clears the earlier mark
    // With true the script leaves out the reward, so 54 is followed by 55.
    fake->RewardedVideo(5, true);
    Step(3);
    EXPECT_EQ(events, (std::vector<std::string>{"start BoxGetGift 0", "close BoxGetGift locked"}));
}

TEST_F(RewardedVideoTest, TheRewardMarksTheKeyPlayedLast) {
    // Kept as the native side expects: a second play takes the reward over.
    K::PlayGetFreeRewardVideo("A", true);
    // One key is held at a time, so B replaces A and A can no longer be rewarded.
    K::PlayGetFreeRewardVideo("B", true);
    fake->RewardedVideo(1, false);
    Step(3);
    EXPECT_FALSE(K::IsGetFreeUnlocked("A"));
    EXPECT_TRUE(K::IsGetFreeUnlocked("B"));
    // Index 0 is the start.
    EXPECT_EQ(events[1], "reward B 1");
}

TEST_F(RewardedVideoTest, MarksAreKeptClearedAndReplaced) {
    EXPECT_FALSE(K::IsGetFreeUnlocked("never"));
    K::SetGetFreeUnlocked("k", true);
    K::PlayGetFreeRewardVideo("k", false);
    EXPECT_TRUE(K::IsGetFreeUnlocked("k")) << "a play without removal keeps the mark";
    // With true the mark goes as soon as the play is asked for, before any native message arrives.
    K::PlayGetFreeRewardVideo("k", true);
    EXPECT_FALSE(K::IsGetFreeUnlocked("k"));
    K::SetGetFreeUnlocked("k", true);
    K::ClearGetFreeUnlocked();
    EXPECT_FALSE(K::IsGetFreeUnlocked("k"));
}

TEST_F(RewardedVideoTest, ARewardSurvivesAnEndBeforeTheClose) {
    K::PlayGetFreeRewardVideo("DayGetGift", true);
    // Due after one step, and the reward below after two; no 55 is queued.
    fake->PushCallback(0, "net", 54, 1);
    fake->PushCallback(3, "net", 53, 2);
    Step(2);  // the application dies before 55
    // Begins a new run with the saved preferences kept, while marks held in memory are lost.
    NextRun();
    EXPECT_FALSE(K::IsGetFreeUnlocked("DayGetGift")) << "the map itself is empty at start";
    // Start brings back the reward whose close was not seen. Before this call the key still reads
    // as locked.
    K::Start();
    EXPECT_TRUE(K::IsGetFreeUnlocked("DayGetGift"));
    // Once a close has been seen the reward is not carried further.
    K::PlayGetFreeRewardVideo("DayGetGift", false);
    // A complete exchange this time; its 55 ends the carrying over, so the next Start has nothing
    // to restore.
    fake->RewardedVideo(1, false);
    Step(3);
    NextRun();
    K::Start();
    EXPECT_FALSE(K::IsGetFreeUnlocked("DayGetGift"));
}

// The hook sets "isFirstPlay" to 0 and then refuses further calls for 3 seconds. Since it sends
// nothing, the preference is the visible sign that a call was accepted.
TEST_F(KQUtilsAdsTest, PlayButtonHookIsThrottledAndClearsTheFirstPlay) {
    EXPECT_EQ(PlayerPrefs::GetInt("isFirstPlay", 1), 1);
    PlayerPrefs::SetInt("isFirstPlay", 1);
    K::ShowChartboostOnPlayButton();
    EXPECT_EQ(PlayerPrefs::GetInt("isFirstPlay", 1), 0);
    // Put back to 1, so that the next accepted call would show.
    PlayerPrefs::SetInt("isFirstPlay", 1);
    rt().StepSeconds(2.9);
    K::ShowChartboostOnPlayButton();
    EXPECT_EQ(PlayerPrefs::GetInt("isFirstPlay", 1), 1) << "within 3 s: refused";
    // Now 6.0 s after the accepted call and 3.1 s after the refused one, so the hook is free again
    // whichever of them the wait is counted from.
    rt().StepSeconds(3.1);
    K::ShowChartboostOnPlayButton();
    EXPECT_EQ(PlayerPrefs::GetInt("isFirstPlay", 1), 0);
}

TEST_F(KQUtilsAdsTest, OfferwallHandlersAreCounted) {
    EXPECT_EQ(K::GetOnOfferwallCallbackInvokeListCount(), 0);
    std::vector<int> credits;
    K::OnOfferwallCallback.Add([&](int c) { credits.push_back(c); });
    // The negated value tells the two handlers apart and shows that they run in the order added.
    K::OnOfferwallCallback.Add([&](int c) { credits.push_back(-c); });
    EXPECT_EQ(K::GetOnOfferwallCallbackInvokeListCount(), 2);
    // The credits travel in the tag; the value is empty.
    fake->PushCallback(40, "", 91);
    Step();
    EXPECT_EQ(credits, (std::vector<int>{40, -40}));
}

TEST_F(KQUtilsAdsTest, InterstitialAndShareSequences) {
    std::vector<std::string> seen;
    // Reads the source inside the handler, so it has to be stored before the event is raised.
    K::OnInterstitialStart.Add([&] { seen.push_back("start " + K::interstitialSource); });
    K::OnInterstitialStop.Add([&] { seen.push_back("stop " + K::interstitialSource); });
    K::OnShareResultCallback.Add([&](bool ok, const std::string& m) { seen.push_back(std::string(ok ? "shared " : "not shared ") + m); });
    fake->Interstitial("crosspromote");
    // Held back three steps so that it lands after the interstitial's stop.
    fake->ShareResult(false, "cancel", 3);
    Step(3);
    EXPECT_EQ(seen, (std::vector<std::string>{"start crosspromote", "stop crosspromote", "not shared cancel"}));
}

}  // namespace
