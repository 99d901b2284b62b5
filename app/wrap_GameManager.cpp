/*
 * Puts the game manager within reach of Lua scripts: the instance, the summary and a download
 * address are static, and everything else is called on an instance.
 */
#include "app/GameManager.h"
#include "engine/lua/Binder.h"

VELOR_LUA_BINDINGS(GameManager) {
    using namespace engine::lua;
    using M = GameManager;
    // Instance is read through a lambda, so a script's read calls M::Instance() at that moment.
    Class<GameManager>("GameManager")
        .Base<engine::Behaviour>()
        .StaticProperty("Instance", [] { return M::Instance(); })
        .StaticProperty("SummaryInfo", &M::SummaryInfo)
        .Static("CalcAssetBundleDownloadURLBySubGame", &M::CalcAssetBundleDownloadURLBySubGame)
        .Method("StartGame", &M::StartGame)
        .Method("GetGameStateInfo", &M::GetGameStateInfo)
        // An unknown name raises (a Lua error naming the game).
        .Method("GetAppResInfo", &M::GetAppResInfo)
        .Property("localGameStateInfo", &M::localGameStateInfo)
        .Property("OnAssetBundleDownloadUpdate", &M::OnAssetBundleDownloadUpdate)
        .Event("onStartGameCallback", &M::onStartGameCallback);
}
