// Global constants, the cache-age test, the date string and the Android
// store page.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/G.h"
#include "app/GameConfigPath.h"
#include "engine/app/Application.h"
#include "engine/time/Clock.h"
#include "native/KQUtils.h"
#include "support/RuntimeTest.h"

using namespace engine;
namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

// The developer page the build was configured with.
const std::string G_STORE_ANDROID = VELOR_STORE_ANDROID;

class GTest : public RuntimeTest {
protected:
    // A file last written `age` before the runtime's clock says it is now.
    fs::path FileOfAge(const std::string& name, system_clock::duration age) {
        const fs::path file = rt().root() / name;
        std::ofstream(file) << "cached";
        // The stamp has to follow the write, since writing sets the file's time to the machine's
        // own. from_sys converts because the file clock may count from another epoch than the
        // system clock. With the runtime's clock at 10:00 on 7 March and an age of 25h, the file
        // is stamped 09:00 on 6 March.
        fs::last_write_time(file, file_clock::from_sys(rt().clock().UtcNow() - age));
        return file;
    }
};

TEST_F(GTest, CacheCountsAsValidUpTo24Hours) {
    // Pins the clock before any file is stamped, because FileOfAge counts back from it. The cases
    // close in on the limit from both sides: 24h + 1s is too old, 24h - 1s is still valid.
    rt().clock().SetUtc(sys_days{2025y / 3 / 7} + 10h);
    const struct {
        const char* name;
        std::optional<system_clock::duration> age;  // none: no file
        bool valid;
    } cases[] = {
        {"missing file", std::nullopt, false},
        {"written 25 hours ago", 25h, false},
        {"written a second over 24 hours ago", 24h + 1s, false},
        {"written a second under 24 hours ago", 24h - 1s, true},
        {"written 23 hours ago", 23h, true},
        {"written just now", 0s, true},
    };
    // Numbers the files so that each case with an age gets a file of its own.
    int n = 0;
    for (const auto& c : cases) {
        const std::string path = c.age ? FileOfAge("cached" + std::to_string(n++) + ".bin", *c.age).string()
                                       : (rt().root() / "nothing-here").string();
        EXPECT_EQ(G::IsCacheValid(path), c.valid) << c.name;
    }
    EXPECT_FALSE(G::IsCacheValid(rt().root().string() + "/")) << "a folder's age is no cache either way";
}

TEST_F(GTest, CacheAgeFollowsTheRuntimesClock) {
    rt().clock().SetUtc(sys_days{2025y / 3 / 7} + 10h);
    const std::string file = FileOfAge("cached.bin", 1h).string();
    EXPECT_TRUE(G::IsCacheValid(file));
    // The file is already an hour old, so 23 hours and one second more make it 24h 1s, just past
    // the limit. Its stamp is untouched: moving the clock alone must make it stale.
    rt().clock().Advance(23.0 * 3600 + 1);
    EXPECT_FALSE(G::IsCacheValid(file));
}

TEST_F(GTest, DateStringIsTheLocalDateWithoutPadding) {
    const struct {
        system_clock::time_point utc;
        int offsetMinutes;
        const char* want;
    } cases[] = {
        {sys_days{2025y / 3 / 7} + 12h, 0, "2025-3-7"},
        {sys_days{2025y / 3 / 6} + 20h, 8 * 60, "2025-3-7"},   // already the 7th in UTC+8
        {sys_days{2025y / 3 / 7} + 2h, -5 * 60, "2025-3-6"},   // still the 6th in UTC-5
        {sys_days{2024y / 12 / 31} + 23h, 0, "2024-12-31"},
        {sys_days{2026y / 1 / 1}, 0, "2026-1-1"},
    };
    for (const auto& c : cases) {
        rt().clock().SetUtc(c.utc);
        // Time and offset are both set on each pass, so no case inherits the offset of the one
        // before. 20:00 UTC on the 6th plus 480 minutes is 04:00 on the 7th; 02:00 on the 7th
        // minus 300 minutes is 21:00 on the 6th.
        rt().clock().SetUtcOffsetMinutes(c.offsetMinutes);
        EXPECT_EQ(G::GetDateString(), c.want);
    }
}

// The channel match ignores case but needs the whole name: google and GOOGLE lead to the developer
// page, GOOGLE_PLAY does not. The other channels, the empty one included, get a market address
// that carries the package name.
TEST_F(GTest, AndroidStorePageDependsOnTheChannel) {
    const std::string market = "market://details?id=com.vesko.paint";
    const struct {
        const char* channel;
        bool developerPage;
    } cases[] = {{"google", true}, {"Google", true}, {"GOOGLE", true},
                 {"GOOGLE_PLAY", false}, {"HUAWEI", false}, {"", false}};
    for (const auto& c : cases) {
        // A fresh native side each time: the channel name is not cached across it.
        const std::string channel = c.channel;
        // The handler holds its own copy of the channel, so it does not depend on this pass's
        // local variable. It answers by action code and ignores its other arguments.
        KQUtils::SetNativeReply([channel](const std::string&, const std::string&, int action,
                                          const std::string&) -> std::optional<std::string> {
            if (action == KQUtils::_ACTION_RETSTR_GET_VESKO_CHANNEL_NAME) return channel;
            if (action == KQUtils::_ACTION_RETSTR_GET_ANDROID_PACKAGENAME) return "com.vesko.paint";
            return std::string();
        });
        const std::string url = G::DEFAULT_URL_ANDROID();
        if (c.developerPage) {
            EXPECT_EQ(url, G_STORE_ANDROID) << c.channel;
        } else {
            EXPECT_EQ(url, market) << c.channel;
        }
    }
}

TEST(GConstants, HoldTheirValues) {
    EXPECT_EQ(G::SPEED_LIMITATION, 400);
    // EXPECT_EQ compares values and would accept 400 in another integer type, so the type is
    // checked at compile time.
    static_assert(std::is_same_v<decltype(G::SPEED_LIMITATION), const std::int64_t>);
    EXPECT_EQ(G::CACHE_DATA_HOURS, 24);
    const struct {
        const WaitForSeconds& wait;
        float seconds;
    } waits[] = {{G::QuarterSeconds, 0.25f}, {G::HalfSeconds, 0.5f}, {G::OneSecond, 1},  {G::TwoSeconds, 2},
                 {G::ThreeSeconds, 3},       {G::FiveSeconds, 5},    {G::TenSeconds, 10}};
    // Exact float comparison works here because 0.25, 0.5 and small whole numbers have exact
    // binary forms.
    for (const auto& w : waits) EXPECT_EQ(w.wait.seconds, w.seconds);

    const struct {
        const std::string& url;
        const std::string& base;
        const char* path;
    } urls[] = {
        {G::AD_URL_INTERSITIAL, G::BASE_PROMOTE_URL, "/cross/ad_info/v1"},
        {G::AD_ICON_ENTRY_URL, G::BASE_PROMOTE_URL, "/more/icon_info/v1"},
        {G::AD_URL_MANAGE_INFO, G::BASE_URL, "/moregame_manage/app/an/ad_manage_info/v0827"},
        {G::REPORT_URL_AD, G::REPORT_BASE_URL, "/promo"},
    };
    for (const auto& u : urls) EXPECT_EQ(u.url, u.base + u.path);
    EXPECT_TRUE(G::BASE_PROMOTE_URL.ends_with("/promote_app"));
    EXPECT_TRUE(G::REPORT_BASE_URL.ends_with("/v2"));
    for (const std::string* u : {&G::BASE_PROMOTE_URL, &G::BASE_URL, &G::REPORT_BASE_URL})
        EXPECT_TRUE(u->starts_with("http://")) << *u;

    EXPECT_STREQ(G::AD_SHOW_TYPE_MOREGAME_BUTTON_MAIN_ENTRY, "moregame_butt_main_entry");
    EXPECT_STREQ(G::GAME_ACTION_SESSION_OUT, "sessionOut");
    EXPECT_STREQ(GameConfigPath::UIROOT, "UI/UI Root");
    EXPECT_EQ(GameConfigPath::UICAMERADEPTH, 1);
}

}  // namespace
