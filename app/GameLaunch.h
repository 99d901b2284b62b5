#pragma once
// The boot component of the first scene. Its start routine brings the
// application up, in order: the application root, the bundle load pattern,
// the main application's pack, the hot-fix deployment, the main
// application's object template "Prefabs/GameLaunch.prefab", the logging
// switch, the two hidden developer switches ("LogSwitcher" and the
// console switch) and the promotion callbacks. A template that cannot be
// loaded ends the boot there.
#include <vector>

#include "app/RuntimeDebug.h"
#include "engine/core/Component.h"
#include "engine/core/Coroutine.h"

class GameLaunch : public engine::Behaviour {
public:
    static constexpr const char* kRootTemplate = "Prefabs/_VKLibraryVelor_";
    static constexpr const char* kMainTemplate = "Prefabs/GameLaunch.prefab";
    static constexpr const char* kLogSwitchName = "LogSwitcher";
    static constexpr const char* kConsoleSwitchName = "ConsoleSwitcher";
    static constexpr const char* kConsoleFilterKey = "LUA:";

    // The logging switch's taps when the settings give none.
    static std::vector<RuntimeDebug::CommandPosEnum> DefaultLogSwitchSequence();
    // The console switch's taps.
    static std::vector<RuntimeDebug::CommandPosEnum> ConsoleSwitchSequence();

    void Start() override;
    engine::Routine Boot();

    // The console switch's handler: on starts the remote console (logging
    // on), off stops it (logging off); either way the console's "LUA:"
    // runners are the two Lua environments, each answering "DONE".
    static void OnConsoleSwitch(bool on);
};
