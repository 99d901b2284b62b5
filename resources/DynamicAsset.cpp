/*
 * Keeps one cached texture per component and puts it on whichever renderer the object has.
 * LoadTexture decides whether the held texture still fits the requested path, LoadImage swaps the
 * cache reference for a new one, and Apply hands the result to the first matching target. Sprite
 * targets go through CreateSprite, which needs asset data, while world skeletons get a copied
 * material through ApplyToSkeleton. The getters share target, so the order in which they are
 * called decides which renderer wins.
 */
#include "resources/DynamicAsset.h"

#include "app/Extensions.h"
#include "engine/core/FieldTable.h"
#include "engine/core/GameObject.h"
#include "engine/log/Debug.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/skeleton/SkeletonDataAsset.h"
#include "engine/skeleton/SkeletonGraphic.h"
#include "engine/skeleton/SkeletonRenderer.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "resources/DynamicAssetManager.h"
#include "resources/SetTextureScript.h"

VELOR_COMPONENT(DynamicAsset)

using engine::Material;
using engine::Texture2D;

namespace {

// Textures at most this wide are asked for again at every check.
constexpr int kSmallTextureWidth = 32;
// Material targets showing a texture wider than this are left alone.
constexpr int kShownTextureWidth = 127;

}  // namespace

// ---------------------------------------------------------------- lookups

// The first kind found becomes the target; the others are searched only
// while there is none. A target that came with the component (a copy, a
// document) is taken as the lookup of its own kind. The skeleton lookups
// search whenever they have none.
template <typename T>
T* DynamicAsset::Lookup(engine::Handle<T>& cache) {
    // With target already set to an Image, a lookup for RawImage casts it, gets null and returns
    // null, even if the object has a RawImage too. Apply relies on this to skip the branches of
    // other kinds.
    if (!cache) {
        if (!target) {
            if ((cache = GetComponent<T>())) target = cache.get();
        } else {
            cache = dynamic_cast<T*>(target.get());
        }
    }
    return cache.get();
}

engine::Image* DynamicAsset::GetImage() { return Lookup(image_); }
engine::RawImage* DynamicAsset::GetRawImage() { return Lookup(rawImage_); }
engine::SpriteRenderer* DynamicAsset::GetSpriteRenderer() { return Lookup(spriteRenderer_); }
engine::MeshRenderer* DynamicAsset::GetMeshRenderer() { return Lookup(meshRenderer_); }
engine::SkinnedMeshRenderer* DynamicAsset::GetSkinnedMeshRenderer() { return Lookup(skinnedMeshRenderer_); }
SetTextureScript* DynamicAsset::GetTextureHook() { return Lookup(textureHook_); }

engine::SkeletonRenderer* DynamicAsset::GetSkeleton() {
    // Unlike Lookup, this searches even when target is set and then replaces it. A mesh renderer
    // found earlier therefore gives way to the skeleton on the same object.
    if (!skeleton_)
        if ((skeleton_ = GetComponent<engine::SkeletonRenderer>())) target = skeleton_.get();
    return skeleton_.get();
}

engine::SkeletonGraphic* DynamicAsset::GetSkeletonGraphic() {
    if (!skeletonGraphic_)
        if ((skeletonGraphic_ = GetComponent<engine::SkeletonGraphic>())) target = skeletonGraphic_.get();
    return skeletonGraphic_.get();
}

bool DynamicAsset::IsSkelt() { return GetSkeleton() != nullptr; }
bool DynamicAsset::IsSkeltUI() { return GetSkeletonGraphic() != nullptr; }

// ---------------------------------------------------------------- lifecycle

void DynamicAsset::Awake() {
    if (autoLoad && !isForPreView) LoadTexture(false);
}

void DynamicAsset::OnEnable() {
    // If no load has set target yet, these calls do, and their order is the priority: an Image
    // wins over a SpriteRenderer, and that over a MeshRenderer.
    GetImage();
    GetRawImage();
    GetSpriteRenderer();
    GetMeshRenderer();
    GetSkinnedMeshRenderer();
}

void DynamicAsset::Start() {
    // When the request made in Awake failed, this one can already be its second and last try.
    if (autoLoad && !isForPreView) LoadTexture(false);
}

void DynamicAsset::Update() {
    if (autoLoad) LoadTexture(false);
}

void DynamicAsset::OnDestroy() { ReleaseReference(); }

// ---------------------------------------------------------------- loading

void DynamicAsset::LoadTexture(bool forceLoad) {
    const bool noPath = targetPath.empty();
    // A record whose path is just ".bytes" counts as no data, so targetPath is used. An empty path
    // still counts as data and ends in the error of LoadImage, without falling back to targetPath.
    const bool noData = !assetData || assetData->path == ".bytes";
    if (noPath && noData) return;

    Texture2D* held = mainTexture_.get();
    // The shared white texture counts as nothing loaded. A null held also makes this true, which
    // keeps the width test below from dereferencing it.
    const bool stale = !held || held == Texture2D::whiteTexture() || (!noData && currentPath != assetData->path);
    // A texture 32 wide is requested again at every check, one 33 wide only when it is forced,
    // stale or, without data, when targetPath has changed.
    const bool reload = forceLoad || stale || held->width() <= kSmallTextureWidth ||
                        (noData && currentPath != targetPath);
    if (reload) {
        const std::string& path = noData ? targetPath : assetData->path;
        const std::string key = DynamicAssetManager::KeyOf(path, textureWriteEnable);
        // A forced load starts the count again: from 2 it goes to 0, a new failure makes it 1, the
        // next check may try once more, and at 2 the request rests.
        if (forceLoad && key == failedKey_) failedTries_ = 0;
        // A failed request is tried once more, then left until it changes.
        const bool givenUp = key == failedKey_ && failedTries_ >= 2;
        if (!givenUp) LoadImage(!noData, !noPath, false);
    }
    // Runs even when nothing was requested, so a target whose picture was changed elsewhere gets
    // the held texture back.
    Apply(forceLoad);
}

void DynamicAsset::LoadImage(bool isAssetReady, bool isPathReady, bool /*isForceReload*/) {
    std::string path;
    // Asset data wins over targetPath when both are ready. Each early return below comes before
    // the release, so the texture and reference held so far stay as they are.
    if (isAssetReady && assetData) {
        if (assetData->path.empty()) {
            // Remembering the record keeps the per-frame check from logging the same error every
            // frame.
            if (missingPathLogged_ != assetData.get()) {
                engine::Debug::LogError("Missing Path: " + assetData->name(), this);
                missingPathLogged_ = assetData.get();
            }
            return;
        }
        path = assetData->path;
    } else if (isPathReady) {
        path = targetPath;
    } else {
        return;
    }
    DynamicAssetManager* manager = DynamicAssetManager::Instance();
    // Without a manager no failure is counted, so the request is made again at the next check.
    if (!manager) return;

    // Every request adds a reference, so the one held goes back first, even
    // for the same path: the component never holds more than one.
    ReleaseReference();
    // Set before the result is known, so it names the requested path even after a failure. The
    // retry then comes from the empty mainTexture_ and is limited by failedTries_.
    currentPath = path;
    mainTexture_ = manager->GetTexture(currentPath, textureWriteEnable,
                                       ContainerCoreMain::Extensions::GetHierarchyPath(gameObject()));
    const std::string key = DynamicAssetManager::KeyOf(currentPath, textureWriteEnable);
    if (mainTexture_) {
        holdsRef_ = true;
        // The path and flag are copied because currentPath and textureWriteEnable are public and
        // may change before the release, which must name the same texture that was requested.
        heldPath_ = currentPath;
        heldWritable_ = textureWriteEnable;
        failedKey_.clear();
        failedTries_ = 0;
    } else if (key == failedKey_) {
        // A first failure stores the key with count 1, a second of the same key makes it 2, and
        // LoadTexture then stops asking. A different path or writable flag gives another key and
        // starts at 1 again.
        ++failedTries_;
    } else {
        failedKey_ = key;
        failedTries_ = 1;
    }
}

void DynamicAsset::ReleaseReference() {
    // Clearing the flag first makes a second call do nothing, so one reference is never given back
    // twice. mainTexture_ is not touched here; LoadImage replaces it right after.
    if (!holdsRef_) return;
    holdsRef_ = false;
    if (DynamicAssetManager* manager = DynamicAssetManager::Instance()) manager->RemoveTexture(heldPath_, heldWritable_);
}

// ---------------------------------------------------------------- applying

bool DynamicAsset::AlreadyShown(Material* material) const {
    const Texture2D* held = mainTexture_.get();
    // The width limit means that a texture 127 wide is set on the material again at each apply,
    // while one 128 wide is skipped once it is there.
    return material && held && material->GetTexture(nameId) == held && held->width() > kShownTextureWidth;
}

void DynamicAsset::Apply(bool forceLoad) {
    Texture2D* held = mainTexture_.get();
    // Each branch returns, so only one target is served. A null held is passed on to raw images,
    // UI skeletons and materials, which then show no texture of this component.
    if (engine::Image* image = GetImage()) {
        if (isForceNoUpdate && image->sprite()) return;
        // Sprites need the record's rectangles: without asset data the
        // image is left as it is.
        if (assetData) image->set_sprite(CreateSprite(forceLoad));
        // Sizing runs at every apply, not just after a change, so with autoLoad a size set by hand
        // is overwritten at the next check.
        if (isAutoNativeSize && image->sprite()) image->SetNativeSize();
        return;
    }
    if (engine::RawImage* raw = GetRawImage()) {
        if (isForceNoUpdate && raw->texture()) return;
        raw->set_texture(held);
        if (isAutoNativeSize && held) raw->SetNativeSize();
        return;
    }
    if (engine::SpriteRenderer* sr = GetSpriteRenderer()) {
        if (isForceNoUpdate && sr->sprite()) return;
        if (assetData) sr->set_sprite(CreateSprite(forceLoad));
        return;
    }
    if (engine::SkeletonGraphic* graphic = GetSkeletonGraphic()) {
        if (isForceNoUpdate && graphic->OverrideTexture()) return;
        if (graphic->OverrideTexture() != held) graphic->set_OverrideTexture(held);
        if (isAutoNativeSize && held) graphic->SetNativeSize();
        return;
    }
    auto slot = [this](const std::vector<Material*>& materials) -> Material* {
        // materialIndex is -1 by default, so mesh targets receive nothing until it is set. Index 2
        // with two materials gives null as well.
        if (materialIndex < 0 || materialIndex >= static_cast<int>(materials.size())) return nullptr;
        return materials[static_cast<std::size_t>(materialIndex)];
    };
    // Must come before the mesh renderer branch: a world skeleton draws through a mesh renderer,
    // and that branch would write the texture straight into its material instead of using an
    // override copy.
    if (engine::SkeletonRenderer* skeleton = GetSkeleton()) {
        engine::MeshRenderer* mr = skeleton->meshRenderer();
        if (mr && AlreadyShown(slot(mr->sharedMaterials()))) return;
        ApplyToSkeleton(*skeleton);
        return;
    }
    if (engine::MeshRenderer* mr = GetMeshRenderer()) {
        Material* material = slot(mr->sharedMaterials());
        if (material && !AlreadyShown(material)) material->SetTexture(nameId, held);
        return;
    }
    if (engine::SkinnedMeshRenderer* smr = GetSkinnedMeshRenderer()) {
        Material* material = slot(smr->sharedMaterials());
        if (material && !AlreadyShown(material)) material->SetTexture(nameId, held);
        return;
    }
    if (SetTextureScript* hook = GetTextureHook())
        if (Material* material = hook->GetMaterial(materialIndex)) material->SetTexture(nameId, held);
}

void DynamicAsset::ApplyToSkeleton(engine::SkeletonRenderer& skeleton) {
    using engine::Debug;
    // The texture goes on a copy of the atlas material, registered as the override for the
    // original. The atlas material itself stays unchanged, so other skeletons using it keep their
    // look. This needs a valid index and exactly one atlas.
    if (materialIndex < 0) {
        Debug::LogError("Please set the right material index.", this);
        return;
    }
    engine::SkeletonDataAsset* data = skeleton.skeletonDataAsset();
    if (!data) {
        Debug::LogError("No SkeletonDataAsset set", this);
        return;
    }
    const auto& atlases = data->atlasAssets();
    if (atlases.size() > 1) {
        Debug::LogError("Not support more than 1 atlas, but you may have more than 1 page for 1 atlas", this);
        return;
    }
    if (atlases.empty()) {
        Debug::LogError("Not atlas, error file need be fixed", this);
        return;
    }
    engine::AtlasAsset* atlas = atlases.front().get();
    if (!atlas) return;
    const std::vector<Material*> materials = atlas->materials();
    const auto index = static_cast<std::size_t>(materialIndex);
    if (!mOriginalMat) {
        if (index < materials.size()) mOriginalMat = materials[index];
        else Debug::LogError("Please fixed atlas file config, using materials larger than atlas have", this);
    }
    if (!mOriginalMat) {
        Debug::LogError("material with index " + std::to_string(materialIndex) + " could not be found.", this);
        return;
    }
    Material* source = nullptr;
    const std::string& name = mOriginalMat->name();
    // The remembered material may itself be a copy. "body(Clone)(Clone)" is stripped to "body",
    // and the atlas material of that name becomes the source.
    if (name.find("Clone") != std::string::npos) {
        std::string plain = name;
        for (std::size_t at = plain.find("(Clone)"); at != std::string::npos; at = plain.find("(Clone)"))
            plain.erase(at, 7);
        for (Material* m : materials)
            if (m && m->name() == plain) {
                source = m;
                break;
            }
    } else if (index < materials.size()) {
        // Follows a materialIndex that was changed after the first apply.
        source = materials[index];
    }
    // The old copy was made from another material, so it is dropped and a new one is made below.
    // When no source was found, the remembered material stays in use.
    if (source && source != mOriginalMat.get()) {
        mOriginalMat = source;
        overrideMat_ = nullptr;
    }
    // One copy per remembered material: later applies only hand it the
    // texture, so a texture the renderer has not drawn yet (or a small one)
    // does not copy the material again every frame.
    auto& overrides = skeleton.CustomMaterialOverride;
    const auto it = overrides.find(mOriginalMat.get());
    // A new copy is also made when the renderer's map has lost the entry or holds someone else's
    // material under this key.
    if (!overrideMat_ || it == overrides.end() || it->second.get() != overrideMat_.get())
        overrideMat_ = Material::Clone(*mOriginalMat);
    if (overrideMat_->GetTexture(nameId) != mainTexture_.get()) overrideMat_->SetTexture(nameId, mainTexture_);
    overrides[mOriginalMat.get()] = overrideMat_;
}

// ---------------------------------------------------------------- sprites

engine::Sprite* DynamicAsset::CreateSprite(bool forceReload) {
    if (!assetData) return nullptr;
    std::shared_ptr<SpriteInfo> entry = assetData->GetSpriteInfo(spriteName_);
    if (!entry) {
        const std::string logged = std::to_string(assetData->GetInstanceID()) + "/" + spriteName_;
        // Apply comes here every frame, so the last record id and name logged, such as "12/icon",
        // are remembered to log a missing entry once.
        if (missingSpriteLogged_ != logged) {
            engine::Debug::Log("ERROR: Not sprite info set for this with name:" + spriteName_, this);
            missingSpriteLogged_ = logged;
        }
        return nullptr;
    }
    // Kept for rect and pivot. After a failed lookup it still holds the entry found before.
    mSpriteInfo = entry;
    Texture2D* held = mainTexture_.get();
    // The entry keeps the sprite it built last; one over another texture
    // (another path, or the other writable kind) is built again.
    const bool otherTexture = entry->sprite && entry->sprite->texture() != held;
    return entry->CreateSprite(held, forceReload || otherTexture);
}

// ---------------------------------------------------------------- properties

void DynamicAsset::set_spriteName(const std::string& name) {
    // Without asset data the name is not even stored.
    if (!assetData) return;
    engine::Sprite* sprite = nullptr;
    if (name.empty()) {
        spriteName_.clear();
    } else {
        spriteName_ = name;
        sprite = CreateSprite(false);
    }
    // Only these two targets take sprites. The sprite is cut from the texture already held;
    // nothing is loaded here.
    if (engine::Image* image = GetImage()) image->set_sprite(sprite);
    else if (engine::SpriteRenderer* sr = GetSpriteRenderer()) sr->set_sprite(sprite);
}

void DynamicAsset::set_dynamicAssetData(engine::Ref<DynamicAssetData> data) {
    if (data.get() != assetData.get()) {
        // Must run while the old record is in place, because set_spriteName does nothing without
        // asset data. Coming from a null record, the sprite name is therefore kept.
        set_spriteName("");
        mSpriteInfo.reset();
    }
    assetData = std::move(data);
    if (assetData && !assetData->path.empty()) LoadTexture(true);
}

engine::Rect DynamicAsset::rect() {
    if (!mSpriteInfo && (!assetData || spriteName_.empty())) return {};
    // The lookup can return an unnamed entry, whose name never equals spriteName_ when that is
    // set, so in that case it is repeated at each call.
    if ((!mSpriteInfo || mSpriteInfo->name != spriteName_) && assetData) mSpriteInfo = assetData->GetSpriteInfo(spriteName_);
    return mSpriteInfo ? mSpriteInfo->rect : engine::Rect{};
}

engine::Vector2 DynamicAsset::pivot() const { return mSpriteInfo ? mSpriteInfo->pivot : engine::Vector2{0.5f, 0.5f}; }

engine::Vector2 DynamicAsset::offset() const {
    if (!assetData || !assetData->trimInfo) return {};
    return assetData->trimInfo->GetCenterOffset();
}

void DynamicAsset::ChangeSkeltSkeleton(engine::SkeletonDataAsset* skeletonData, DynamicAssetData* data) {
    if (engine::SkeletonRenderer* world = GetSkeleton()) {
        world->set_skeletonDataAsset(skeletonData);
        world->Initialize(true);
    } else if (engine::SkeletonGraphic* ui = GetSkeletonGraphic()) {
        ui->set_skeletonDataAsset(skeletonData);
        ui->Initialize(true);
    } else {
        return;
    }
    // The new data has atlas materials of its own.
    mOriginalMat = nullptr;
    overrideMat_ = nullptr;
    // Written directly, so no load starts here. The next LoadTexture sees a path that differs from
    // currentPath and requests it. An object without a skeleton returned above and keeps its old
    // data.
    assetData = data;
}
