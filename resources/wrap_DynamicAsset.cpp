/*
 * Binds two scene components to Lua: one that shows a named sprite from a DynamicAssetData, and
 * one that gives access to a material and sets its texture. Both inherit the Behaviour bindings.
 */
#include "engine/lua/Binder.h"
#include "engine/skeleton/SkeletonDataAsset.h"
#include "resources/DynamicAsset.h"
#include "resources/SetTextureScript.h"

VELOR_LUA_BINDINGS(DynamicAsset) {
    using namespace engine::lua;
    using A = DynamicAsset;
    // Assigning dynamicAssetData or spriteName calls the set_ method instead of writing a field.
    // The unary plus turns the captureless lambda into a plain function pointer.
    Class<A>("DynamicAsset")
        .Base<engine::Behaviour>()
        .Fields()
        .Property("dynamicAssetData", &A::dynamicAssetData,
                  +[](A* a, DynamicAssetData* data) { a->set_dynamicAssetData(data); })
        .Property("spriteName", &A::spriteName, &A::set_spriteName)
        .Property("rect", &A::rect)
        .Property("pivot", &A::pivot)
        .Property("offset", &A::offset)
        .Property("mainTexture", &A::mainTexture)
        .Property("IsSkelt", &A::IsSkelt)
        .Property("IsSkeltUI", &A::IsSkeltUI)
        .Method("LoadTexture", &A::LoadTexture)
        .Method("ChangeSkeltSkeleton", &A::ChangeSkeltSkeleton)
        .Method("CreateSprite", &A::CreateSprite)
        .Method("LoadImage", &A::LoadImage);

    using H = SetTextureScript;
    Class<H>("SetTextureScript")
        .Base<engine::Behaviour>()
        .Method("GetMaterial", &H::GetMaterial)
        .Method("SetTexture", &H::SetTexture);
}
