// 100 animated sample skeletons (tests/fixtures/skeleton) updated and
// meshed per frame, through the SkeletonAnimation components (state,
// pose, world transforms, the mesh written into each MeshFilter's mesh and
// the materials into its MeshRenderer), against the raw loop of the same
// math on the runtime's own types, without components or meshes.
#include <benchmark/benchmark.h>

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
#include "engine/core/GameObject.h"
#include "engine/host/TestRuntime.h"
#include "engine/skeleton/SkeletonMesh.h"
#include "engine/skeleton/SkeletonRenderer.h"

using namespace engine;

namespace {

constexpr int kSkeletons = 100;
constexpr float kDelta = 1.0f / 60.0f;

std::string ReadFixture(const char* name) {
    const std::filesystem::path p = std::filesystem::path(VELOR_SOURCE_DIR) / "tests/fixtures/skeleton" / name;
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

SkeletonDataAsset* SampleAsset() {
    auto* material = Asset::Create<Material>(Ref<Shader>(Shader::Find("Sprites/Default")), "sample");
    auto* tex = Asset::Create<Texture2D>(64, 64, TextureFormat::RGBA32, false);
    tex->set_name("sample");
    material->set_mainTexture(tex);
    auto* atlas = AtlasAsset::CreateRuntimeInstance(
        Asset::Create<TextAsset>(ReadFixture("sample.atlas.json"), "sample.atlas.json"), {Ref<Material>(material)});
    auto* data = SkeletonDataAsset::CreateRuntimeInstance(
        Asset::Create<TextAsset>(ReadFixture("sample.json"), "sample.json"), {Ref<AtlasAsset>(atlas)}, 1.0f);
    return data;
}

// Each skeleton loops "idle" on track 0 and "wave" on track 1, started at
// different times so they do not move in step.
void BM_SkeletonComponents(benchmark::State& state) {
    TestRuntime rt;
    SkeletonDataAsset* data = SampleAsset();
    data->set_defaultMix(0);
    std::vector<SkeletonAnimation*> skeletons;
    for (int i = 0; i < kSkeletons; ++i) {
        auto* a = SkeletonAnimation::NewSkeletonAnimationGameObject(data);
        a->initialSkinName = i % 2 ? "red" : "blue";
        a->Initialize(true);
        a->state->SetAnimation(0, "idle", true)->TrackTime = 0.01f * i;
        a->state->SetAnimation(1, "wave", true)->TrackTime = 0.02f * i;
        skeletons.push_back(a);
    }
    for (auto _ : state) {
        for (SkeletonAnimation* a : skeletons) a->Update(kDelta);
        for (SkeletonAnimation* a : skeletons) a->UpdateMesh();
    }
    benchmark::DoNotOptimize(skeletons.back()->mesh()->vertexCount());
    state.SetItemsProcessed(state.iterations() * kSkeletons);
}
BENCHMARK(BM_SkeletonComponents)->Unit(benchmark::kMicrosecond);

// The anchor: the same state, pose, world transforms and vertex arrays on
// the runtime's types, with no component, mesh asset or renderer.
void BM_SkeletonRawLoop(benchmark::State& state) {
    TestRuntime rt;
    SkeletonDataAsset* data = SampleAsset();
    data->set_defaultMix(0);
    auto skeletonData = data->GetSkeletonData();
    auto mixes = data->GetAnimationStateData();
    struct One {
        std::shared_ptr<skeleton::Skeleton> skeleton;
        std::shared_ptr<skeleton::AnimationState> state;
        skeleton::SkeletonMesh mesh;
    };
    std::vector<One> all(kSkeletons);
    for (int i = 0; i < kSkeletons; ++i) {
        One& o = all[static_cast<std::size_t>(i)];
        o.skeleton = std::make_shared<skeleton::Skeleton>(skeletonData);
        o.skeleton->SetSkin(i % 2 ? "red" : "blue");
        o.skeleton->SetSlotsToSetupPose();
        o.state = std::make_shared<skeleton::AnimationState>(mixes);
        o.state->SetAnimation(0, "idle", true)->TrackTime = 0.01f * i;
        o.state->SetAnimation(1, "wave", true)->TrackTime = 0.02f * i;
    }
    for (auto _ : state) {
        for (One& o : all) {
            o.skeleton->Update(kDelta);
            o.state->Update(kDelta);
            o.state->Apply(*o.skeleton);
            o.skeleton->UpdateWorldTransform();
        }
        for (One& o : all) o.mesh.Build(*o.skeleton);
    }
    benchmark::DoNotOptimize(all.back().mesh.positions.size());
    state.SetItemsProcessed(state.iterations() * kSkeletons);
}
BENCHMARK(BM_SkeletonRawLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
