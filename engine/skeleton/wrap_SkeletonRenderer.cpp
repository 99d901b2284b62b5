/*
 * Registers the script classes for atlas and skeleton assets, the skeleton shader helper and the
 * components that display or follow a skeleton. A script can build both kinds of asset, fill them
 * through setters and then ask for the parsed result with GetAtlas or GetSkeletonData. List
 * properties are translated between the raw pointers scripts use and the Ref lists the assets
 * keep. SkeletonAnimation and SkeletonAnimator build on SkeletonRenderer and inherit its members,
 * while SkeletonGraphic has a different base and binds its own set.
 */
#include <string>

#include "engine/assets/Material.h"
#include "engine/lua/Binder.h"
#include "engine/render/MeshRenderer.h"
#include "engine/skeleton/BoneFollower.h"
#include "engine/skeleton/SkeletonDataAsset.h"
#include "engine/skeleton/SkeletonGraphic.h"
#include "engine/skeleton/SkeletonRenderer.h"
#include "engine/skeleton/SkeletonShader.h"

namespace engine {
namespace {

// SkeletonDataAsset() / AtlasAsset(): empty assets whose fields scripts fill.
template <typename T>
int ConstructData(lua_State* L) {
    // The inner lambda captures nothing and gets the Lua state as its own parameter. T comes from
    // the template, so one body serves both asset classes.
    return lua::Guarded(L, [](lua_State* L) -> int {
        auto* a = DataAsset::Create<T>();
        // The name is optional. The count is tested first, so index 1 is looked at only when an
        // argument was passed; an explicit nil also leaves the asset unnamed.
        if (lua_gettop(L) >= 1 && !lua_isnil(L, 1)) a->set_name(lua::Value<std::string>::Get(L, 1));
        lua::Value<T*>::Push(L, a);
        // Tells Lua that one value, the asset just pushed, is the result.
        return 1;
    });
}

}  // namespace
}  // namespace engine

VELOR_LUA_BINDINGS(SkeletonComponents) {
    using namespace engine::lua;
    namespace e = engine;
    namespace s = engine::skeleton;

    using AA = e::AtlasAsset;
    // Materials and textures are replaced as whole lists. The textures getter builds a new list
    // each time, so a script that edits it must assign it back for the asset to change.
    Class<AA>("AtlasAsset")
        .Base<e::Asset>()
        .RawConstructor(&e::ConstructData<AA>)
        .Property("atlasFile", &AA::atlasFile, +[](AA* a, e::TextAsset* t) { a->set_atlasFile(t); })
        .Property("materials", &AA::materials, +[](AA* a, const std::vector<e::Material*>& m) {
            // Makes one Ref for each pointer, in the same order, so three materials give three
            // Refs.
            a->set_materials(std::vector<e::Ref<e::Material>>(m.begin(), m.end()));
        })
        .Property("textures", +[](const AA& a) {
            std::vector<e::Texture2D*> out;
            // Null entries are kept, so positions still match the asset's own list.
            for (const auto& t : a.textures()) out.push_back(t.get());
            return out;
        }, +[](AA* a, const std::vector<e::Texture2D*>& t) {
            a->set_textures(std::vector<e::Ref<e::Texture2D>>(t.begin(), t.end()));
        })
        .Method("GetAtlas", &AA::GetAtlas)
        .Method("Clear", &AA::Clear);

    using DA = e::SkeletonDataAsset;
    // Scale and defaultMix are written through setter functions, not straight to members.
    // GetSkeletonData may be called without its argument, which is then false.
    Class<DA>("SkeletonDataAsset")
        .Base<e::Asset>()
        .RawConstructor(&e::ConstructData<DA>)
        .Property("skeletonJSON", &DA::skeletonJSON, +[](DA* a, e::TextAsset* t) { a->set_skeletonJSON(t); })
        .Property("atlasAssets", +[](const DA& a) {
            std::vector<AA*> out;
            for (const auto& r : a.atlasAssets()) out.push_back(r.get());
            return out;
        }, +[](DA* a, const std::vector<AA*>& atlases) {
            // The order of the atlases is kept when they are wrapped as Refs.
            a->set_atlasAssets(std::vector<e::Ref<AA>>(atlases.begin(), atlases.end()));
        })
        .Property("scale", &DA::scale, &DA::set_scale)
        .Property("defaultMix", &DA::defaultMix, &DA::set_defaultMix)
        .Property("fromAnimation", &DA::fromAnimation)
        .Property("toAnimation", &DA::toAnimation)
        .Property("duration", &DA::duration)
        .Method("GetSkeletonData", &DA::GetSkeletonData, Defaults(false))
        .Method("GetAnimationStateData", &DA::GetAnimationStateData)
        .Method("Clear", &DA::Clear);

    // Only static functions are bound, so scripts use the class table itself and need no instance.
    Class<e::SkeletonShader>("SkeletonShader")
        .Static("Get", &e::SkeletonShader::Get)
        .Static("NewMaterial", [](e::Texture* t, const std::string& name) { return e::SkeletonShader::NewMaterial(t, name); },
                Defaults(std::string()))
        .Static("SetPremultipliedAlpha", [](e::Material* m, bool on) {
            // The engine function takes a reference, so a null material must be stopped here; the
            // call then does nothing.
            if (m) e::SkeletonShader::SetPremultipliedAlpha(*m, on);
        });

    using R = e::SkeletonRenderer;
    // Skeleton and skeleton read the same member. Material overrides are offered as three methods
    // over the map, with the source material as key.
    Class<R>("SkeletonRenderer")
        .Base<e::Behaviour>()
        .Fields()
        .Property("valid", &R::valid)
        .Property("Skeleton", &R::Skeleton)
        .Property("skeleton", &R::Skeleton)
        .Property("SkeletonDataAsset", &R::skeletonDataAsset)
        .Property("meshRenderer", &R::meshRenderer)
        .Property("mesh", &R::mesh)
        .Method("Initialize", [](R* r, bool overwrite) { r->Initialize(overwrite); }, Defaults(false))
        .Method("ClearState", [](R* r) { r->ClearState(); })
        .Method("UpdateMesh", &R::UpdateMesh)
        .Method("SetMaterialOverride", [](R* r, e::Material* source, e::Material* replacement) {
            // Setting a second replacement for the same source overwrites the first. A nil
            // replacement removes the entry, and removing one that does not exist is harmless.
            if (replacement) r->CustomMaterialOverride[source] = replacement;
            else r->CustomMaterialOverride.erase(source);
        })
        .Method("GetMaterialOverride", [](const R& r, e::Material* source) -> e::Material* {
            // Uses find because operator[] would insert an empty entry for an unknown source, and
            // cannot be called on a const map.
            const auto it = r.CustomMaterialOverride.find(source);
            return it == r.CustomMaterialOverride.end() ? nullptr : it->second.get();
        })
        .Method("ClearMaterialOverrides", [](R* r) { r->CustomMaterialOverride.clear(); })
        .Event("OnRebuild", &R::OnRebuild);

    using A = e::SkeletonAnimation;
    // The names state and AnimationState lead to the same member. Update takes the time step from
    // the script, so an animation can be advanced by hand.
    Class<A>("SkeletonAnimation")
        .Base<R>()
        .Fields()
        .Property("state", &A::AnimationState)
        .Property("AnimationState", &A::AnimationState)
        .Method("TrySetAnimation", &A::TrySetAnimation)
        .Method("Update", [](A* a, float deltaTime) { a->Update(deltaTime); })
        .Static("AddToGameObject", &A::AddToGameObject, Defaults(false))
        .Static("NewSkeletonAnimationGameObject", &A::NewSkeletonAnimationGameObject, Defaults(false))
        .Event("UpdateLocal", &A::UpdateLocal)
        .Event("UpdateWorld", &A::UpdateWorld)
        .Event("UpdateComplete", &A::UpdateComplete);

    // Adds nothing of its own; scripts use the members inherited from SkeletonRenderer.
    Class<e::SkeletonAnimator>("SkeletonAnimator").Base<R>();

    using G = e::SkeletonGraphic;
    // Since this is a Graphic and not a SkeletonRenderer, the material override methods are not
    // available on it; OverrideTexture is set through its setter.
    Class<G>("SkeletonGraphic")
        .Base<e::Graphic>()
        .Fields()
        .Property("Skeleton", &G::Skeleton)
        .Property("AnimationState", &G::AnimationState)
        .Property("SkeletonDataAsset", &G::skeletonDataAsset)
        .Property("OverrideTexture", &G::OverrideTexture, +[](G* g, e::Texture* t) { g->set_OverrideTexture(t); })
        .Property("IsValid", &G::IsValid)
        .Method("Initialize", &G::Initialize, Defaults(false))
        .Method("Clear", &G::Clear)
        .Method("UpdateSkeleton", &G::UpdateSkeleton)
        .Method("UpdateMesh", &G::UpdateMesh)
        .Event("UpdateLocal", &G::UpdateLocal)
        .Event("UpdateWorld", &G::UpdateWorld)
        .Event("UpdateComplete", &G::UpdateComplete)
        .Event("OnRebuild", &G::OnRebuild);

    using F = e::BoneFollower;
    // Assigning SkeletonRenderer goes through set_skeletonRenderer, so the follower can react to
    // the change.
    Class<F>("BoneFollower")
        .Base<e::Behaviour>()
        .Fields()
        .Property("valid", &F::valid)
        .Property("bone", &F::bone)
        .Property("SkeletonRenderer", &F::skeletonRenderer, &F::set_skeletonRenderer)
        .Method("Initialize", &F::Initialize)
        .Method("SetBone", &F::SetBone)
        .Method("HandleRebuildRenderer", &F::HandleRebuildRenderer);
}
