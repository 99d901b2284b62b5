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

void PromoteManager::RegisterReset() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    engine::Runtime::RegisterStaticReset([] { isPromoteLogEnabled = false; });
}

void PromoteManager::DoInit() {
    RegisterReset();
    if (isInited) return;
    isInited = true;
    std::vector<RuntimeDebug::CommandPosEnum> cmds;
    for (int p : PromoteLogSequence()) cmds.push_back(static_cast<RuntimeDebug::CommandPosEnum>(p));
    RuntimeDebug::CreateRuntimeCommand("PromoteLogSwitcher", std::move(cmds),
                                       [](bool on) { isPromoteLogEnabled = on; });
}

}  // namespace MoreGame
