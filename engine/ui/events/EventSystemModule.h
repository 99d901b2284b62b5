#pragma once
// The event system's per-runtime state: the enabled event systems (the
// first is EventSystem::current), the enabled raycasters, and which
// handler interfaces each component type derives from (ExecuteEvents asks
// once per type).
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/core/Module.h"

namespace engine {

class BaseRaycaster;
class EventSystem;
struct ComponentType;

class EventSystemModule final : public Module {
public:
    std::vector<EventSystem*> systems;       // enable order; current first
    std::vector<BaseRaycaster*> raycasters;  // enable order

    // Bit k: the type derives from the interface of EventTriggerType k;
    // kNamedBit: it is an INamedEventHandler.
    static constexpr std::uint32_t kNamedBit = 1u << 31;
    std::unordered_map<const ComponentType*, std::uint32_t> handlerMasks;
};

}  // namespace engine
