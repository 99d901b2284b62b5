/*
 * Turns the files, materials and textures that assets refer to into a bound Atlas, a SkeletonData
 * and animation mix times. Each result is built on first request and cached: GetAnimationStateData
 * calls GetSkeletonData, which calls GetAtlas on its atlas assets. Setters drop the cached result
 * built from their value, except set_defaultMix, which updates it. A SkeletonDataAsset isn't told
 * when one of its AtlasAssets changes and keeps its data until its own Clear. Results are shared
 * pointers, so holders of an old one keep it alive.
 */
#include "engine/skeleton/SkeletonDataAsset.h"

#include "engine/core/FieldTable.h"
#include "engine/log/Debug.h"
#include "engine/skeleton/SkeletonShader.h"

namespace engine {

VELOR_DATA_ASSET(AtlasAsset)
VELOR_DATA_ASSET(SkeletonDataAsset)

// ---------------------------------------------------------------- atlas

void AtlasAsset::set_atlasFile(Ref<TextAsset> file) {
    atlasFile_ = std::move(file);
    atlas_.reset();
}

std::vector<Material*> AtlasAsset::materials() const {
    std::vector<Material*> out;
    for (const auto& m : materials_) out.push_back(m.get());
    return out;
}

void AtlasAsset::set_materials(std::vector<Ref<Material>> materials) {
    materials_ = std::move(materials);
    atlas_.reset();
}

void AtlasAsset::set_textures(std::vector<Ref<Texture2D>> textures) {
    textures_ = std::move(textures);
    atlas_.reset();
}

namespace {
// Cuts folders first, then everything from the first dot: "ui/hero.atlas.png" gives "hero". The
// order matters because a folder name may contain a dot.
std::string Stem(std::string_view name) {
    const auto slash = name.find_last_of('/');
    if (slash != std::string_view::npos) name = name.substr(slash + 1);
    const auto dot = name.find('.');
    return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}
}  // namespace

std::shared_ptr<skeleton::Atlas> AtlasAsset::GetAtlas() {
    if (atlas_) return atlas_;
    TextAsset* file = atlasFile_.get();
    if (!file) {
        Debug::LogError("Atlas file not set for atlas asset " + name(), this);
        return nullptr;
    }
    atlas_ = skeleton::Atlas::FromJson(file->text(), file->name());
    // A failed parse leaves atlas_ null, so the next call tries again.
    if (!atlas_) return nullptr;
    const auto& pages = atlas_->pages();
    for (std::size_t i = 0; i < pages.size(); ++i) {
        skeleton::AtlasPage& page = *pages[i];
        Material* chosen = nullptr;
        // Matching goes by the name of the material's main texture, so the list needn't follow
        // page order. Without a match, the entry at the page's own position is taken, which may be
        // null.
        for (const auto& m : materials_)
            if (m && m->mainTexture() && Stem(m->mainTexture()->name()) == Stem(page.name)) {
                chosen = m.get();
                break;
            }
        if (!chosen && i < materials_.size()) chosen = materials_[i].get();
        Texture2D* picture = nullptr;
        for (const auto& t : textures_)
            if (t && Stem(t->name()) == Stem(page.name)) {
                picture = t.get();
                break;
            }
        if (!picture && i < textures_.size()) picture = textures_[i].get();
        // A picture without a material gets a new one, and a material without a texture takes the
        // picture. A material that has a texture keeps it, and the picture is ignored.
        if (!chosen && picture) {
            chosen = SkeletonShader::NewMaterial(picture, Stem(page.name) + "_Material");
            madeMaterials_.emplace_back(chosen);
        } else if (chosen && picture && !chosen->mainTexture()) {
            chosen->set_mainTexture(picture);
        }
        if (!chosen) {
            Debug::LogWarning("Atlas " + file->name() + ": no material for page \"" + page.name + "\"", this);
            // This page stays without a material, but the other pages are still bound and the
            // atlas is returned and cached.
            continue;
        }
        page.rendererObject = chosen;
        // Filter and wrap are written to the texture itself, so other users of it are affected
        // too, and of two pages sharing a texture the later one wins.
        if (Texture* t = chosen->mainTexture()) {
            t->set_filterMode(page.filter);
            t->set_wrapMode(page.wrap);
        }
    }
    return atlas_;
}

AtlasAsset* AtlasAsset::CreateRuntimeInstance(Ref<TextAsset> atlasFile, std::vector<Ref<Material>> materials) {
    auto* a = DataAsset::Create<AtlasAsset>();
    // The fields are written directly, since a new asset has no built atlas to drop.
    a->atlasFile_ = std::move(atlasFile);
    a->materials_ = std::move(materials);
    return a;
}

void AtlasAsset::DeclareFields(FieldTable<DataAsset>& f) {
    f.Add("atlasFile", &AtlasAsset::atlasFile_, &AtlasAsset::set_atlasFile);
    f.Add("materials", &AtlasAsset::materials_, &AtlasAsset::set_materials);
    f.Add("textures", &AtlasAsset::textures_, &AtlasAsset::set_textures);
}

// ---------------------------------------------------------------- skeleton data

void SkeletonDataAsset::set_atlasAssets(std::vector<Ref<AtlasAsset>> atlases) {
    atlasAssets_ = std::move(atlases);
    Clear();
}
void SkeletonDataAsset::set_skeletonJSON(Ref<TextAsset> file) {
    skeletonJSON_ = std::move(file);
    Clear();
}
void SkeletonDataAsset::set_scale(float s) {
    scale_ = s;
    Clear();
}
void SkeletonDataAsset::set_defaultMix(float m) {
    defaultMix_ = m;
    // The default mix plays no part in loading the skeleton, so existing state data is changed in
    // place and the mixes set on it survive.
    if (stateData_) stateData_->DefaultMix = m;
}

void SkeletonDataAsset::Clear() {
    // Both go together because stateData_ is built from data_.
    data_.reset();
    stateData_.reset();
}

// `quiet` covers the two messages logged here; it isn't passed on to GetAtlas, which still logs
// its own.
std::shared_ptr<skeleton::SkeletonData> SkeletonDataAsset::GetSkeletonData(bool quiet) {
    if (data_) return data_;
    TextAsset* file = skeletonJSON_.get();
    if (!file) {
        if (!quiet) Debug::LogError("Skeleton JSON file not set for SkeletonData asset: " + name(), this);
        return nullptr;
    }
    std::vector<std::shared_ptr<skeleton::Atlas>> atlases;
    for (const auto& a : atlasAssets_) {
        if (!a) continue;
        if (auto atlas = a->GetAtlas()) atlases.push_back(std::move(atlas));
    }
    if (atlases.empty() && !quiet) Debug::LogWarning("No atlas set for SkeletonData asset: " + name(), this);
    // The scale is applied during loading, which is why set_scale has to clear the data. A null
    // result isn't kept, so the next call loads again.
    data_ = skeleton::SkeletonData::FromJson(file->text(), file->name(), atlases, scale_);
    return data_;
}

void SkeletonDataAsset::FillStateData(skeleton::AnimationStateData& data) const {
    data.DefaultMix = defaultMix_;
    // The three lists run in parallel and the shortest sets the count: 3 from, 3 to and 2
    // durations give 2 mixes. A pair that SetMix refuses costs a warning, and the rest are still
    // set.
    const std::size_t n = std::min({fromAnimation.size(), toAnimation.size(), duration.size()});
    for (std::size_t i = 0; i < n; ++i)
        if (!data.SetMix(fromAnimation[i], toAnimation[i], duration[i]))
            Debug::LogWarning("Mix " + fromAnimation[i] + " -> " + toAnimation[i] + ": no such animation in " + name());
}

std::shared_ptr<skeleton::AnimationStateData> SkeletonDataAsset::GetAnimationStateData() {
    if (stateData_) return stateData_;
    auto data = GetSkeletonData(false);
    if (!data) return nullptr;
    stateData_ = std::make_shared<skeleton::AnimationStateData>(data);
    FillStateData(*stateData_);
    return stateData_;
}

SkeletonDataAsset* SkeletonDataAsset::CreateRuntimeInstance(Ref<TextAsset> skeletonJSON,
                                                            std::vector<Ref<AtlasAsset>> atlases, float scale) {
    auto* a = DataAsset::Create<SkeletonDataAsset>();
    a->skeletonJSON_ = std::move(skeletonJSON);
    a->atlasAssets_ = std::move(atlases);
    a->scale_ = scale;
    return a;
}

void SkeletonDataAsset::DeclareFields(FieldTable<DataAsset>& f) {
    f.Add("skeletonJSON", &SkeletonDataAsset::skeletonJSON_, &SkeletonDataAsset::set_skeletonJSON);
    f.Add("atlasAssets", &SkeletonDataAsset::atlasAssets_, &SkeletonDataAsset::set_atlasAssets);
    f.Add("scale", &SkeletonDataAsset::scale_, &SkeletonDataAsset::set_scale);
    f.Add("defaultMix", &SkeletonDataAsset::defaultMix_, &SkeletonDataAsset::set_defaultMix);
    // These three are registered without setters, so changing them clears nothing; state data
    // already built keeps its old mixes until it is rebuilt or filled again.
    f.Add("fromAnimation", &SkeletonDataAsset::fromAnimation);
    f.Add("toAnimation", &SkeletonDataAsset::toAnimation);
    f.Add("duration", &SkeletonDataAsset::duration);
}

}  // namespace engine
