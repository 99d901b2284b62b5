/*
 * Gives scripts the shared texture manager: they reach it through Instance, fetch and remove
 * textures, dispose of dynamic assets, and use its logging and release settings. Instance is
 * looked up anew at each read.
 */
#include "engine/lua/Binder.h"
#include "resources/DynamicAssetManager.h"

VELOR_LUA_BINDINGS(DynamicAssetManager) {
    using namespace engine::lua;
    using M = DynamicAssetManager;
    Class<M>("DynamicAssetManager")
        .Base<engine::Behaviour>()
        .StaticProperty("Instance", [] { return M::Instance(); })
        .StaticProperty("transparentSprite", &M::transparentSprite)
        .Property("logDetails", &M::logDetails)
        .Property("isAutoCallVelorReleaseEnabled", &M::isAutoCallVelorReleaseEnabled)
        .Method("GetTexture", &M::GetTexture)
        .Method("RemoveTexture", &M::RemoveTexture)
        .Method("DisposeDynamicAsset", &M::DisposeDynamicAsset)
        .Method("LogStatusInfo", &M::LogStatusInfo);
}
