// The tracking client against a loopback stand-in of the tracking server
// that records every request and answers 200, 400 or 500 as told: the
// bytes of an event and of the install request, the offline queue across
// frames and runs, the answers' rules, sessions and the midnight cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "engine/app/Application.h"
#include "engine/core/Runtime.h"
#include "engine/prefs/PlayerPrefs.h"
#include "native/HFBrokenNetworkLog.h"
#include "native/HollowFenHelper.h"
#include "native/KQUtils.h"
#include "native/NativeFixture.h"
#include "support/LoopbackServer.h"
#include "support/NetTest.h"
#include "native/TrackServer.h"
#include "resources/NetWorkUtils.h"

using namespace engine;
using H = VESKO::HollowFenHelper;
using Q = HFBrokenNetworkLog;
using nlohmann::json;

namespace {

// The fields are read as UTC whatever zone the test's clock is set to: 2024-03-05 10:20:30 is
// 1709634030 seconds after the epoch.
std::chrono::system_clock::time_point Utc(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
    DateTime dt;
    dt.year = y, dt.month = mo, dt.day = d, dt.hour = h, dt.minute = mi, dt.second = s, dt.millisecond = ms;
    return ToTimePoint(dt);
}

// Each test starts with its own server, so request counts begin at zero. Tests move the manual
// clock and then wait in one of two ways: by running frames, which also moves the clock, or by
// Arrived, which leaves it alone.
class HollowFenHelperTest : public NativeFixture {
protected:
    void SetUp() override {
        NativeFixture::SetUp();
        Configure();
    }
    // What every run of the program sets up again.
    void Configure() {
        // The address belongs to the current server object. Whoever replaces `track` has to call
        // this again before Init, or events go to the old one.
        H::EventAddress = track->server.Url("/track.do");
        H::InstallHost = track->server.origin();
        // One second of the manual clock, short enough for the install test to step over with a
        // single Advance.
        H::InstallRetryDelay = 1;
        // These replies turn up in the request bodies and addresses that the tests compare
        // literally, so changing one also changes the expected text and its signature.
        fake->SetReply(KQUtils::ACTION_RETSTR_GET_IDFV_ORIGINAL, "uid-1");
        fake->SetReply(KQUtils::_ACTION_RETSTR_GET_VESKO_CHANNEL_NAME, "HUAWEI");
        fake->SetReply(KQUtils::_ACTION_RETSTR_GET_BEACONBI_STYLE_DEVICE, "SM-G9 Pro");
        fake->SetReply(KQUtils::_ACTION_RETSTR_GET_DEVICE_OS_FULLNAME, "Android 13");
        fake->SetReply(KQUtils::_ACTION_RETSTR_CHECK_NETWORK_AVAILABLE, "Y");
        fake->SetReply(KQUtils::_ACTION_RETSTR_CHECK_WIFI_AVAILABLE, "Y");
        rt().runtime().app().set_version("1.2.3");
    }
    void NextRunConfigured() {
        // The run has to end before the settings are made again, and they have to be in place
        // before the next Init.
        NextRun();
        Configure();
    }
    // Init with the install already reported (most tests are not about it).
    void InitClient(bool installDone = true) {
        // With both keys set, Init sends no install request and no install events, so the first
        // request a test counts is its own.
        if (installDone) {
            PlayerPrefs::SetInt(H::kInstallKey, 1);
            PlayerPrefs::SetInt(H::kInstallEventsKey, 1);
        }
        H::Init("app1", "k3y");
    }
    void SetOnline(bool online) {
        // This is the engine's view of the network, which decides whether events are sent or
        // queued. The "Y" and "N" replies of the native side are separate and feed the network
        // name in the ads event.
        rt().runtime().app().set_internetReachability(online ? NetworkReachability::ReachableViaLocalAreaNetwork
                                                             : NetworkReachability::NotReachable);
    }
    // Until the server has seen n requests, without running frames (the
    // clock stands still).
    bool Arrived(std::size_t n) {
        // The limit uses the real steady clock because the server answers on real time while the
        // manual clock stands still. After ten seconds the wait gives up and returns false.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (track->count() < n) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    static std::vector<std::string> Sorted(std::vector<std::string> v) {
        // Requests that are on their way together may arrive in any order, so tests compare sorted
        // action names. The copy leaves the caller's list as it was.
        std::sort(v.begin(), v.end());
        return v;
    }
    // The event objects of one action, in arrival order.
    std::vector<json> Events(const std::string& action) const {
        std::vector<json> out;
        for (const auto& r : track->requests()) {
            // The install request is a GET without a JSON body, and parsing it would throw.
            if (r.method != "POST") continue;
            json e = json::parse(r.body)["events"][0];
            if (e["action"] == action) out.push_back(e);
        }
        return out;
    }
    bool WaitRequests(std::size_t n) {
        // Frames run while waiting, so the manual clock advances. At least n requests is enough
        // here; a test that must rule out an extra one checks the count afterwards.
        return nettest::StepUntil(rt(), [&] { return track->count() >= n; });
    }
    // Until nothing is on its way any more.
    bool Settle() {
        // The server counts a request before the client has handled the answer. Queue size and
        // retry wait are settled only once nothing is in flight, so tests call this before reading
        // them.
        return nettest::StepUntil(rt(), [&] { return Q::InFlightCount() == 0; });
    }
    // Read from the preferences with 0 as the default, so the first session counted becomes 1.
    int SessionIndex() const { return PlayerPrefs::GetInt(H::SESSION_INDEX_KEY, 0); }

    // Held by pointer so that a test can swap in a fresh server with an empty request list.
    std::unique_ptr<TrackServer> track = std::make_unique<TrackServer>();
};

// ------------------------------------------------------------ wire format

TEST_F(HollowFenHelperTest, EventBodyAndSignatureMatchTheStoredExample) {
    InitClient();
    H::set_Level(7);
    rt().clock().SetUtc(Utc(2024, 3, 5, 10, 20, 30, 600));  // rounds up to ...31
    // The three parameters cover plain text, a missing value and characters that JSON has to
    // escape. The missing one is sent as an empty string, so the ones after it keep their numbers.
    H::Track("levelStart", {"3", std::nullopt, "say \"hi\"\n"});
    ASSERT_TRUE(WaitRequests(1));
    const auto r = track->requests().at(0);
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/track.do");
    // The whole text is compared, key order included, because the signature covers these exact
    // bytes: the same JSON written differently would be signed differently.
    EXPECT_EQ(r.body,
              "{\"app\":\"app1\",\"client\":\"Android\",\"uid\":\"uid-1\",\"ver\":\"1.2.3\",\"confVersion\":1230,"
              "\"fbid\":null,\"events\":[{\"action\":\"levelStart\",\"level\":7,\"time\":\"1709634031\",\"v1\":\"3\","
              "\"v2\":\"\",\"v3\":\"say \\\"hi\\\"\\n\"}]}");
    EXPECT_EQ(r.headers.find("Content-Type")->second, "application/json");
    EXPECT_EQ(r.headers.find("sign")->second, "99f39248ca04d17cbd2812e580270f8e");
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Q::Count(), 0) << "a body the server took leaves the queue";
    EXPECT_TRUE(log().Contains("HF request successed"));
    EXPECT_FALSE(log().Contains("k3y")) << "the key is never logged";

    // No parameters: the event object ends after "time".
    H::Track("levelEnd", {});
    ASSERT_TRUE(WaitRequests(2));
    const std::string body = track->requests().at(1).body;
    // The brace right after the time shows that no "v" key is written at all when there are no
    // parameters.
    EXPECT_NE(body.find("\"time\":\"1709634031\"}]}"), std::string::npos) << body;
}

TEST_F(HollowFenHelperTest, InstallReportIsOneSignedGetAndTheDeviceEvents) {
    InitClient(/*installDone=*/false);
    // Three requests make up a first start: the signed GET and the two events "install" and
    // "deviceinfo".
    ASSERT_TRUE(WaitRequests(3));
    // The key is written when the client handles the answer, which can be some frames after the
    // server has counted the request.
    ASSERT_TRUE(nettest::StepUntil(rt(), [] { return PlayerPrefs::GetInt(H::kInstallKey, 0) == 1; }));
    const auto all = track->requests();
    EXPECT_EQ(Sorted(track->actions()), (std::vector<std::string>{"deviceinfo", "install"}));
    const auto get = std::find_if(all.begin(), all.end(), [](const auto& r) { return r.method == "GET"; });
    ASSERT_NE(get, all.end());
    // The values are percent-encoded, so the space in the device name becomes %20, and the version
    // is the number taken out of "Android 13".
    EXPECT_EQ(get->target,
              "/installs.do/hollow/app1?id=uid-1&network=HUAWEI&country=CN&deviceName=SM-G9%20Pro&osName=android"
              "&osVersion=13");
    EXPECT_EQ(get->headers.find("sign")->second, "16103ea734e57b7bc86930040ed993f3");
    EXPECT_TRUE(log().Contains("Domestic Install Request URL : " + track->server.origin() + "/installs.do/hollow/app1?"));

    const json install = json::parse(std::find_if(all.begin(), all.end(), [](const auto& r) {
                                         return r.method == "POST" && r.body.find("\"install\"") != std::string::npos;
                                     })->body)["events"][0];
    EXPECT_EQ(install["v1"], "SM-G9 Pro");
    EXPECT_EQ(install["v2"], "Android 13");
    EXPECT_EQ(install["v3"], "0");
    EXPECT_EQ(install["v4"], "UTC");
    const json device = json::parse(std::find_if(all.begin(), all.end(), [](const auto& r) {
                                        return r.body.find("\"deviceinfo\"") != std::string::npos;
                                    })->body)["events"][0];
    EXPECT_EQ(device["v6"], "Null");
    EXPECT_EQ(device["v7"], "1|3-3") << "Alpha8, then RGB24 to ARGB32";
    // Eight is the most parameters an event can carry, so this event uses them up: v8 is present
    // and there is no v9.
    EXPECT_TRUE(device.contains("v8") && !device.contains("v9"));

    // A later run reports nothing again.
    NextRunConfigured();
    // Init is called directly because InitClient would set the two keys itself and hide a first
    // run that had failed to save them.
    H::Init("app1", "k3y");
    rt().StepFrames(5);
    EXPECT_EQ(track->installRequests(), 1);
}

TEST_F(HollowFenHelperTest, InstallIsMarkedDoneOnlyOnceTheServerAcceptedIt) {
    // The limit counts retries, not requests: the first try and one more make two requests in a
    // run.
    H::InstallRetryLimit = 1;
    track->installStatus = 500;
    InitClient(/*installDone=*/false);
    ASSERT_TRUE(WaitRequests(3));
    rt().clock().Advance(1.5);  // past the one retry's wait
    ASSERT_TRUE(nettest::StepUntil(rt(), [&] { return track->installRequests() == 2; }));
    // Ten more seconds and ten frames give an unwanted third try the time to show up.
    rt().clock().Advance(10);
    rt().StepFrames(10);
    EXPECT_EQ(track->installRequests(), 2) << "the retries of one run are bounded";
    EXPECT_EQ(PlayerPrefs::GetInt(H::kInstallKey, 0), 0);

    // The next start asks again, without sending the install events twice.
    track->installStatus = 200;
    // The new run has to ask again because the install key is still 0. The install events have a
    // key of their own, so their number stays at two while the install requests grow to three.
    NextRunConfigured();
    H::Init("app1", "k3y");
    ASSERT_TRUE(nettest::StepUntil(rt(), [] { return PlayerPrefs::GetInt(H::kInstallKey, 0) == 1; }));
    EXPECT_EQ(track->installRequests(), 3);
    EXPECT_EQ(Sorted(track->actions()), (std::vector<std::string>{"deviceinfo", "install"}));
}

// In the cases the digits of the leading parts are run together and filled up with zeros to four
// places: 1.2.3 gives 123 and then 1230, 2.10.1 gives 2101. Text after the number is ignored, and
// a version that starts with none gives 0.
TEST_F(HollowFenHelperTest, ConfVersionIsAlwaysAJsonNumber) {
    const struct {
        const char* version;
        const char* want;
    } cases[] = {{"1.2.3", "1230"},       {"2.10.1", "2101"}, {"3", "3000"},   {"1.0.10", "1010"},
                 {"12.34.56", "123456"}, {"1.2.3-beta", "1230"}, {"v2", "0"}, {"", "0"},
                 {"0.9.1", "910"},      {"1.2.3 (45)", "1230"}};
    for (const auto& c : cases) {
        EXPECT_EQ(H::ConfVersion(c.version), c.want) << c.version;
        rt().runtime().app().set_version(c.version);
        json body;
        // JSON allows no leading zero, so 0.9.1 has to become 910: written as 0910 it would make
        // the whole body unreadable, and this parse would throw.
        EXPECT_NO_THROW(body = json::parse(H::BuildBody("x", {}))) << c.version;
    }
}

TEST_F(HollowFenHelperTest, SmallPiecesOfTheFormat) {
    // A run is written as its first value and its length, both in hexadecimal, not as first and
    // last. 1, 2, 3 is "1-3", while 3, 4, 5 is "3-3"; 10 to 26 holds 17 values, which gives
    // "A-11".
    EXPECT_EQ(H::TextureFormatRuns({1, 2, 3, 5}), "1-3|5");
    EXPECT_EQ(H::TextureFormatRuns({1, 3, 4, 5}), "1|3-3");
    EXPECT_EQ(H::TextureFormatRuns({10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26}), "A-11");
    EXPECT_EQ(H::TextureFormatRuns({}), "");
    // Encoding works on UTF-8 bytes, so the accented letter becomes two escapes. The characters ~
    // - . _ are unreserved in URLs and stay as they are.
    EXPECT_EQ(H::EscapeDataString("a b&c=d/é~-._"), "a%20b%26c%3Dd%2F%C3%A9~-._");
    EXPECT_EQ(H::NumberText(12.5), "12.5");
    EXPECT_EQ(H::NumberText(3), "3");
    EXPECT_EQ(H::AdsFailedName(H::ADS_FAILED::None), "");
    EXPECT_EQ(H::AdsFailedName(H::ADS_FAILED::Cooldown), "Cooldown");
    // The conversion drops the fraction: 30.999 stays at ...030. The time in an event is rounded
    // instead, so the two can differ by one second.
    EXPECT_EQ(H::ConvertToUnixTimestamp(UtcDateTime(Utc(2024, 3, 5, 10, 20, 30, 999))), 1709634030);
    EXPECT_EQ(H::ConvertFromUnixTimestamp(1709634030.5).millisecond, 500);
    // What counts is the calendar day, not the distance: one second across midnight is a change,
    // 23 hours within a day are not.
    EXPECT_TRUE(H::CheckDateChange(UtcDateTime(Utc(2024, 3, 5, 23, 59, 59)), UtcDateTime(Utc(2024, 3, 6, 0, 0, 0))));
    EXPECT_FALSE(H::CheckDateChange(UtcDateTime(Utc(2024, 3, 5, 0, 0, 0)), UtcDateTime(Utc(2024, 3, 5, 23, 0, 0))));
}

TEST_F(HollowFenHelperTest, RefusedBeforeInitAndBeyondEightParameters) {
    // An event tracked before Init is dropped, not kept for later: the request count further down
    // stays at one.
    H::Track("levelStart", {"1"});
    EXPECT_TRUE(log().Contains(LogType::Warning, "请在游戏启动调用HollowFenHelper.Init"));
    InitClient();
    const H::Params eight(8, std::string("p")), nine(9, std::string("p"));
    // Nine parameters refuse the whole event; it is not cut to eight and sent.
    H::Track("mission", nine);
    EXPECT_TRUE(log().Contains(LogType::Warning, "HollowFen 统计参数不能超过8个"));
    H::Track("mission", eight);
    ASSERT_TRUE(WaitRequests(1));
    // A few more frames give the two refused events a chance to appear before the count is taken.
    rt().StepFrames(3);
    EXPECT_EQ(track->count(), 1u);
    const json e = json::parse(track->requests().at(0).body)["events"][0];
    EXPECT_EQ(e["v8"], "p");
    EXPECT_EQ(log().ErrorCount(), 0) << log().Dump();
}

TEST_F(HollowFenHelperTest, DebugLineAndAdsEvent) {
    InitClient();
    // The log line skips the missing parameter, giving "skins,a,b", whereas a sent event would
    // hold an empty string in its place.
    H::DebugLogHF("skins", {"a", std::nullopt, "b"});
    EXPECT_TRUE(log().Contains(LogType::Log, "<color=#00FF00>TRACK-HF-EVENT:</color> <color=#F020F0>skins,a,b</color>"));
    EXPECT_EQ(log().ErrorCount(), 0) << "an error-level line would open the log window";
    EXPECT_EQ(track->count(), 0u);

    const struct {
        const char* wifi;
        const char* network;
        const char* want;
    } states[] = {{"Y", "Y", "ReachableViaLocalAreaNetwork"},
                  {"N", "Y", "ReachableViaCarrierDataNetwork"},
                  {"N", "N", "NotReachable"}};
    // Wi-Fi is decisive when present; without it the general network reply separates the carrier
    // network from none. The last state still sends its event, because the engine's own
    // reachability has not been changed.
    for (const auto& s : states) {
        fake->SetReply(KQUtils::_ACTION_RETSTR_CHECK_WIFI_AVAILABLE, s.wifi);
        fake->SetReply(KQUtils::_ACTION_RETSTR_CHECK_NETWORK_AVAILABLE, s.network);
        H::TrackADS(2, 9, H::ADS_FAILED::NotReady);
    }
    ASSERT_TRUE(WaitRequests(3));
    std::vector<std::string> seen;
    for (const auto& r : track->requests()) {
        const json e = json::parse(r.body)["events"][0];
        EXPECT_EQ(e["action"], "ads");
        EXPECT_EQ(e["v1"], "2");
        EXPECT_EQ(e["v2"], "9");
        EXPECT_EQ(e["v3"], "NotReady");
        seen.push_back(e["v4"]);
    }
    // The three events may overtake each other on the way, so the names are sorted before they are
    // compared.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"NotReachable", "ReachableViaCarrierDataNetwork",
                                              "ReachableViaLocalAreaNetwork"}));
}

// ------------------------------------------------------------ offline queue

TEST_F(HollowFenHelperTest, OfflineEventsWaitSurviveARestartAndDrainFivePerFrame) {
    InitClient();
    SetOnline(false);
    // The number in v1 marks each event, so the test can later tell a lost or doubled body from a
    // complete set.
    for (int i = 0; i < 12; ++i) H::Track("levelEnd", {std::to_string(i)});
    EXPECT_EQ(Q::Count(), 12);
    rt().StepSeconds(1.2);  // the offline save
    EXPECT_EQ(track->count(), 0u);
    EXPECT_FALSE(PlayerPrefs::GetString(Q::HFKeyName).empty());

    NextRunConfigured();
    // The network is off before Init loads the queue. Otherwise the restored bodies could start to
    // leave before their number and order are checked.
    SetOnline(false);
    InitClient();
    ASSERT_EQ(Q::Count(), 12) << "the queue came back from the preferences";
    EXPECT_EQ(json::parse(Q::jsonList().front())["events"][0]["v1"], "0") << "oldest first";

    SetOnline(true);
    std::vector<int> handedOver;
    for (int frame = 0; frame < 3; ++frame) {
        // Clearing the log before each frame makes the count below that frame's own: twelve bodies
        // leave as 5, 5 and 2.
        log().Clear();
        rt().StepFrame();
        handedOver.push_back(log().CountContaining("RESEND-TRACK-HF-EVENT:"));
    }
    EXPECT_EQ(handedOver, (std::vector<int>{5, 5, 2}));
    ASSERT_TRUE(WaitRequests(12));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Q::Count(), 0);
    std::vector<int> v1;
    for (const auto& e : Events("levelEnd")) v1.push_back(std::stoi(e["v1"].get<std::string>()));
    // Sorting numbers, not text, keeps 10 after 9. An equal list then proves that no body was lost
    // and none was sent twice.
    std::sort(v1.begin(), v1.end());
    std::vector<int> want(12);
    for (int i = 0; i < 12; ++i) want[i] = i;
    EXPECT_EQ(v1, want) << "each body once";
    rt().StepSeconds(1.2);
    // The default "x" tells a saved empty queue from a key that is not there.
    EXPECT_EQ(PlayerPrefs::GetString(Q::HFKeyName, "x"), "") << "the emptied queue is saved";
}

TEST_F(HollowFenHelperTest, QueueKeepsTheNewestTwoThousand) {
    InitClient();
    SetOnline(false);
    // One body more than the limit is added, numbered 0 to 2000. Number 0 is dropped from the
    // front, so 1 to 2000 remain in order.
    for (int i = 0; i < Q::SaveMaxNum + 1; ++i) Q::AddNewLog("{\"n\":" + std::to_string(i) + "}");
    EXPECT_EQ(Q::Count(), Q::SaveMaxNum);
    EXPECT_EQ(Q::jsonList().front(), "{\"n\":1}");
    EXPECT_EQ(Q::jsonList().back(), "{\"n\":2000}");
}

TEST_F(HollowFenHelperTest, SeparatorInsideABodySurvivesSaveAndLoad) {
    InitClient();
    SetOnline(false);
    H::Track("mission", {"a+++b", "+"});
    Q::AddNewLog("");  // empty pieces are dropped on load
    Q::Save();
    // Empty text has to give no entries, not one empty entry.
    EXPECT_EQ(Q::Deserialize(""), std::vector<std::string>{});
    NextRunConfigured();
    SetOnline(false);
    InitClient();
    ASSERT_EQ(Q::Count(), 1);
    const std::string stored = Q::jsonList().front();
    // No plain plus sign may be left in a stored body, since plus signs separate the entries in
    // the saved text. Parsing still returns "a+++b", so the sign is held as a JSON escape.
    EXPECT_EQ(stored.find('+'), std::string::npos) << stored;
    const json e = json::parse(stored)["events"][0];
    EXPECT_EQ(e["v1"], "a+++b");
    EXPECT_EQ(e["v2"], "+");

    // Sent as stored, signed over what is sent.
    SetOnline(true);
    ASSERT_TRUE(WaitRequests(1));
    const auto r = track->requests().at(0);
    // Turning the escapes back before sending would change the bytes, and a signature made over
    // the stored text would no longer fit.
    EXPECT_EQ(r.body, stored);
    EXPECT_EQ(r.headers.find("sign")->second, H::Sign(stored));
}

TEST_F(HollowFenHelperTest, BadRequestDropsTheBodyOtherFailuresKeepItAndBackOff) {
    InitClient();
    track->eventStatus = 500;
    H::Track("levelStart", {"1"});
    ASSERT_TRUE(WaitRequests(1));
    // The server has counted the request, but the body is kept or dropped only when the answer is
    // handled, so the queue is read after this.
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Q::Count(), 1) << "500 keeps the body";
    EXPECT_TRUE(log().Contains(LogType::Warning, "HF error is :500"));
    EXPECT_GT(Q::RetryWait(), 0.0);
    // Thirty frames move the clock by less than the wait, so a client that tried again in every
    // frame would be caught here.
    rt().StepFrames(30);
    EXPECT_EQ(track->count(), 1u) << "no re-send before the wait is over";

    // The wait doubles with each failure.
    rt().clock().Advance(Q::RetryDelay + 0.1);
    ASSERT_TRUE(WaitRequests(2));
    ASSERT_TRUE(Settle());
    // Two failures in a row give twice the base delay. The tolerance covers the clock time that
    // passed in the frames run while waiting.
    EXPECT_NEAR(Q::RetryWait(), 2 * Q::RetryDelay, 0.5);
    EXPECT_EQ(Q::Count(), 1);

    // A refusal drops it; nothing more is sent.
    track->eventStatus = 400;
    // The second wait is twice as long as the first, so the clock has to pass 2 * RetryDelay
    // before the third request can leave.
    rt().clock().Advance(2 * Q::RetryDelay + 0.1);
    ASSERT_TRUE(WaitRequests(3));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Q::Count(), 0) << "400 drops the body";
    // Ten minutes of clock time and ten frames would bring out a body that was still queued; the
    // count stays at three.
    rt().clock().Advance(600);
    rt().StepFrames(10);
    EXPECT_EQ(track->count(), 3u);

    // A success ends the waiting for the next failure.
    track->eventStatus = 200;
    H::Track("levelEnd", {});
    ASSERT_TRUE(WaitRequests(4));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Q::RetryWait(), 0.0);
    EXPECT_EQ(log().ErrorCount(), 0) << log().Dump();
}

TEST_F(HollowFenHelperTest, FailureFormOfAddNewLog) {
    InitClient();
    SetOnline(false);
    const std::vector<std::uint8_t> data{'{', '}'};
    // The error text decides: one that begins with 400 means the server refused the body, so it is
    // not queued. The 500 below keeps it and starts the wait.
    Q::AddNewLog("400 Bad Request", data, {});
    EXPECT_EQ(Q::Count(), 0);
    Q::AddNewLog("500 Internal Server Error", data, {{"sign", "x"}});
    EXPECT_EQ(Q::Count(), 1);
    EXPECT_TRUE(log().Contains("RESENDFAILED-TRACK-HF-EVENT:"));
    EXPECT_GT(Q::RetryWait(), 0.0);
}

// ------------------------------------------------------------ sessions

TEST_F(HollowFenHelperTest, ResumeGapDecidesTheSessionIndex) {
    // The limit lies above 60 seconds: 60 continues the session and 61 starts a new one. A clock
    // set back, here by 30 seconds, also starts a new one, while a gap of 0 does not.
    const struct {
        double gap;
        int increments;
    } cases[] = {{60, 0}, {61, 1}, {-30, 1}, {0, 0}};
    InitClient();
    H::TriggerAppStartEvent();
    EXPECT_EQ(SessionIndex(), 1) << "a first run counts session 1";
    for (const auto& c : cases) {
        rt().clock().Advance(5);
        rt().runtime().SetPaused(true);
        // The index is read after the pause, so the difference measured below comes from the
        // resume alone.
        const int before = SessionIndex();
        const auto pausedAt = rt().clock().UtcNow();
        // The clock is set outright, not advanced, because one of the gaps is negative.
        rt().clock().SetUtc(pausedAt + std::chrono::milliseconds(static_cast<long long>(c.gap * 1000)));
        rt().runtime().SetPaused(false);
        EXPECT_EQ(SessionIndex(), before + c.increments) << "gap " << c.gap;
    }
    EXPECT_TRUE(log().Contains("---------->>>>>TriggerAppStartEvent"));
    EXPECT_TRUE(log().Contains("------------>>>>>>>>>>OnApplicationPause"));
}

TEST_F(HollowFenHelperTest, LoginBackgroundAndSessionRecord) {
    InitClient();
    H::TriggerAppStartEvent();
    // Waiting without frames keeps the clock still, so the durations come out as exactly 0.5 and
    // 42.25. Waiting after each step also fixes the arrival order, which lets the checks below
    // index the logins and backgrounds.
    ASSERT_TRUE(Arrived(1));
    rt().clock().Advance(0.5);
    rt().runtime().SetPaused(true);  // within the first second: no record
    ASSERT_TRUE(Arrived(2));
    rt().clock().Advance(100);
    rt().runtime().SetPaused(false);
    ASSERT_TRUE(Arrived(3));
    rt().clock().Advance(42.25);
    rt().runtime().SetPaused(true);
    // This second pause sends two events at once, a background and a session record, which brings
    // the total from three to five.
    ASSERT_TRUE(Arrived(5));
    EXPECT_EQ(Sorted(track->actions()),
              (std::vector<std::string>{"background", "background", "login", "login", "sessionRecord"}));
    const auto logins = Events("login");
    ASSERT_EQ(logins.size(), 2u);
    EXPECT_EQ(logins[0]["v5"], "") << "the local address is not sent unless switched on";
    EXPECT_EQ(logins[0]["v6"], "1") << "the start-up login";
    EXPECT_EQ(logins[0]["v7"], "1") << "Wi-Fi";
    EXPECT_EQ(logins[1]["v6"], "0");
    const auto backgrounds = Events("background");
    ASSERT_EQ(backgrounds.size(), 2u);
    // The background event carries the exact length of the foreground time, while the session
    // record has whole seconds: 42.25 becomes 42.
    EXPECT_EQ(backgrounds[0]["v1"], "0.5");
    EXPECT_EQ(backgrounds[1]["v1"], "42.25");
    const auto records = Events("sessionRecord");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["v1"], "42");
    // The 100 seconds in the background are over the 60 second limit, so the resume started
    // session 2.
    EXPECT_EQ(records[0]["v2"], "2");
    ASSERT_TRUE(Settle());

    // "SessionOver" reached the disk: the next run reads it.
    const std::string over = PlayerPrefs::GetString(H::SESSION_OVER_KEY, "0");
    EXPECT_NE(over, "0");
    NextRunConfigured();
    EXPECT_EQ(PlayerPrefs::GetString(H::SESSION_OVER_KEY, "0"), over);
}

TEST_F(HollowFenHelperTest, MidnightCutTriggersOnCrossingTheSecond) {
    // The second case starts at 23:59:57.9 and its first frame ends at 00:00:01.6, past both marks
    // at once. The third never lands on a mark either, so a test for equal seconds would not be
    // enough.
    const struct {
        const char* what;
        std::chrono::system_clock::time_point from;
        double step;  // seconds of one frame
    } cases[] = {
        {"one frame per 1/60 s", Utc(2024, 3, 5, 23, 59, 58, 500), 1.0 / 60},
        {"frames that jump over both marks", Utc(2024, 3, 5, 23, 59, 57, 900), 3.7},
        {"frames of 0.9 s", Utc(2024, 3, 5, 23, 59, 57, 950), 0.9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new server for each case sets its request count back to zero, and Configure has to
        // follow so that the client uses the new address.
        track = std::make_unique<TrackServer>();
        Configure();
        // The clock is set before Init, so this jump is not itself taken for a crossing of
        // midnight.
        rt().clock().SetUtc(c.from);
        InitClient();
        const int index = SessionIndex();
        rt().StepSeconds(5, c.step);
        ASSERT_TRUE(WaitRequests(3));
        ASSERT_TRUE(Settle());
        EXPECT_EQ(Sorted(track->actions()), (std::vector<std::string>{"background", "login", "sessionRecord"}));
        EXPECT_EQ(SessionIndex(), index + 1) << "00:00:00 starts a session whatever the gap";
        // Ending the run clears the client for the next case; the settings are made again at the
        // top of the loop.
        NextRun();
    }
}

TEST_F(HollowFenHelperTest, ClockSetBackAcrossMidnightDoesNothing) {
    rt().clock().SetUtc(Utc(2024, 3, 6, 0, 0, 5));
    InitClient();
    // The date changes, but backwards. Three seconds of frames then end at 23:59:53, before either
    // mark, so nothing may be sent.
    rt().clock().SetUtc(Utc(2024, 3, 5, 23, 59, 50));
    rt().StepSeconds(3);
    EXPECT_EQ(track->count(), 0u);
}

TEST_F(HollowFenHelperTest, LocalMidnightFollowsTheTimeZone) {
    rt().clock().SetUtcOffsetMinutes(8 * 60);
    // In UTC these frames run around 16:00, nowhere near midnight, so the events can come only
    // from the local time.
    rt().clock().SetUtc(Utc(2024, 3, 5, 15, 59, 58));  // 23:59:58 at UTC+8
    InitClient();
    rt().StepSeconds(3);
    ASSERT_TRUE(WaitRequests(3));
    EXPECT_EQ(Sorted(track->actions()), (std::vector<std::string>{"background", "login", "sessionRecord"}));
}

// ------------------------------------------------------------ scripts

TEST_F(HollowFenHelperTest, ScriptsInitAndTrackWithMixedParameters) {
    // The script calls Init itself, so the install is marked as reported here instead of by
    // InitClient.
    PlayerPrefs::SetInt(H::kInstallKey, 1);
    PlayerPrefs::SetInt(H::kInstallEventsKey, 1);
    // The nil in the middle of the table must not end the list: it becomes an empty v5 and "y"
    // still arrives as v6. Track without a table is allowed, while a table inside the list raises
    // an error, which pcall turns into false.
    Script(R"(
        local H = VESKO.HollowFenHelper
        H.Init("app1", "k3y")
        H.Level = 4
        H.Track(H.HF_EVENT_LEVELEND, { "x", 12, 2.5, true, nil, "y" })
        H.Track("levelStart")
        appId = H.AppID
        key = tostring(H.AppKey)
        reason = tostring(H.ADS_FAILED.Timeout)
        ok = tostring(pcall(H.Track, "mission", { {} }))
    )");
    EXPECT_EQ(Global("appId"), "app1");
    EXPECT_EQ(Global("key"), "nil") << "the key is not readable";
    EXPECT_EQ(Global("reason"), "4");
    EXPECT_EQ(Global("ok"), "false") << "a table is no parameter";
    ASSERT_TRUE(WaitRequests(2));
    const json e = Events("levelEnd").at(0);
    EXPECT_EQ(e["level"], 4);
    EXPECT_EQ(e["v1"], "x");
    // A whole number from Lua is written without a fraction, "12" and not "12.0".
    EXPECT_EQ(e["v2"], "12");
    EXPECT_EQ(e["v3"], "2.5");
    EXPECT_EQ(e["v4"], "true");
    EXPECT_EQ(e["v5"], "");
    EXPECT_EQ(e["v6"], "y");
    EXPECT_FALSE(Events("levelStart").at(0).contains("v1"));
}

}  // namespace

namespace {

TEST_F(HollowFenHelperTest, EventWhileQuittingIsSentAndWaitedFor) {
    InitClient();
    H::TrackWhileQuitting("gameEnd", {"1.5", "paint", "1"});
    // The count is read without running a frame or waiting, because at quit no further frame may
    // come. The empty queue below shows that the answer was handled before the call returned too.
    ASSERT_EQ(track->count(), 1u) << "sent before the call returned";
    EXPECT_EQ(Events("gameEnd").at(0)["v2"], "paint");
    EXPECT_EQ(Q::Count(), 0);
}

}  // namespace

namespace {

TEST_F(HollowFenHelperTest, DevelopmentBuildAndLocalAddressSettings) {
    // Both switches are set before Init, so they already apply when the first events are built.
    H::IsDevelopmentBuild = true;
    H::ReportLocalAddress = true;
    InitClient();
    H::TriggerAppStartEvent();
    // Two events are expected: the login and the extra "damnit" that comes with a development
    // build.
    ASSERT_TRUE(Arrived(2));
    EXPECT_EQ(Events("damnit").size(), 1u);
    const auto logins = Events("login");
    ASSERT_EQ(logins.size(), 1u);
    // The expected address is looked up with the same helper, with empty text when there is none,
    // so the test also holds on a machine without an IPv4 address.
    EXPECT_EQ(logins[0]["v5"], VESKO::NetWorkUtils::GetIP(VESKO::NetWorkUtils::ADDRESSFAM::IPv4).value_or(""));
    ASSERT_TRUE(Settle());
}

}  // namespace
