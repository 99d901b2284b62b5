#pragma once
// The sample skeleton of tests/fixtures/skeleton (made by make_sample.py):
// its files, its data read without textures, and the full assets with the
// atlas picture on a material.
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/assets/Material.h"
#include "engine/assets/Shader.h"
#include "engine/assets/TextAsset.h"
#include "engine/assets/Texture2D.h"
#include "engine/skeleton/Atlas.h"
#include "engine/skeleton/SkeletonData.h"
#include "engine/skeleton/SkeletonDataAsset.h"
#include "engine/skeleton/SkeletonGraphic.h"
#include "engine/skeleton/SkeletonShader.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace skeletontest {

inline std::filesystem::path FixtureDir() { return std::filesystem::path(VELOR_TEST_FIXTURES) / "skeleton"; }

inline std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::shared_ptr<engine::skeleton::Atlas> SampleAtlas() {
    return engine::skeleton::Atlas::FromJson(ReadFile(FixtureDir() / "sample.atlas.json"), "sample.atlas.json");
}

// The sample's data at scale 1 (skeleton units are atlas pixels).
inline std::shared_ptr<engine::skeleton::SkeletonData> SampleData(float scale = 1.0f) {
    auto atlas = SampleAtlas();
    if (!atlas) return nullptr;
    return engine::skeleton::SkeletonData::FromJson(ReadFile(FixtureDir() / "sample.json"), "sample.json", {atlas},
                                                    scale);
}

inline engine::Texture2D* SampleTexture() {
    const std::string png = ReadFile(FixtureDir() / "sample.png");
    auto* tex = engine::Asset::Create<engine::Texture2D>(2, 2, engine::TextureFormat::RGBA32, false);
    tex->set_name("sample");
    tex->LoadImage(std::span(reinterpret_cast<const std::uint8_t*>(png.data()), png.size()));
    return tex;
}

// The sample as a component takes it: atlas picture on a material of the
// skeleton shader, data at `scale`.
inline engine::SkeletonDataAsset* SampleAsset(float scale = 1.0f) {
    using namespace engine;
    Material* material = SkeletonShader::NewMaterial(SampleTexture(), "sample_Material");
    auto* atlasText = Asset::Create<TextAsset>(ReadFile(FixtureDir() / "sample.atlas.json"), "sample.atlas.json");
    auto* atlas = AtlasAsset::CreateRuntimeInstance(atlasText, {Ref<Material>(material)});
    atlas->set_name("sample_Atlas");
    auto* json = Asset::Create<TextAsset>(ReadFile(FixtureDir() / "sample.json"), "sample.json");
    auto* asset = SkeletonDataAsset::CreateRuntimeInstance(json, {Ref<AtlasAsset>(atlas)}, scale);
    asset->set_name("sample_SkeletonData");
    return asset;
}

// A new overlay canvas showing the sample as a UI skeleton at (80, 60), 100
// canvas units a skeleton unit, in `skin` playing `animation` looping.
inline engine::SkeletonGraphic* SampleOnCanvas(const char* skin, const char* animation) {
    using namespace engine;
    auto* canvas = GameObject::CreateWithTransform<RectTransform>("Canvas")->AddComponent<Canvas>();
    auto* go = GameObject::CreateWithTransform<RectTransform>("Figure");
    auto* rt = static_cast<RectTransform*>(go->transform());
    rt->SetParent(canvas->transform(), false);
    rt->set_anchorMin({0, 0});
    rt->set_anchorMax({0, 0});
    rt->set_pivot({0, 0});
    rt->set_sizeDelta({1, 1});
    rt->set_anchoredPosition({80, 60});
    auto* g = go->AddComponent<SkeletonGraphic>();
    g->set_skeletonDataAsset(SampleAsset(0.01f));
    g->initialSkinName = skin;
    g->startingAnimation = animation;
    g->startingLoop = true;
    g->Initialize(true);
    return g;
}

}  // namespace skeletontest
