#pragma once
// Raises the static flag isGetfreeRewardReady every 2 seconds of scaled
// time; scripts clear it when they have used it.
#include "engine/core/Component.h"

class UpdateGetfreeRewardStatu : public engine::Behaviour {
public:
    static constexpr float kInterval = 2.0f;
    static inline bool isGetfreeRewardReady = false;

    void Update() override;

    static void ResetStatics() { isGetfreeRewardReady = false; }

private:
    float deltaTime = 0;
};
