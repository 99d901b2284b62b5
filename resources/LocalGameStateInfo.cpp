#include "resources/LocalGameStateInfo.h"

namespace MainApp {

std::shared_ptr<GameStateInfo> LocalGameStateInfo::GetGameStateInfo(const std::string& gameName) const {
    auto it = mLocalGameStateInfo.find(gameName);
    return it == mLocalGameStateInfo.end() ? nullptr : it->second;
}

std::vector<std::string> LocalGameStateInfo::GetGameList() const {
    std::vector<std::string> names;
    for (const auto& [name, info] : mLocalGameStateInfo) names.push_back(name);
    return names;
}

}  // namespace MainApp
