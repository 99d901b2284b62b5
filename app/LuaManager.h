#pragma once
// The Lua environment of the current sub-game, rebuilt whenever a
// different sub-game is started.
//
// Module search order for a.b: "Assets/Game/" + folder + "/LuaScripts/a/b.lua.txt"
// (the sub-game's pack), the built-in "LuaScripts/a/b.lua", then
// "a/b.lua.txt" through the resource loader.
#include <optional>
#include <string>

#include "app/LuaBaseManager.h"
#include "engine/core/Coroutine.h"

class LuaManager : public LuaBaseManager<LuaManager> {
public:
    // Takes the settings' game name as the folder when none is set yet.
    void Init() override;

    // Rebuilds the environment when the resource loader's game folder
    // differs from the one it was built for (once the sub-game's bundle
    // manager is ready or failed); then waits one frame. Between the
    // dispose and the rebuild there is no environment: scripted components
    // created meanwhile stay inert.
    engine::Routine RestartGame();
    // Forgets the folder, so the next RestartGame rebuilds for any game.
    void QuitGame() { CurrentGameFolder.clear(); }

    // The module loader of the sub-game environment: the text of the
    // module, or none (logged) when no place holds it. chunkName becomes
    // the relative path tried.
    static std::optional<std::string> CustomLoader(const std::string& module, std::string& chunkName);

protected:
    engine::LuaState::Loader GetCustomLoader() override { return &LuaManager::CustomLoader; }
};
