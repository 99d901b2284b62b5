#pragma once
// The local record of what is installed and shown on this device: one
// GameStateInfo per game (state, version, icon and ad pictures), the banners
// already fetched and the main application's own version record. It lives
// in "localgamestateinfo.json" in the persistent data folder.
//
//   auto local = LocalGameStateInfo::Instance();          // loads once per process
//   auto dino = local->GetGameStateInfo("dino");          // null: not known here
//   dino->SetGameState(GameState::Latest);
//   behaviour->StartCoroutine(dino->DownloadIcon());      // fetches into the temporary cache
//   local->Save();                                        // temporary file, then renamed
//
// Scripts create the game entries and write their states, versions and
// flags; the compiled code writes only the picture records (iconInfo,
// adPic, mLocalBannerInfoDic).
//
// Pictures: the getters decode a file into a texture once and keep it
// while the file stays the same (same size and modification time), so
// asking again gives the same texture; the record holds a reference to it.
// A picture narrower or lower than 64 pixels is a damaged download: its
// file is deleted and no texture is given.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/assets/Texture2D.h"
#include "engine/core/Asset.h"
#include "engine/core/Coroutine.h"
#include "engine/core/EnumNames.h"
#include "engine/core/Event.h"
#include "resources/SummaryModel.h"

namespace MainApp {

enum class GameState { NotInstall = 0, CanUpdate = 1, Latest = 2 };
VELOR_ENUM_NAMES(GameState, "MainApp.GameState", {"NotInstall", GameState::NotInstall},
                 {"CanUpdate", GameState::CanUpdate}, {"Latest", GameState::Latest})

// The local record of the main application; written and read by scripts.
class MainAppStateInfo {
public:
    std::string minVersion;
    std::int64_t version = 0;
};

// One game's local entry.
class GameStateInfo : public std::enable_shared_from_this<GameStateInfo> {
public:
    std::string gameName;
    int gameState = 0;  // a GameState value
    bool isNewGame = false;
    std::string showName;
    std::int64_t version = 0;  // installed pack version
    std::shared_ptr<IconInfo> iconInfo = std::make_shared<IconInfo>();  // the cached icon
    // The cached ad pictures, matched to the catalogue's list by position.
    std::vector<std::shared_ptr<AdPicInfo>> adPic;

    // Not persisted. The state was set (game name).
    engine::Event<std::string> OnGameStateChangeCallback;
    // The icon was fetched or renamed (the local icon record).
    engine::Event<std::shared_ptr<IconInfo>> OnIconDownloadCallback;
    // An ad picture was fetched or renamed (the local record, its position).
    engine::Event<std::shared_ptr<AdPicInfo>, int> OnAdPicDownloadCallback;

    GameState GetGameState() const { return static_cast<GameState>(gameState); }
    // Stores the state and raises OnGameStateChangeCallback, changed or not.
    void SetGameState(GameState state);

    // The cached icon file as a texture, or null when it is missing or damaged.
    engine::Texture2D* GetIcon();

    // Frame routines fetching the catalogue's icon / ad pictures of this
    // game into the temporary cache when missing or older, then saving the
    // local record. Without a catalogue or a catalogue record of the game
    // they end at once with an error logged.
    engine::Routine DownloadIcon();
    engine::Routine DownloadAdPic();
};

class LocalGameStateInfo : public std::enable_shared_from_this<LocalGameStateInfo> {
public:
    static constexpr const char* FILE_NAME = "localgamestateinfo.json";

    // Game folder name -> its entry.
    std::map<std::string, std::shared_ptr<GameStateInfo>> mLocalGameStateInfo;
    // App name -> the banner fetched for it.
    std::map<std::string, std::shared_ptr<BannerInfo>> mLocalBannerInfoDic;
    std::shared_ptr<MainAppStateInfo> mLocalMainAppStateInfo;  // null in a new record
    std::string MainResourcesManifest;
    std::map<std::string, std::string> SugGameResourcesManifest;
    std::map<std::string, std::string> ResAssetBundleInfo;

    // Not persisted. A banner was fetched or renamed (the local record).
    engine::Event<std::shared_ptr<BannerInfo>> OnBannerDownloadCallback;

    // The loaded record (Load on first use).
    static std::shared_ptr<LocalGameStateInfo> Instance();
    // Reads the file once per process; a missing or damaged file gives a
    // new empty record.
    static std::shared_ptr<LocalGameStateInfo> Load();
    // Persistent data folder + "/localgamestateinfo.json".
    static std::string FilePath();

    // Writes the record to a temporary file beside the file and renames it
    // into place, so a failed write leaves the old file. Throws
    // std::runtime_error when the file cannot be written.
    void Save();

    // The entry of that game, or null.
    std::shared_ptr<GameStateInfo> GetGameStateInfo(const std::string& gameName) const;
    // The names of the games known here.
    std::vector<std::string> GetGameList() const;
    // The banner record of that app, or null.
    std::shared_ptr<BannerInfo> GetBannerInfo(const std::string& gameName) const;

    // The local banner of that app as a texture, or null.
    engine::Texture2D* GetBannerTexture(const std::string& gameName);
    // The ad pictures of one subtype in list order (missing and damaged
    // files left out): empty for an unknown game, null (nullopt) for an
    // unknown subtype.
    std::optional<std::vector<engine::Texture2D*>> GetAdPicTexture(const std::string& gameName,
                                                                   const std::string& subType);
    // The ad picture at that position, or null.
    engine::Texture2D* GetAdPicTexture(const std::string& gameName, int sortNo);

    // Frame routine fetching the catalogue's banners, then saving.
    engine::Routine DownloadBanner();

private:
    friend class GameStateInfo;
    // The picture at `path` as a texture (see the file comment); null when
    // the file is missing, cannot be decoded or is damaged (a damaged file
    // is deleted, so only paths built from GamePath come here).
    engine::Texture2D* LoadPicture(const std::string& path);

    struct CachedPicture {
        engine::Ref<engine::Texture2D> texture;
        std::uintmax_t size = 0;
        std::filesystem::file_time_type modified;
    };
    std::map<std::string, CachedPicture> pictures_;
};

void from_json(const nlohmann::ordered_json& j, MainAppStateInfo& v);
void to_json(nlohmann::ordered_json& j, const MainAppStateInfo& v);
void from_json(const nlohmann::ordered_json& j, GameStateInfo& v);
void to_json(nlohmann::ordered_json& j, const GameStateInfo& v);
void from_json(const nlohmann::ordered_json& j, LocalGameStateInfo& v);
void to_json(nlohmann::ordered_json& j, const LocalGameStateInfo& v);

}  // namespace MainApp
