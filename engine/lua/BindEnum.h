#pragma once
// Registers an enumeration's declared names (engine/core/EnumNames.h) as its
// Lua table: Enum<FilterMode>() gives FilterMode.Point, FilterMode.Bilinear...
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/EnumNames.h"
#include "engine/lua/Binder.h"

namespace engine::lua {

template <NamedEnum E>
void Enum() {
    const EnumNames names = EnumNamesOf<E>();
    std::vector<std::pair<std::string, std::int64_t>> values;
    values.reserve(names.values.size());
    for (const EnumName& e : names.values) values.emplace_back(std::string(e.name), e.value);
    RegisterEnum(names.typeName, std::move(values));
}

}  // namespace engine::lua
