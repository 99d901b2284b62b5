#pragma once
// Global constants: shared waits, cache age, the download speed limit, the
// promotion service's addresses and report words, store pages, and two
// small helpers.
//
// The service hosts and store pages are settings of the build (CMake cache
// variables VELOR_PROMOTE_HOST, VELOR_MOREGAME_HOST, VELOR_REPORT_HOST,
// VELOR_STORE_IOS, VELOR_STORE_IOS_EDU, VELOR_STORE_ANDROID).
#include <cstdint>
#include <string>

#include "engine/core/Coroutine.h"

class G {
public:
    // Waits shared by every routine that waits that long.
    static inline const engine::WaitForSeconds QuarterSeconds{0.25f};
    static inline const engine::WaitForSeconds HalfSeconds{0.5f};
    static inline const engine::WaitForSeconds OneSecond{1.0f};
    static inline const engine::WaitForSeconds TwoSeconds{2.0f};
    static inline const engine::WaitForSeconds ThreeSeconds{3.0f};
    static inline const engine::WaitForSeconds FiveSeconds{5.0f};
    static inline const engine::WaitForSeconds TenSeconds{10.0f};

    // The resumable download's speed limit, kilobytes per second.
    static constexpr std::int64_t SPEED_LIMITATION = 400;
    // Hours up to which a cached file counts as valid.
    static constexpr int CACHE_DATA_HOURS = 24;

    static const std::string BASE_PROMOTE_URL;    // promotion service + "/promote_app"
    static const std::string BASE_URL;            // more-games service
    static const std::string AD_URL_INTERSITIAL;  // promotion service + "/promote_app/cross/ad_info/v1"
    static const std::string AD_ICON_ENTRY_URL;   // promotion service + "/promote_app/more/icon_info/v1"
    static const std::string AD_URL_MANAGE_INFO;  // more-games service + "/moregame_manage/app/an/ad_manage_info/v0827"
    static const std::string REPORT_BASE_URL;     // report service + "/v2"
    static const std::string REPORT_URL_AD;       // report service + "/v2/promo"

    // The promotion service's report words.
    static constexpr const char* AD_ACTION_GET = "get";
    static constexpr const char* AD_ACTION_BUFFER = "buffer";
    static constexpr const char* AD_ACTION_SHOW = "show";
    static constexpr const char* AD_ACTION_CLICK = "click";
    static constexpr const char* AD_ACTION_INSTALL = "install";
    static constexpr const char* GAME_ACTION_LAUNCH = "launch";
    static constexpr const char* GAME_ACTION_INSTALL = "install";
    static constexpr const char* GAME_ACTION_ACTIVE = "active";
    static constexpr const char* GAME_ACTION_SESSION_IN = "sessionIn";
    static constexpr const char* GAME_ACTION_SESSION_OUT = "sessionOut";
    static constexpr const char* AD_SOURCE_INNER = "inner";
    static constexpr const char* AD_SOURCE_OUTER = "outer";
    static constexpr const char* AD_SOURCE_MOREGAME = "moregame";
    static constexpr const char* AD_SHOW_TYPE_SPLASH = "splash";
    static constexpr const char* AD_SHOW_TYPE_BANNER = "banner";
    static constexpr const char* AD_SHOW_TYPE_INTER = "inter";
    static constexpr const char* AD_SHOW_TYPE_VIDEO = "video";
    static constexpr const char* AD_SHOW_TYPE_FLOAT = "float";
    static constexpr const char* AD_SHOW_TYPE_MOREGAME_BUTTON_MAIN_ENTRY = "moregame_butt_main_entry";
    static constexpr const char* AD_SHOW_TYPE_MOREGAME_BUTTON_GAME_OWN = "moregame_butt_game_own";
    static constexpr const char* AD_SHOW_TYPE_MOREGAME_PROMOTION = "moregame_promotion";

    // The maker's developer pages in the iOS store (normal and educational
    // edition).
    static const std::string DEFAULT_URL_IOS;
    static const std::string DEFAULT_URL_IOS_EDU;

    // The maker's store page on Android: the developer page when the
    // distribution channel is "google" (any case), else
    // "market://details?id=" + the application's package id.
    static std::string DEFAULT_URL_ANDROID();

    // True when the file exists and was last written at most
    // CACHE_DATA_HOURS ago by the runtime's clock.
    static bool IsCacheValid(const std::string& path);
    // Today's local date by the runtime's clock, "2025-3-7" (no zero padding).
    static std::string GetDateString();
};
