#pragma once
// The main application's Lua environment: it runs the menus.
//
// Module search order for a.b: the built-in "LuaScripts/a/b.lua",
// "Assets/MainApp/LuaScripts/a/b.lua.txt" (the main application's pack),
// then "a/b.lua.txt" through the resource loader.
#include <optional>
#include <string>

#include "app/LuaBaseManager.h"

class LuaManagerMain : public LuaBaseManager<LuaManagerMain> {
public:
    // The main application's script folder inside its pack.
    static constexpr const char* containerPathFolder = "Assets/MainApp/LuaScripts/";

    // The module loader of the main environment (see above).
    static std::optional<std::string> CustomLoader(const std::string& module, std::string& chunkName);

protected:
    engine::LuaState::Loader GetCustomLoader() override { return &LuaManagerMain::CustomLoader; }
};
