/*
 * Turns catalogue JSON into shared records and installs the result as the current catalogue. The
 * load routine tries its sources in order and passes each text to HandleJson, which parses it,
 * replaces Instance and then offers the hot-fix record to the sink or the background downloader.
 * The first text that parses ends the load. The record converters share a few helpers that let
 * absent members keep their defaults, while a value of the wrong kind throws and makes the whole
 * text count as unread.
 */
#include "resources/SummaryModel.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "app/SettingReader.h"
#include "engine/app/Application.h"
#include "engine/core/Runtime.h"
#include "engine/log/Debug.h"
#include "engine/net/WebRequest.h"
#include "engine/prefs/PlayerPrefs.h"
#include "native/KQUtils.h"
#include "resources/BackgroundResManager.h"
#include "resources/SimpleJsonReader.h"

// The catalogue servers of the build (CMake cache variables
// VELOR_SUMMARY_HOST and VELOR_SUMMARY_DEV_HOST).
#ifndef VELOR_SUMMARY_HOST
#define VELOR_SUMMARY_HOST "https://summary.vesko.example"
#endif
#ifndef VELOR_SUMMARY_DEV_HOST
#define VELOR_SUMMARY_DEV_HOST "http://192.168.1.10:1234"
#endif

namespace MainApp {

using Json = nlohmann::ordered_json;
using AssetBundleBrowser::SimpleJsonReader;

std::shared_ptr<SummaryModel> SummaryModel::Instance;
bool SummaryModel::isLoadFinish = false;
SummaryModel::HotfixSink SummaryModel::hotfixSink;
std::string SummaryModel::serverBaseUrlOverride;

namespace {
// The comma expression runs the registration during static initialisation and yields true, so the
// constant exists only to trigger it. A new static of SummaryModel needs a line in this callback,
// or its value outlives a runtime reset.
const bool kResetRegistered = (engine::Runtime::RegisterStaticReset([] {
                                   SummaryModel::Instance.reset();
                                   SummaryModel::isLoadFinish = false;
                                   SummaryModel::serverBaseUrlOverride.clear();
                                   SummaryModel::hotfixSink = nullptr;
                               }),
                               true);

template <typename V>
void Read(const Json& j, const char* member, V& out) {
    SimpleJsonReader::ReadMember(j, member, out);
}

// A nested record: null or missing leaves `out` as it was.
template <typename T>
void ReadRecord(const Json& j, const char* member, std::shared_ptr<T>& out) {
    auto it = j.find(member);
    if (it == j.end() || it->is_null()) return;
    // The record is filled before it is assigned, so a conversion that throws leaves `out` as it
    // was. Members absent from the JSON take the defaults of a fresh T, not the values of the
    // record being replaced.
    auto record = std::make_shared<T>();
    it->get_to(*record);
    out = std::move(record);
}

template <typename T>
void ReadRecordList(const Json& j, const char* member, std::vector<std::shared_ptr<T>>& out) {
    auto it = j.find(member);
    if (it == j.end() || it->is_null()) return;
    std::vector<std::shared_ptr<T>> list;
    // get_ref throws when the member is not an array, which fails the whole parse.
    for (const Json& e : it->get_ref<const Json::array_t&>()) {
        auto record = std::make_shared<T>();
        // A null element becomes a default record instead of a null pointer, so positions are
        // kept: [null, {"version": 2}] gives two records, the first with its defaults.
        if (!e.is_null()) e.get_to(*record);
        list.push_back(std::move(record));
    }
    out = std::move(list);
}

template <typename T>
void ReadRecordMap(const Json& j, const char* member, std::map<std::string, std::shared_ptr<T>>& out) {
    auto it = j.find(member);
    if (it == j.end() || it->is_null()) return;
    std::map<std::string, std::shared_ptr<T>> map;
    // As with lists, a null value still gives its key a default record. The std::map sorts by key,
    // so the file's order of games is not kept here.
    for (const auto& [key, e] : it->get_ref<const Json::object_t&>()) {
        auto record = std::make_shared<T>();
        if (!e.is_null()) e.get_to(*record);
        map[key] = std::move(record);
    }
    out = std::move(map);
}

template <typename T>
Json WriteRecord(const std::shared_ptr<T>& record) {
    // A null pointer is written as JSON null. As a single member that reads back as absent; inside
    // a list or map it reads back as a default record.
    return record ? Json(*record) : Json(nullptr);
}

template <typename T>
Json WriteRecordList(const std::vector<std::shared_ptr<T>>& list) {
    Json a = Json::array();
    for (const auto& e : list) a.push_back(WriteRecord(e));
    return a;
}

template <typename T>
Json WriteRecordMap(const std::map<std::string, std::shared_ptr<T>>& map) {
    Json o = Json::object();
    for (const auto& [key, e] : map) o[key] = WriteRecord(e);
    return o;
}
}  // namespace

// nlohmann finds these converters by argument-dependent lookup, so they must stay in the namespace
// of the record types.
void from_json(const Json& j, IconInfo& v) {
    Read(j, "filename", v.filename);
    Read(j, "version", v.version);
}
// Braced pairs that each start with a string become a JSON object, with its members in the order
// given here.
void to_json(Json& j, const IconInfo& v) { j = Json{{"filename", v.filename}, {"version", v.version}}; }

void from_json(const Json& j, AdPicInfo& v) {
    Read(j, "type", v.type);
    Read(j, "filename", v.filename);
    Read(j, "version", v.version);
    Read(j, "subtype", v.subtype);
}
void to_json(Json& j, const AdPicInfo& v) {
    j = Json{{"type", v.type}, {"filename", v.filename}, {"version", v.version}, {"subtype", v.subtype}};
}

void from_json(const Json& j, BannerInfo& v) {
    Read(j, "app", v.app);
    Read(j, "url_prefix", v.url_prefix);
    Read(j, "filename", v.filename);
    Read(j, "version", v.version);
}
void to_json(Json& j, const BannerInfo& v) {
    j = Json{{"app", v.app}, {"url_prefix", v.url_prefix}, {"filename", v.filename}, {"version", v.version}};
}

void from_json(const Json& j, AppResInfo& v) {
    Read(j, "version", v.version);
    Read(j, "minMainVersion", v.minMainVersion);
    Read(j, "md5_AssetBundle", v.md5_AssetBundle);
    Read(j, "md5_ResourcesManifest_cfg", v.md5_ResourcesManifest_cfg);
    // AppResInfo starts with a default icon, so a game without an "icon" member still has a record
    // to read.
    ReadRecord(j, "icon", v.icon);
    ReadRecordList(j, "adPic", v.adPic);
    Read(j, "url_prefix", v.url_prefix);
    Read(j, "ab_urlprefix", v.ab_urlprefix);
    Read(j, "showName", v.showName);
}
void to_json(Json& j, const AppResInfo& v) {
    j = Json::object();
    j["version"] = v.version;
    j["minMainVersion"] = v.minMainVersion;
    j["md5_AssetBundle"] = v.md5_AssetBundle;
    j["md5_ResourcesManifest_cfg"] = v.md5_ResourcesManifest_cfg;
    j["icon"] = WriteRecord(v.icon);
    j["adPic"] = WriteRecordList(v.adPic);
    j["url_prefix"] = v.url_prefix;
    j["ab_urlprefix"] = v.ab_urlprefix;
    j["showName"] = v.showName;
}

void from_json(const Json& j, MainAppResInfo& v) {
    Read(j, "minVersion", v.minVersion);
    Read(j, "version", v.version);
    Read(j, "md5_AssetBundle", v.md5_AssetBundle);
    Read(j, "md5_ResourcesManifest_cfg", v.md5_ResourcesManifest_cfg);
    Read(j, "url_prefix", v.url_prefix);
    Read(j, "ab_urlprefix", v.ab_urlprefix);
}
void to_json(Json& j, const MainAppResInfo& v) {
    j = Json{{"minVersion", v.minVersion},
             {"version", v.version},
             {"md5_AssetBundle", v.md5_AssetBundle},
             {"md5_ResourcesManifest_cfg", v.md5_ResourcesManifest_cfg},
             {"url_prefix", v.url_prefix},
             {"ab_urlprefix", v.ab_urlprefix}};
}

void from_json(const Json& j, HotfixInfo& v) {
    Read(j, "url", v.url);
    Read(j, "luaCmd", v.luaCmd);
    Read(j, "md5", v.md5);
}
void to_json(Json& j, const HotfixInfo& v) { j = Json{{"url", v.url}, {"luaCmd", v.luaCmd}, {"md5", v.md5}}; }

void from_json(const Json& j, ExtendResInfo& v) {
    Read(j, "url", v.url);
    Read(j, "localPath", v.localPath);
    Read(j, "version", v.version);
    Read(j, "md5", v.md5);
    // Reading goes through an int that starts at the current value, so a missing member keeps it.
    // The range check comes before the cast: 2 becomes Update, while 3 throws, and with it the
    // whole catalogue is refused.
    int type = static_cast<int>(v.updateType);
    Read(j, "updateType", type);
    if (type < 0 || type > 2) throw std::runtime_error("ExtendResInfo.updateType out of range: " + std::to_string(type));
    v.updateType = static_cast<ExtendResInfo::UpdateType>(type);
}
void to_json(Json& j, const ExtendResInfo& v) {
    j = Json{{"url", v.url},
             {"localPath", v.localPath},
             {"version", v.version},
             {"md5", v.md5},
             {"updateType", static_cast<int>(v.updateType)}};
}

void from_json(const Json& j, SummaryModel& v) {
    // find() on a JSON value that is not an object reports nothing found, so without this check a
    // text such as [] or 5 would pass as a catalogue made of defaults.
    if (!j.is_object()) throw std::runtime_error("the catalogue is not a JSON object");
    ReadRecordList(j, "banner", v.banner);
    Read(j, "gamelist", v.gamelist);
    Read(j, "appver", v.appver);
    Read(j, "forceUpdate", v.forceUpdate);
    Read(j, "disableInReview", v.disableInReview);
    Read(j, "upurl", v.upurl);
    Read(j, "img_prefix", v.img_prefix);
    ReadRecord(j, "mainapp", v.mainapp);
    ReadRecordMap(j, "gameconfig", v.gameconfig);
    ReadRecord(j, "hotfixInfo", v.hotfixInfo);
    ReadRecord(j, "extendResInfo", v.extendResInfo);
    Read(j, "otherinfo", v.otherinfo);
    Read(j, "infoVersion", v.infoVersion);
}
void to_json(Json& j, const SummaryModel& v) {
    // ordered_json keeps insertion order, so these assignments fix the order of members in the
    // written text.
    j = Json::object();
    j["banner"] = WriteRecordList(v.banner);
    j["gamelist"] = v.gamelist;
    j["appver"] = v.appver;
    j["forceUpdate"] = v.forceUpdate;
    j["disableInReview"] = v.disableInReview;
    j["upurl"] = v.upurl;
    j["img_prefix"] = v.img_prefix;
    j["mainapp"] = WriteRecord(v.mainapp);
    j["gameconfig"] = WriteRecordMap(v.gameconfig);
    j["hotfixInfo"] = WriteRecord(v.hotfixInfo);
    j["extendResInfo"] = WriteRecord(v.extendResInfo);
    j["otherinfo"] = v.otherinfo;
    j["infoVersion"] = v.infoVersion;
}

bool SummaryModel::DisabledThisInReview(const std::string& featureName) const {
    // This is a plain substring search, not a match on list entries: "shop" is found in
    // "workshop,chat". An empty feature name matches whenever the text is not empty.
    return !disableInReview.empty() && disableInReview.find(featureName) != std::string::npos;
}

bool SummaryModel::IsTrustedAddress(const std::string& url) {
    // Only the address is lower-cased, so the prefixes passed in must already be lower case.
    auto startsWith = [&](std::string_view prefix) {
        if (url.size() < prefix.size()) return false;
        for (std::size_t i = 0; i < prefix.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
        return true;
    };
    if (startsWith("https://")) return url.size() > 8;
    if (!startsWith("http://")) return false;
    // Plain http only to this machine: the host of the authority, after any
    // user part, without the port.
    std::string authority = url.substr(7, url.find_first_of("/?#", 7) - 7);
    if (auto at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
    std::string host;
    // An IPv6 host contains colons itself, so it is cut at the bracket instead of the first colon:
    // "[::1]:8080" gives "[::1]". A missing closing bracket refuses the address.
    if (!authority.empty() && authority[0] == '[') {
        const auto close = authority.find(']');
        if (close == std::string::npos) return false;
        host = authority.substr(0, close + 1);
    } else {
        host = authority.substr(0, authority.find(':'));
    }
    for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The whole host must be equal; a longer name that merely starts with "localhost" does not
    // pass.
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

std::shared_ptr<HotfixInfo> SummaryModel::AcceptedHotfix(const SummaryModel& model, bool fromTrustedServer) {
    const auto& info = model.hotfixInfo;
    // A catalogue without a hot-fix record, or with an empty address, is the ordinary case and
    // returns null without a warning.
    if (!info || info->url.empty()) return nullptr;
    if (!fromTrustedServer) {
        engine::Debug::LogWarning("Hot-fix archive ignored: it did not come from the catalogue server over https: " +
                                  info->url);
        return nullptr;
    }
    if (!IsTrustedAddress(info->url)) {
        engine::Debug::LogWarning("Hot-fix archive ignored: its address is not https: " + info->url);
        return nullptr;
    }
    // Only the form is tested here: 32 hex digits in either case. The comparison with the
    // archive's content is not made in this function.
    const bool md5Ok = info->md5.size() == 32 && std::all_of(info->md5.begin(), info->md5.end(), [](char c) {
                           return std::isxdigit(static_cast<unsigned char>(c)) != 0;
                       });
    if (!md5Ok) {
        engine::Debug::LogWarning("Hot-fix archive ignored: the catalogue gives no MD5 of " + info->url);
        return nullptr;
    }
    return info;
}

bool SummaryModel::HandleJson(const std::string& jsonContent, bool fromTrustedServer) {
    if (jsonContent.empty()) return false;
    // Text that cannot be read returns before any static is touched, so the earlier Instance stays
    // in place.
    auto model = SimpleJsonReader::ReadFromString<SummaryModel>(jsonContent);
    if (!model) return false;
    // Instance is replaced before the hot-fix step, so a sink already sees the new catalogue. Code
    // that still holds the old shared pointer keeps the old records alive.
    Instance = model;
    isLoadFinish = true;
    std::shared_ptr<HotfixInfo> accepted = AcceptedHotfix(*model, fromTrustedServer);
    if (hotfixSink) {
        // The sink gets a borrowed pointer, null when nothing was accepted; it should copy what it
        // needs after returning.
        hotfixSink(accepted.get());
    } else {
        // Every successful parse starts a background run: archives queued
        // earlier go on whichever source this catalogue came from.
        if (accepted) VESKO::BackgroundResManager::AddTask(accepted.get());
        VESKO::BackgroundResManager::Run();
    }
    return true;
}

std::string SummaryModel::ServerBaseUrl() {
    if (!serverBaseUrlOverride.empty()) return serverBaseUrlOverride;
#ifdef NDEBUG
    return VELOR_SUMMARY_HOST;
#else
    // This choice exists only without NDEBUG. With no settings asset the developers' server is
    // used.
    SettingAsset* settings = SettingReader::ScriptableObject();
    if (settings && settings->isUseProductionServerInDebug) return VELOR_SUMMARY_HOST;
    return VELOR_SUMMARY_DEV_HOST;
#endif
}

namespace {
// Query values are escaped: a channel or version name cannot add parameters.
std::string Escape(const std::string& value) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : value) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            // Each byte is escaped on its own, high four bits first: a space (0x20) becomes %20,
            // and a two-byte UTF-8 letter becomes two escapes. The unsigned loop variable keeps
            // bytes above 127 from giving a negative index.
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string LanguageName(const SettingAsset* settings) {
    const engine::SystemLanguage language = settings ? settings->Language : SettingAsset::kDefaultLanguage;
    std::string name(engine::EnumNamesOf<engine::SystemLanguage>().NameOf(static_cast<std::int64_t>(language)));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Every language is reduced to two: an enum name containing "chinese" in any letter case, or
    // else English. The same answer picks the request's language, the storage key and the shipped
    // file.
    return name.find("chinese") != std::string::npos ? "chinese" : "english";
}
}  // namespace

std::string SummaryModel::RequestAddress(const std::string& mainAppName) {
    const std::string base = ServerBaseUrl();
    if (base.empty()) return "";
    SettingAsset* settings = SettingReader::ScriptableObject();
    // The placeholders are filled by position, so arguments and text must change together. The
    // language needs no escaping, being one of two fixed words; t is 1 only when settings exist
    // and IsStaging is on.
    return engine::Debug::Format("{0}/summary?p={1}&a={2}&lang={3}&channel={4}&v={5}&t={6}", base, "android",
                                 Escape(mainAppName), LanguageName(settings), Escape(KQUtils::GetChannelName()),
                                 Escape(KQUtils::GetThisAppVerName()),
                                 settings && settings->IsStaging ? "1" : "0");
}

// The name is taken by value because the coroutine keeps its own copy across the suspension; a
// reference could outlive the caller's string.
engine::Routine SummaryModel::Load(std::string mainAppName) {
    using engine::Debug;
    SettingAsset* settings = SettingReader::ScriptableObject();
    const bool chinese = LanguageName(settings) == "chinese";
    const std::string key = chinese ? "summaryJson_zh" : "summaryJson_en";
    // Without a settings asset the server is skipped and stored copies are allowed. With
    // IsNeedHotFix off, stored copies are skipped but the server and the shipped files are still
    // tried.
    const bool usingServer = settings && settings->IsUsingServer;
    const bool storedCopies = settings ? settings->IsNeedHotFix : true;
    const std::string address = RequestAddress(mainAppName);

    if (!address.empty() && usingServer &&
        engine::Application::internetReachability() != engine::NetworkReachability::NotReachable) {
        Debug::Log("REQUEST: " + address);
        auto request = engine::WebRequest::Get(address);
        request->set_timeout(5);
        co_yield request->SendWebRequest();
        // The reply stays empty after a failed request, and HandleJson refuses empty text, so
        // network errors and unreadable replies take the same path to the fallbacks.
        std::string reply;
        if (request->result() != engine::WebRequestResult::Success) {
            Debug::LogError(request->error() + " url:" + address);
        } else {
            reply = request->downloadHandler()->text();
        }
        if (HandleJson(reply, IsTrustedAddress(address))) {
            // The reply is stored only after it has parsed, so a bad one never overwrites the last
            // good copy for this language.
            engine::PlayerPrefs::SetString(key, reply);
            co_return;
        }
        Debug::LogWarning("->" + address + "\n<-" + reply + "\n从网络下载数据失败，接下来尝试[" + key + "] PlayPrefs数据");
    } else {
        Debug::LogWarning("尝试 [" + key + "] PlayPrefs数据");
    }

    std::string text = engine::PlayerPrefs::GetString(key, "");
    // The second argument is left at false here and below: a stored or shipped catalogue is
    // installed, but its hot-fix record is not accepted.
    if (storedCopies && HandleJson(text)) co_return;
    Debug::LogWarning("<-" + text + "\n从PlayPrefs读取失败，接下来尝试 [summaryJson] 读取PlayPrefs");
    // The key without a language suffix is only read in this routine, never written.
    text = engine::PlayerPrefs::GetString("summaryJson", "");
    if (storedCopies && HandleJson(text)) co_return;

    const std::string file = chinese ? "summary_zh.json" : "summary_en.json";
    Debug::LogWarning("<-" + text + "\n从PlayPrefs读取失败，接下来尝试本地StreamingAssets -> " + file);
    // The shipped file for the language comes first, then the general one.
    text = KQUtils::ReadStreamingAssetsFileAllText(file);
    if (HandleJson(text)) co_return;
    Debug::LogWarning("<-" + text + "\n从StreamingAssets读取失败，接下来尝试本地StreamingAssets [summary.json]");
    text = KQUtils::ReadStreamingAssetsFileAllText("summary.json");
    if (HandleJson(text)) co_return;

    Debug::LogError("No Summary GameInfo!");
    // The flag goes up even though nothing was loaded, so code waiting for the load can go on.
    // Instance is left as it was, perhaps null, and must be checked separately.
    isLoadFinish = true;
}

}  // namespace MainApp
