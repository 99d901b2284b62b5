/*
 * Stores attachments by slot index and name, and finds parts of a skeleton description by name.
 * Skeleton asks its skin for what a slot should show and calls AttachAll when one skin replaces
 * another. The map is ordered by slot index first, which the per-slot queries rely on. The
 * SkeletonData lookups scan their vectors in order, so the first of two equal names is found, and
 * a miss gives null or -1.
 */
#include "engine/skeleton/SkeletonData.h"

#include "engine/skeleton/Animation.h"
#include "engine/skeleton/Skeleton.h"

namespace engine::skeleton {

// ---------------------------------------------------------------- Skin

void Skin::SetAttachment(int slotIndex, const std::string& name, std::shared_ptr<Attachment> attachment) {
    // Null removes the entry instead of being stored; CopySkin and its kind dereference entries
    // without a test.
    if (!attachment) {
        RemoveAttachment(slotIndex, name);
        return;
    }
    attachments_[Key(slotIndex, name)] = std::move(attachment);
}

std::shared_ptr<Attachment> Skin::GetAttachment(int slotIndex, std::string_view name) const {
    const auto it = attachments_.find(Key(slotIndex, std::string(name)));
    return it == attachments_.end() ? nullptr : it->second;
}

void Skin::RemoveAttachment(int slotIndex, std::string_view name) { attachments_.erase(Key(slotIndex, std::string(name))); }

std::vector<std::string> Skin::FindNamesForSlot(int slotIndex) const {
    std::vector<std::string> names;
    // The slot index with an empty name is the lowest key a slot can have, so the scan starts at
    // its first entry and stops at the next slot. With keys (1, b), (2, arm), (2, hand), (3, x),
    // slot 2 yields arm and hand.
    for (auto it = attachments_.lower_bound(Key(slotIndex, std::string())); it != attachments_.end() && it->first.first == slotIndex; ++it)
        names.push_back(it->first.second);
    return names;
}

std::vector<std::shared_ptr<Attachment>> Skin::FindAttachmentsForSlot(int slotIndex) const {
    std::vector<std::shared_ptr<Attachment>> out;
    for (auto it = attachments_.lower_bound(Key(slotIndex, std::string())); it != attachments_.end() && it->first.first == slotIndex; ++it)
        out.push_back(it->second);
    return out;
}

void Skin::AddSkin(const Skin& other) {
    for (const auto& [key, a] : other.attachments_) attachments_[key] = a;
}

void Skin::CopySkin(const Skin& other) {
    for (const auto& [key, a] : other.attachments_) {
        if (a->type() == AttachmentType::Mesh)
            attachments_[key] = static_cast<const MeshAttachment&>(*a).NewLinkedMesh();
        else
            attachments_[key] = a->Copy();
    }
}

std::shared_ptr<Skin> Skin::NewPrivateCopy(const std::string& name, const Skin* source, const Skin* defaultSkin,
                                           bool includeDefault) {
    auto skin = std::make_shared<Skin>(name);
    // The source goes second so that it replaces default entries of the same key. Both calls share
    // attachments, so editing one through the new skin also changes it in the skin it came from.
    if (includeDefault && defaultSkin) skin->AddSkin(*defaultSkin);
    if (source) skin->AddSkin(*source);
    return skin;
}

void Skin::AttachAll(Skeleton& skeleton, const Skin& oldSkin) const {
    for (const auto& [key, old] : oldSkin.attachments_) {
        const int slotIndex = key.first;
        // Keys are plain integers, so a skin may name slots this skeleton doesn't have; those
        // entries are skipped.
        if (slotIndex < 0 || slotIndex >= static_cast<int>(skeleton.slots().size())) continue;
        Slot& slot = *skeleton.slots()[slotIndex];
        // Compares pointers, not names: a slot showing a different object under the same name,
        // such as the default skin's, is left alone.
        if (slot.attachment() != old) continue;
        if (auto a = GetAttachment(slotIndex, key.second)) slot.set_attachment(std::move(a));
    }
}

// ---------------------------------------------------------------- lookups

std::shared_ptr<BoneData> SkeletonData::FindBone(std::string_view n) const {
    for (const auto& b : bones)
        if (b->name == n) return b;
    return nullptr;
}

int SkeletonData::FindBoneIndex(std::string_view n) const {
    for (const auto& b : bones)
        if (b->name == n) return b->index;
    return -1;
}

std::shared_ptr<SlotData> SkeletonData::FindSlot(std::string_view n) const {
    for (const auto& s : slots)
        if (s->name == n) return s;
    return nullptr;
}

// Gives the stored index, not the loop position. Skeleton::GetAttachment takes a negative result
// as an unknown slot.
int SkeletonData::FindSlotIndex(std::string_view n) const {
    for (const auto& s : slots)
        if (s->name == n) return s->index;
    return -1;
}

std::shared_ptr<Skin> SkeletonData::FindSkin(std::string_view n) const {
    for (const auto& s : skins)
        if (s->name() == n) return s;
    return nullptr;
}

std::shared_ptr<EventData> SkeletonData::FindEvent(std::string_view n) const {
    for (const auto& e : events)
        if (e->name == n) return e;
    return nullptr;
}

std::shared_ptr<Animation> SkeletonData::FindAnimation(std::string_view n) const {
    for (const auto& a : animations)
        if (a->name() == n) return a;
    return nullptr;
}

}  // namespace engine::skeleton
