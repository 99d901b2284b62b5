/*
 * Binds both promotion classes under the MoreGame table: the manager as a component reached
 * through Instance, the UI manager through static calls alone.
 */
#include "engine/lua/Binder.h"
#include "promotion/PromoteManager.h"
#include "promotion/PromoteUIManager.h"

VELOR_LUA_BINDINGS(PromoteManager) {
    using namespace engine::lua;
    using MoreGame::PromoteManager;
    using MoreGame::PromoteUIManager;
    // isMoreGameEnabled is a method bound as a property, so its value is worked out from the fetch
    // flag and the entry list, not stored.
    Class<PromoteManager>("MoreGame.PromoteManager")
        .Base<engine::Behaviour>()
        .StaticProperty("Instance", [] { return PromoteManager::Instance(); })
        .StaticProperty("isPromoteLogEnabled", [] { return PromoteManager::isPromoteLogEnabled; },
                        [](bool on) { PromoteManager::isPromoteLogEnabled = on; })
        .Method("DoInit", &PromoteManager::DoInit)
        .Property("isMoreGameEnabled", &PromoteManager::isMoreGameEnabled);
    Class<PromoteUIManager>("MoreGame.PromoteUIManager")
        .Static("InitCallback", &PromoteUIManager::InitCallback)
        .Static("CheckAdStatus", &PromoteUIManager::CheckAdStatus);
}
