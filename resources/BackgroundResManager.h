#pragma once
// The background hot-fix queue: archives downloaded in one run are
// unpacked into "/AssetBundle/background/" and deployed over the live pack
// root at the next start, where their script commands run through the Lua
// executor the boot installs.
#include <functional>
#include <string>

#include "app/MonoSingleton.h"
#include "engine/core/Coroutine.h"

class BackgroundResManager : public MonoSingleton<BackgroundResManager> {
public:
    using LuaExecutor = std::function<void(const std::string&)>;

    // Runs the script commands of deployed tasks.
    static void SetLuaExecutor(LuaExecutor executor);
    static const LuaExecutor& luaExecutor();

    // Deploys what the previous run staged and runs its script commands;
    // ends once nothing is left to deploy.
    engine::Routine CheckTaskFinished();

private:
    static inline LuaExecutor executor_;
};
