// The channel's language and the distribution channel name, over a
// scripted native side.
#include <memory>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/device/DeviceModule.h"
#include "engine/device/FakeNativeLayer.h"
#include "engine/app/Application.h"
#include "native/KQChannelUtils.h"
#include "native/KQUtils.h"
#include "support/LuaScripts.h"

using namespace engine;

namespace {

// Checks the channel language, the channel name and the raw string calls by swapping in a fake
// native layer that logs each request and hands back one preset answer. A test sets `reply`, makes
// a call, then compares both the returned value and the logged class, method, action and
// parameter. The difference between an empty answer and no answer runs through these cases,
// because the channel name treats them differently. The last test skips the fixture and runs on a
// plain runtime.
struct Call {
    std::string nativeClass, method;
    int action;
    std::string param;
    // Compares all four members, so a single expectation on a logged call checks the whole
    // request.
    friend bool operator==(const Call&, const Call&) = default;
};

// Records every native call and answers from `reply` (nullopt: no answer).
class NativeBridgeTest : public RuntimeLuaTest {
protected:
    void SetUp() override {
        RuntimeLuaTest::SetUp();
        // The lambda reads `reply` when a call arrives, so a test can change the answer between
        // calls without installing the layer again. It captures `this`, so it must not be called
        // once the fixture is gone.
        engine::DeviceModule::Get().Install(std::make_unique<engine::FakeNativeLayer>()).SetReplyFunction([this](const std::string& cls, const std::string& method, int action,
                                       const std::string& param) -> std::optional<std::string> {
            calls.push_back({cls, method, action, param});
            return reply;
        });
    }
    // Matches on the action number alone; the same number sent to both native classes would be
    // counted together.
    int CallsOf(int action) const {
        int n = 0;
        for (const Call& c : calls) n += c.action == action;
        return n;
    }

    std::vector<Call> calls;
    // Starts as an empty answer, which is not the same as nullopt: for the channel name, empty is
    // kept as "unknown", while nullopt gives "" and is not kept.
    std::optional<std::string> reply = std::string();
};

TEST_F(NativeBridgeTest, ChannelLanguageComesFromTheChannelClassElseTheDevice) {
    using L = SystemLanguage;
    const struct {
        std::optional<std::string> reply;
        L device;
        L want;
    } cases[] = {
        {"chinese", L::English, L::Chinese},
        {"english", L::Chinese, L::English},
        {"Chinese", L::English, L::English},       // not the exact word: the device decides
        {"Chinese", L::Chinese, L::Chinese},
        {"", L::ChineseSimplified, L::Chinese},
        {"", L::ChineseTraditional, L::Chinese},
        {"", L::Japanese, L::English},
        {"zh", L::French, L::English},
        {std::nullopt, L::ChineseSimplified, L::Chinese},  // no answer at all
        {std::nullopt, L::German, L::English},
    };
    // All rows share one run, so the language must be worked out afresh on each call. A kept
    // result from row one, Chinese, would fail row two, where the reply "english" has to win over
    // a Chinese device.
    for (const auto& c : cases) {
        reply = c.reply;
        Application::environment().set_systemLanguage(c.device);
        EXPECT_EQ(VESKO::KQChannelUtils::GetLanguageByChannel(), c.want)
            << "reply " << c.reply.value_or("<none>") << ", device " << static_cast<int>(c.device);
    }
    // Stops the test here if nothing was logged, since back() on an empty vector is undefined.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), (Call{"com.vesko.jni.ChannelUtils", "android_call_action_return_string", 1402, ""}));
}

// The region does not select the script: zh_TW gives ChineseSimplified just as zh_CN does. An
// empty locale falls back to English.
TEST_F(NativeBridgeTest, TheSystemLanguageComesFromTheLocale) {
    const struct {
        const char* locale;
        SystemLanguage want;
    } cases[] = {{"zh_CN.UTF-8", SystemLanguage::ChineseSimplified},
                 {"zh_TW", SystemLanguage::ChineseSimplified},
                 {"en_US.UTF-8", SystemLanguage::English},
                 {"", SystemLanguage::English}};
    for (const auto& c : cases) EXPECT_EQ(LanguageFromLocale(c.locale), c.want) << c.locale;
}

TEST_F(NativeBridgeTest, ChannelNameIsAskedOnceAndKept) {
    reply = "HUAWEI";
    EXPECT_EQ(KQUtils::GetChannelName(), "HUAWEI");
    reply = "XIAOMI";
    EXPECT_EQ(KQUtils::GetChannelName(), "HUAWEI");
    EXPECT_EQ(CallsOf(126), 1);
    // front() also requires this to be the first request logged, so setup must not send one
    // through the fake beforehand.
    EXPECT_EQ(calls.front(), (Call{"kq.utils.VKLibraryAndroidVelor", "android_callaction_retstring", 126, ""}));
}

// The fallback itself is what gets kept: the later "HUAWEI" is never asked for, and the count
// stays at one.
TEST_F(NativeBridgeTest, AnEmptyChannelNameIsUnknownForTheRestOfTheRun) {
    reply = "";
    EXPECT_EQ(KQUtils::GetChannelName(), "unknown");
    reply = "HUAWEI";
    EXPECT_EQ(KQUtils::GetChannelName(), "unknown");
    EXPECT_EQ(CallsOf(126), 1);
}

TEST_F(NativeBridgeTest, NoAnswerIsNotKeptSoTheNextCallAsksAgain) {
    reply = std::nullopt;
    EXPECT_EQ(KQUtils::GetChannelName(), "");
    reply = "OPPO";
    EXPECT_EQ(KQUtils::GetChannelName(), "OPPO");
    EXPECT_EQ(CallsOf(126), 2);
}

// "unknown" after the restart shows two things at once: the kept "OPPO" is gone, and so is the
// scripted reply.
TEST_F(NativeBridgeTest, TheNextRunAsksTheChannelNameAgain) {
    reply = "OPPO";
    EXPECT_EQ(KQUtils::GetChannelName(), "OPPO");
    lua.reset();
    Restart();
    // The desktop answers again: no channel name there.
    EXPECT_EQ(KQUtils::GetChannelName(), "unknown");
    lua = std::make_unique<LuaState>();
}

TEST_F(NativeBridgeTest, RepliesComeBackUnchangedAndPackageIdIsAskedEveryTime) {
    // The outer spaces would reveal any trimming on the way back.
    reply = "  com.vesko.paint ";
    EXPECT_EQ(KQUtils::GetAppBundleID(), "  com.vesko.paint ");
    EXPECT_EQ(KQUtils::GetAppBundleID(), "  com.vesko.paint ");
    EXPECT_EQ(CallsOf(73), 2);
    reply = std::nullopt;
    EXPECT_EQ(KQUtils::CallAction_Retstr(5, "album"), "") << "no answer reads as empty";
    EXPECT_EQ(calls.back(), (Call{"kq.utils.VKLibraryAndroidVelor", "android_callaction_retstring", 5, "album"}));
    EXPECT_EQ(VESKO::KQChannelUtils::CallAction_RetStr(1502, "w"), "");
    EXPECT_EQ(calls.back(), (Call{"com.vesko.jni.ChannelUtils", "android_call_action_return_string", 1502, "w"}));
}

TEST_F(NativeBridgeTest, ScriptsReachTheBridge) {
    reply = "chinese";
    Script(R"lua(
        assert(KQUtils._ACTION_RETSTR_GET_VESKO_CHANNEL_NAME == 126)
        assert(VESKO.KQChannelUtils.ACTION_RETURN_STR_GET_SYSTEM_LANGUAGE == 1402)
        lang = VESKO.KQChannelUtils.GetLanguageByChannel()
        retstr = VESKO.KQChannelUtils.CallAction_RetStr(1402, 'x')
        channel = KQUtils.GetChannelName()
        retstr2 = KQUtils.CallAction_Retstr(18, '')
        bundle = KQUtils.GetAppBundleID()
    )lua");
    // The enum reaches the script as an integer; a global that is not one reads as -1 instead of
    // dereferencing an empty optional.
    EXPECT_EQ(lua->GetGlobal("lang").AsInteger().value_or(-1), static_cast<int>(SystemLanguage::Chinese));
    EXPECT_EQ(Global("retstr"), "chinese");
    EXPECT_EQ(Global("channel"), "chinese");
    EXPECT_EQ(Global("retstr2"), "chinese");
    EXPECT_EQ(Global("bundle"), "chinese");
}

// Without a scripted native side the desktop answers.
TEST(DesktopNativeSide, AnswersEmptyTextsAndThePackageIdentifier) {
    TestRuntime rt;
    Application::environment().set_identifier("com.vesko.desktop");
    Application::environment().set_systemLanguage(SystemLanguage::English);
    EXPECT_EQ(KQUtils::GetAppBundleID(), "com.vesko.desktop");
    EXPECT_EQ(KQUtils::GetChannelName(), "unknown");
    EXPECT_EQ(VESKO::KQChannelUtils::GetLanguageByChannel(), SystemLanguage::English);
    // Changing the device language mid-run changes the next result, so the device is consulted on
    // each call.
    Application::environment().set_systemLanguage(SystemLanguage::ChineseSimplified);
    EXPECT_EQ(VESKO::KQChannelUtils::GetLanguageByChannel(), SystemLanguage::Chinese);
}

}  // namespace
