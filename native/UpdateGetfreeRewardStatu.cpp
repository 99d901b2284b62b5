/*
 * Each instance sums frame time and raises one shared static flag, which a runtime reset clears.
 */
#include "native/UpdateGetfreeRewardStatu.h"

#include "engine/core/Runtime.h"
#include "engine/time/Time.h"

VELOR_COMPONENT(UpdateGetfreeRewardStatu)

namespace {
const bool kResetRegistered = (engine::Runtime::RegisterStaticReset([] { UpdateGetfreeRewardStatu::ResetStatics(); }), true);
}  // namespace

void UpdateGetfreeRewardStatu::Update() {
    deltaTime += engine::Time::deltaTime();
    if (deltaTime >= kInterval) {
        // The overshoot is dropped: 2.3 restarts from 0, not 0.3.
        deltaTime = 0;
        isGetfreeRewardReady = true;
    }
}
