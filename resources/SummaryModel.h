#pragma once
// The catalogue: the server's description of the games on offer, of the
// main application, of its banners and feature flags, and the hot-fix and
// extended-resource records. Instance is the current one (null until a load
// succeeds); its records are plain shared values that scripts read.
//
//   engine::StartRoutine(SummaryModel::Load("mainapp"));   // server, stored copies, shipped files
//   if (SummaryModel::isLoadFinish && SummaryModel::Instance) ...
//
// JSON member names are the field names; unknown members are ignored and a
// missing (or null) member keeps its default. Strings the JSON leaves out
// are empty.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/Coroutine.h"
#include "engine/core/EnumNames.h"

namespace MainApp {

// A game's icon picture.
class IconInfo {
public:
    std::string filename;
    std::int64_t version = 0;  // newer is larger
};

// One ad picture of a game.
class AdPicInfo {
public:
    std::string type = "image";  // "image" or "video"; only pictures are fetched
    std::string filename;
    std::int64_t version = 0;
    std::string subtype;  // group name: pictures are fetched and looked up per subtype
};

// A banner picture of an app (catalogue and local record alike).
class BannerInfo {
public:
    std::string app;  // key of the local banner table and name of its cache folder
    std::string url_prefix;
    std::string filename;
    std::int32_t version = 0;
};

// The catalogue's record of one game.
class AppResInfo {
public:
    std::int64_t version = 0;  // the pack's current version
    std::string minMainVersion;
    std::string md5_AssetBundle;            // hex MD5 of the pack's "AssetBundle"
    std::string md5_ResourcesManifest_cfg;  // hex MD5 of its "ResourcesManifest.cfg"
    std::shared_ptr<IconInfo> icon = std::make_shared<IconInfo>();
    std::vector<std::shared_ptr<AdPicInfo>> adPic;  // catalogue order
    std::string url_prefix;                         // address prefix of the game's pictures
    std::string ab_urlprefix;
    std::string showName;
};

// The catalogue's record of the main application.
class MainAppResInfo {
public:
    std::string minVersion;
    std::int64_t version = 0;
    std::string md5_AssetBundle;
    std::string md5_ResourcesManifest_cfg;
    std::string url_prefix;
    std::string ab_urlprefix;
};

// A hot-fix archive: the full address of a zip file and the Lua text run
// once it is deployed.
class HotfixInfo {
public:
    std::string url;
    std::string luaCmd;
    // Hex MD5 of the archive. Archives are only deployed when it matches,
    // so a record without one is never queued.
    std::string md5;
};

// An extended resource downloaded to a local path on request.
class ExtendResInfo {
public:
    enum class UpdateType { None = 0, Delete = 1, Update = 2 };

    std::string url;
    std::string localPath;
    std::int64_t version = 0;
    std::string md5;
    UpdateType updateType = UpdateType::None;  // stored as its integer
};

VELOR_ENUM_NAMES(ExtendResInfo::UpdateType, "MainApp.ExtendResInfo.UpdateType",
                 {"None", ExtendResInfo::UpdateType::None}, {"Delete", ExtendResInfo::UpdateType::Delete},
                 {"Update", ExtendResInfo::UpdateType::Update})

class SummaryModel {
public:
    std::vector<std::shared_ptr<BannerInfo>> banner;
    std::vector<std::string> gamelist;
    std::string appver;
    int forceUpdate = 0;
    std::string disableInReview;  // text naming the features hidden in review
    std::string upurl;
    std::string img_prefix;
    std::shared_ptr<MainAppResInfo> mainapp;
    // Game folder name -> its record.
    std::map<std::string, std::shared_ptr<AppResInfo>> gameconfig;
    std::shared_ptr<HotfixInfo> hotfixInfo;        // null: none
    std::shared_ptr<ExtendResInfo> extendResInfo;  // null: none
    std::string otherinfo;
    std::int64_t infoVersion = 0;

    static std::shared_ptr<SummaryModel> Instance;
    // True once a load succeeded or every source failed; never reset by a load.
    static bool isLoadFinish;

    // The load routine: the catalogue server, then the stored copies, then
    // the shipped files; the caller starts it. Only the server's reply is
    // stored (under "summaryJson_zh" or "summaryJson_en").
    static engine::Routine Load(std::string mainAppName);
    // Parses catalogue text and installs it as Instance; false for empty or
    // bad text. `fromTrustedServer`: the text was just fetched from the
    // catalogue server over a trusted address (IsTrustedAddress); only such a
    // catalogue hands its hot-fix record on.
    static bool HandleJson(const std::string& jsonContent, bool fromTrustedServer = false);

    // True when disableInReview contains the name (ordinal, case-sensitive).
    bool DisabledThisInReview(const std::string& featureName) const;

    // Every successful parse hands the catalogue's hot-fix record, when it
    // is accepted (see AcceptedHotfix), to BackgroundResManager::AddTask and
    // then starts BackgroundResManager::Run. A sink, when set, hears the
    // accepted record (or null) instead (tools and tests).
    using HotfixSink = std::function<void(const HotfixInfo* accepted)>;
    static HotfixSink hotfixSink;

    // The hot-fix record of a parsed catalogue that may be queued, or null
    // (with a warning): the catalogue came from the trusted server, the
    // archive's address is trusted too and the record carries a 32-digit
    // hexadecimal MD5 for the archive to be checked against.
    static std::shared_ptr<HotfixInfo> AcceptedHotfix(const SummaryModel& model, bool fromTrustedServer);
    // https, or plain http to this machine (127.0.0.1, localhost, [::1]).
    static bool IsTrustedAddress(const std::string& url);

    // The catalogue server's base address: the build's server, or in a debug
    // build whose settings leave isUseProductionServerInDebug off the
    // developers' one; a non-empty serverBaseUrlOverride (tests, tools) wins.
    static std::string ServerBaseUrl();
    static std::string serverBaseUrlOverride;
    // The request address for this main application ("" without a server).
    static std::string RequestAddress(const std::string& mainAppName);
};

void from_json(const nlohmann::ordered_json& j, IconInfo& v);
void to_json(nlohmann::ordered_json& j, const IconInfo& v);
void from_json(const nlohmann::ordered_json& j, AdPicInfo& v);
void to_json(nlohmann::ordered_json& j, const AdPicInfo& v);
void from_json(const nlohmann::ordered_json& j, BannerInfo& v);
void to_json(nlohmann::ordered_json& j, const BannerInfo& v);
void from_json(const nlohmann::ordered_json& j, AppResInfo& v);
void to_json(nlohmann::ordered_json& j, const AppResInfo& v);
void from_json(const nlohmann::ordered_json& j, MainAppResInfo& v);
void to_json(nlohmann::ordered_json& j, const MainAppResInfo& v);
void from_json(const nlohmann::ordered_json& j, HotfixInfo& v);
void to_json(nlohmann::ordered_json& j, const HotfixInfo& v);
void from_json(const nlohmann::ordered_json& j, ExtendResInfo& v);
void to_json(nlohmann::ordered_json& j, const ExtendResInfo& v);
void from_json(const nlohmann::ordered_json& j, SummaryModel& v);
void to_json(nlohmann::ordered_json& j, const SummaryModel& v);

}  // namespace MainApp
