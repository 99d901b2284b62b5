#pragma once
// A skeleton drawn on a canvas. It poses and animates like
// SkeletonAnimation (its own AnimationState, stepped each frame by scaled
// time, or unscaled with unscaledTime) and rebuilds its mesh each frame it
// moved: skeleton units x meshScale canvas units, the skeleton's origin at
// the rect's pivot.
//
// A graphic draws one texture: the override texture when one is set, else
// the page of the first attachment drawn; attachments of other pages are
// drawn from that texture too, so a UI skeleton should keep to one page.
#include <memory>
#include <string>

#include "engine/assets/Texture.h"
#include "engine/skeleton/SkeletonRenderer.h"
#include "engine/ui/Graphic.h"

namespace engine {

class SkeletonGraphic : public Graphic, public ISkeletonComponent, public IAnimationStateComponent {
public:
    ::engine::SkeletonDataAsset* skeletonDataAsset() const override { return skeletonDataAsset_.get(); }
    void set_skeletonDataAsset(Ref<::engine::SkeletonDataAsset> asset) { skeletonDataAsset_ = std::move(asset); }
    std::shared_ptr<skeleton::Skeleton> Skeleton() const override { return skeleton_; }
    std::shared_ptr<skeleton::AnimationState> AnimationState() const override { return state_; }

    std::string initialSkinName;
    bool initialFlipX = false;
    bool initialFlipY = false;
    // Played looping or not on track 0 by Initialize.
    std::string startingAnimation;
    bool startingLoop = false;
    float timeScale = 1.0f;
    // While frozen nothing moves and the mesh stays.
    bool freeze = false;
    bool unscaledTime = false;
    // Canvas units per skeleton unit.
    float meshScale = 100.0f;

    bool IsValid() const { return valid_; }
    // Makes the skeleton and state (again with overwrite), plays
    // startingAnimation and builds the mesh.
    void Initialize(bool overwrite);
    // Drops the skeleton and the state.
    void Clear();

    // The texture drawn instead of the atlas page (null: the page's).
    Texture* OverrideTexture() const { return overrideTexture_.get(); }
    void set_OverrideTexture(Ref<Texture> texture);
    Texture* mainTexture() const override;

    // Sizes the rect to the skeleton data's width and height x meshScale.
    void SetNativeSize() override;

    // Moves the state and skeleton on by deltaTime x timeScale and poses it.
    void UpdateSkeleton(float deltaTime);
    // Re-poses from the current state and rebuilds the mesh at once.
    void UpdateMesh();

    ::engine::Event<SkeletonGraphic*> UpdateLocal;
    ::engine::Event<SkeletonGraphic*> UpdateWorld;
    ::engine::Event<SkeletonGraphic*> UpdateComplete;
    ::engine::Event<SkeletonGraphic*> OnRebuild;

    void Awake() override;
    void Update() override;

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        Graphic::DeclareFields(f);
        f.Add("skeletonDataAsset", &SkeletonGraphic::skeletonDataAsset_, &SkeletonGraphic::set_skeletonDataAsset);
        f.Add("initialSkinName", &SkeletonGraphic::initialSkinName);
        f.Add("initialFlipX", &SkeletonGraphic::initialFlipX);
        f.Add("initialFlipY", &SkeletonGraphic::initialFlipY);
        f.Add("startingAnimation", &SkeletonGraphic::startingAnimation);
        f.Add("startingLoop", &SkeletonGraphic::startingLoop);
        f.Add("timeScale", &SkeletonGraphic::timeScale);
        f.Add("freeze", &SkeletonGraphic::freeze);
        f.Add("unscaledTime", &SkeletonGraphic::unscaledTime);
        f.Add("meshScale", &SkeletonGraphic::meshScale);
        f.Add("overrideTexture", &SkeletonGraphic::overrideTexture_, &SkeletonGraphic::set_OverrideTexture);
    }

protected:
    void OnPopulateMesh(VertexHelper& vh) override;

private:
    Ref<::engine::SkeletonDataAsset> skeletonDataAsset_;
    Ref<Texture> overrideTexture_;
    std::shared_ptr<skeleton::Skeleton> skeleton_;
    std::shared_ptr<skeleton::AnimationState> state_;
    skeleton::SkeletonMesh builder_;
    bool valid_ = false;
};

}  // namespace engine
