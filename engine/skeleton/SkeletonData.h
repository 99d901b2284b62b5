#pragma once
// The shared, read-mostly description of a skeleton: bones, slots, skins,
// events and animations as loaded from a skeleton file (docs/formats.md,
// "Skeletons"). Many Skeleton instances share one SkeletonData.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/math/Color.h"
#include "engine/skeleton/Attachment.h"

namespace engine::skeleton {

class Animation;
class Atlas;
class Skeleton;

struct BoneData {
    int index = 0;
    std::string name;
    std::shared_ptr<BoneData> parent;  // null for the root
    float length = 0;
    // Setup pose, in the parent's space (degrees for angles).
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
};

enum class BlendMode { Normal = 0, Additive = 1, Multiply = 2, Screen = 3 };

struct SlotData {
    int index = 0;
    std::string name;
    std::shared_ptr<BoneData> boneData;
    Color color = Color::white();
    // The attachment shown in the setup pose ("" for none).
    std::string attachmentName;
    BlendMode blendMode = BlendMode::Normal;
};

struct EventData {
    std::string name;
    int intValue = 0;
    float floatValue = 0;
    std::string stringValue;
};

// Attachments by (slot index, attachment name). A slot's attachment name in
// animations and setup pose is looked up in the skeleton's skin, then in the
// data's default skin.
class Skin {
public:
    explicit Skin(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }

    using Key = std::pair<int, std::string>;
    void SetAttachment(int slotIndex, const std::string& name, std::shared_ptr<Attachment> attachment);
    // Null when the skin has no such entry.
    std::shared_ptr<Attachment> GetAttachment(int slotIndex, std::string_view name) const;
    void RemoveAttachment(int slotIndex, std::string_view name);
    // Entry names for one slot, in name order.
    std::vector<std::string> FindNamesForSlot(int slotIndex) const;
    std::vector<std::shared_ptr<Attachment>> FindAttachmentsForSlot(int slotIndex) const;
    // Adds every entry of `other` (same attachments, not copies), replacing
    // entries of the same key.
    void AddSkin(const Skin& other);
    // Adds copies of every attachment of `other` (meshes as linked copies).
    void CopySkin(const Skin& other);
    // A new skin named `name` holding `source`'s entries; with
    // includeDefault, the default skin's entries first (the source's win).
    static std::shared_ptr<Skin> NewPrivateCopy(const std::string& name, const Skin* source,
                                                const Skin* defaultSkin, bool includeDefault = true);

    const std::map<Key, std::shared_ptr<Attachment>, std::less<>>& attachments() const { return attachments_; }
    void Clear() { attachments_.clear(); }

private:
    friend class Skeleton;
    // For a skin switch: every slot showing an attachment of `oldSkin` gets
    // this skin's attachment of the same name, when it has one.
    void AttachAll(Skeleton& skeleton, const Skin& oldSkin) const;

    std::string name_;
    std::map<Key, std::shared_ptr<Attachment>, std::less<>> attachments_;
};

class SkeletonData {
public:
    std::string name;
    std::string version;
    // Size of the setup pose in skeleton units (for UI sizing).
    float x = 0, y = 0, width = 0, height = 0;

    std::vector<std::shared_ptr<BoneData>> bones;  // parents before children
    std::vector<std::shared_ptr<SlotData>> slots;  // setup draw order
    std::vector<std::shared_ptr<Skin>> skins;
    std::shared_ptr<Skin> defaultSkin;  // may be null
    std::vector<std::shared_ptr<EventData>> events;
    std::vector<std::shared_ptr<Animation>> animations;

    std::shared_ptr<BoneData> FindBone(std::string_view name) const;
    int FindBoneIndex(std::string_view name) const;
    std::shared_ptr<SlotData> FindSlot(std::string_view name) const;
    int FindSlotIndex(std::string_view name) const;
    std::shared_ptr<Skin> FindSkin(std::string_view name) const;
    std::shared_ptr<EventData> FindEvent(std::string_view name) const;
    std::shared_ptr<Animation> FindAnimation(std::string_view name) const;

    // Reads a skeleton file; attachments take their regions from `atlases`
    // (by path, else by name) and sizes are multiplied by `scale`. Null,
    // with an error naming `fileName` and the member, for a damaged file or
    // an attachment whose region no atlas has.
    static std::shared_ptr<SkeletonData> FromJson(std::string_view text, const std::string& fileName,
                                                  const std::vector<std::shared_ptr<Atlas>>& atlases,
                                                  float scale = 1.0f);
};

}  // namespace engine::skeleton
