#pragma once
// Pins its object to a bone of a world skeleton, after the skeleton has
// been posed (LateUpdate): position, optionally the bone's turn and scale,
// and a mirrored y scale when the skeleton is flipped. Works whether the
// follower is a child of the skeleton's object (local placement) or
// anywhere else (world placement).
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/skeleton/SkeletonRenderer.h"

namespace engine {

class BoneFollower : public Behaviour {
public:
    SkeletonRenderer* skeletonRenderer() const { return skeletonRenderer_.get(); }
    // Re-initialises.
    void set_skeletonRenderer(SkeletonRenderer* renderer);

    std::string boneName;
    bool followZPosition = true;
    bool followBoneRotation = true;
    bool followSkeletonFlip = true;
    bool followLocalScale = false;
    bool initializeOnAwake = true;

    bool valid() const { return valid_; }
    const std::shared_ptr<skeleton::Bone>& bone() const { return bone_; }

    // Takes the renderer's skeleton and the bone named boneName.
    void Initialize();
    // False, with an error, when the skeleton has no such bone.
    bool SetBone(const std::string& name);
    void HandleRebuildRenderer(SkeletonRenderer* renderer);

    void Awake() override;
    void LateUpdate() override;
    void OnDestroy() override;

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        f.Add("skeletonRenderer", &BoneFollower::skeletonRenderer_, &BoneFollower::SetRendererHandle);
        f.Add("boneName", &BoneFollower::boneName);
        f.Add("followZPosition", &BoneFollower::followZPosition);
        f.Add("followBoneRotation", &BoneFollower::followBoneRotation);
        f.Add("followSkeletonFlip", &BoneFollower::followSkeletonFlip);
        f.Add("followLocalScale", &BoneFollower::followLocalScale);
        f.Add("initializeOnAwake", &BoneFollower::initializeOnAwake);
    }

private:
    void SetRendererHandle(Handle<SkeletonRenderer> renderer) { set_skeletonRenderer(renderer.get()); }
    void Unsubscribe();

    Handle<SkeletonRenderer> skeletonRenderer_;
    Handle<SkeletonRenderer> subscribed_;
    EventToken rebuildToken_ = 0;
    std::shared_ptr<skeleton::Bone> bone_;
    bool valid_ = false;
};

}  // namespace engine
