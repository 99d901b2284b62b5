// The world skeleton components on a real runtime: meshing onto the
// MeshRenderer, materials and overrides, animation on scaled or unscaled
// time, update events, the bone follower, and the data assets read from a
// document.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/assets/ObjectDocument.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/skeleton/BoneFollower.h"
#include "engine/skeleton/SkeletonRenderer.h"
#include "engine/time/Time.h"
#include "support/RuntimeTest.h"
#include "tests/engine/skeleton/SkeletonTestSupport.h"

namespace {

using namespace engine;

class SkeletonComponentTest : public RuntimeTest {};

TEST_F(SkeletonComponentTest, RendererMeshesTheSkeletonOntoItsMeshRendererEachFrame) {
    SkeletonDataAsset* asset = skeletontest::SampleAsset();
    auto* anim = SkeletonAnimation::NewSkeletonAnimationGameObject(asset);
    ASSERT_TRUE(anim);
    ASSERT_TRUE(anim->valid()) << log().Dump();
    auto* filter = anim->GetComponent<MeshFilter>();
    auto* renderer = anim->GetComponent<MeshRenderer>();
    ASSERT_TRUE(filter && renderer);
    // No skin: the default skin's body (a quad) and arm (a 4-vertex mesh).
    ASSERT_TRUE(filter->sharedMesh());
    EXPECT_EQ(filter->sharedMesh()->vertexCount(), 8);
    ASSERT_EQ(renderer->materialCount(), 1);
    Material* page = asset->atlasAssets()[0]->materials()[0];
    EXPECT_EQ(renderer->sharedMaterial(), page);

    // A skin adds head and hat; Initialize(true) rebuilds and says so.
    int rebuilds = 0;
    anim->OnRebuild.Add([&](SkeletonRenderer* r) {
        EXPECT_EQ(r, anim);
        ++rebuilds;
    });
    anim->initialSkinName = "red";
    anim->Initialize(false);  // already valid: nothing
    EXPECT_EQ(rebuilds, 0);
    anim->Initialize(true);
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(filter->sharedMesh()->vertexCount(), 16);
    EXPECT_EQ(anim->skeleton()->skin()->name(), "red");

    // An override material is drawn in the page material's place.
    Material* copy = Material::Clone(*page);
    anim->CustomMaterialOverride[page] = copy;
    Step();
    EXPECT_EQ(renderer->sharedMaterial(), copy);
    anim->CustomMaterialOverride.clear();
    Step();
    EXPECT_EQ(renderer->sharedMaterial(), page);

    // The mesh follows the pose: hiding a slot drops its vertices next frame.
    anim->skeleton()->SetAttachment("hat", "");
    Step();
    EXPECT_EQ(filter->sharedMesh()->vertexCount(), 12);
    // Sorting goes through the renderer.
    renderer->set_sortingOrder(7);
    EXPECT_EQ(renderer->sortingOrder(), 7);

    // ClearState: setup pose (hat back); the mesh is remade at the next LateUpdate.
    anim->ClearState();
    EXPECT_EQ(filter->sharedMesh()->vertexCount(), 0);
    Step();
    EXPECT_EQ(filter->sharedMesh()->vertexCount(), 16);
}

TEST_F(SkeletonComponentTest, ARendererWithoutUsableDataStaysInvalid) {
    auto* go = GameObject::Create("Broken");
    auto* r = go->AddComponent<SkeletonRenderer>();
    EXPECT_FALSE(r->valid());
    auto* json = Asset::Create<TextAsset>(std::string("{\"bones\": 3}"), "broken.json");
    r->set_skeletonDataAsset(SkeletonDataAsset::CreateRuntimeInstance(json, {}));
    r->Initialize(true);
    EXPECT_FALSE(r->valid());
    EXPECT_TRUE(log().Contains("broken.json")) << log().Dump();
    Step();  // nothing to mesh, nothing breaks
    EXPECT_FALSE(r->skeleton());
}

TEST_F(SkeletonComponentTest, AnimationRunsOnScaledTimeAndRaisesItsUpdateEvents) {
    auto* anim = SkeletonAnimation::NewSkeletonAnimationGameObject(skeletontest::SampleAsset());
    ASSERT_TRUE(anim->valid());
    anim->loop = true;
    anim->set_AnimationName("idle");
    EXPECT_EQ(anim->AnimationName(), "idle");
    auto entry = anim->state->GetCurrent(0);
    ASSERT_TRUE(entry);

    std::vector<std::string> order;
    anim->UpdateLocal.Add([&](SkeletonRenderer*) { order.push_back("local"); });
    anim->UpdateWorld.Add([&](SkeletonRenderer* r) {
        order.push_back("world");
        // Bones moved here are in the world transforms that follow.
        r->skeleton()->FindBone("head")->rotation += 30;
    });
    anim->UpdateComplete.Add([&](SkeletonRenderer*) { order.push_back("complete"); });

    Step(30);
    EXPECT_NEAR(entry->TrackTime, 0.5f, 1e-4);
    EXPECT_EQ(order.size(), 90u);
    EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 3),
              std::vector<std::string>({"local", "world", "complete"}));
    // At 0.5 s the head is turned 10 degrees by the animation, plus 30 in UpdateWorld.
    EXPECT_NEAR(anim->skeleton()->FindBone("head")->WorldRotationX(), 130, 1e-2);

    // timeScale halves the speed; the game's time scale stops it.
    anim->timeScale = 0.5f;
    Step(30);
    EXPECT_NEAR(entry->TrackTime, 0.75f, 1e-4);
    Time::set_timeScale(0);
    Step(30);
    EXPECT_NEAR(entry->TrackTime, 0.75f, 1e-4);

    // The same name again does not restart it; "" clears track 0.
    anim->set_AnimationName("idle");
    EXPECT_EQ(anim->state->GetCurrent(0), entry);
    anim->set_AnimationName("");
    EXPECT_FALSE(anim->state->GetCurrent(0));
    EXPECT_EQ(anim->AnimationName(), "");
    EXPECT_FALSE(anim->TrySetAnimation("fly", true));
}

// A subclass that keeps animating while the game is paused.
class UnscaledSkeleton : public SkeletonAnimation {
protected:
    float FrameDeltaTime() const override { return Time::unscaledDeltaTime(); }
};

TEST_F(SkeletonComponentTest, SubclassChoosesItsClock) {
    auto* go = GameObject::Create("Unscaled");
    auto* anim = go->AddComponent<UnscaledSkeleton>();
    anim->set_skeletonDataAsset(skeletontest::SampleAsset());
    anim->loop = true;
    anim->set_AnimationName("idle");
    anim->Initialize(true);
    ASSERT_TRUE(anim->valid());
    auto entry = anim->state->GetCurrent(0);
    ASSERT_TRUE(entry) << "the stored name plays once valid";
    Time::set_timeScale(0);
    Step(30);
    EXPECT_NEAR(entry->TrackTime, 0.5f, 1e-4);
    // The head moved and the mesh with it.
    EXPECT_NEAR(anim->skeleton()->FindBone("head")->rotation, 10, 1e-2);
}

TEST_F(SkeletonComponentTest, BoneFollowerPinsAnObjectToABone) {
    auto* anim = SkeletonAnimation::NewSkeletonAnimationGameObject(skeletontest::SampleAsset());
    anim->transform()->set_position({100, 0, 0});
    anim->transform()->set_localScale({2, 2, 1});

    // A child of the skeleton's object: local placement.
    auto* child = GameObject::Create("Hat pin");
    child->transform()->SetParent(anim->transform(), false);
    auto* pin = child->AddComponent<BoneFollower>();
    pin->boneName = "head";
    pin->set_skeletonRenderer(anim);
    EXPECT_TRUE(pin->valid());

    // Elsewhere: world placement through the skeleton's transform.
    auto* loose = GameObject::Create("Loose");
    auto* follower = loose->AddComponent<BoneFollower>();
    follower->set_skeletonRenderer(anim);
    EXPECT_FALSE(follower->SetBone("tail"));
    EXPECT_TRUE(log().Contains("Bone not found: tail"));
    ASSERT_TRUE(follower->SetBone("head"));

    Step();
    // Head bone: root (0, -50) + body 48 up = (0, -2), pointing up.
    EXPECT_NEAR(child->transform()->localPosition().x, 0, 1e-4);
    EXPECT_NEAR(child->transform()->localPosition().y, -2, 1e-4);
    EXPECT_NEAR(child->transform()->localEulerAngles().z, 90, 1e-2);
    EXPECT_NEAR(loose->transform()->position().x, 100, 1e-3);
    EXPECT_NEAR(loose->transform()->position().y, -4, 1e-3);

    // A flipped skeleton mirrors the follower's y scale.
    anim->skeleton()->ScaleX = -1;
    anim->skeleton()->FindBone("head")->rotation = 0;
    pin->followZPosition = true;
    Step();
    EXPECT_LT(child->transform()->localScale().y, 0);

    // A rebuild of the renderer re-initialises the follower.
    anim->Initialize(true);
    EXPECT_EQ(pin->bone(), anim->skeleton()->FindBone("head"));
}

TEST_F(SkeletonComponentTest, DataAssetsReadFromDocuments) {
    // The assets as ".asset" documents naming the files by path.
    auto* atlasText = Asset::Create<TextAsset>(skeletontest::ReadFile(skeletontest::FixtureDir() / "sample.atlas.json"),
                                               "sample.atlas.json");
    auto* json = Asset::Create<TextAsset>(skeletontest::ReadFile(skeletontest::FixtureDir() / "sample.json"),
                                          "sample.json");
    auto* material = Asset::Create<Material>(Ref<Shader>(Shader::Find("Sprites/Default")), "sample_Material");
    material->set_mainTexture(skeletontest::SampleTexture());
    Ref<AtlasAsset> atlas;
    DocumentOptions options;
    options.fileName = "doc";
    options.resolveAsset = [&](const std::string& path, const std::string&, const std::string&) -> Ref<Asset> {
        if (path == "Assets/Game/sample.atlas.json") return Ref<Asset>(atlasText);
        if (path == "Assets/Game/sample.json") return Ref<Asset>(json);
        if (path == "Assets/Game/sample.mat") return Ref<Asset>(material);
        if (path == "Assets/Game/sample_Atlas.asset") return Ref<Asset>(atlas.get());
        return nullptr;
    };
    auto* a = DataAsset::FromDocument(
        *ObjectDocument::Parse(R"({"type": "AtlasAsset", "fields": {
            "atlasFile": {"asset": "Assets/Game/sample.atlas.json"},
            "materials": [{"asset": "Assets/Game/sample.mat"}]}})", "atlas.asset"),
        "sample_Atlas", options);
    ASSERT_TRUE(a) << log().Dump();
    atlas = dynamic_cast<AtlasAsset*>(a);
    ASSERT_TRUE(atlas);
    auto* d = DataAsset::FromDocument(
        *ObjectDocument::Parse(R"({"type": "SkeletonDataAsset", "fields": {
            "skeletonJSON": {"asset": "Assets/Game/sample.json"},
            "atlasAssets": [{"asset": "Assets/Game/sample_Atlas.asset"}],
            "scale": 0.5, "defaultMix": 0.1,
            "fromAnimation": ["idle"], "toAnimation": ["wave"], "duration": [0.3]}})", "data.asset"),
        "sample_SkeletonData", options);
    auto* data = dynamic_cast<SkeletonDataAsset*>(d);
    ASSERT_TRUE(data) << log().Dump();
    auto skeletonData = data->GetSkeletonData();
    ASSERT_TRUE(skeletonData) << log().Dump();
    EXPECT_NEAR(skeletonData->FindBone("root")->y, -25, 1e-5);  // scale 0.5
    auto mixes = data->GetAnimationStateData();
    ASSERT_TRUE(mixes);
    EXPECT_FLOAT_EQ(mixes->DefaultMix, 0.1f);
    EXPECT_FLOAT_EQ(mixes->GetMix(skeletonData->FindAnimation("idle").get(), skeletonData->FindAnimation("wave").get()),
                    0.3f);
    // The page is drawn by the material whose texture it names.
    EXPECT_EQ(atlas->GetAtlas()->pages()[0]->material(), material);
    EXPECT_EQ(atlas->GetAtlas()->FindRegion("body")->page->material(), material);
}

}  // namespace
