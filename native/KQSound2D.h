#pragma once
// The sound manager: a component on the application root object. Mute is
// the global mute flag the native callbacks respect when they restore the
// volume after an ad.
#include "engine/core/Component.h"

class KQSound2D : public engine::Behaviour {
public:
    static inline bool Mute = false;
};
