#include "promotion/PromoteManager.h"

#include "app/RuntimeDebug.h"
#include "engine/core/Runtime.h"

VELOR_COMPONENT(MoreGame::PromoteManager)

namespace MoreGame {

const std::vector<int>& PromoteManager::PromoteLogSequence() {
    // LeftTop, RightTop, RightBottom, LeftBottom, LeftTop: once round the
    // corners, clockwise.
    static const std::vector<int> sequence = {0, 2, 4, 6, 0};
    return sequence;
}

namespace {
// Each run starts with promotion logging off.
const bool kResetRegistered =
    (engine::Runtime::RegisterStaticReset([] { PromoteManager::isPromoteLogEnabled = false; }), true);
}  // namespace

void PromoteManager::DoInit() {
    if (isInited) return;
    isInited = true;
    std::vector<RuntimeDebug::CommandPosEnum> cmds;
    for (int p : PromoteLogSequence()) cmds.push_back(static_cast<RuntimeDebug::CommandPosEnum>(p));
    RuntimeDebug::CreateRuntimeCommand("PromoteLogSwitcher", std::move(cmds),
                                       [](bool on) { isPromoteLogEnabled = on; });
}

}  // namespace MoreGame
