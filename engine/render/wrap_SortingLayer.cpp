/*
 * Exposes SortingLayer to Lua as a value type whose properties have getters only, plus static
 * lookups between id, name and value.
 */
#include "engine/lua/Binder.h"
#include "engine/render/SortingLayer.h"

namespace engine {
namespace {
// Returns the name by value, so the string does not depend on the layer's lifetime.
std::string NameOf(const SortingLayer& l) { return l.name(); }
}  // namespace
}  // namespace engine

VELOR_LUA_BINDINGS(SortingLayer) {
    using namespace engine::lua;
    using engine::SortingLayer;
    Class<SortingLayer>("SortingLayer")
        .ValueType()
        .Property("id", &SortingLayer::id)
        .Property("name", &engine::NameOf)
        .Property("value", &SortingLayer::value)
        .Static("NameToID", &SortingLayer::NameToID)
        .Static("IDToName", &SortingLayer::IDToName)
        .Static("IsValid", &SortingLayer::IsValid)
        .Static("GetLayerValueFromID", &SortingLayer::GetLayerValueFromID)
        .Static("GetLayerValueFromName", &SortingLayer::GetLayerValueFromName)
        .StaticProperty("layers", &SortingLayer::layers);
}
