// Device, dialog, sharing, rating and notification operations over a
// scripted native layer: what each sends, how replies read, the caches,
// and the seven-notification schedule on an injected clock.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/time/Clock.h"
#include "native/KQUtils.h"
#include "native/NativeFixture.h"

using namespace engine;

namespace {

using K = KQUtils;

// Checks the operations by what crosses to a fake native layer. A test scripts replies by action
// code, calls KQUtils, then reads back the recorded action, parameter, tag or call count. The
// record grows until it is cleared, so tests that count calls or walk the whole list depend on
// what ran before. Schedule tests first set the runtime's clock and UTC offset, because the waits
// are worked out from local time. The last test stands outside the fixture and passes the moment
// and the offset rule in directly.
class KQUtilsDeviceTest : public NativeFixture {
protected:
    // The waits and texts of the notifications sent with 50.
    std::vector<long long> NotificationWaits() const {
        // Keeps the order in which the notifications were sent, so a test can compare the whole
        // schedule with one vector.
        std::vector<long long> waits;
        for (const NativeCall& c : fake->calls()) {
            // Calls with other codes carry differently shaped parameters, and stoll would throw on
            // text that is not a number.
            if (c.action != 50) continue;
            // The wait lies between the first two bars. In "Come back|86400|0|notifi.mp3" they are
            // at 9 and 15, so five characters from 10 give 86400. This relies on the message
            // holding no plain bar; the sender swaps it for the full-width one. A fractional wait
            // would lose its fraction here.
            const auto a = c.param.find('|');
            const auto b = c.param.find('|', a + 1);
            waits.push_back(std::stoll(c.param.substr(a + 1, b - a - 1)));
        }
        return waits;
    }
    void SetLocalTime(int year, int month, int day, int hour, int minute, int second, int offsetMinutes) {
        DateTime local;
        local.year = year;
        local.month = month;
        local.day = day;
        local.hour = hour;
        local.minute = minute;
        local.second = second;
        // The clock holds UTC, so the offset is set for reading local time and also subtracted
        // from the wanted wall time. For example, 10:30 at 480 minutes is stored as 02:30 UTC.
        rt().clock().SetUtcOffsetMinutes(offsetMinutes);
        rt().clock().SetUtc(ToTimePoint(local) - std::chrono::minutes(offsetMinutes));
    }
};

TEST_F(KQUtilsDeviceTest, OperationsSendTheirCodeAndExactParameter) {
    // In free text a separator becomes its full-width twin (U+FF5C or U+FF0C), so the field stays
    // readable and the native side still splits at the right places. In a URL it is
    // percent-encoded instead, as %7C or %2C, which keeps the address working.
    const std::string bar = "\xEF\xBD\x9C", comma = "\xEF\xBC\x8C";  // the full-width separators
    // The parameter is compared as a whole, so empty fields, their separators and number formats
    // count too. The score 9007199254740993 is 2^53 + 1, which a double cannot hold, so a detour
    // through floating point would change its last digit. The one-argument SendEMail takes a
    // ready-joined string, and its bars pass through unchanged.
    const struct {
        const char* what;
        std::function<void()> call;
        int code;
        std::string param;
    } cases[] = {
        {"OpenURL trimmed, in app", [] { K::OpenURL("  http://a.example/x \t", true); }, 1, "http://a.example/x|||1"},
        {"OpenURL outside", [] { K::OpenURL("https://a.example", false); }, 1, "https://a.example"},
        {"OpenURL cannot fake the in-app flag", [] { K::OpenURL("http://a/|||1", false); }, 1, "http://a/%7C%7C%7C1"},
        {"SendEMail", [] { K::SendEMail("to@x", "Hi", "Body", "/tmp/a.png"); }, 2, "to@x|Hi|Body|/tmp/a.png"},
        {"SendEMail separator in a field", [] { K::SendEMail("to@x", "A|B", "", ""); }, 2, "to@x|A" + bar + "B||"},
        {"SendEMail all in one", [] { K::SendEMail("a|b|c|d"); }, 2, "a|b|c|d"},
        {"ShowAwardDialog", [] { K::ShowAwardDialog("app1", "http://u"); }, 29, "app1|http://u"},
        {"ShowForParentDialog", [] { K::ShowForParentDialog("app1", "http://u?a|b"); }, 63, "app1|http://u?a%7Cb"},
        {"FacebookUploadPhoto", [] { K::FacebookUploadPhoto("p.png", "desc", "fb1"); }, 8, "fb1|p.png|desc"},
        {"SharePhoto", [] { K::SharePhoto("p.png", "desc", "fb1"); }, 8, "fb1|p.png|desc"},
        {"RichSharePhoto", [] { K::RichSharePhoto("p.png", "desc", "http://x", "#tag"); }, 8, "|p.png|desc"},
        {"PlayUIImpactFeedback", [] { K::PlayUIImpactFeedback(2); }, 133, "2"},
        {"CheckRatingOnStartup", [] { K::CheckRatingOnStartup("T", "M", "http://r", true); }, 22, "T,M,http://r,1"},
        {"PromptForRating", [] { K::PromptForRating("T", "M", "http://r", false); }, 23, "T,M,http://r,0"},
        {"PromptForRating commas", [] { K::PromptForRating("Hi, you", "M", "http://r/?a,b", false); }, 23,
         "Hi" + comma + " you,M,http://r/?a%2Cb,0"},
        {"FirstTimeRating", [] { K::FirstTimeRating("T", "M", "http://r"); }, 124, "T,M,http://r"},
        {"SetRateClickCallbackEnabled", [] { K::SetRateClickCallbackEnabled(true); }, 86, "1"},
        {"RateDoRating", [] { K::RateDoRating("http://r"); }, 88, ",,http://r"},
        {"RequestCameraPermission", [] { K::RequestCameraPermission(); }, 6001, "android.permission.CAMERA"},
        {"RegisterNotification", [] { K::RegisterNotification(); }, 123, ""},
        {"ClearAllLocalNotifications", [] { K::ClearAllLocalNotifications(); }, 49, ""},
        {"AddLocalNotification", [] { K::AddLocalNotification("Come back", 86400, false, "notifi.mp3"); }, 50,
         "Come back|86400|0|notifi.mp3"},
        {"AddLocalNotification fraction", [] { K::AddLocalNotification("x", 1.5f, true, "s.mp3"); }, 50, "x|1.5|1|s.mp3"},
        {"AddLocalNotification separator", [] { K::AddLocalNotification("a|b", 10, false, ""); }, 50,
         "a" + bar + "b|10|0|"},
        {"GameCenterLogin", [] { K::GameCenterLogin(); }, 58, ""},
        {"GameCenterShowLeaderBoard", [] { K::GameCenterShowLeaderBoard(); }, 59, ""},
        {"GameCenterShowAchievement", [] { K::GameCenterShowAchievement(); }, 60, ""},
        {"GameCenterSubmitScore", [] { K::GameCenterSubmitScore(9007199254740993LL, "best"); }, 61,
         "9007199254740993,best"},
        {"GameCenterSubmitAchievement", [] { K::GameCenterSubmitAchievement(50, "ach1"); }, 62, "50.00,ach1"},
        {"GameCenterSubmitAchievement rounds", [] { K::GameCenterSubmitAchievement(33.333f, "a"); }, 62, "33.33,a"},
        {"UmengEvent", [] { K::UmengEvent("level", {"3", "won"}); }, 43, "level,3,won"},
        {"UmengEvent no values", [] { K::UmengEvent("start", {}); }, 43, "start"},
        {"UmengEvent comma in a value", [] { K::UmengEvent("e", {"a,b"}); }, 43, "e,a" + comma + "b"},
        {"ShowHuaweiSignInButton", [] { K::ShowHuaweiSignInButton(); }, 115, ""},
        {"HideHuaweiSignInButton", [] { K::HideHuaweiSignInButton(); }, 116, ""},
        {"setMaxUserID", [] { K::setMaxUserID("u-1"); }, 7031, "u-1"},
    };
    for (const auto& c : cases) {
        fake->ClearCalls();
        c.call();
        // Exactly one call per operation. This has to be an ASSERT, since back() on an empty list
        // is undefined; a failure therefore also ends the test before the remaining cases.
        ASSERT_EQ(fake->calls().size(), 1u) << c.what;
        EXPECT_EQ(fake->calls().back().action, c.code) << c.what;
        EXPECT_EQ(fake->calls().back().param, c.param) << c.what;
    }
}

TEST_F(KQUtilsDeviceTest, CameraAndPickerRequestsUseThePendingSlot) {
    // Declared ahead of the request because the callback holds it by reference and runs later,
    // during Step.
    std::vector<std::string> got;
    K::ShowARCamera(5, "top.png", true, false, true, false,
                    [&](int tag, const std::string& v) { got.push_back(std::to_string(tag) + ":" + v); }, true,
                    "OPEN_ALBUM,1");
    ASSERT_EQ(fake->calls().size(), 1u);
    EXPECT_EQ(fake->calls().back().method, "android_callaction_void_callback");
    EXPECT_EQ(fake->calls().back().action, 30);
    EXPECT_EQ(fake->calls().back().tag, 5);
    // The tag travels beside the parameter, not in it. The five flags become 1 or 0 in argument
    // order, the fifth being the one passed after the callback, and the extra options close the
    // string.
    EXPECT_EQ(fake->calls().back().param, "top.png|1|0|1|0|1|OPEN_ALBUM,1");
    fake->PushCallback(5, "/tmp/picked.png", 30);
    Step();
    EXPECT_EQ(got, (std::vector<std::string>{"5:/tmp/picked.png"}));
    K::ShowMessageBoxYesNo("Title", "Msg", 8, nullptr);
    EXPECT_EQ(fake->calls().back().param, "Title|Msg");
    EXPECT_EQ(fake->calls().back().tag, 8);
    // Without a title the parameter is the message alone, with no leading bar.
    K::ShowMessageBoxYesNo("Both", 9, nullptr);
    EXPECT_EQ(fake->calls().back().param, "Both");
    K::ShowMessageBox("Just this");
    EXPECT_EQ(fake->calls().back().action, 7);
    EXPECT_EQ(fake->calls().back().param, "Just this");
}

TEST_F(KQUtilsDeviceTest, QueriesReadTheirRepliesAndCacheThree) {
    fake->SetReply(18, "2.3.1");
    fake->SetReply(33, "phone");
    fake->SetReply(78, "GooglePlay");
    fake->SetReply(106, "Android 14");
    fake->SetReply(107, "aphone");
    fake->SetReply(134, "CN");
    // Scripted as a trap: if the device id were taken from 105, this text would come back instead
    // of "vendor-1".
    fake->SetReply(105, "ad-id-must-not-be-used");
    fake->SetReply(112, "vendor-1");
    // Two rounds with the same replies, so the counts below tell a cached query (1) from one that
    // asks each time (2).
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(K::GetThisAppVerName(), "2.3.1");
        EXPECT_EQ(K::GetDeviceType(), "phone");
        EXPECT_EQ(K::GetPlatformStoreName(), "GooglePlay");
        EXPECT_EQ(K::GetDeviceOSFullname(), "Android 14");
        EXPECT_EQ(K::GetBeaconBIStyleDeviceType(), "aphone");
        EXPECT_EQ(K::GetLocaleCountryCode(), "CN");
        EXPECT_EQ(K::GetDeviceUID(), "vendor-1");
    }
    EXPECT_EQ(fake->CallCount(18), 2);
    EXPECT_EQ(fake->CallCount(33), 1) << "cached";
    EXPECT_EQ(fake->CallCount(78), 1) << "cached";
    EXPECT_EQ(fake->CallCount(106), 2);
    EXPECT_EQ(fake->CallCount(107), 2);
    EXPECT_EQ(fake->CallCount(134), 2);
    EXPECT_EQ(fake->CallCount(105), 0) << "the advertising id is never asked for";
    EXPECT_EQ(fake->CallCount(112), 2);

    // Absent answers are not kept; "" is.
    auto& other = DeviceModule::Get().Install(std::make_unique<FakeNativeLayer>());
    // The new layer is asked again, so "phone" from the earlier one no longer counts. The missing
    // reply reads as "" but is not kept (call 1); the real "" is kept (call 2); "tablet" is then
    // never fetched, which leaves the count at 2.
    other.SetReply(33, std::nullopt);
    EXPECT_EQ(K::GetDeviceType(), "");
    other.SetReply(33, "");
    EXPECT_EQ(K::GetDeviceType(), "");
    other.SetReply(33, "tablet");
    EXPECT_EQ(K::GetDeviceType(), "");
    EXPECT_EQ(other.CallCount(33), 2);

    // Only the exact reply "Y" means true; "yes" and an empty reply both read as false.
    const struct {
        int code;
        const char* reply;
        std::function<bool()> ask;
        bool want;
    } yesNo[] = {
        {64, "Y", K::IsNetworkAvailable, true},      {64, "N", K::IsNetworkAvailable, false},
        {64, "", K::IsNetworkAvailable, false},      {104, "Y", K::IsWifiNetworkAvailable, true},
        {104, "yes", K::IsWifiNetworkAvailable, false},
    };
    for (const auto& c : yesNo) {
        other.SetReply(c.code, c.reply);
        EXPECT_EQ(c.ask(), c.want) << c.code << " " << c.reply;
    }
    // This reply is tied to one parameter, so asking about another permission under the same code
    // does not get the "Y".
    other.SetReply(KQUtils::kNativeClass, 6000, "android.permission.CAMERA", "Y");
    EXPECT_TRUE(K::CheckPermission("android.permission.CAMERA"));
    EXPECT_FALSE(K::CheckPermission("android.permission.RECORD_AUDIO"));

    // No reply is scripted for these: the iOS queries still answer false, 1.0 or 0.0.
    EXPECT_FALSE(K::IsAuditPackage());
    EXPECT_EQ(K::IsInReviewStatus(), K::ReviewStatus::NotInReview);
    EXPECT_FALSE(K::IsIPhone() || K::IsIPad() || K::IsIPhone5() || K::IsIosLowPerformanceDevice() ||
                 K::IsIosLowPerformanceDeviceIPad2() || K::IsIosLowPerformanceDeviceIPad2Mini1() || K::IsIosRetina() ||
                 K::HasIDFA());
    EXPECT_EQ(K::getIOSDisplayScaleTimes(), 1.0f);
    EXPECT_EQ(K::GetDeviceOSVersion(), 0.0f);
}

TEST_F(KQUtilsDeviceTest, ChannelNameIsAskedOncePerRunAndEmptyIsUnknown) {
    fake->SetReply(126, "");
    // The fallback itself is cached. A real name arriving later in the same run is not seen, and
    // the layer is asked again only after NextRun.
    EXPECT_EQ(K::GetChannelName(), "unknown");
    fake->SetReply(126, "HUAWEI");
    EXPECT_EQ(K::GetChannelName(), "unknown");
    EXPECT_EQ(fake->CallCount(126), 1);
    NextRun();
    fake->SetReply(126, "HUAWEI");
    EXPECT_EQ(K::GetChannelName(), "HUAWEI");
}

TEST_F(KQUtilsDeviceTest, CommonScheduleAtTheEdgesOfTheNight) {
    // The first wait is a full day by daytime but otherwise aims at 22:00: 19 hours from 3:00,
    // 22.5 hours from 23:30. The others aim at noon and 18:00 on alternating days. Before 6:00 the
    // night still belongs to the previous day, so at 5:59:59 the first noon is tomorrow's (108001
    // s), while one second later it is the day after's (194400 s).
    const struct {
        int hour, minute, second;
        std::vector<long long> waits;
    } cases[] = {
        {10, 30, 0, {86400, 178200, 351000, 523800, 286200, 459000, 631800}},
        {3, 0, 0, {68400, 118800, 291600, 464400, 226800, 399600, 572400}},
        {23, 30, 0, {81000, 131400, 304200, 477000, 239400, 412200, 585000}},
        {5, 59, 59, {57601, 108001, 280801, 453601, 216001, 388801, 561601}},
        {6, 0, 0, {86400, 194400, 367200, 540000, 302400, 475200, 648000}},
    };
    for (const auto& c : cases) {
        fake->ClearCalls();
        SetLocalTime(2025, 3, 10, c.hour, c.minute, c.second, 480);
        K::AddCommonLocalNotifications("morrow", "noon", "evening");
        EXPECT_EQ(NotificationWaits(), c.waits) << c.hour << ":" << c.minute << ":" << c.second;
    }
    // Holds the last case only, as each round clears the record. Exactly seven calls also means no
    // clearing request was sent ahead of them.
    const std::vector<NativeCall>& calls = fake->calls();
    ASSERT_EQ(calls.size(), 7u) << "nothing is cleared first";
    const char* texts[] = {"morrow", "noon", "noon", "noon", "evening", "evening", "evening"};
    for (std::size_t i = 0; i < 7; ++i) {
        const std::string& p = calls[i].param;
        EXPECT_EQ(p.substr(0, p.find('|')), texts[i]);
        // The tail "|0|notifi.mp3" is 13 characters long.
        EXPECT_EQ(p.substr(p.size() - 13), "|0|notifi.mp3");
    }
}

TEST_F(KQUtilsDeviceTest, CommonScheduleDrawsOneAlternativePerNotification) {
    SetLocalTime(2025, 3, 10, 12, 0, 0, 0);
    K::AddCommonLocalNotifications("a|||b", "only", "x|||y|||z");
    // The draw is random, so the check is only that each text is one of the alternatives, not
    // which one came up.
    for (const NativeCall& c : fake->calls()) {
        const std::string text = c.param.substr(0, c.param.find('|'));
        EXPECT_TRUE(text == "a" || text == "b" || text == "only" || text == "x" || text == "y" || text == "z") << text;
    }
    // Text without the "|||" separator is its own single alternative, and empty text gives empty
    // text.
    EXPECT_EQ(K::getRandomString("whole text"), "whole text");
    EXPECT_EQ(K::getRandomString(""), "");
}

TEST(CommonNotificationWaits, MeasureToTheWallClockAcrossADaylightSavingChange) {
    using namespace std::chrono;
    DateTime local;
    local.year = 2025;
    local.month = 3;
    local.day = 28;
    local.hour = 10;
    local.minute = 30;
    // 10:30 local at one hour ahead of UTC is 09:30 UTC.
    const system_clock::time_point nowUtc = ToTimePoint(local) - minutes(60);
    // Clocks go forward one hour on the night of the 29th to the 30th.
    DateTime change;
    change.year = 2025;
    change.month = 3;
    change.day = 30;
    change.hour = 1;
    const system_clock::time_point switchUtc = ToTimePoint(change);
    // The offset is asked for by moment, so a target after the change can use 120 while now still
    // uses 60. Noon on the 30th is then 10:00 UTC, 48.5 hours away (174600 s) instead of 49.5
    // (178200 s).
    const auto offsetAt = [&](system_clock::time_point t) { return t < switchUtc ? 60 : 120; };
    const std::vector<long long> waits = KQUtils::CommonNotificationWaits(nowUtc, offsetAt);
    ASSERT_EQ(waits.size(), 7u);
    EXPECT_EQ(waits[0], 86400) << "a day of seconds, not a wall time";
    EXPECT_EQ(waits[1], 178200 - 3600) << "noon on the 30th comes an hour sooner";
    EXPECT_EQ(waits[4], 286200 - 3600);
    // The same start with an unchanging offset gives the plain 178200, so the missing hour above
    // comes from the offset alone.
    const auto fixed = [](system_clock::time_point) { return 60; };
    EXPECT_EQ(KQUtils::CommonNotificationWaits(nowUtc, fixed)[1], 178200);
}

}  // namespace
