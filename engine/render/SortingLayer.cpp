/*
 * Keeps the ordered table of sorting layers held by the render module and answers lookups between
 * name, id and draw position. LoadFromPackage turns the app.json list into name and id pairs, with
 * -1 standing for no id, and Define does the same for plain names. Both end in Set, which assigns
 * ids and positions and replaces the whole list, so pointers from ById and ByName last only until
 * the next Set.
 */
#include "engine/render/SortingLayer.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/log/Debug.h"
#include "engine/render/RenderModule.h"

namespace engine {

const SortingLayer* SortingLayerTable::ById(int id) const {
    for (const auto& l : layers)
        if (l.id_ == id) return &l;
    return nullptr;
}

const SortingLayer* SortingLayerTable::ByName(std::string_view name) const {
    for (const auto& l : layers)
        if (l.name_ == name) return &l;
    return nullptr;
}

void SortingLayerTable::Set(const std::vector<std::pair<std::string, std::int64_t>>& entries) {
    std::vector<SortingLayer> out;
    // Lookups return the first match, so a repeated name or id would leave the later layer
    // unreachable; the first entry wins.
    auto has = [&](std::string_view n, int id) {
        for (const auto& l : out)
            if (l.name_ == n || l.id_ == id) return true;
        return false;
    };
    bool haveDefault = false;
    for (const auto& [name, given] : entries)
        if (name == "Default") haveDefault = true;
    // A listed Default keeps its listed place. Without one, {"Background", "UI"} becomes Default
    // 0, Background 1, UI 2.
    if (!haveDefault) out.push_back(SortingLayer(0, "Default", 0));
    for (const auto& [name, given] : entries) {
        if (name.empty()) continue;
        // Default gets id 0 even if its entry gives another. The narrowing cast relies on the
        // range check in LoadFromPackage.
        const int id = name == "Default" ? 0 : given >= 0 ? static_cast<int>(given) : SortingLayer::HashedID(name);
        if (name != "Default" && id == 0) {
            Debug::LogError("sorting layer '" + name + "': id 0 belongs to Default");
            continue;
        }
        if (has(name, id)) {
            Debug::LogError("sorting layer '" + name + "' defined twice (or its id clashes)");
            continue;
        }
        // The position is taken from the output list, so skipped entries leave no gaps in the draw
        // order.
        out.push_back(SortingLayer(id, name, static_cast<int>(out.size())));
    }
    layers = std::move(out);
}

// app.json "sortingLayers": ["Background", "Default", {"name": "UI", "id": 7}].
const bool kSortingLayersSetting = Runtime::RegisterPackageSetting("sortingLayers");

void SortingLayerTable::LoadFromPackage(const std::filesystem::path& package) {
    if (package.empty()) return;
    std::ifstream in(package / "app.json");
    if (!in) return;
    // With exceptions turned off, malformed JSON yields a discarded value, which the object check
    // below also catches.
    const auto j = nlohmann::json::parse(in, nullptr, false);
    if (!j.is_object()) return;  // the runtime already logged it
    auto it = j.find("sortingLayers");
    if (it == j.end()) return;
    if (!it->is_array()) {
        Debug::LogError("app.json: \"sortingLayers\" must be a list");
        return;
    }
    std::vector<std::pair<std::string, std::int64_t>> entries;
    for (const auto& e : *it) {
        if (e.is_string()) {
            entries.emplace_back(e.get<std::string>(), -1);
        } else if (e.is_object() && e.contains("name") && e["name"].is_string()) {
            std::int64_t id = -1;
            if (auto idIt = e.find("id"); idIt != e.end() && idIt->is_number_integer()) id = idIt->get<std::int64_t>();
            if (id < -1 || id > INT32_MAX) {
                Debug::LogError("app.json: sorting layer id out of range");
                continue;
            }
            entries.emplace_back(e["name"].get<std::string>(), id);
        } else {
            Debug::LogError("app.json: a sorting layer must be a name or {\"name\", \"id\"}");
        }
    }
    // An empty list still gets here and leaves just Default, while the early returns above keep
    // the current table.
    Set(entries);
}

namespace {

SortingLayerTable& Table() { return RenderModule::Get().sortingLayers; }

}  // namespace

int SortingLayer::HashedID(std::string_view name) {
    // FNV-1a, folded to a positive int so that 0 stays Default's.
    std::uint32_t h = 2166136261u;
    for (unsigned char c : name) {
        h ^= c;
        h *= 16777619u;
    }
    // Clearing the top bit keeps the id non-negative, clear of the -1 marker.
    const int id = static_cast<int>(h & 0x7fffffffu);
    return id == 0 ? 1 : id;
}

int SortingLayer::NameToID(std::string_view name) {
    const SortingLayer* l = Table().ByName(name);
    return l ? l->id_ : 0;
}

std::string SortingLayer::IDToName(int id) {
    const SortingLayer* l = Table().ById(id);
    return l ? l->name_ : std::string();
}

bool SortingLayer::IsValid(int id) { return Table().ById(id) != nullptr; }

int SortingLayer::GetLayerValueFromID(int id) {
    const SortingLayer* l = Table().ById(id);
    if (!l) l = Table().ById(0);
    return l ? l->value_ : 0;
}

int SortingLayer::GetLayerValueFromName(std::string_view name) { return GetLayerValueFromID(NameToID(name)); }

std::vector<SortingLayer> SortingLayer::layers() { return Table().layers; }

void SortingLayer::Define(const std::vector<std::string>& names) {
    std::vector<std::pair<std::string, std::int64_t>> entries;
    for (const auto& n : names) entries.emplace_back(n, -1);
    Table().Set(entries);
}

}  // namespace engine
