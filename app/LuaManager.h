#pragma once
// The Lua environment of the current sub-game, rebuilt whenever a
// different sub-game is started.
#include "app/LuaBaseManager.h"
#include "engine/core/Coroutine.h"

class LuaManager : public LuaBaseManager<LuaManager> {
public:
    // Takes the settings' game name as the folder when none is set yet.
    void Init() override;

    // Rebuilds the environment when the resource loader's game folder
    // differs from the one it was built for (once the sub-game's bundle
    // manager is ready or failed); then waits one frame.
    engine::Routine RestartGame();
    // Forgets the folder, so the next RestartGame rebuilds for any game.
    void QuitGame() { CurrentGameFolder.clear(); }
};
