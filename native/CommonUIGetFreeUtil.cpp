/*
 * Makes its two changes once, in Start: a missing ad object is skipped on its own, and an empty
 * changedImageName leaves the sprite alone.
 */
#include "native/CommonUIGetFreeUtil.h"

#include "engine/core/GameObject.h"
#include "native/KQUtils.h"
#include "resources/DynamicAsset.h"

VELOR_COMPONENT(CommonUIGetFreeUtil)

void CommonUIGetFreeUtil::Start() {
    if (KQUtils::GetChannelName() != kAuditChannel) return;
    if (engine::GameObject* go = ad.get()) go->SetActive(false);
    if (changedImageName.empty()) return;
    if (auto* dynamicAsset = gameObject()->GetComponent<DynamicAsset>()) dynamicAsset->set_spriteName(changedImageName);
}
