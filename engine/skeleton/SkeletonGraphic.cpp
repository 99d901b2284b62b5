/*
 * Keeps one skeleton and its animation state and turns them into canvas vertices. Initialize makes
 * both from the data asset; after that Update steps them through UpdateSkeleton, which marks the
 * vertices dirty, and OnPopulateMesh builds the mesh from the current pose. valid_ gates the
 * stepping: until Initialize has succeeded, Update, UpdateSkeleton and UpdateMesh do nothing.
 */
#include "engine/skeleton/SkeletonGraphic.h"

#include "engine/core/FieldTable.h"
#include "engine/log/Debug.h"
#include "engine/skeleton/SkeletonStep.h"
#include "engine/time/Time.h"
#include "engine/ui/RectTransform.h"

namespace engine {

VELOR_COMPONENT(SkeletonGraphic)

void SkeletonGraphic::Awake() {
    Graphic::Awake();
    Initialize(false);
}

void SkeletonGraphic::Clear() {
    skeleton_.reset();
    state_.reset();
    valid_ = false;
    SetVerticesDirty();
}

void SkeletonGraphic::Initialize(bool overwrite) {
    if (valid_ && !overwrite) return;
    // Clearing first means that a missing asset or unreadable data leaves the graphic empty and
    // not valid, instead of still showing its old skeleton.
    Clear();
    ::engine::SkeletonDataAsset* asset = skeletonDataAsset_.get();
    if (!asset) return;
    auto data = asset->GetSkeletonData(false);
    auto mixes = asset->GetAnimationStateData();
    if (!data || !mixes) return;
    skeleton_ = skeleton::NewInitialSkeleton(data, initialFlipX, initialFlipY, initialSkinName, this);
    state_ = std::make_shared<skeleton::AnimationState>(mixes);
    valid_ = true;
    if (!startingAnimation.empty()) {
        if (auto animation = data->FindAnimation(startingAnimation))
            state_->SetAnimation(0, std::move(animation), startingLoop);
        else
            Debug::LogWarning("Animation not found: " + startingAnimation, this);
    }
    // A zero step poses the skeleton without letting time pass, so OnRebuild listeners already
    // find it posed.
    UpdateSkeleton(0.0f);
    OnRebuild.Invoke(this);
}

void SkeletonGraphic::set_OverrideTexture(Ref<Texture> texture) {
    overrideTexture_ = std::move(texture);
    SetMaterialDirty();
    SetVerticesDirty();
}

Texture* SkeletonGraphic::mainTexture() const {
    if (Texture* t = overrideTexture_.get()) return t;
    // Slots without a material, or whose material has no texture, are passed over.
    if (skeleton_)
        for (const skeleton::Slot* slot : skeleton_->drawOrder())
            if (Material* m = skeleton::GetMaterial(slot->attachment().get()))
                if (Texture* t = m->mainTexture()) return t;
    return Graphic::mainTexture();
}

void SkeletonGraphic::SetNativeSize() {
    RectTransform* rt = rectTransform();
    if (!rt || !skeleton_) return;
    const auto& data = *skeleton_->data();
    // With both anchors at one point, sizeDelta is the rect's size itself: a data width of 2 at
    // meshScale 100 gives 200.
    rt->set_anchorMax(rt->anchorMin());
    rt->set_sizeDelta({data.width * meshScale, data.height * meshScale});
}

void SkeletonGraphic::Update() {
    if (freeze || !valid_) return;
    UpdateSkeleton(unscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime());
}

void SkeletonGraphic::UpdateSkeleton(float deltaTime) {
    if (!valid_ || !skeleton_ || !state_) return;
    skeleton::StepAndPose(this, skeleton_, state_, deltaTime * timeScale);
    SetVerticesDirty();
}

void SkeletonGraphic::UpdateMesh() {
    if (!valid_ || !skeleton_ || !state_) return;
    // Works while frozen too, since only Update tests freeze.
    state_->Apply(*skeleton_);
    skeleton_->UpdateWorldTransform();
    SetVerticesDirty();
    Rebuild();
}

void SkeletonGraphic::OnPopulateMesh(VertexHelper& vh) {
    vh.Clear();
    if (!skeleton_) return;
    builder_.Build(*skeleton_, 0.0f, color());
    const std::size_t n = builder_.positions.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Vector3& p = builder_.positions[i];
        vh.AddVert(Vector3(p.x * meshScale, p.y * meshScale, 0), Color32(builder_.colors[i]), builder_.uvs[i]);
    }
    for (std::size_t i = 0; i + 2 < builder_.indices.size(); i += 3)
        vh.AddTriangle(builder_.indices[i], builder_.indices[i + 1], builder_.indices[i + 2]);
}

}  // namespace engine
