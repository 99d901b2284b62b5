/*
 * Exposes the Renderer base class to Lua, so that the bindings naming it as their base share its
 * material, sorting and bounds properties.
 */
#include "engine/lua/Binder.h"
#include "engine/render/Renderer.h"

namespace engine {
namespace {
void SetShared(Renderer& r, Material* m) { r.set_sharedMaterial(m); }
// The list comes as raw pointers and the renderer takes Refs. One Ref is made per entry in the
// same order, so a null keeps its place and later materials don't shift.
void SetSharedList(Renderer& r, const std::vector<Material*>& list) {
    std::vector<Ref<Material>> refs(list.begin(), list.end());
    r.set_sharedMaterials(std::move(refs));
}
std::string LayerNameOf(const Renderer& r) { return r.sortingLayerName(); }
void SetLayerNameOf(Renderer& r, const std::string& name) { r.set_sortingLayerName(name); }
}  // namespace
}  // namespace engine

VELOR_LUA_BINDINGS(Renderer) {
    using namespace engine::lua;
    using engine::Renderer;
    namespace e = engine;

    Class<Renderer>("Renderer")
        .Base<e::Component>()
        .Fields()
        .Property("sharedMaterial", &Renderer::sharedMaterial, &e::SetShared)
        // Both setters store the given asset; the getters make the copy.
        .Property("material", &Renderer::material, &e::SetShared)
        .Property("materials", &Renderer::materials, &e::SetSharedList)
        .Property("sortingLayerName", &e::LayerNameOf, &e::SetLayerNameOf)
        .Property("bounds", &Renderer::bounds)
        .Property("isVisible", &Renderer::isVisible);
}
