#pragma once
// The main application's Lua environment: it runs the menus.
#include "app/LuaBaseManager.h"

class LuaManagerMain : public LuaBaseManager<LuaManagerMain> {
public:
    // The main application's script folder inside its pack.
    static constexpr const char* containerPathFolder = "Assets/MainApp/LuaScripts/";
};
