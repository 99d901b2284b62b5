#include "native/KQSound2D.h"

#include "engine/core/Runtime.h"

VELOR_COMPONENT(KQSound2D)

namespace {
const bool kResetRegistered = (engine::Runtime::RegisterStaticReset([] { KQSound2D::Mute = false; }), true);
}  // namespace
