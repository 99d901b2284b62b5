#include "app/LuaManager.h"
#include "app/LuaManagerMain.h"
#include "engine/lua/Binder.h"

VELOR_LUA_BINDINGS(LuaManager) {
    using namespace engine::lua;
    Class<LuaManager>("LuaManager")
        .Base<engine::Behaviour>()
        .StaticProperty("Instance", [] { return LuaManager::Instance(); })
        .StaticProperty("CurrentGameFolder", [] { return LuaManager::CurrentGameFolder; })
        .StaticProperty("HasGameStart", [] { return LuaManager::HasGameStart; })
        .Method("SafeDoString", &LuaManager::SafeDoString)
        .Method("RestartGame", &LuaManager::RestartGame)
        .Method("QuitGame", &LuaManager::QuitGame);
    Class<LuaManagerMain>("LuaManagerMain")
        .Base<engine::Behaviour>()
        .StaticProperty("Instance", [] { return LuaManagerMain::Instance(); })
        .StaticProperty("HasGameStart", [] { return LuaManagerMain::HasGameStart; })
        .StaticProperty("containerPathFolder", [] { return std::string(LuaManagerMain::containerPathFolder); })
        .Method("SafeDoString", &LuaManagerMain::SafeDoString);
}
