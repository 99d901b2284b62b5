/*
 * Builds the service addresses and store pages from host settings fixed at compile time, and adds
 * helpers that work out their answer at each call. The Android store page depends on the channel
 * name and package id, which are asked for at run time. The cache check and the date string both
 * read engine::Clock::Current(), so they follow the same clock.
 */
#include "app/G.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "engine/time/Clock.h"
#include "native/KQUtils.h"

// Settings of the build (see the top-level CMakeLists.txt).
#ifndef VELOR_PROMOTE_HOST
#define VELOR_PROMOTE_HOST "http://promote.vesko.example"
#endif
#ifndef VELOR_MOREGAME_HOST
#define VELOR_MOREGAME_HOST "http://moregame.vesko.example"
#endif
#ifndef VELOR_REPORT_HOST
#define VELOR_REPORT_HOST "http://report.vesko.example"
#endif
#ifndef VELOR_STORE_IOS
#define VELOR_STORE_IOS "https://apps.apple.com/developer/vesko/id0000000001"
#endif
#ifndef VELOR_STORE_IOS_EDU
#define VELOR_STORE_IOS_EDU "https://apps.apple.com/developer/vesko-education/id0000000002"
#endif
#ifndef VELOR_STORE_ANDROID
#define VELOR_STORE_ANDROID "https://play.google.com/store/apps/dev?id=0000000000000000001"
#endif

// The paths are joined to the hosts as adjacent literals, so each host setting must be a quoted
// string, without a trailing "/" since the paths bring their own.
const std::string G::BASE_PROMOTE_URL = VELOR_PROMOTE_HOST "/promote_app";
const std::string G::BASE_URL = VELOR_MOREGAME_HOST;
const std::string G::AD_URL_INTERSITIAL = VELOR_PROMOTE_HOST "/promote_app/cross/ad_info/v1";
const std::string G::AD_ICON_ENTRY_URL = VELOR_PROMOTE_HOST "/promote_app/more/icon_info/v1";
const std::string G::AD_URL_MANAGE_INFO = VELOR_MOREGAME_HOST "/moregame_manage/app/an/ad_manage_info/v0827";
const std::string G::REPORT_BASE_URL = VELOR_REPORT_HOST "/v2";
const std::string G::REPORT_URL_AD = VELOR_REPORT_HOST "/v2/promo";
const std::string G::DEFAULT_URL_IOS = VELOR_STORE_IOS;
const std::string G::DEFAULT_URL_IOS_EDU = VELOR_STORE_IOS_EDU;

std::string G::DEFAULT_URL_ANDROID() {
    std::string channel = KQUtils::GetChannelName();
    // Lowers ASCII letters only, so "Google" and "GOOGLE" both match "google" whatever the locale.
    for (char& c : channel)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (channel == "google") return VELOR_STORE_ANDROID;
    return "market://details?id=" + KQUtils::GetAppBundleID();
}

bool G::IsCacheValid(const std::string& path) {
    std::error_code ec;
    // A folder is no cached file.
    if (!std::filesystem::is_regular_file(path, ec) || ec) return false;
    const auto written = std::filesystem::last_write_time(path, ec);
    if (ec) return false;
    const auto writtenUtc = std::chrono::file_clock::to_sys(written);
    const auto age = engine::Clock::Current().UtcNow() - writtenUtc;
    // The limit itself still counts: a file written exactly 24 hours ago is valid, one second more
    // is not.
    return age <= std::chrono::hours(CACHE_DATA_HOURS);
}

// Unpadded numbers do not sort by date as text: "2025-10-1" comes before "2025-9-1".
std::string G::GetDateString() {
    const engine::DateTime now = engine::LocalNow(engine::Clock::Current());
    return std::to_string(now.year) + "-" + std::to_string(now.month) + "-" + std::to_string(now.day);
}
