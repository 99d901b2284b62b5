/*
 * Keeps a local JSON record of games, banners and app state, downloads their pictures and loads
 * them as textures. Load reads the record once and Instance hands out that same shared object. The
 * download routines compare it with the catalogue in SummaryModel::Instance, store files in the
 * GamePath folders, and save after a complete run. The texture getters build a path from the
 * recorded file name and leave decoding and caching to LoadPicture. A recorded version moves up
 * only after a successful download, so an interrupted update still looks outdated to the next run.
 */
#include "resources/LocalGameStateInfo.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <system_error>

#include "engine/app/Application.h"
#include "engine/core/Runtime.h"
#include "engine/log/Debug.h"
#include "resources/GamePath.h"
#include "resources/SimpleJsonReader.h"
#include "resources/WebRequestDownload.h"

namespace MainApp {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using AssetBundleBrowser::SimpleJsonReader;
using AssetBundleBrowser::SimpleJsonWriter;
using AssetBundleBrowser::WebRequestDownload;
using engine::Debug;

namespace {

// The one record of the process, filled by Load; after a static reset the next Load reads the file
// again.
std::shared_ptr<LocalGameStateInfo> s_instance;
// The comma expression exists to run the registration during static initialization; the constant
// itself just holds true.
const bool kResetRegistered = (engine::Runtime::RegisterStaticReset([] { s_instance.reset(); }), true);

// Pictures narrower or lower than this are damaged downloads.
constexpr int kMinPictureSize = 64;

template <typename V>
void Read(const Json& j, const char* member, V& out) {
    SimpleJsonReader::ReadMember(j, member, out);
}

// A JSON null becomes a default record, not a null pointer, so entries read from the file can be
// used without a null check.
template <typename T>
std::shared_ptr<T> ReadShared(const Json& e) {
    auto record = std::make_shared<T>();
    if (!e.is_null()) e.get_to(*record);
    return record;
}

// A null pointer is written as JSON null; inside the tables and adPic, ReadShared turns it into a
// default record on the next load.
template <typename T>
Json Write(const std::shared_ptr<T>& record) {
    return record ? Json(*record) : Json(nullptr);
}

// The error_code overload makes an unreadable path count as no file instead of throwing.
bool IsFile(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

// Answers an empty string and sets out when the game is found; otherwise answers the error text
// and leaves out untouched. Callers test the text, not the pointer.
std::string GetCatalogueRecord(const std::string& gameName, const char* what, std::shared_ptr<AppResInfo>& out) {
    const auto catalogue = SummaryModel::Instance;
    if (!catalogue) return std::string(what) + ": no catalogue is loaded (game '" + gameName + "')";
    auto it = catalogue->gameconfig.find(gameName);
    if (it == catalogue->gameconfig.end() || !it->second)
        return std::string(what) + ": the catalogue has no game '" + gameName + "'";
    out = it->second;
    return "";
}

// A server file name stored in a cache folder: one plain name.
bool CheckFileName(const std::string& name, const std::string& what) {
    if (GamePath::IsSafeName(name)) return true;
    Debug::LogError(what + ": refused the file name '" + name + "'");
    return false;
}

}  // namespace

// ---------------------------------------------------------------- JSON

void from_json(const Json& j, MainAppStateInfo& v) {
    Read(j, "minVersion", v.minVersion);
    Read(j, "version", v.version);
}
void to_json(Json& j, const MainAppStateInfo& v) { j = Json{{"minVersion", v.minVersion}, {"version", v.version}}; }

void from_json(const Json& j, GameStateInfo& v) {
    Read(j, "gameName", v.gameName);
    Read(j, "gameState", v.gameState);
    Read(j, "isNewGame", v.isNewGame);
    Read(j, "showName", v.showName);
    Read(j, "version", v.version);
    // A missing or null member keeps what v already holds.
    if (auto it = j.find("iconInfo"); it != j.end() && !it->is_null()) v.iconInfo = ReadShared<IconInfo>(*it);
    if (auto it = j.find("adPic"); it != j.end() && !it->is_null()) {
        v.adPic.clear();
        // get_ref throws when adPic is not an array; during Load that exception makes the whole
        // file count as damaged.
        for (const Json& e : it->get_ref<const Json::array_t&>()) v.adPic.push_back(ReadShared<AdPicInfo>(e));
    }
}
void to_json(Json& j, const GameStateInfo& v) {
    j = Json::object();
    j["gameName"] = v.gameName;
    j["gameState"] = v.gameState;
    j["isNewGame"] = v.isNewGame;
    j["showName"] = v.showName;
    j["version"] = v.version;
    j["iconInfo"] = Write(v.iconInfo);
    Json pics = Json::array();
    for (const auto& p : v.adPic) pics.push_back(Write(p));
    j["adPic"] = std::move(pics);
}

void from_json(const Json& j, LocalGameStateInfo& v) {
    // Text such as "[]" is valid JSON but no record; throwing here sends it to the same catch in
    // Load as a syntax error.
    if (!j.is_object()) throw std::runtime_error("the local game record is not a JSON object");
    if (auto it = j.find("mLocalGameStateInfo"); it != j.end() && !it->is_null()) {
        v.mLocalGameStateInfo.clear();
        // get_ref demands an object here, so a table of another type throws instead of being read
        // as empty.
        for (const auto& [name, e] : it->get_ref<const Json::object_t&>())
            v.mLocalGameStateInfo[name] = ReadShared<GameStateInfo>(e);
    }
    if (auto it = j.find("mLocalBannerInfoDic"); it != j.end() && !it->is_null()) {
        v.mLocalBannerInfoDic.clear();
        for (const auto& [name, e] : it->get_ref<const Json::object_t&>())
            v.mLocalBannerInfoDic[name] = ReadShared<BannerInfo>(e);
    }
    if (auto it = j.find("mLocalMainAppStateInfo"); it != j.end() && !it->is_null())
        v.mLocalMainAppStateInfo = ReadShared<MainAppStateInfo>(*it);
    Read(j, "MainResourcesManifest", v.MainResourcesManifest);
    Read(j, "SugGameResourcesManifest", v.SugGameResourcesManifest);
    Read(j, "ResAssetBundleInfo", v.ResAssetBundleInfo);
}
// The member names have to stay equal to those in from_json, or saved data is not found again on
// the next load.
void to_json(Json& j, const LocalGameStateInfo& v) {
    j = Json::object();
    Json games = Json::object();
    for (const auto& [name, e] : v.mLocalGameStateInfo) games[name] = Write(e);
    j["mLocalGameStateInfo"] = std::move(games);
    Json banners = Json::object();
    for (const auto& [name, e] : v.mLocalBannerInfoDic) banners[name] = Write(e);
    j["mLocalBannerInfoDic"] = std::move(banners);
    j["mLocalMainAppStateInfo"] = Write(v.mLocalMainAppStateInfo);
    j["MainResourcesManifest"] = v.MainResourcesManifest;
    j["SugGameResourcesManifest"] = v.SugGameResourcesManifest;
    j["ResAssetBundleInfo"] = v.ResAssetBundleInfo;
}

// ---------------------------------------------------------------- GameStateInfo

void GameStateInfo::SetGameState(GameState state) {
    // Set before the event, so listeners that look the game up see the new state. Nothing is saved
    // here; the change reaches the file with the next Save.
    gameState = static_cast<int>(state);
    OnGameStateChangeCallback.Invoke(gameName);
}

// Uses the recorded file name, not the catalogue's, so the last icon fetched stays available while
// a newer one is still to be downloaded.
engine::Texture2D* GameStateInfo::GetIcon() {
    const std::string folder = GamePath::GetIconFolder(gameName);
    if (folder.empty() || !iconInfo || !GamePath::IsSafeName(iconInfo->filename)) return nullptr;
    const std::string path = folder + iconInfo->filename;
    Debug::Log(path);
    return LocalGameStateInfo::Instance()->LoadPicture(path);
}

engine::Routine GameStateInfo::DownloadIcon() {
    // The lock is null when the entry is not owned by a shared_ptr; the routine then depends on
    // its caller to keep the entry alive.
    auto self = weak_from_this().lock();  // a shared entry outlives the routine
    std::shared_ptr<AppResInfo> record;
    if (std::string error = GetCatalogueRecord(gameName, "DownloadIcon", record); !error.empty()) {
        Debug::LogError(error);
        co_return;
    }
    const std::string folder = GamePath::GetIconFolder(gameName);
    if (folder.empty()) co_return;
    const std::shared_ptr<IconInfo> icon = record->icon ? record->icon : std::make_shared<IconInfo>();
    // Made before the comparison below, which reads iconInfo->version.
    if (!iconInfo) iconInfo = std::make_shared<IconInfo>();

    if (!icon->filename.empty() && CheckFileName(icon->filename, "DownloadIcon " + gameName)) {
        // The file the catalogue names: a renamed icon of the same version
        // is missing under its new name and is fetched.
        const std::string path = folder + icon->filename;
        // Either a missing file or an older version starts a download. With version 3 recorded and
        // 4 in the catalogue, the address ends in /icon/<gameName>/4/ and the file name is added
        // by the download.
        if (!IsFile(path) || iconInfo->version < icon->version) {
            const std::string address =
                record->url_prefix + "/icon/" + gameName + "/" + std::to_string(icon->version) + "/";
            auto download = std::make_shared<WebRequestDownload>(address);
            co_yield download->StartYield(folder, icon->filename, 0, nullptr, nullptr);
            if (download->errorCode() != WebRequestDownload::ErrorCodeEnum::None) {
                Debug::LogError("download error icon :" + gameName + " error: download Error url:" + address +
                                icon->filename);
                // Leaves before the record is touched or saved, so the old version stays and the
                // next run compares again.
                co_return;
            }
            // Only now is the file in place, so the record may name it; listeners of the event
            // below can call GetIcon at once.
            iconInfo->version = icon->version;
            iconInfo->filename = icon->filename;
            OnIconDownloadCallback.Invoke(iconInfo);
            Debug::Log("save icon :" + gameName);
        } else if (iconInfo->filename != icon->filename) {
            // The file is already there and the recorded version is not older, so only the record
            // follows the catalogue. Listeners are still told, because GetIcon now resolves to
            // another file.
            iconInfo->version = icon->version;
            iconInfo->filename = icon->filename;
            OnIconDownloadCallback.Invoke(iconInfo);
        }
    }
    // Reached without a download too, for instance when the icon was current or its name was
    // refused.
    LocalGameStateInfo::Instance()->Save();
    co_yield nullptr;
}

engine::Routine GameStateInfo::DownloadAdPic() {
    auto self = weak_from_this().lock();
    std::shared_ptr<AppResInfo> record;
    if (std::string error = GetCatalogueRecord(gameName, "DownloadAdPic", record); !error.empty()) {
        Debug::LogError(error);
        co_return;
    }
    const std::string folder = GamePath::GetAdPicFolder(gameName);
    if (folder.empty()) co_return;
    // Copying the list also keeps its picture records alive across the yields below.
    const auto pictures = record->adPic;  // the catalogue may be replaced while this runs
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const std::shared_ptr<AdPicInfo>& pic = pictures[i];
        if (!pic) continue;
        if (adPic.size() <= i) {
            auto local = std::make_shared<AdPicInfo>();
            local->filename = pic->filename;
            local->type = pic->type;
            local->subtype = pic->subtype;
            adPic.push_back(std::move(local));
        }
        std::shared_ptr<AdPicInfo>& local = adPic[i];
        if (!local) local = std::make_shared<AdPicInfo>();
        // Other types, such as video, are not downloaded here.
        if (pic->type != "image") continue;
        // The subtype is checked like a file name because it becomes one part of the download
        // address.
        if (!CheckFileName(pic->filename, "DownloadAdPic " + gameName) ||
            !CheckFileName(pic->subtype, "DownloadAdPic " + gameName + " subtype"))
            continue;
        const std::string path = folder + pic->filename;
        // The type test covers a position that changed from video to image: its version may equal
        // the catalogue's although no image was fetched for it. Line by line, type is then set to
        // "image" below, so this happens once.
        if (!IsFile(path) || local->version < pic->version || local->type == "video") {
            const std::string address = record->url_prefix + "/adc/" + pic->subtype + "/" + gameName + "/" +
                                        std::to_string(pic->version) + "/";
            auto download = std::make_shared<WebRequestDownload>(address);
            co_yield download->StartYield(folder, pic->filename, 0, nullptr, nullptr);
            if (download->errorCode() != WebRequestDownload::ErrorCodeEnum::None) {
                Debug::LogError("download error AdPic :" + gameName + " error: download Error" + address +
                                pic->filename);
                // One failure ends the run, leaving later pictures for the next one. Pictures
                // finished before it are updated in memory but not saved by this run.
                co_return;
            }
            local->version = pic->version;
            local->filename = pic->filename;
            local->type = pic->type;
            Debug::Log("save AdPic :" + gameName);
            // The index is the position in the catalogue's list, the number a view can use to find
            // the picture to replace.
            OnAdPicDownloadCallback.Invoke(local, static_cast<int>(i));
        } else if (local->filename != pic->filename) {
            // The new name's file exists and the version is not older, so the record is corrected
            // without a transfer.
            local->version = pic->version;
            local->filename = pic->filename;
            OnAdPicDownloadCallback.Invoke(local, static_cast<int>(i));
        }
    }
    co_yield nullptr;
    LocalGameStateInfo::Instance()->Save();
}

// ---------------------------------------------------------------- LocalGameStateInfo

std::shared_ptr<LocalGameStateInfo> LocalGameStateInfo::Instance() { return Load(); }

std::string LocalGameStateInfo::FilePath() {
    return engine::Application::persistentDataPath() + "/" + FILE_NAME;
}

// The first call reads the file; later calls return the same object. A missing or empty file gives
// a default record without a warning, while damaged content gives one with a warning. The file
// itself is not changed here.
std::shared_ptr<LocalGameStateInfo> LocalGameStateInfo::Load() {
    if (s_instance) return s_instance;
    auto record = std::make_shared<LocalGameStateInfo>();
    const std::string path = FilePath();
    if (IsFile(path)) {
        std::optional<std::string> text = SimpleJsonReader::ReadText(path);
        if (text && !text->empty()) {
            try {
                // Parsed into a second object, so that an exception halfway through drops the
                // partly filled one and leaves record at its defaults.
                auto read = std::make_shared<LocalGameStateInfo>();
                Json::parse(*text).get_to(*read);
                record = std::move(read);
            } catch (const std::exception& e) {
                Debug::LogWarning("LocalGameStateInfo: " + path + " is damaged, starting a new record: " + e.what());
            }
        }
    }
    s_instance = std::move(record);
    return s_instance;
}

// Writes the whole record each time, on the calling thread; the logged time covers both building
// the text and writing it. This is why the download routines save once at the end and not after
// each picture.
void LocalGameStateInfo::Save() {
    const auto start = std::chrono::steady_clock::now();
    const std::string text = Json(*this).dump();
    SimpleJsonWriter::WriteTextAtomically(FilePath(), text);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    Debug::LogFormat("LocalGameStateInfo Save use {0}ms", static_cast<long long>(ms));
}

// Null means the game has no entry; the lookup does not create one.
std::shared_ptr<GameStateInfo> LocalGameStateInfo::GetGameStateInfo(const std::string& gameName) const {
    auto it = mLocalGameStateInfo.find(gameName);
    return it == mLocalGameStateInfo.end() ? nullptr : it->second;
}

std::vector<std::string> LocalGameStateInfo::GetGameList() const {
    std::vector<std::string> names;
    for (const auto& [name, info] : mLocalGameStateInfo) names.push_back(name);
    return names;
}

std::shared_ptr<BannerInfo> LocalGameStateInfo::GetBannerInfo(const std::string& gameName) const {
    auto it = mLocalBannerInfoDic.find(gameName);
    return it == mLocalBannerInfoDic.end() ? nullptr : it->second;
}

engine::Texture2D* LocalGameStateInfo::GetBannerTexture(const std::string& gameName) {
    auto banner = GetBannerInfo(gameName);
    if (!banner || !GamePath::IsSafeName(banner->filename)) return nullptr;
    // The folder comes from the banner's own app field, the same field DownloadBanner used to
    // store the file, not from the gameName argument.
    const std::string folder = GamePath::GetBannerFolder(banner->app);
    if (folder.empty()) return nullptr;
    return LoadPicture(folder + banner->filename);
}

// The three answers differ: an empty list for an unknown game, nullopt for a known game with no
// picture of this subtype, and otherwise the pictures that could be loaded. That last list may be
// empty as well, when there is no folder or no file loads.
std::optional<std::vector<engine::Texture2D*>> LocalGameStateInfo::GetAdPicTexture(const std::string& gameName,
                                                                                    const std::string& subType) {
    auto entry = GetGameStateInfo(gameName);
    if (!entry) return std::vector<engine::Texture2D*>{};
    std::vector<std::shared_ptr<AdPicInfo>> group;
    for (const auto& pic : entry->adPic)
        if (pic && pic->subtype == subType) group.push_back(pic);
    if (group.empty()) return std::nullopt;
    const std::string folder = GamePath::GetAdPicFolder(gameName);
    std::vector<engine::Texture2D*> textures;
    if (folder.empty()) return textures;
    for (const auto& pic : group) {
        if (!GamePath::IsSafeName(pic->filename)) continue;
        // Pictures that fail to load are left out, so a position in the result need not match one
        // in adPic.
        if (engine::Texture2D* t = LoadPicture(folder + pic->filename)) textures.push_back(t);
    }
    return textures;
}

// sortNo counts through the whole adPic list from 0, across subtypes; with three entries, 0 to 2
// are valid and 3 answers null.
engine::Texture2D* LocalGameStateInfo::GetAdPicTexture(const std::string& gameName, int sortNo) {
    auto entry = GetGameStateInfo(gameName);
    if (!entry || sortNo < 0 || static_cast<std::size_t>(sortNo) >= entry->adPic.size()) return nullptr;
    const auto& pic = entry->adPic[static_cast<std::size_t>(sortNo)];
    const std::string folder = GamePath::GetAdPicFolder(gameName);
    if (!pic || folder.empty() || !GamePath::IsSafeName(pic->filename)) return nullptr;
    return LoadPicture(folder + pic->filename);
}

engine::Routine LocalGameStateInfo::DownloadBanner() {
    auto self = weak_from_this().lock();
    while (!SummaryModel::Instance) co_yield nullptr;
    // A copy, because the catalogue may be replaced during the yields below.
    const auto banners = SummaryModel::Instance->banner;
    for (const auto& banner : banners) {
        if (!banner) continue;
        const std::string folder = GamePath::GetBannerFolder(banner->app);
        // A banner without a folder or with a refused name is skipped after one yield and the rest
        // go on; a failed download further down ends the routine instead.
        if (folder.empty() || !CheckFileName(banner->filename, "DownloadBanner " + banner->app)) {
            co_yield nullptr;
            continue;
        }
        // The table is keyed by app, so two catalogue banners with the same app share one local
        // entry. The lookup inserts a null pointer for a new app, which the block below fills.
        std::shared_ptr<BannerInfo>& local = mLocalBannerInfoDic[banner->app];
        if (!local) {
            local = std::make_shared<BannerInfo>();
            local->app = banner->app;
            local->filename = banner->filename;
            local->url_prefix = banner->url_prefix;
        }
        std::shared_ptr<BannerInfo> record = local;  // the table may change while the download runs
        const std::string path = folder + banner->filename;
        // As with icons, a missing file is fetched even when the versions match, for instance
        // version 2 on both sides after the cache folder was emptied.
        if (!IsFile(path) || record->version < banner->version) {
            const std::string address =
                banner->url_prefix + "/banner/" + banner->app + "/" + std::to_string(banner->version) + "/";
            auto download = std::make_shared<WebRequestDownload>(address);
            co_yield download->StartYield(folder, banner->filename, 0, nullptr, nullptr);
            if (download->errorCode() != WebRequestDownload::ErrorCodeEnum::None) {
                Debug::LogError("download error banner :" + banner->filename + " error: download Error" + address +
                                banner->filename);
                // The final Save is skipped, so banners updated earlier in this run stay in memory
                // until something else saves the record.
                co_return;
            }
            record->version = banner->version;
            record->filename = banner->filename;
            // Put back into the table because the entry may have been removed or replaced during
            // the download; without this the update could land in a record nobody looks up.
            mLocalBannerInfoDic[banner->app] = record;
            OnBannerDownloadCallback.Invoke(record);
            Debug::Log("save banner :" + banner->filename);
        } else if (record->filename != banner->filename) {
            record->version = banner->version;
            record->filename = banner->filename;
            mLocalBannerInfoDic[banner->app] = record;
            OnBannerDownloadCallback.Invoke(record);
        }
        co_yield nullptr;
    }
    // One write for the whole pass, also when no banner changed.
    Save();
    co_yield nullptr;
}

// Answers the cached texture while the file's size and modification time match those stored with
// it; otherwise decodes the file again. Null means that the file is missing or its picture was too
// small.
engine::Texture2D* LocalGameStateInfo::LoadPicture(const std::string& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    const auto modified = ec ? fs::file_time_type{} : fs::last_write_time(path, ec);
    if (ec || !fs::is_regular_file(path)) {
        // A cached texture must not outlive its file, or a deleted picture would still be shown.
        pictures_.erase(path);
        return nullptr;
    }
    if (auto it = pictures_.find(path); it != pictures_.end()) {
        // A download may replace a file under the same name. If it shrinks from 20000 to 18000
        // bytes, or only its time changes, the entry is dropped and the new content is decoded.
        if (it->second.texture && it->second.size == size && it->second.modified == modified)
            return it->second.texture.get();
        pictures_.erase(it);
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The 2 by 2 size is only a start value; LoadImage sets the real size, which the check below
    // reads.
    auto* texture = engine::Asset::Create<engine::Texture2D>(2, 2, engine::TextureFormat::RGBA32, false);
    texture->set_name(fs::path(path).filename().string());
    texture->LoadImage(bytes);
    // One short side is enough to refuse a picture: 64 by 64 is kept, 200 by 63 is not.
    if (texture->width() < kMinPictureSize || texture->height() < kMinPictureSize) {
        // A damaged download decodes to a small placeholder: fetched again next time.
        engine::Object::DestroyImmediate(texture);
        // With the file gone, IsFile fails in the download routines, which then fetch it even
        // though the recorded version is current.
        fs::remove(path, ec);
        return nullptr;
    }
    // Size and time were taken before the bytes were read, so a file changed in between no longer
    // matches and is decoded again on the next call.
    pictures_[path] = CachedPicture{engine::Ref<engine::Texture2D>(texture), size, modified};
    return texture;
}

}  // namespace MainApp
