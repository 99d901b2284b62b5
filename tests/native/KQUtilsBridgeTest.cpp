// The native bridge: the returning message's parser, the dispatcher, the
// one pending request callback, the sender check, start-up across runs.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/app/Application.h"
#include "engine/audio/AudioListener.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/core/Runtime.h"
#include "native/KQAdUtils.h"
#include "native/KQChannelUtils.h"
#include "native/KQSound2D.h"
#include "native/KQUtils.h"
#include "promotion/PromoteManager.h"
#include "native/NativeFixture.h"

using namespace engine;

namespace {

// Keeps what broadcasts hand it.
class BroadcastReceiver : public Behaviour {
public:
    // A broadcast finds its target by the name given here, so it must equal the text before the
    // comma in a 56 message.
    static void DeclareMessages(MessageTable& t) { t.Add("Remember", &BroadcastReceiver::Remember); }
    // Receives whatever follows the first comma, which may be empty or hold more commas.
    void Remember(std::string text) { got.push_back(text); }
    std::vector<std::string> got;
};

// Fills the pending slot with a recorder before each test. Whatever the dispatcher does not
// consume ends up in `pending`, so an empty list means consumed, refused or dropped. A test that
// opens a message box replaces the recorder.
class KQUtilsBridgeTest : public NativeFixture {
protected:
    void SetUp() override {
        NativeFixture::SetUp();
        KQUtils::SetActionCallback([this](int tag, const std::string& value) { pending.emplace_back(tag, value); });
    }
    // Tag and value of each message passed on; the action code is not handed over.
    std::vector<std::pair<int, std::string>> pending;
};

// A message is tag, value and action joined by "#$#", and needs exactly three fields. A wrong
// field count is dropped in silence, a bad number with a warning. An empty number is 0, and outer
// white space and a sign are accepted: " 7 #$#a,b#$#143" reaches the callback as 7 and "a,b". The
// value is taken as it stands.
TEST_F(KQUtilsBridgeTest, ParserSplitsThreeFieldsAndRejectsTheRest) {
    using P = std::vector<std::pair<int, std::string>>;
    const struct {
        const char* message;
        P reaches;  // what the pending callback receives
        // Whether a warning is expected. It separates a dropped message from one that was
        // consumed, as both leave `pending` empty.
        bool logged;
    } cases[] = {
        {"12#$#x#$#", {{12, "x"}}, false},                 // empty action: 0, not consumed
        {"#$##$#", {{0, ""}}, false},                      // three empty fields
        {" 7 #$#a,b#$#143", {{7, "a,b"}}, false},          // white space around numbers
        {"+5#$#v#$#-143", {{5, "v"}}, false},              // signs
        {"-3#$#v#$#3005", {{-3, "v"}}, false},
        {"1#$#a#$#b#$#143", {}, false},                    // four fields (value holding the separator)
        {"1#$#143", {}, false},                            // two fields
        {"", {}, false},
        {"x#$#v#$#143", {}, true},                         // a letter in the tag
        {"1#$#v#$#14 3", {}, true},                        // inner space in the action
        {"99999999999#$#v#$#143", {}, true},               // beyond 32 bits
        {"1#$#v#$#144", {}, false},                        // consumed, raises nothing
    };
    for (const auto& c : cases) {
        pending.clear();
        // The log grows from row to row, so a row is judged by the increase.
        const int warningsBefore = log().Count(LogType::Warning);
        KQUtils::Native_Callback(c.message);
        EXPECT_EQ(pending, c.reaches) << c.message;
        EXPECT_EQ(log().Count(LogType::Warning) > warningsBefore, c.logged) << c.message;
    }
}

// The numbers have to be parsed before any effect takes place. If 53 were acted on first, a broken
// tag would still unlock a key.
TEST_F(KQUtilsBridgeTest, ARejectedTagMarksNoRewardAndRaisesNothing) {
    int raised = 0;
    KQUtils::OnGetFreeRewardVideoCallback.Add([&](const std::string&, int) { ++raised; });
    KQUtils::Native_Callback("a#$#net#$#53");
    EXPECT_EQ(raised, 0);
    EXPECT_FALSE(KQUtils::IsGetFreeUnlocked(""));
    KQUtils::Native_Callback("3#$#net#$#53");  // before any play: the key ""
    EXPECT_EQ(raised, 1);
    EXPECT_TRUE(KQUtils::IsGetFreeUnlocked(""));
    EXPECT_EQ(KQUtils::rewardedVideoSource, "net");
}

// Every code of the dispatcher: consumed or passed on, and which event it raises.
TEST_F(KQUtilsBridgeTest, DispatcherConsumesItsCodesAndRaisesTheirEvents) {
    // Collects event names per message; comparing the whole list also catches an event raised in
    // addition to the right one.
    std::vector<std::string> raised;
    // Builds a handler that fits any event signature. The name is captured by value because the
    // parameter is gone once `note` returns, while `raised` outlives the handlers.
    const auto note = [&](const char* name) { return [&raised, name](auto&&...) { raised.push_back(name); }; };
    KQUtils::OnGetFreeRewardVideoCallback.Add(note("reward"));
    KQUtils::OnGetFreeRewardVideoStart.Add(note("videoStart"));
    KQUtils::OnGetFreeRewardVideoClose.Add(note("videoClose"));
    KQUtils::OnInterstitialStart.Add(note("interStart"));
    KQUtils::OnInterstitialStop.Add(note("interStop"));
    KQUtils::OnInterstitialFail.Add(note("interFail"));
    KQUtils::OnFeedListShow.Add(note("feedShow"));
    KQUtils::OnFeedListHide.Add(note("feedHide"));
    KQUtils::OnBannerShow.Add(note("bannerShow"));
    KQUtils::OnBannerHide.Add(note("bannerHide"));
    KQUtils::OnShowGDPRDialog.Add(note("gdpr"));
    // Unlike those using `note`, this handler keeps its argument, since turning the text "2|src"
    // into the number 2 is part of what is checked.
    KQUtils::OnAdsClick.Add([&](int n) { raised.push_back("adsClick " + std::to_string(n)); });
    KQUtils::OnMoreGameButtonClickedCallback.Add(note("moreGameButton"));
    KQUtils::OnMoreGameDialogClickedCallback.Add(note("moreGameDialog"));
    KQUtils::OnRateClickedCallback.Add(note("rate"));
    KQUtils::OnChartboostParentControlCallback.Add(note("parentControl"));
    // The credits are the message's tag, so {25, "", 91} must give 25.
    KQUtils::OnOfferwallCallback.Add([&](int credits) { raised.push_back("offerwall " + std::to_string(credits)); });
    // The tag decides the outcome of 999: 1 is a success and 2 is not; the value is passed on as
    // the message.
    KQUtils::OnShareResultCallback.Add(
        [&](bool ok, const std::string& msg) { raised.push_back(std::string("share ") + (ok ? "1 " : "0 ") + msg); });
    // Only a capital "Y" counts as granted; "y" gives 0.
    KQUtils::OnRequestCameraPermissionCallback.Add(
        [&](bool ok) { raised.push_back(std::string("camera ") + (ok ? "1" : "0")); });
    // Codes 68, 69 and 70 are raised on the application root, not on KQUtils, as events 0, 1 and
    // 2.
    root->onMoreGameEventCallback.Add(
        [&](KQApplication::MoreGameEvent e) { raised.push_back("moreGame " + std::to_string(static_cast<int>(e))); });

    const struct {
        int tag;
        const char* value;
        int code;
        // Empty does not mean ignored: 94, 95 and 144 are consumed without an event, and the first
        // two change the volume.
        const char* event;  // "" for none
        // False for the codes that go on to the pending callback, among them 3, the answer of a
        // message box.
        bool consumed;
    } cases[] = {
        {4, "net", 53, "reward", true},          {0, "net", 54, "videoStart", true},
        {0, "net", 55, "videoClose", true},      {0, "", 68, "moreGame 0", true},
        {0, "", 69, "moreGame 1", true},         {0, "", 70, "moreGame 2", true},
        {0, "", 74, "moreGameButton", true},     {0, "", 81, "parentControl", true},
        {0, "", 84, "moreGameDialog", true},     {0, "", 87, "rate", true},
        {25, "", 91, "offerwall 25", true},      {0, "", 94, "", true},
        {0, "", 95, "", true},                   {0, "net", 119, "interStart", true},
        {0, "net", 120, "interStop", true},      {0, "", 121, "interFail", true},
        {0, "2|src", 122, "adsClick 2", true},   {0, "", 131, "gdpr", true},
        {0, "", 141, "feedShow", true},          {0, "", 142, "feedHide", true},
        {0, "", 153, "bannerShow", true},        {0, "", 154, "bannerHide", true},
        {1, "done", 999, "share 1 done", true},  {2, "no", 999, "share 0 no", true},
        {0, "Y", 6002, "camera 1", true},        {0, "y", 6002, "camera 0", true},
        {0, "", 144, "", true},                  {5, "a", 143, "", false},
        {6, "b", 3005, "", false},               {7, "c", 3, "", false},
        {8, "d", 30, "", false},                 {9, "e", 0, "", false},
    };
    for (const auto& c : cases) {
        // Both lists start empty for each row, or an earlier message would count for this one.
        raised.clear();
        pending.clear();
        KQUtils::Native_Callback(std::to_string(c.tag) + "#$#" + c.value + "#$#" + std::to_string(c.code));
        const std::vector<std::string> want = *c.event ? std::vector<std::string>{c.event} : std::vector<std::string>{};
        EXPECT_EQ(raised, want) << c.code;
        EXPECT_EQ(pending.empty(), c.consumed) << c.code;
        if (!c.consumed) {
            // Passing on must leave tag and value unchanged.
            EXPECT_EQ(pending, (std::vector<std::pair<int, std::string>>{{c.tag, c.value}})) << c.code;
        }
    }
}

// Starts (54, 119, 94) set the volume to 0, ends (55, 120, 95) set it back to 1 unless
// KQSound2D::Mute is on. A player who muted the game must not hear it again because an ad closed.
TEST_F(KQUtilsBridgeTest, VolumeFollowsAdsUnlessMuted) {
    const struct {
        const char* message;
        bool muted;
        // In the rows that are not muted, `before` is the opposite of `after`, so a message that
        // does nothing fails.
        float before, after;
    } cases[] = {
        {"0#$#n#$#54", false, 1, 0},  {"0#$#n#$#55", false, 0, 1}, {"0#$#n#$#55", true, 0, 0},
        {"0#$#n#$#119", false, 1, 0}, {"0#$#n#$#120", false, 0, 1}, {"0#$#n#$#120", true, 0, 0},
        {"0#$##$#94", false, 1, 0},   {"0#$##$#95", false, 0, 1},  {"0#$##$#95", true, 0, 0},
    };
    int closes = 0;
    KQUtils::OnGetFreeRewardVideoClose.Add([&](const std::string&, int) { ++closes; });
    for (const auto& c : cases) {
        // Set for each row, since it is a static that keeps the previous row's value.
        KQSound2D::Mute = c.muted;
        AudioListener::set_volume(c.before);
        KQUtils::Native_Callback(c.message);
        EXPECT_FLOAT_EQ(AudioListener::volume(), c.after) << c.message << (c.muted ? " muted" : "");
    }
    // Two rows send 55. Mute holds back the volume alone, not the event.
    EXPECT_EQ(closes, 2) << "a muted close is still raised";
}

// Codes 119, 120 and 54 store the whole value as their source. Code 122 splits its value at "|": a
// click number, then the source, with further parts dropped, so "2|banner|x" gives 2 and "banner".
TEST_F(KQUtilsBridgeTest, SourceTextsFollowTheirCallbacks) {
    int clicks = 0, lastClick = -1;
    KQUtils::OnAdsClick.Add([&](int n) {
        ++clicks;
        lastClick = n;
    });
    KQUtils::Native_Callback("0#$#admob#$#119");
    EXPECT_EQ(KQUtils::interstitialSource, "admob");
    KQUtils::Native_Callback("0#$#unity#$#120");
    EXPECT_EQ(KQUtils::interstitialSource, "unity");
    KQUtils::Native_Callback("0#$#vungle#$#54");
    EXPECT_EQ(KQUtils::rewardedVideoSource, "vungle");
    KQUtils::Native_Callback("0#$#2|banner|x#$#122");
    EXPECT_EQ(KQUtils::adClickSource, "banner");
    EXPECT_EQ(lastClick, 2);
    KQUtils::Native_Callback("0#$#3#$#122");  // no source: kept
    EXPECT_EQ(KQUtils::adClickSource, "banner");
    EXPECT_EQ(lastClick, 3);
    // The source is stored before the number is read, so it changes even though the number is
    // refused and the event left out.
    KQUtils::Native_Callback("0#$#x|feed#$#122");  // not a number: source set, nothing raised
    EXPECT_EQ(KQUtils::adClickSource, "feed");
    // From the messages with 2 and 3; the "x" added none.
    EXPECT_EQ(clicks, 2);
    EXPECT_TRUE(log().Contains(LogType::Error, "ad click number"));
}

// There is a single slot for the callback of a request, and the answer's tag is not compared with
// the request's. Whoever opens two dialogs at once must expect the second callback to receive both
// answers.
TEST_F(KQUtilsBridgeTest, OnePendingSlotWithoutMatching) {
    std::vector<std::string> got;
    // Each callback adds its own letter, so the text shows who received the answer with which tag.
    KQUtils::ShowMessageBoxYesNo("Quit?", 1, [&](int tag, const std::string& v) { got.push_back("A" + std::to_string(tag) + v); });
    KQUtils::ShowMessageBoxYesNo("Save?", 2, [&](int tag, const std::string& v) { got.push_back("B" + std::to_string(tag) + v); });
    // The first dialog's answer reaches the callback stored last.
    fake->PushCallback(1, "Y", 3);
    Step(2);
    // The tag is still 1, that of the first dialog, although callback B belongs to the second.
    EXPECT_EQ(got, (std::vector<std::string>{"B1Y"}));
    // It stays stored: a stray unconsumed message reaches it too.
    fake->PushCallback(0, "stray", 143);
    Step(2);
    EXPECT_EQ(got, (std::vector<std::string>{"B1Y", "B0stray"}));
    // An OK box takes the slot with no callback: the yes/no answer reaches nobody.
    KQUtils::ShowMessageBox("Hello", "World");
    // The OK box is sent with tag -1, and title and text are joined by "|".
    EXPECT_EQ(fake->calls().back().tag, -1);
    EXPECT_EQ(fake->calls().back().param, "Hello|World");
    fake->PushCallback(2, "N", 3);
    Step(2);
    // Still two entries: the OK box emptied the slot, so B is not called again.
    EXPECT_EQ(got.size(), 2u);
}

TEST_F(KQUtilsBridgeTest, MessagesComeThroughTheRootNeverInsideTheCall) {
    // Queued before the handler exists and still heard by it, because delivery waits for the next
    // step. Code that sends a request can therefore set up its handlers afterwards within the same
    // step.
    fake->PushCallback(0, "", 153);
    int shown = 0;
    KQUtils::OnBannerShow.Add([&] { ++shown; });
    EXPECT_EQ(shown, 0);
    Step();
    EXPECT_EQ(shown, 1);
    // A delay of 3: two steps are not enough, the third delivers it.
    fake->PushCallback(0, "", 153, 3);
    Step(2);
    EXPECT_EQ(shown, 1);
    Step();
    EXPECT_EQ(shown, 2);
    // Junk injected as it stands is ignored without a crash.
    fake->InjectRaw("junk#$#");
    fake->InjectRaw("a#$#b#$#c");
    // The first text has two fields and is dropped; the second has three but no numbers, so it is
    // logged as malformed.
    Step();
    EXPECT_TRUE(log().Contains(LogType::Warning, "malformed message: a#$#b#$#c"));
}

// Quit (16) and broadcast (56) are obeyed only from the native layer.
TEST_F(KQUtilsBridgeTest, QuitAndBroadcastOnlyFromTheNativeLayer) {
    // Placed on an object of its own, so a broadcast has to search the scene to find it.
    auto* receiver = GameObject::Create("Listener")->AddComponent<BroadcastReceiver>();
    int background = 0;
    root->onApplicationDidEnterBackground.Add([&] { ++background; });

    // Called directly, from C++ and below from a script, so the text is well formed but does not
    // come through native delivery. All three must have no effect, even after a step.
    KQUtils::Native_Callback("0#$##$#16");
    KQUtils::Native_Callback("0#$#Remember,x#$#56");
    Script(R"lua(KQUtils.Native_Callback("0#$#ApplicationDidEnterBackground,#$#56"))lua");
    Step();
    EXPECT_FALSE(Application::quitRequested());
    EXPECT_TRUE(receiver->got.empty());
    EXPECT_EQ(background, 0);
    EXPECT_TRUE(log().Contains(LogType::Warning, "a quit (16) that the native layer did not send is refused"));
    EXPECT_EQ(pending.size(), 0u) << "a refused quit is still not passed on";

    // A handler run by a native message cannot borrow its delivery.
    KQUtils::OnBannerShow.Add([] { KQUtils::Native_Callback("0#$##$#16"); });
    // The banner message is genuine, but the quit raised inside its handler is not. The native
    // mark has to cover one message, not everything that runs while it is being handled.
    fake->PushCallback(0, "", 153);
    Step();
    EXPECT_FALSE(Application::quitRequested());

    // Split at the first comma, so the receiver gets "a,b". A trailing comma gives an empty text,
    // whereas without a comma nothing is called.
    fake->PushCallback(0, "Remember,a,b", 56);
    fake->PushCallback(0, "Remember,", 56);
    fake->PushCallback(0, "Remember", 56);  // no comma: ignored
    fake->PushCallback(0, "ApplicationDidEnterBackground,", 56);
    Step();
    EXPECT_EQ(receiver->got, (std::vector<std::string>{"a,b", ""}));
    // The direct call earlier raised nothing, so this one comes from the native message.
    EXPECT_EQ(background, 1);
    EXPECT_TRUE(pending.empty()) << "a broadcast reaches neither dispatcher nor pending callback";

    receiver->gameObject()->SetActive(false);
    fake->PushCallback(0, "Remember,hidden", 56);
    Step();
    EXPECT_EQ(receiver->got.size(), 2u) << "inactive objects are skipped";

    // Kept for last, because the request to quit stays set once it is accepted.
    fake->PushCallback(0, "", 16);
    Step();
    EXPECT_TRUE(Application::quitRequested());
}

// Sends through the three bridge classes and compares class, method, action, tag and parameter.
// The native side looks methods up by these exact names, so renaming one breaks the call.
TEST_F(KQUtilsBridgeTest, SendersUseTheirClassesAndOnlyVoidLogs) {
    KQUtils::CallAction_Void(41, "inter-1");
    EXPECT_TRUE(log().Contains(LogType::Log, "android_callaction_void: 41, param:inter-1"));
    KQUtils::CallAction_Retstr(18, "");
    // Sent with its tag even though no callback is given.
    KQUtils::CallAction_Void_Callback(3, 9, "t|m", nullptr);
    // The level travels as its number, here "5", under action 2000.
    VESKO::KQAdUtils::ShowChartboost(VESKO::KQAdUtils::ChartboostLevel::LEVEL_LOADING_OUT_GAME);
    VESKO::KQAdUtils::SetAdSwitch("off");
    VESKO::KQChannelUtils::CallAction_RetStr(1502, "w");
    const auto& c = fake->calls();
    // Has to stop the test if the count is wrong, as the loop below reads six entries by index.
    ASSERT_EQ(c.size(), 6u);
    const struct {
        const char* cls;
        const char* method;
        // Senders without a tag are recorded with 0.
        int action, tag;
        const char* param;
    } want[] = {
        {"kq.utils.VKLibraryAndroidVelor", "android_callaction_void", 41, 0, "inter-1"},
        {"kq.utils.VKLibraryAndroidVelor", "android_callaction_retstring", 18, 0, ""},
        {"kq.utils.VKLibraryAndroidVelor", "android_callaction_void_callback", 3, 9, "t|m"},
        {"com.vesko.jni.AdUtils", "android_call_action_void", 2000, 0, "5"},
        {"com.vesko.jni.AdUtils", "android_call_action_void", 2100, 0, "off"},
        {"com.vesko.jni.ChannelUtils", "android_call_action_return_string", 1502, 0, "w"},
    };
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(c[i].nativeClass, want[i].cls) << i;
        EXPECT_EQ(c[i].method, want[i].method) << i;
        EXPECT_EQ(c[i].action, want[i].action) << i;
        EXPECT_EQ(c[i].tag, want[i].tag) << i;
        EXPECT_EQ(c[i].param, want[i].param) << i;
    }
    // The search text ends in ": ", so a line about android_callaction_void_callback would not be
    // counted by mistake.
    EXPECT_EQ(log().CountContaining("android_callaction_void: "), 1) << "only CallAction_Void logs";
}

TEST_F(KQUtilsBridgeTest, AMissingNativeMethodReachesTheCaller) {
    // Removes the registered native methods, so the next calls have nothing to land on.
    DeviceModule::Get().registry().Clear();
    // The error must leave the sender instead of being swallowed; otherwise a missing method would
    // look like an empty reply.
    EXPECT_THROW(KQUtils::CallAction_Void(13, ""), NativeError);
    EXPECT_THROW(KQUtils::CallAction_Retstr(18, ""), NativeError);
    // The same error seen from a script: its text names class and method, so the failing binding
    // can be found.
    const std::string err = Fail("KQUtils.HideAds()");
    EXPECT_NE(err.find("native method not found: kq.utils.VKLibraryAndroidVelor.android_callaction_void"),
              std::string::npos)
        << err;
}

// Follows two saved flags over three runs. The first-run flag stays true through the whole first
// run and falls at the Start of the second. The ad-rule flag is set once the native layer accepts
// version "2" with "Y".
TEST_F(KQUtilsBridgeTest, StartAdvancesTheFirstRunFlagsOverRuns) {
    fake->SetReply(136, "Y");
    // True even before Start, so callers may ask early.
    EXPECT_TRUE(KQUtils::IsFirstRunAfterInstall());
    KQUtils::Start();
    EXPECT_TRUE(KQUtils::s_started);
    EXPECT_TRUE(KQUtils::IsFirstRunAfterInstall()) << "the whole first run";
    EXPECT_EQ(fake->LastParam(136), "2");
    EXPECT_TRUE(KQUtils::IsUseNewAndroidAdRule());
    // Checked right after Start: if the flag waited for a later save, a crash in the first run
    // would lose it.
    EXPECT_FALSE(rt().runtime().prefs().dirty()) << "the accepted version is on disk at once, not at the next save";

    NextRun();  // the native layer now refuses the version: the flag stays
    EXPECT_FALSE(KQUtils::s_started);
    EXPECT_TRUE(KQUtils::IsUseNewAndroidAdRule()) << "the accepted version was saved";
    // Beginning a run changes nothing by itself; it is the Start below that ends the first-run
    // state.
    EXPECT_TRUE(KQUtils::IsFirstRunAfterInstall());
    KQUtils::Start();
    EXPECT_FALSE(KQUtils::IsFirstRunAfterInstall());
    // A refusal in a later run does not withdraw a version accepted earlier.
    EXPECT_TRUE(KQUtils::IsUseNewAndroidAdRule());

    NextRun();
    EXPECT_FALSE(KQUtils::IsFirstRunAfterInstall()) << "for good";
}

// Start does not check whether it has already run, and each call moves the first-run flag one
// stage on. A second call in one run therefore has the effect of a second run, so start-up code
// must call it once per run.
TEST_F(KQUtilsBridgeTest, StartTwiceInTheFirstRunAdvancesBothStages) {
    KQUtils::Start();
    KQUtils::Start();
    EXPECT_FALSE(KQUtils::IsFirstRunAfterInstall());
    EXPECT_FALSE(KQUtils::IsUseNewAndroidAdRule()) << "\"\" is no";
}

// Every UTF-16 unit outside ASCII is hashed as "?", and the digest is written in upper-case hex.
// Texts that differ only in such characters share a digest, so "你a" and "?a" are equal. Hashing
// the UTF-8 bytes instead would change the results for non-ASCII text and no longer match the
// peers.
TEST(KQUtilsMd5, AsciiRuleKeptForThePeers) {
    EXPECT_EQ(KQUtils::Md5(""), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(KQUtils::Md5("abc"), "900150983CD24FB0D6963F7D28E17F72");
    // One "?" per UTF-16 unit: "é" (2 bytes), "你" (3 bytes) are one unit, an emoji two.
    EXPECT_EQ(KQUtils::Md5("caf\xC3\xA9"), KQUtils::Md5("caf?"));
    // The literal is split because "a" is a hex digit and would otherwise be read as part of the
    // escape.
    EXPECT_EQ(KQUtils::Md5("\xE4\xBD\xA0" "a"), KQUtils::Md5("?a"));
    // Four bytes but two "?", since this character needs a surrogate pair in UTF-16.
    EXPECT_EQ(KQUtils::Md5("\xF0\x9F\x98\x80"), KQUtils::Md5("??"));
    EXPECT_EQ(KQUtils::Md5("\xFF"), KQUtils::Md5("?")) << "a broken byte is one unit";
}

TEST_F(KQUtilsBridgeTest, ChannelSwitchesAndNotchWidth) {
    using C = VESKO::KQChannelUtils;
    // Replies are kept per native class, and these switches ask a different class from KQUtils, so
    // it has to be named.
    const std::string cls = C::kNativeClass;
    // A switch is on for exactly "Y"; anything else, an empty reply included, means off.
    const struct {
        const char* reply;
        bool yes;
    } replies[] = {{"Y", true}, {"y", false}, {"YES", false}, {"", false}, {"N", false}};
    for (const auto& r : replies) {
        // All ten codes get the same reply, so a switch that asks a code outside this list would
        // fail the "Y" row. 1107 is left out on purpose and checked below.
        for (int code : {1101, 1102, 1103, 1104, 1106, 1108, 1301, 1302, 1303, 1501}) fake->SetReply(cls, code, r.reply);
        EXPECT_EQ(C::IsAllowInfo(), r.yes) << r.reply;
        EXPECT_EQ(C::IsAllowLikeUs(), r.yes);
        EXPECT_EQ(C::IsAllowContactUs(), r.yes);
        EXPECT_EQ(C::IsAllowRateUs(), r.yes);
        EXPECT_EQ(C::IsAllowReadBtn(), r.yes);
        EXPECT_EQ(C::IsAllowForParent(), r.yes);
        EXPECT_EQ(C::IsAllItemCanGetFreeUnlock(), r.yes);
        EXPECT_EQ(C::IsEnableGetFreeUnlockGame(), r.yes);
        EXPECT_EQ(C::IsForceGetFreeItem(), r.yes);
        EXPECT_EQ(C::IsNotchScreen(), r.yes);
    }
    EXPECT_TRUE(fake->calls().back().param.empty()) << "the switches send \"\"";
    // The ten switches did not ask 1107. The count is taken again after IsAllowMoreGame, which
    // answers no without a native call.
    EXPECT_EQ(fake->CallCount(1107, cls), 0);
    EXPECT_FALSE(C::IsAllowMoreGame()) << "the promotion service has no entries";
    EXPECT_EQ(GameObject::FindObjectOfType<MoreGame::PromoteManager>(), nullptr) << "asking does not start it";
    EXPECT_EQ(fake->CallCount(1107, cls), 0);
    fake->ClearCalls();
    // The last reply set for 1101 was "N", hence false. The parameter given here is dropped and an
    // empty one is sent.
    EXPECT_FALSE(C::CallAction_RetBool(1101, "ignored"));
    EXPECT_EQ(fake->calls().back().param, "");
    // The whole reply must be a number, otherwise the width is 0. This is stricter than the
    // message parser: " 4" gives 0 here. A negative number is passed through, so callers have to
    // expect -3.
    const struct {
        std::optional<std::string> reply;
        int width;
    } widths[] = {{"12", 12}, {"", 0}, {"12px", 0}, {std::nullopt, 0}, {"-3", -3}, {" 4", 0}};
    for (const auto& w : widths) {
        fake->SetReply(cls, 1502, w.reply);
        EXPECT_EQ(C::GetNotchWidth(), w.width) << w.reply.value_or("<none>");
    }
}

TEST_F(KQUtilsBridgeTest, ScriptsReachMembersAndEvents) {
    // Set without a parameter, so it answers for whichever key the script asks about.
    fake->SetReply(52, "1");
    // Checks constants, enums and the native helpers that scripts must not see, then uses the
    // bridge as a game script would. `closes`, `ready`, `removed` and `answer` are globals because
    // the later Script calls read them. `onClose` is kept by name, since Remove needs the same
    // function that was added.
    Script(R"lua(
        assert(KQUtils.ACTION_VOID_OPENURL == 1 and KQUtils._ACTION_VOID_SET_MAX_USERID == 7031)
        assert(KQUtils.ADSIZE_BANNER == "1" and KQUtils.ACTION_RESULT_YES == "Y")
        assert(KQUtils.ACTION_MESSAGE_SEPARATOR[1] == "#$#")
        assert(KQUtils.ChartboostLocation.LevelComplete == 3)
        assert(KQUtils.GDPRConsentStatus.NO_USER_CONSENT == 2)
        assert(VESKO.KQAdUtils.ChartboostLevel.LEVEL_RESUME == 2)
        assert(KQUtils.CreateAnsi == nil and KQUtils.ReleaseAnsi == nil and KQUtils.AnsiToStr == nil)
        assert(KQUtils.HandleActionCallback == nil)
        assert(KQUtils.SharedInstance ~= nil)
        KQUtils.s_started = true
        VESKO.KQAdUtils.IOSInGameEnabled = true
        closes = {}
        local function onClose(key, rewarded) closes[#closes + 1] = key .. ":" .. rewarded end
        KQUtils.OnGetFreeRewardVideoClose:Add(onClose)
        ready = KQUtils.IsGetFreeRewardVideoReady(false, "claimCoinKey")
        KQUtils.PlayGetFreeRewardVideo("claimCoinKey", true)
        removed = function() return KQUtils.OnGetFreeRewardVideoClose:Remove(onClose) end
        KQUtils.ShowMessageBoxYesNo("T", "M", 4, function(tag, value) answer = tag .. value end)
    )lua");
    // The assignments in the script must reach the C++ statics, not a copy on the script side.
    EXPECT_TRUE(KQUtils::s_started);
    EXPECT_TRUE(VESKO::KQAdUtils::IOSInGameEnabled);
    EXPECT_EQ(lua->GetGlobal("ready").AsBool(), true);
    fake->RewardedVideo(2, false);
    // Due in step 4, after the three messages of the video, so the two exchanges do not mix. The
    // tag 4 comes back to the script's callback together with "Y".
    fake->PushCallback(4, "Y", 3, 4);
    Step(4);
    // The close carries its own tag, 0, not the 2 of the reward.
    Script("assert(#closes == 1 and closes[1] == 'claimCoinKey:0', tostring(closes[1]))");
    Script("assert(answer == '4Y', tostring(answer))");
    // Remove reports success, and the event must then be empty on the C++ side too, so no script
    // function stays behind in it.
    Script("assert(removed() == true)");
    EXPECT_TRUE(KQUtils::OnGetFreeRewardVideoClose.empty());
}

}  // namespace
