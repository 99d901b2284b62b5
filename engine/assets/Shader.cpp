/*
 * Keeps the name-to-shader registry and the table that numbers property names. Find looks in the
 * registry first and falls back on the program binder, which can supply a shader on demand. The
 * registry lives in the AssetsModule, while the binder and the property table are process-wide, so
 * property ids stay valid when the registry is replaced.
 */
#include "engine/assets/Shader.h"

#include <deque>
#include <map>
#include <unordered_map>

#include "engine/assets/AssetsModule.h"

namespace engine {

namespace {

std::map<std::string, Ref<Shader>, std::less<>>& registry() { return AssetsModule::Get().shaders; }

// The transparent hash lets a string_view be looked up without building a std::string.
struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct PropertyIds {
    std::unordered_map<std::string, int, StringHash, std::equal_to<>> ids;
    std::deque<std::string> names;  // by id; a deque keeps references stable
};

Shader::ProgramBinder programBinder = nullptr;

PropertyIds& propertyIds() {
    static PropertyIds table;
    return table;
}

}  // namespace

Shader* Shader::Find(std::string_view name) {
    auto& shaders = registry();
    const auto it = shaders.find(name);
    // An entry whose shader was destroyed counts as missing and goes to the binder.
    if (it != shaders.end() && it->second) return it->second.get();
    return programBinder ? programBinder(name) : nullptr;
}

void Shader::SetProgramBinder(ProgramBinder binder) { programBinder = binder; }

// The queue applies only when a shader is created; a live one under this name keeps its own.
Shader* Shader::Register(const std::string& name, int renderQueue) {
    auto& shaders = registry();
    Ref<Shader>& slot = shaders[name];
    // A destroyed shader leaves its name free.
    if (!slot) slot = Asset::Create<Shader>(name, renderQueue);
    return slot.get();
}

int Shader::PropertyToID(std::string_view name) {
    auto& table = propertyIds();
    const auto it = table.ids.find(name);
    if (it != table.ids.end()) return it->second;
    // The id is the name's index in the deque, taken before it is appended: the first name gets 0,
    // the second 1.
    const int id = static_cast<int>(table.names.size());
    table.names.emplace_back(name);
    table.ids.emplace(std::string(name), id);
    return id;
}

const std::string& Shader::PropertyName(int id) {
    static const std::string none;
    const auto& table = propertyIds();
    return id >= 0 && static_cast<std::size_t>(id) < table.names.size() ? table.names[static_cast<std::size_t>(id)]
                                                                         : none;
}

}  // namespace engine
