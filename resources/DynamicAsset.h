#pragma once
// Shows a picture from the texture cache (DynamicAssetManager) on the
// renderer of its own object: the first of a UI image, a UI raw image, a
// sprite renderer, a UI skeleton, a world skeleton's mesh renderer, a mesh
// renderer, a skinned mesh renderer or a texture hook (SetTextureScript).
//
// The picture is the asset data's path, else targetPath. With autoLoad the
// component loads at creation and start (unless isForPreView) and checks
// every frame: it requests the texture again only when it holds none, a
// stale one, or one 32 pixels wide or less, then re-applies it.
//
// References: the component holds at most one reference in the cache at a
// time. Each new request first gives back the one it holds (the same path
// included), and destruction gives back the last one, so every texture is
// freed once nothing shows it. A request that fails is tried once more at
// the next check and then left alone until the request changes (another
// path, data or writable flag) or a forced LoadTexture(true).
#include <memory>
#include <string>

#include "engine/assets/Material.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/Component.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"
#include "resources/DynamicAssetData.h"

namespace engine {
class Image;
class RawImage;
class SpriteRenderer;
class MeshRenderer;
class SkinnedMeshRenderer;
class SkeletonRenderer;
class SkeletonGraphic;
class SkeletonDataAsset;
}  // namespace engine
class SetTextureScript;

class DynamicAsset : public engine::Behaviour {
public:
    // The picture record. Writing the field does not reload; the property
    // dynamicAssetData does.
    engine::Ref<DynamicAssetData> assetData;
    bool autoLoad = true;
    // Ask for the writable (CPU-readable) texture.
    bool textureWriteEnable = false;
    // The material of a mesh, skinned mesh or skeleton renderer that
    // receives the texture.
    int materialIndex = -1;
    // Once the target shows a sprite or texture, leave it.
    bool isForceNoUpdate = false;
    // Size a UI image, raw image or UI skeleton to its picture.
    bool isAutoNativeSize = false;
    // No load at creation and start (the per-frame check still runs).
    bool isForPreView = false;
    // The material property that receives the texture.
    std::string nameId = "_MainTex";
    // The renderer component found on the object.
    engine::Handle<engine::Component> target;
    // The path of the texture this component shows.
    std::string currentPath;
    // The path to load when there is no asset data.
    std::string targetPath;

    // Requests the texture when needed (always with forceLoad) and applies
    // it to the target.
    void LoadTexture(bool forceLoad);
    // Puts skeleton data on the object's world or UI skeleton and rebuilds
    // it, then stores `data` in assetData without loading.
    void ChangeSkeltSkeleton(engine::SkeletonDataAsset* skeletonData, DynamicAssetData* data);

    DynamicAssetData* dynamicAssetData() const { return assetData.get(); }
    // A different record clears the sprite name first; a record with a
    // path loads at once (forced).
    void set_dynamicAssetData(engine::Ref<DynamicAssetData> data);
    const std::string& spriteName() const { return spriteName_; }
    // Only while asset data is set: "" gives the target no sprite; a name
    // builds its sprite for the UI image, else the sprite renderer.
    void set_spriteName(const std::string& name);
    // The sprite entry's rectangle (zero without one).
    engine::Rect rect();
    // The sprite entry's pivot, (0.5, 0.5) before one was looked up.
    engine::Vector2 pivot() const;
    // The trim offset of the asset data; zero without trim information.
    engine::Vector2 offset() const;
    engine::Texture2D* mainTexture() const { return mainTexture_.get(); }
    // A world skeleton (UI skeleton) is on the object.
    bool IsSkelt();
    bool IsSkeltUI();

    // The sprite of the current entry on the held texture; null (with an
    // information line) when the record has no such entry.
    engine::Sprite* CreateSprite(bool forceReload);
    // Requests the texture of the data's path (isAssetReady) or targetPath.
    void LoadImage(bool isAssetReady, bool isPathReady, bool isForceReload);

    // For tools and tests: whether the component holds a cache reference.
    bool holdsReference() const { return holdsRef_; }

    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        f.Add("assetData", &DynamicAsset::assetData);
        f.Add("autoLoad", &DynamicAsset::autoLoad);
        f.Add("textureWriteEnable", &DynamicAsset::textureWriteEnable);
        f.Add("materialIndex", &DynamicAsset::materialIndex);
        f.Add("isForceNoUpdate", &DynamicAsset::isForceNoUpdate);
        f.Add("isAutoNativeSize", &DynamicAsset::isAutoNativeSize);
        f.Add("isForPreView", &DynamicAsset::isForPreView);
        f.Add("nameId", &DynamicAsset::nameId);
        f.Add("target", &DynamicAsset::target);
        f.Add("currentPath", &DynamicAsset::currentPath);
        f.Add("targetPath", &DynamicAsset::targetPath);
    }

private:
    engine::Image* GetImage();
    engine::RawImage* GetRawImage();
    engine::SpriteRenderer* GetSpriteRenderer();
    engine::MeshRenderer* GetMeshRenderer();
    engine::SkinnedMeshRenderer* GetSkinnedMeshRenderer();
    SetTextureScript* GetTextureHook();
    engine::SkeletonRenderer* GetSkeleton();
    engine::SkeletonGraphic* GetSkeletonGraphic();
    template <typename T>
    T* Lookup(engine::Handle<T>& cache);

    void Apply(bool forceLoad);
    void ApplyToSkeleton(engine::SkeletonRenderer& skeleton);
    bool AlreadyShown(engine::Material* material) const;
    void ReleaseReference();

    std::string spriteName_;
    std::shared_ptr<SpriteInfo> mSpriteInfo;
    engine::Ref<engine::Texture2D> mainTexture_;

    engine::Handle<engine::Image> image_;
    engine::Handle<engine::RawImage> rawImage_;
    engine::Handle<engine::SpriteRenderer> spriteRenderer_;
    engine::Handle<engine::MeshRenderer> meshRenderer_;
    engine::Handle<engine::SkinnedMeshRenderer> skinnedMeshRenderer_;
    engine::Handle<SetTextureScript> textureHook_;
    engine::Handle<engine::SkeletonRenderer> skeleton_;
    engine::Handle<engine::SkeletonGraphic> skeletonGraphic_;

    // The skeleton atlas material the texture overrides, and the copy of it
    // that shows the texture (made once, then only given new textures).
    engine::Ref<engine::Material> mOriginalMat;
    engine::Ref<engine::Material> overrideMat_;

    // The cache reference this component holds.
    bool holdsRef_ = false;
    std::string heldPath_;
    bool heldWritable_ = false;

    // The request that failed last, and how often in a row.
    std::string failedKey_;
    int failedTries_ = 0;
    // Logged once per record and name: a missing sprite entry, a missing path.
    std::string missingSpriteLogged_;
    const DynamicAssetData* missingPathLogged_ = nullptr;
};
