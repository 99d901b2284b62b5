#include "engine/core/Module.h"

namespace engine::detail {

std::vector<ModuleEntry>& ModuleEntries() {
    // The registry of module types is process-wide, like component types.
    static std::vector<ModuleEntry> entries;
    return entries;
}

int AddModule(int slot, std::string_view name, int rank, std::unique_ptr<Module> (*create)()) {
    auto& entries = ModuleEntries();
    if (slot < 0) {
        slot = static_cast<int>(entries.size());
        entries.emplace_back();
    }
    entries[static_cast<std::size_t>(slot)] = ModuleEntry{name, rank, create, true};
    return slot;
}

}  // namespace engine::detail
