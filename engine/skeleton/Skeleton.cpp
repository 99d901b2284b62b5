/*
 * Builds a posed skeleton from shared data and turns local bone values into world transforms. The
 * constructor creates the bones, then the slots that hang on them, then applies the setup pose.
 * After changing local values, callers run UpdateWorldTransform, since world values stay as they
 * were until then. Slots find their attachments through the skeleton and use its time as their
 * clock. Bones and slots point back to the Skeleton without owning it, so they must not be updated
 * after it is gone.
 */
#include "engine/skeleton/Skeleton.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine::skeleton {

namespace {
constexpr float kDegRad = 3.14159265358979323846f / 180.0f;
constexpr float kRadDeg = 180.0f / 3.14159265358979323846f;
}  // namespace

// ---------------------------------------------------------------- Bone

Bone::Bone(std::shared_ptr<BoneData> data, Skeleton& skeleton, std::shared_ptr<Bone> parent)
    : data_(std::move(data)), skeleton_(&skeleton), parent_(std::move(parent)) {
    SetToSetupPose();
}

void Bone::SetToSetupPose() {
    x = data_->x;
    y = data_->y;
    rotation = data_->rotation;
    scaleX = data_->scaleX;
    scaleY = data_->scaleY;
    shearX = data_->shearX;
    shearY = data_->shearY;
}

// la and lc form the bone's local x axis, lb and ld its y axis, each rotated, sheared and scaled.
// Rotation 90 with scale 1 gives the axes (0, 1) and (-1, 0). The parent's world values are read
// as they stand, so the parent has to be updated first.
void Bone::UpdateWorldTransform() {
    const float rx = (rotation + shearX) * kDegRad;
    const float ry = (rotation + 90.0f + shearY) * kDegRad;
    const float la = std::cos(rx) * scaleX, lb = std::cos(ry) * scaleY;
    const float lc = std::sin(rx) * scaleX, ld = std::sin(ry) * scaleY;
    if (!parent_) {
        // The skeleton's scale multiplies whole rows, after the bone's own rotation, so a negative
        // ScaleX mirrors along the world x axis whatever the bone's angle.
        const float sx = skeleton_->ScaleX, sy = skeleton_->ScaleY;
        a = la * sx;
        b = lb * sx;
        c = lc * sy;
        d = ld * sy;
        worldX = x * sx + skeleton_->x;
        worldY = y * sy + skeleton_->y;
        return;
    }
    const Bone& p = *parent_;
    // x and y are in the parent's space, so the parent's matrix places them and this bone's own
    // rotation doesn't move its origin.
    worldX = p.a * x + p.b * y + p.worldX;
    worldY = p.c * x + p.d * y + p.worldY;
    a = p.a * la + p.b * lc;
    b = p.a * lb + p.b * ld;
    c = p.c * la + p.d * lc;
    d = p.c * lb + p.d * ld;
}

float Bone::WorldRotationX() const { return std::atan2(c, a) * kRadDeg; }
// The y axis of an unrotated bone points at 90 degrees, so the result for it is 90, not 0.
float Bone::WorldRotationY() const { return std::atan2(d, b) * kRadDeg; }
// The length of the transformed axis, so the sign of a flip is lost.
float Bone::WorldScaleX() const { return std::sqrt(a * a + c * c); }
float Bone::WorldScaleY() const { return std::sqrt(b * b + d * d); }

void Bone::LocalToWorld(float lx, float ly, float& outX, float& outY) const {
    outX = a * lx + b * ly + worldX;
    outY = c * lx + d * ly + worldY;
}

void Bone::WorldToLocal(float wx, float wy, float& outX, float& outY) const {
    // Inverts LocalToWorld. A zero determinant means the bone is squashed flat, for example by
    // scaleX 0, and no inverse exists; inv is then 0 and the result is (0, 0) instead of a
    // division by zero.
    const float det = a * d - b * c;
    const float inv = det != 0 ? 1.0f / det : 0.0f;
    const float dx = wx - worldX, dy = wy - worldY;
    outX = (dx * d - dy * b) * inv;
    outY = (dy * a - dx * c) * inv;
}

// ---------------------------------------------------------------- Slot

Slot::Slot(std::shared_ptr<SlotData> data, std::shared_ptr<Bone> bone, Skeleton& skeleton)
    : data_(std::move(data)), bone_(std::move(bone)), skeleton_(&skeleton) {
    color = data_->color;
}

void Slot::set_attachment(std::shared_ptr<Attachment> attachment) {
    // Setting the attachment already shown doesn't restart its time, so going back to the setup
    // pose leaves such a slot's clock running.
    if (attachment == attachment_) return;
    attachment_ = std::move(attachment);
    attachmentTime_ = skeleton_->time();
}

float Slot::attachmentTime() const { return skeleton_->time() - attachmentTime_; }

void Slot::SetToSetupPose() {
    color = data_->color;
    if (data_->attachmentName.empty())
        set_attachment(nullptr);
    else
        set_attachment(skeleton_->GetAttachment(data_->index, data_->attachmentName));
}

// ---------------------------------------------------------------- Skeleton

Skeleton::Skeleton(std::shared_ptr<SkeletonData> data) : data_(std::move(data)) {
    bones_.reserve(data_->bones.size());
    for (const auto& bd : data_->bones) {
        // A parent has to stand before its children in the data, with its index equal to its
        // position; at() throws std::out_of_range for a parent not yet built.
        std::shared_ptr<Bone> parent = bd->parent ? bones_.at(bd->parent->index) : nullptr;
        auto bone = std::make_shared<Bone>(bd, *this, parent);
        // Raw pointers, because each child already owns its parent; owning in both directions
        // would form a cycle that is never freed.
        if (parent) parent->children_.push_back(bone.get());
        bones_.push_back(std::move(bone));
    }
    slots_.reserve(data_->slots.size());
    for (const auto& sd : data_->slots) {
        auto slot = std::make_shared<Slot>(sd, bones_.at(sd->boneData->index), *this);
        drawOrder_.push_back(slot.get());
        slots_.push_back(std::move(slot));
    }
    SetSlotsToSetupPose();
    UpdateWorldTransform();
}

std::shared_ptr<Bone> Skeleton::FindBone(std::string_view name) const {
    for (const auto& b : bones_)
        if (b->data()->name == name) return b;
    return nullptr;
}

std::shared_ptr<Slot> Skeleton::FindSlot(std::string_view name) const {
    for (const auto& s : slots_)
        if (s->data()->name == name) return s;
    return nullptr;
}

int Skeleton::FindSlotIndex(std::string_view name) const { return data_->FindSlotIndex(name); }

void Skeleton::set_skin(std::shared_ptr<Skin> skin) {
    if (skin == skin_) return;
    if (skin) {
        if (skin_) {
            // Runs while skin_ still holds the old skin, whose entries are compared with what the
            // slots show. A slot for which the new skin has no entry keeps its attachment, and a
            // null skin changes no slot.
            skin->AttachAll(*this, *skin_);
        } else {
            for (const auto& slot : slots_) {
                const std::string& name = slot->data()->attachmentName;
                if (name.empty()) continue;
                if (auto a = skin->GetAttachment(slot->data()->index, name)) slot->set_attachment(std::move(a));
            }
        }
    }
    skin_ = std::move(skin);
}

bool Skeleton::SetSkin(std::string_view skinName) {
    auto skin = data_->FindSkin(skinName);
    if (!skin) return false;
    set_skin(std::move(skin));
    return true;
}

std::shared_ptr<Attachment> Skeleton::GetAttachment(int slotIndex, std::string_view name) const {
    if (name.empty()) return nullptr;
    if (skin_)
        if (auto a = skin_->GetAttachment(slotIndex, name)) return a;
    if (data_->defaultSkin) return data_->defaultSkin->GetAttachment(slotIndex, name);
    return nullptr;
}

std::shared_ptr<Attachment> Skeleton::GetAttachment(std::string_view slotName, std::string_view name) const {
    const int index = data_->FindSlotIndex(slotName);
    return index < 0 ? nullptr : GetAttachment(index, name);
}

bool Skeleton::SetAttachment(std::string_view slotName, std::string_view attachmentName) {
    auto slot = FindSlot(slotName);
    if (!slot) return false;
    if (attachmentName.empty()) {
        slot->set_attachment(nullptr);
        return true;
    }
    auto a = GetAttachment(slot->data()->index, attachmentName);
    if (!a) return false;
    slot->set_attachment(std::move(a));
    return true;
}

void Skeleton::SetToSetupPose() {
    SetBonesToSetupPose();
    SetSlotsToSetupPose();
}

void Skeleton::SetBonesToSetupPose() {
    for (const auto& b : bones_) b->SetToSetupPose();
}

void Skeleton::SetSlotsToSetupPose() {
    drawOrder_.clear();
    for (const auto& s : slots_) drawOrder_.push_back(s.get());
    for (const auto& s : slots_) s->SetToSetupPose();
}

void Skeleton::UpdateWorldTransform() {
    // The constructor has put parents before children in bones_, so one pass in order is enough.
    for (const auto& b : bones_) b->UpdateWorldTransform();
}

void Skeleton::GetBounds(float& minX, float& minY, float& maxX, float& maxY) const {
    constexpr float inf = std::numeric_limits<float>::infinity();
    minX = minY = inf;
    maxX = maxY = -inf;
    std::vector<float> world;
    for (const Slot* slot : drawOrder_) {
        const Attachment* a = slot->attachment().get();
        if (!a) continue;
        if (a->type() == AttachmentType::Region) {
            // Four corners with x and y each. Resizing per attachment keeps the loop below from
            // reading coordinates left by a larger one.
            world.resize(8);
            static_cast<const RegionAttachment*>(a)->ComputeWorldVertices(*slot->bone(), world.data());
        } else {
            const auto* mesh = static_cast<const MeshAttachment*>(a);
            world.resize(static_cast<std::size_t>(mesh->worldVerticesLength));
            mesh->ComputeWorldVertices(*slot, world.data());
        }
        for (std::size_t i = 0; i + 1 < world.size(); i += 2) {
            minX = std::min(minX, world[i]);
            maxX = std::max(maxX, world[i]);
            minY = std::min(minY, world[i + 1]);
            maxY = std::max(maxY, world[i + 1]);
        }
    }
    // Limits that are still inverted mean no vertex was seen, as when no slot shows anything; the
    // box is then all zeros.
    if (minX > maxX) minX = minY = maxX = maxY = 0;
}

}  // namespace engine::skeleton
