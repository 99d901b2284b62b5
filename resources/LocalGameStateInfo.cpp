#include "resources/LocalGameStateInfo.h"

#include "engine/assets/Texture2D.h"
#include "engine/core/Runtime.h"
#include "resources/SimpleJsonReader.h"

namespace MainApp {

using Json = nlohmann::ordered_json;
using AssetBundleBrowser::SimpleJsonReader;

void from_json(const Json& j, MainAppStateInfo& v) {
    SimpleJsonReader::ReadMember(j, "minVersion", v.minVersion);
    SimpleJsonReader::ReadMember(j, "version", v.version);
}
void to_json(Json& j, const MainAppStateInfo& v) { j = Json{{"minVersion", v.minVersion}, {"version", v.version}}; }

void from_json(const Json&, GameStateInfo&) {}
void to_json(Json& j, const GameStateInfo&) { j = Json::object(); }
void from_json(const Json&, LocalGameStateInfo&) {}
void to_json(Json& j, const LocalGameStateInfo&) { j = Json::object(); }

void GameStateInfo::SetGameState(GameState state) {
    gameState = static_cast<int>(state);
    OnGameStateChangeCallback.Invoke(gameName);
}

engine::Texture2D* GameStateInfo::GetIcon() { return nullptr; }
engine::Routine GameStateInfo::DownloadIcon() { co_return; }
engine::Routine GameStateInfo::DownloadAdPic() { co_return; }

std::shared_ptr<LocalGameStateInfo> LocalGameStateInfo::Instance() { return Load(); }
std::shared_ptr<LocalGameStateInfo> LocalGameStateInfo::Load() { return nullptr; }
std::string LocalGameStateInfo::FilePath() { return ""; }
void LocalGameStateInfo::Save() {}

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

engine::Texture2D* LocalGameStateInfo::GetBannerTexture(const std::string&) { return nullptr; }
std::optional<std::vector<engine::Texture2D*>> LocalGameStateInfo::GetAdPicTexture(const std::string&,
                                                                                    const std::string&) {
    return std::vector<engine::Texture2D*>{};
}
engine::Texture2D* LocalGameStateInfo::GetAdPicTexture(const std::string&, int) { return nullptr; }
engine::Routine LocalGameStateInfo::DownloadBanner() { co_return; }
engine::Texture2D* LocalGameStateInfo::LoadPicture(const std::string&) { return nullptr; }

}  // namespace MainApp
