#pragma once
// The sub-game launcher: a component singleton driven by the main
// application's scripts. StartGame switches the pack folder, relaunches the
// sub-game bundle manager, rebuilds the sub-game Lua environment and then
// raises onStartGameCallback. It also answers the catalogue's and the local
// state's game records and builds a sub-game pack's download address (the
// hook the pack downloaders take it from is installed when the launcher is
// created).
//
// Two StartGame calls in a row run two routines side by side; each does all
// its steps, so their folder switches interleave.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/MonoSingleton.h"
#include "engine/core/Coroutine.h"
#include "engine/core/Event.h"
#include "resources/LocalGameStateInfo.h"
#include "resources/SummaryModel.h"

class GameManager : public MonoSingleton<GameManager> {
public:
    using OnStartGameCallback = engine::Event<>;

    // The name is not in the catalogue (or there is no catalogue).
    class UnknownGameError : public std::out_of_range {
    public:
        using std::out_of_range::out_of_range;
    };

    void Awake() override;

    // Starts the start routine for the game folder; returns at once.
    void StartGame(const std::string& gameName);
    engine::Routine StartGameRoutine(std::string gameName);

    // The local entry of that game, or null.
    std::shared_ptr<MainApp::GameStateInfo> GetGameStateInfo(const std::string& gameName) const;
    // The catalogue's record of that game; throws UnknownGameError when the
    // catalogue lacks it.
    std::shared_ptr<MainApp::AppResInfo> GetAppResInfo(const std::string& gameName) const;

    // url (with a trailing "/" added when missing) + "game/" + gamename +
    // "/" + version + "/AssetBundle/", the version being the game's
    // catalogue version, else the main application's. "" (logged) without
    // a base address or a loaded catalogue, or for a name that is not one
    // folder name.
    static std::string CalcAssetBundleDownloadURLBySubGame(const std::string& url, const std::string& gamename);

    // The loaded catalogue.
    static std::shared_ptr<MainApp::SummaryModel> SummaryInfo() { return MainApp::SummaryModel::Instance; }

    std::shared_ptr<MainApp::LocalGameStateInfo> localGameStateInfo;
    // A slot for scripts; nothing in the program invokes it.
    std::function<void(float, float, float)> OnAssetBundleDownloadUpdate;
    OnStartGameCallback onStartGameCallback;
};
