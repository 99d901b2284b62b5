#pragma once
// Layer masks: one bit per layer, layers named in the application's settings.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace engine {

struct LayerMask {
    std::int32_t value = 0;

    LayerMask() = default;
    LayerMask(std::int32_t v) : value(v) {}
    operator std::int32_t() const { return value; }

    // The layer's number, or -1 when no layer has that name.
    static int NameToLayer(std::string_view name);
    // The layer's name, or "" for an unnamed or out-of-range layer.
    static std::string LayerToName(int layer);
    // The mask of the named layers; unknown names add nothing.
    static std::int32_t GetMask(std::initializer_list<std::string_view> names);
};

}  // namespace engine
