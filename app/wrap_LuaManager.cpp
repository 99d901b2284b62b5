/*
 * Binds the two Lua managers, which share most of their surface: a static instance, path folders,
 * a module loader, and calls to run, load and reload scripts or restart. One helper template
 * serves both loaders. The updater and the environment starter are registered as bare behaviours.
 */
#include "app/LuaEnvStarter.h"
#include "app/LuaManager.h"
#include "app/LuaManagerMain.h"
#include "app/LuaUpdater.h"
#include "engine/lua/Binder.h"

namespace {

// The loaders as scripts call them: the text, or nil.
template <typename M>
std::optional<std::string> CallLoader(const std::string& module) {
    // The loader takes a second, writable argument, which starts as the module name: for "ui.main"
    // both begin as "ui.main". What the loader leaves in it is dropped on return, so scripts
    // receive only the text.
    std::string chunkName = module;
    return M::CustomLoader(module, chunkName);
}

}  // namespace

VELOR_LUA_BINDINGS(LuaManager) {
    using namespace engine::lua;
    // The static properties have getters only, so scripts can read this state but not assign it.
    // gamePathFolder is a function call, worked out at each read, while frameworkPathFolder is a
    // stored value.
    Class<LuaManager>("LuaManager")
        .Base<engine::Behaviour>()
        .StaticProperty("Instance", [] { return LuaManager::Instance(); })
        .StaticProperty("CurrentGameFolder", [] { return LuaManager::CurrentGameFolder; })
        .StaticProperty("HasGameStart", [] { return LuaManager::HasGameStart; })
        .StaticProperty("gamePathFolder", [] { return LuaManager::gamePathFolder(); })
        .StaticProperty("frameworkPathFolder", [] { return LuaManager::frameworkPathFolder; })
        .Static("CustomLoader", &CallLoader<LuaManager>)
        .Method("SafeDoString", &LuaManager::SafeDoString)
        .Method("LoadScript", &LuaManager::LoadScript)
        .Method("ReloadScript", &LuaManager::ReloadScript)
        .Method("Restart", &LuaManager::Restart)
        .Method("RestartGame", &LuaManager::RestartGame)
        .Method("QuitGame", &LuaManager::QuitGame);
    // containerPathFolder is converted to std::string, so the binder gets an owned string.
    // RestartGame and QuitGame are bound on LuaManager only.
    Class<LuaManagerMain>("LuaManagerMain")
        .Base<engine::Behaviour>()
        .StaticProperty("Instance", [] { return LuaManagerMain::Instance(); })
        .StaticProperty("HasGameStart", [] { return LuaManagerMain::HasGameStart; })
        .StaticProperty("containerPathFolder", [] { return std::string(LuaManagerMain::containerPathFolder); })
        .StaticProperty("frameworkPathFolder", [] { return LuaManagerMain::frameworkPathFolder; })
        .Static("CustomLoader", &CallLoader<LuaManagerMain>)
        .Method("SafeDoString", &LuaManagerMain::SafeDoString)
        .Method("LoadScript", &LuaManagerMain::LoadScript)
        .Method("ReloadScript", &LuaManagerMain::ReloadScript)
        .Method("Restart", &LuaManagerMain::Restart);
    Class<LuaUpdater>("LuaUpdater").Base<engine::Behaviour>();
    Class<LuaEnvStarter>("LuaEnvStarter").Base<engine::Behaviour>();
}
