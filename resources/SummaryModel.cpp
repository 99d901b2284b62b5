#include "resources/SummaryModel.h"

#include "engine/core/Runtime.h"
#include "resources/SimpleJsonReader.h"

namespace MainApp {

using Json = nlohmann::ordered_json;
using AssetBundleBrowser::SimpleJsonReader;

std::shared_ptr<SummaryModel> SummaryModel::Instance;
bool SummaryModel::isLoadFinish = false;
SummaryModel::HotfixSink SummaryModel::hotfixSink;

namespace {
const bool kResetRegistered = (engine::Runtime::RegisterStaticReset([] {
                                   SummaryModel::Instance.reset();
                                   SummaryModel::isLoadFinish = false;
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
    auto record = std::make_shared<T>();
    it->get_to(*record);
    out = std::move(record);
}

template <typename T>
void ReadRecordList(const Json& j, const char* member, std::vector<std::shared_ptr<T>>& out) {
    auto it = j.find(member);
    if (it == j.end() || it->is_null()) return;
    std::vector<std::shared_ptr<T>> list;
    for (const Json& e : it->get_ref<const Json::array_t&>()) {
        auto record = std::make_shared<T>();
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
    for (const auto& [key, e] : it->get_ref<const Json::object_t&>()) {
        auto record = std::make_shared<T>();
        if (!e.is_null()) e.get_to(*record);
        map[key] = std::move(record);
    }
    out = std::move(map);
}

template <typename T>
Json WriteRecord(const std::shared_ptr<T>& record) {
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

void from_json(const Json& j, IconInfo& v) {
    Read(j, "filename", v.filename);
    Read(j, "version", v.version);
}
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
    return !disableInReview.empty() && disableInReview.find(featureName) != std::string::npos;
}

bool SummaryModel::HandleJson(const std::string& jsonContent, bool fromServer) {
    if (jsonContent.empty()) return false;
    auto model = SimpleJsonReader::ReadFromString<SummaryModel>(jsonContent);
    if (!model) return false;
    Instance = model;
    isLoadFinish = true;
    if (fromServer && model->hotfixInfo && hotfixSink) hotfixSink(*model->hotfixInfo);
    return true;
}

engine::Routine SummaryModel::Load(std::string mainAppName) {
    (void)mainAppName;
    co_return;
}

}  // namespace MainApp
