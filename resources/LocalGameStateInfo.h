#pragma once
// The local record of what is installed and shown on this device: one
// GameStateInfo per game.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/EnumNames.h"

namespace MainApp {

enum class GameState { NotInstall = 0, CanUpdate = 1, Latest = 2 };
VELOR_ENUM_NAMES(GameState, "MainApp.GameState", {"NotInstall", GameState::NotInstall},
                 {"CanUpdate", GameState::CanUpdate}, {"Latest", GameState::Latest})

// One game's local entry.
class GameStateInfo {
public:
    std::string gameName;
    int gameState = 0;  // a GameState value
    bool isNewGame = false;
    std::string showName;
    std::int64_t version = 0;  // installed pack version
};

class LocalGameStateInfo {
public:
    // Game folder name -> its entry.
    std::map<std::string, std::shared_ptr<GameStateInfo>> mLocalGameStateInfo;

    // The entry of that game, or null.
    std::shared_ptr<GameStateInfo> GetGameStateInfo(const std::string& gameName) const;
    // The names of the games known here.
    std::vector<std::string> GetGameList() const;
};

}  // namespace MainApp
