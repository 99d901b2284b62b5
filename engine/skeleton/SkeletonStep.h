#pragma once
// What the skeleton components share: a new skeleton in its initial pose,
// and one frame of an animated one.
//
// StepAndPose: one frame of an animated skeleton component: time moves on by `delta`,
// the state poses the skeleton, and the owner's UpdateLocal, UpdateWorld and
// UpdateComplete events run in that order (world transforms computed after
// the local pose and again after UpdateWorld's handlers, when it has any).
// The shared pointers keep this frame's skeleton and state alive while
// handlers rebuild the component.
#include <memory>
#include <string>

#include "engine/log/Debug.h"

#include "engine/skeleton/AnimationState.h"
#include "engine/skeleton/Skeleton.h"

namespace engine::skeleton {

// A skeleton of `data` flipped as asked, showing `skin` (warned about on
// `context` when the data lacks it; "" and "default": the default skin),
// its slots in the setup pose.
inline std::shared_ptr<Skeleton> NewInitialSkeleton(std::shared_ptr<SkeletonData> data, bool flipX, bool flipY,
                                                    const std::string& skin, const Object* context) {
    auto sk = std::make_shared<Skeleton>(std::move(data));
    sk->ScaleX = flipX ? -1.0f : 1.0f;
    sk->ScaleY = flipY ? -1.0f : 1.0f;
    if (!skin.empty() && skin != "default" && !sk->SetSkin(skin)) Debug::LogWarning("Skin not found: " + skin, context);
    sk->SetSlotsToSetupPose();
    return sk;
}

template <class Owner>
void StepAndPose(Owner* owner, std::shared_ptr<Skeleton> sk, std::shared_ptr<AnimationState> st, float delta) {
    sk->Update(delta);
    st->Update(delta);
    st->Apply(*sk);
    owner->UpdateLocal.Invoke(owner);
    sk->UpdateWorldTransform();
    if (owner->UpdateWorld) {
        owner->UpdateWorld.Invoke(owner);
        sk->UpdateWorldTransform();
    }
    owner->UpdateComplete.Invoke(owner);
}

}  // namespace engine::skeleton
