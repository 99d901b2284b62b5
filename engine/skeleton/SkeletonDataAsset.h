#pragma once
// The assets a skeleton component is given: an AtlasAsset (atlas
// description plus the materials of its pages) and a SkeletonDataAsset
// (skeleton file, its atlases, scale and mix durations). Both are data
// assets, so ".asset" files hold them (docs/formats.md, "Skeletons"):
//
//   {"type": "AtlasAsset", "fields": {"atlasFile": {"asset": "Assets/Game/hero.atlas.json"},
//                                     "materials": [{"asset": "Assets/Game/hero.mat"}],
//                                     "textures": [{"asset": "Assets/Game/hero.png"}]}}
//   {"type": "SkeletonDataAsset", "fields": {"skeletonJSON": {"asset": "Assets/Game/hero.json"},
//        "atlasAssets": [{"asset": "Assets/Game/hero_atlas.asset"}], "scale": 0.01,
//        "defaultMix": 0.2, "fromAnimation": ["walk"], "toAnimation": ["jump"], "duration": [0.1]}}
//
// The parsed data is made on first use and kept until Clear (or until a
// field changes); a damaged file logs one error and gives null.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/Material.h"
#include "engine/assets/ObjectDocument.h"
#include "engine/assets/TextAsset.h"
#include "engine/skeleton/AnimationState.h"
#include "engine/skeleton/Atlas.h"
#include "engine/skeleton/SkeletonData.h"

namespace engine {

class AtlasAsset : public DataAsset {
public:
    static constexpr std::string_view kTypeName = "AtlasAsset";

    TextAsset* atlasFile() const { return atlasFile_.get(); }
    void set_atlasFile(Ref<TextAsset> file);
    // One material per page: a page takes the material whose main texture
    // is named after the page's picture (without extension), else the
    // material at the page's position.
    std::vector<Material*> materials() const;
    void set_materials(std::vector<Ref<Material>> materials);
    const std::vector<Ref<Material>>& materialRefs() const { return materials_; }
    // Page pictures for pages without a material, or whose material has no
    // main texture (matched by name, then by position): a page without a
    // material gets a new one of the skeleton shader drawing its picture.
    const std::vector<Ref<Texture2D>>& textures() const { return textures_; }
    void set_textures(std::vector<Ref<Texture2D>> textures);

    // The atlas with its pages bound to the materials; null without a file
    // or for a damaged one.
    std::shared_ptr<skeleton::Atlas> GetAtlas();
    void Clear() { atlas_.reset(); }

    // An atlas asset made in code.
    static AtlasAsset* CreateRuntimeInstance(Ref<TextAsset> atlasFile, std::vector<Ref<Material>> materials);

    static void DeclareFields(FieldTable<DataAsset>& f);

private:
    Ref<TextAsset> atlasFile_;
    std::vector<Ref<Material>> materials_;
    std::vector<Ref<Texture2D>> textures_;
    std::vector<Ref<Material>> madeMaterials_;
    std::shared_ptr<skeleton::Atlas> atlas_;
};

class SkeletonDataAsset : public DataAsset {
public:
    static constexpr std::string_view kTypeName = "SkeletonDataAsset";

    const std::vector<Ref<AtlasAsset>>& atlasAssets() const { return atlasAssets_; }
    void set_atlasAssets(std::vector<Ref<AtlasAsset>> atlases);
    TextAsset* skeletonJSON() const { return skeletonJSON_.get(); }
    void set_skeletonJSON(Ref<TextAsset> file);
    // Skeleton units per file unit (0.01: a file in pixels, 100 pixels a unit).
    float scale() const { return scale_; }
    void set_scale(float s);
    float defaultMix() const { return defaultMix_; }
    void set_defaultMix(float m);
    // Mix durations, pair i being fromAnimation[i] -> toAnimation[i].
    std::vector<std::string> fromAnimation;
    std::vector<std::string> toAnimation;
    std::vector<float> duration;

    // The skeleton data (null, logged unless quiet, when it cannot be read).
    std::shared_ptr<skeleton::SkeletonData> GetSkeletonData(bool quiet = false);
    // Mix durations of that data (the default mix and the listed pairs).
    std::shared_ptr<skeleton::AnimationStateData> GetAnimationStateData();
    // Applies the mix durations to `data`.
    void FillStateData(skeleton::AnimationStateData& data) const;
    // Forgets the parsed data (and the atlases'); the next use reads again.
    void Clear();

    static SkeletonDataAsset* CreateRuntimeInstance(Ref<TextAsset> skeletonJSON, std::vector<Ref<AtlasAsset>> atlases,
                                                    float scale = 0.01f);

    static void DeclareFields(FieldTable<DataAsset>& f);

private:
    std::vector<Ref<AtlasAsset>> atlasAssets_;
    Ref<TextAsset> skeletonJSON_;
    float scale_ = 0.01f;
    float defaultMix_ = 0.2f;
    std::shared_ptr<skeleton::SkeletonData> data_;
    std::shared_ptr<skeleton::AnimationStateData> stateData_;
};

}  // namespace engine
