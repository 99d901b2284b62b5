/*
 * Lets Lua use the ShareModel behaviour: its fields, its OnFinishShare event, and REWARD_TIME,
 * which has a getter only.
 */
#include "engine/core/GameObject.h"
#include "engine/lua/Binder.h"
#include "native/ShareModel.h"

VELOR_LUA_BINDINGS(ShareModel) {
    using namespace engine::lua;
    Class<ShareModel>("ShareModel")
        .Base<engine::Behaviour>()
        .Fields()
        .StaticProperty("REWARD_TIME", [] { return ShareModel::REWARD_TIME; })
        .Event("OnFinishShare", &ShareModel::OnFinishShare);
}
