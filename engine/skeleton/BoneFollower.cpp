/*
 * Keeps an object attached to a skeleton bone by copying the bone's pose in LateUpdate. Initialize
 * looks up the bone and subscribes to the renderer's rebuild event, which runs Initialize again so
 * that the bone comes from the new skeleton. While there is no valid renderer, LateUpdate keeps
 * retrying.
 */
#include "engine/skeleton/BoneFollower.h"

#include <cmath>

#include "engine/core/FieldTable.h"
#include "engine/core/Transform.h"
#include "engine/log/Debug.h"
#include "engine/math/Quaternion.h"

namespace engine {

VELOR_COMPONENT(BoneFollower)

void BoneFollower::set_skeletonRenderer(SkeletonRenderer* renderer) {
    skeletonRenderer_.Reset(renderer);
    Initialize();
}

// The subscribed renderer is held separately because skeletonRenderer_ may already refer to
// another one, and the token belongs to the old one.
void BoneFollower::Unsubscribe() {
    if (SkeletonRenderer* r = subscribed_.get()) r->OnRebuild.Remove(rebuildToken_);
    subscribed_.Reset();
    rebuildToken_ = 0;
}

void BoneFollower::Initialize() {
    bone_.reset();
    SkeletonRenderer* r = skeletonRenderer_.get();
    valid_ = r && r->valid();
    if (!valid_) return;
    // Initialize runs again on every rebuild; without this, callbacks would pile up.
    Unsubscribe();
    // The callback captures a handle instead of this, so it can check that the follower still
    // exists.
    Handle<BoneFollower> self(this);
    rebuildToken_ = r->OnRebuild.Add([self](SkeletonRenderer* renderer) {
        if (BoneFollower* f = self.get()) f->HandleRebuildRenderer(renderer);
    });
    subscribed_.Reset(r);
    if (!boneName.empty()) bone_ = r->skeleton()->FindBone(boneName);
}

void BoneFollower::HandleRebuildRenderer(SkeletonRenderer*) { Initialize(); }

// On failure the current bone and name stay unchanged. On success the name is stored too, so a
// rebuild finds the same bone.
bool BoneFollower::SetBone(const std::string& name) {
    SkeletonRenderer* r = skeletonRenderer_.get();
    auto bone = r && r->skeleton() ? r->skeleton()->FindBone(name) : nullptr;
    if (!bone) {
        Debug::LogError("Bone not found: " + name, this);
        return false;
    }
    bone_ = std::move(bone);
    boneName = name;
    return true;
}

void BoneFollower::Awake() {
    // With the flag off, the first LateUpdate initialises instead, because valid_ starts out
    // false.
    if (initializeOnAwake) Initialize();
}

void BoneFollower::OnDestroy() { Unsubscribe(); }

void BoneFollower::LateUpdate() {
    if (!valid_) {
        Initialize();
        return;
    }
    SkeletonRenderer* r = skeletonRenderer_.get();
    if (!r || !r->skeleton()) {
        valid_ = false;
        return;
    }
    if (!bone_) {
        if (boneName.empty() || !SetBone(boneName)) return;
    }
    const skeleton::Bone& b = *bone_;
    Transform* self = transform();
    Transform* skeletonTransform = r->transform();
    float angle = b.WorldRotationX();
    // A negative scaleX, copied to the object below, reverses its x axis; the half turn cancels
    // that. At 30 degrees the object is turned to 210, and its mirrored x axis points along 30
    // again.
    if (followLocalScale && b.scaleX < 0) angle += 180.0f;
    // A direct child shares the skeleton's space, so the bone's values serve as local ones; any
    // other object needs them converted to world space.
    if (self->parent() == skeletonTransform) {
        const float z = followZPosition ? 0.0f : self->localPosition().z;
        self->set_localPosition({b.worldX, b.worldY, z});
        if (followBoneRotation) self->set_localRotation(Quaternion::Euler(0, 0, angle));
    } else {
        Vector3 p = skeletonTransform->TransformPoint({b.worldX, b.worldY, 0});
        if (!followZPosition) p.z = self->position().z;
        if (followBoneRotation) {
            const Vector3 e = skeletonTransform->eulerAngles();
            self->SetPositionAndRotation(p, Quaternion::Euler(e.x, e.y, e.z + angle));
        } else {
            self->set_position(p);
        }
    }
    Vector3 scale = followLocalScale ? Vector3(b.scaleX, b.scaleY, 1.0f) : self->localScale();
    if (followSkeletonFlip) {
        const float flip = r->skeleton()->ScaleX * r->skeleton()->ScaleY;
        // The sign is set from the flip, not multiplied in, since y may hold last frame's mirrored
        // value and would alternate. Flipping both axes gives a positive product and no mirroring.
        scale.y = std::fabs(scale.y) * (flip < 0 ? -1.0f : 1.0f);
    }
    self->set_localScale(scale);
}

}  // namespace engine
