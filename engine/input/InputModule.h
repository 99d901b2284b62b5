#pragma once
// Input's per-runtime state: the input state the host feeds (through
// Input::state()) and that turns into this frame's view at the Input stage.
#include "engine/core/Module.h"
#include "engine/input/Input.h"

namespace engine {

class InputModule final : public Module {
public:
    InputModule() { UseStage(FrameStage::Input); }
    void Start(Runtime& runtime) override { runtime_ = &runtime; }
    void OnFrameStage(FrameStage stage) override;

    InputState state;

private:
    Runtime* runtime_ = nullptr;
};

}  // namespace engine
