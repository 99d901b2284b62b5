#pragma once
// A posed instance of SkeletonData: bones with local and world transforms,
// slots with their colour and attachment, a skin and a draw order.
//
// World transforms are affine 2D maps: a world point of bone space (x, y)
// is (a x + b y + worldX, c x + d y + worldY). UpdateWorldTransform
// recomputes them all from the local values (parents first) and the
// skeleton's position and scale; a negative ScaleX or ScaleY flips the
// whole skeleton.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Color.h"
#include "engine/skeleton/SkeletonData.h"

namespace engine::skeleton {

class Skeleton;

class Bone : public std::enable_shared_from_this<Bone> {
public:
    Bone(std::shared_ptr<BoneData> data, Skeleton& skeleton, std::shared_ptr<Bone> parent);

    const std::shared_ptr<BoneData>& data() const { return data_; }
    const std::shared_ptr<Bone>& parent() const { return parent_; }
    const std::vector<Bone*>& children() const { return children_; }

    // Local pose.
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    // World transform (valid after UpdateWorldTransform).
    float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;

    void SetToSetupPose();
    // This bone's world transform from its parent's (or the skeleton's).
    void UpdateWorldTransform();

    // Degrees of the bone's x and y axes in the world.
    float WorldRotationX() const;
    float WorldRotationY() const;
    float WorldScaleX() const;
    float WorldScaleY() const;
    void LocalToWorld(float localX, float localY, float& outX, float& outY) const;
    void WorldToLocal(float worldX, float worldY, float& outX, float& outY) const;

private:
    friend class Skeleton;
    std::shared_ptr<BoneData> data_;
    Skeleton* skeleton_;
    std::shared_ptr<Bone> parent_;
    std::vector<Bone*> children_;
};

class Slot : public std::enable_shared_from_this<Slot> {
public:
    Slot(std::shared_ptr<SlotData> data, std::shared_ptr<Bone> bone, Skeleton& skeleton);

    const std::shared_ptr<SlotData>& data() const { return data_; }
    const std::shared_ptr<Bone>& bone() const { return bone_; }
    Skeleton& skeleton() const { return *skeleton_; }

    Color color = Color::white();

    const std::shared_ptr<Attachment>& attachment() const { return attachment_; }
    // Shows `attachment` (null: nothing); a change restarts the attachment time.
    void set_attachment(std::shared_ptr<Attachment> attachment);
    // Seconds of the skeleton's time since the attachment was set.
    float attachmentTime() const;
    // The setup colour and the setup attachment (looked up in the skin).
    void SetToSetupPose();

private:
    std::shared_ptr<SlotData> data_;
    std::shared_ptr<Bone> bone_;
    Skeleton* skeleton_;
    std::shared_ptr<Attachment> attachment_;
    float attachmentTime_ = 0;
};

class Skeleton : public std::enable_shared_from_this<Skeleton> {
public:
    explicit Skeleton(std::shared_ptr<SkeletonData> data);
    Skeleton(const Skeleton&) = delete;
    Skeleton& operator=(const Skeleton&) = delete;

    const std::shared_ptr<SkeletonData>& data() const { return data_; }
    const std::vector<std::shared_ptr<Bone>>& bones() const { return bones_; }
    const std::vector<std::shared_ptr<Slot>>& slots() const { return slots_; }
    // Slots in the order they are drawn (first at the back).
    std::vector<Slot*>& drawOrder() { return drawOrder_; }
    const std::vector<Slot*>& drawOrder() const { return drawOrder_; }
    Bone* rootBone() const { return bones_.empty() ? nullptr : bones_[0].get(); }

    std::shared_ptr<Bone> FindBone(std::string_view name) const;
    std::shared_ptr<Slot> FindSlot(std::string_view name) const;
    int FindSlotIndex(std::string_view name) const;

    const std::shared_ptr<Skin>& skin() const { return skin_; }
    // Switches skin. Slots showing an attachment of the old skin get the new
    // skin's attachment of the same name; without an old skin, each slot
    // gets its setup attachment from the new one. Null: only the default
    // skin remains.
    void set_skin(std::shared_ptr<Skin> skin);
    // False (nothing changes) when the data has no such skin.
    bool SetSkin(std::string_view skinName);

    // The attachment `name` for a slot: the skin's, then the default skin's.
    std::shared_ptr<Attachment> GetAttachment(int slotIndex, std::string_view name) const;
    std::shared_ptr<Attachment> GetAttachment(std::string_view slotName, std::string_view name) const;
    // Shows attachment `name` ("" for none) on the slot. False when the slot
    // or the attachment does not exist.
    bool SetAttachment(std::string_view slotName, std::string_view attachmentName);

    void SetToSetupPose();
    void SetBonesToSetupPose();
    void SetSlotsToSetupPose();
    void UpdateWorldTransform();

    // Skeleton time (attachment times), advanced by Update.
    void Update(float delta) { time_ += delta; }
    float time() const { return time_; }
    void set_time(float t) { time_ = t; }

    Color color = Color::white();
    // Placement of the root in world space; a negative scale flips.
    float x = 0, y = 0, ScaleX = 1, ScaleY = 1;

    // World positions of every drawn vertex's box (min x, min y, max x, max y).
    void GetBounds(float& minX, float& minY, float& maxX, float& maxY) const;

private:
    std::shared_ptr<SkeletonData> data_;
    std::vector<std::shared_ptr<Bone>> bones_;
    std::vector<std::shared_ptr<Slot>> slots_;
    std::vector<Slot*> drawOrder_;
    std::shared_ptr<Skin> skin_;
    float time_ = 0;
};

}  // namespace engine::skeleton
