#pragma once
// World skeleton components.
//
// SkeletonRenderer poses nothing by itself: it makes a Skeleton from its
// SkeletonDataAsset and, each LateUpdate, writes the skeleton's mesh into
// the MeshFilter of its object and the page materials into the
// MeshRenderer there (both added when missing). Sorting layer and order are
// the MeshRenderer's. A material in CustomMaterialOverride is drawn in
// place of the page material it is keyed by.
//
// SkeletonAnimation adds an AnimationState stepped each frame by scaled
// time (FrameDeltaTime; subclasses may choose another clock) and raises
// UpdateLocal (after the state is applied), UpdateWorld (after the world
// transforms, which are updated again when it has handlers) and
// UpdateComplete.
//
// SkeletonAnimator is the skeleton of an animator-driven object: it only
// keeps the skeleton's world transforms current for whatever poses it.
#include <map>
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/render/Mesh.h"
#include "engine/skeleton/AnimationState.h"
#include "engine/skeleton/Skeleton.h"
#include "engine/skeleton/SkeletonDataAsset.h"
#include "engine/skeleton/SkeletonMesh.h"

namespace engine {

class MeshFilter;
class MeshRenderer;
class SkeletonRenderer;

// What every skeleton component answers.
class ISkeletonComponent {
public:
    virtual ~ISkeletonComponent() = default;
    virtual SkeletonDataAsset* skeletonDataAsset() const = 0;
    virtual std::shared_ptr<skeleton::Skeleton> Skeleton() const = 0;
};

class IAnimationStateComponent {
public:
    virtual ~IAnimationStateComponent() = default;
    virtual std::shared_ptr<skeleton::AnimationState> AnimationState() const = 0;
};

// The bone-update callbacks of an animated skeleton, taking the component.
using UpdateBonesDelegate = ::engine::Event<SkeletonRenderer*>;

class ISkeletonAnimation {
public:
    virtual ~ISkeletonAnimation() = default;
    virtual UpdateBonesDelegate& UpdateLocalEvent() = 0;
    virtual UpdateBonesDelegate& UpdateWorldEvent() = 0;
    virtual UpdateBonesDelegate& UpdateCompleteEvent() = 0;
};

class SkeletonRenderer : public Behaviour, public ISkeletonComponent {
public:
    ::engine::SkeletonDataAsset* skeletonDataAsset() const override { return skeletonDataAsset_.get(); }
    // Setting the data does not rebuild; call Initialize(true).
    void set_skeletonDataAsset(Ref<::engine::SkeletonDataAsset> asset) { skeletonDataAsset_ = std::move(asset); }
    std::shared_ptr<skeleton::Skeleton> Skeleton() const override { return skeleton_; }
    const std::shared_ptr<skeleton::Skeleton>& skeleton() const { return skeleton_; }

    std::string initialSkinName;
    bool initialFlipX = false;
    bool initialFlipY = false;
    float zSpacing = 0.0f;

    // A skeleton was made at the last Initialize.
    bool valid() const { return valid_; }
    // Makes the skeleton from the data (again with overwrite; nothing when
    // already valid without it), in the setup pose with the initial skin
    // and flips, meshes it once and raises OnRebuild.
    virtual void Initialize(bool overwrite);
    // Drops the mesh and puts the skeleton back to the setup pose.
    virtual void ClearState();

    // Page material -> the material drawn instead.
    std::map<Material*, Ref<Material>> CustomMaterialOverride;

    // Raised after each Initialize that made a skeleton.
    ::engine::Event<SkeletonRenderer*> OnRebuild;

    // Writes the current pose into the mesh now (LateUpdate does it each frame).
    void UpdateMesh();
    Mesh* mesh() const { return mesh_.get(); }
    MeshRenderer* meshRenderer() const;

    void Awake() override;
    void LateUpdate() override;
    void OnDestroy() override;

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        f.Add("skeletonDataAsset", &SkeletonRenderer::skeletonDataAsset_, &SkeletonRenderer::set_skeletonDataAsset);
        f.Add("initialSkinName", &SkeletonRenderer::initialSkinName);
        f.Add("initialFlipX", &SkeletonRenderer::initialFlipX);
        f.Add("initialFlipY", &SkeletonRenderer::initialFlipY);
        f.Add("zSpacing", &SkeletonRenderer::zSpacing);
    }

protected:
    Ref<::engine::SkeletonDataAsset> skeletonDataAsset_;
    std::shared_ptr<skeleton::Skeleton> skeleton_;
    bool valid_ = false;

private:
    skeleton::SkeletonMesh builder_;
    Ref<Mesh> mesh_;
    std::vector<Ref<Material>> drawnMaterials_;
};

// A subclass that overrides Update(float) adds `using SkeletonAnimation::Update;`
// so that the per-frame Update() stays visible.
class SkeletonAnimation : public SkeletonRenderer, public IAnimationStateComponent, public ISkeletonAnimation {
public:
    // The animation state (made by Initialize).
    std::shared_ptr<skeleton::AnimationState> state;
    std::shared_ptr<skeleton::AnimationState> AnimationState() const override { return state; }

    bool loop = false;
    float timeScale = 1.0f;

    // The named animation: as stored until valid, then the one on track 0
    // ("" when it is empty). Setting it plays it on track 0 with `loop`
    // ("" clears track 0); the current name changes nothing.
    std::string AnimationName() const;
    void set_AnimationName(std::string name);

    // Plays the data's animation on track 0; null (tracks untouched) when the data lacks it.
    std::shared_ptr<skeleton::TrackEntry> TrySetAnimation(const std::string& animationName, bool animationLoop);

    void Initialize(bool overwrite) override;
    void ClearState() override;
    // Moves the skeleton and its state on by deltaTime x timeScale, poses
    // it and updates the world transforms, raising the update events.
    virtual void Update(float deltaTime);
    // Each frame: Update(FrameDeltaTime()).
    void Update() override { Update(FrameDeltaTime()); }

    UpdateBonesDelegate UpdateLocal;
    UpdateBonesDelegate UpdateWorld;
    UpdateBonesDelegate UpdateComplete;
    UpdateBonesDelegate& UpdateLocalEvent() override { return UpdateLocal; }
    UpdateBonesDelegate& UpdateWorldEvent() override { return UpdateWorld; }
    UpdateBonesDelegate& UpdateCompleteEvent() override { return UpdateComplete; }

    // Adds a SkeletonAnimation for `data` to `go` (initialised when the data reads).
    static SkeletonAnimation* AddToGameObject(GameObject* go, ::engine::SkeletonDataAsset* data, bool quiet = false);
    // A new object "SkeletonAnimation" holding one.
    static SkeletonAnimation* NewSkeletonAnimationGameObject(::engine::SkeletonDataAsset* data, bool quiet = false);

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        SkeletonRenderer::DeclareFields(f);
        f.Add("AnimationName", &SkeletonAnimation::animationName_, &SkeletonAnimation::set_AnimationName,
              &SkeletonAnimation::AnimationName);
        f.Add("loop", &SkeletonAnimation::loop);
        f.Add("timeScale", &SkeletonAnimation::timeScale);
    }

protected:
    // The frame's time for Update: the scaled delta time.
    virtual float FrameDeltaTime() const;

    std::string animationName_;
};

class SkeletonAnimator : public SkeletonRenderer {
public:
    void Update() override;
};

}  // namespace engine
