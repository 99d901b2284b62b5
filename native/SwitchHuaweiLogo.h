#pragma once
// Shows the descendant "logo_huawei" instead of "logo" in the "HUAWEI"
// channel, and "logo" everywhere else; a missing child is skipped.
#include "engine/core/Component.h"

class SwitchHuaweiLogo : public engine::Behaviour {
public:
    void Awake() override;
};
