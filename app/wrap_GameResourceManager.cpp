/*
 * Gives Lua the calls that locate asset bundles, check them and load scenes; they are all static,
 * so scripts use them on the class without an instance.
 */
#include "app/GameResourceManager.h"
#include "engine/lua/Binder.h"

VELOR_LUA_BINDINGS(GameResourceManager) {
    using namespace engine::lua;
    using G = VESKO::GameResourceManager;
    Class<G>("VESKO.GameResourceManager")
        .StaticProperty("RES_ROOT", &G::RES_ROOT)
        .Static("GetAssetBundlePath", &G::GetAssetBundlePath)
        .Static("CheckAssetBundleIsReady", &G::CheckAssetBundleIsReady)
        .Static("LoadScene", &G::LoadScene)
        .Static("CheckIsSceneReady", &G::CheckIsSceneReady)
        .Static("GetSceneAssetBundles", &G::GetSceneAssetBundles);
}
