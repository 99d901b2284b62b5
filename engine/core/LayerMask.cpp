/*
 * Translates between layer names and numbers 0 to 31 through the current Runtime's table, and
 * combines named layers into a bit mask; without a Runtime, no name is found.
 */
#include "engine/core/LayerMask.h"

#include "engine/core/Runtime.h"

namespace engine {

int LayerMask::NameToLayer(std::string_view name) {
    Runtime* rt = Runtime::Current();
    if (!rt || name.empty()) return -1;
    const auto& layers = rt->layerNames();
    for (int i = 0; i < 32; ++i)
        if (layers[i] == name) return i;
    return -1;
}

std::string LayerMask::LayerToName(int layer) {
    Runtime* rt = Runtime::Current();
    if (!rt || layer < 0 || layer > 31) return {};
    return rt->layerNames()[layer];
}

std::int32_t LayerMask::GetMask(std::initializer_list<std::string_view> names) {
    // Unsigned, so that layer 31 can take the top bit; layers 0 and 3 give 9.
    std::uint32_t mask = 0;
    for (std::string_view n : names)
        if (int layer = NameToLayer(n); layer >= 0) mask |= 1u << layer;
    return static_cast<std::int32_t>(mask);
}

}  // namespace engine
