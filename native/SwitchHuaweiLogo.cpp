/*
 * Chooses between two logo objects once, in Awake; both flags come from one channel test, so the
 * two are never switched on together.
 */
#include "native/SwitchHuaweiLogo.h"

#include "engine/core/GameObject.h"
#include "native/KQUtils.h"

VELOR_COMPONENT(SwitchHuaweiLogo)

void SwitchHuaweiLogo::Awake() {
    engine::GameObject* logo = KQUtils::FindGameObjectByNameInAllChildren(gameObject(), "logo");
    engine::GameObject* huawei = KQUtils::FindGameObjectByNameInAllChildren(gameObject(), "logo_huawei");
    const bool isHuawei = KQUtils::GetChannelName() == "HUAWEI";
    if (logo) logo->SetActive(!isHuawei);
    if (huawei) huawei->SetActive(isHuawei);
}
