#include "resources/BackgroundResManager.h"

#include "engine/core/Runtime.h"

VELOR_COMPONENT(BackgroundResManager)

namespace {
const bool kResetRegistered =
    (engine::Runtime::RegisterStaticReset([] { BackgroundResManager::SetLuaExecutor(nullptr); }), true);
}  // namespace

void BackgroundResManager::SetLuaExecutor(LuaExecutor executor) { executor_ = std::move(executor); }

const BackgroundResManager::LuaExecutor& BackgroundResManager::luaExecutor() { return executor_; }

engine::Routine BackgroundResManager::CheckTaskFinished() {
    // No task is staged before the queue has downloaded one.
    co_return;
}
