/*
 * Sets which launch-screen objects are visible, once, while each component wakes. One component
 * finds its objects by name among its descendants and chooses by channel language and channel
 * name. The other uses two assigned objects and chooses by a settings switch. The two share no
 * state.
 */
#include "app/GameLauchEx.h"

#include <algorithm>

#include "app/SettingReader.h"
#include "engine/app/Application.h"
#include "engine/core/FieldTable.h"
#include "engine/core/GameObject.h"
#include "native/KQChannelUtils.h"
#include "native/KQUtils.h"

VELOR_COMPONENT(GameLauchEx)
VELOR_COMPONENT(GameLauchEx2)

namespace {

void Show(engine::GameObject* go, bool show) {
    if (go) go->SetActive(show);
}

bool IsChinese(engine::SystemLanguage l) {
    return l == engine::SystemLanguage::Chinese || l == engine::SystemLanguage::ChineseSimplified ||
           l == engine::SystemLanguage::ChineseTraditional;
}

}  // namespace

// The match is exact and case-sensitive: "OPPO" shows the tip, "oppo" does not.
bool GameLauchEx::ShowsLaunchTip(std::string_view channel) {
    return std::find(kTipChannels.begin(), kTipChannels.end(), channel) != kTipChannels.end();
}

void GameLauchEx::Awake() {
    engine::GameObject* en = KQUtils::FindGameObjectByNameInAllChildren(gameObject(), "en");
    engine::GameObject* zh = KQUtils::FindGameObjectByNameInAllChildren(gameObject(), "zh");
    engine::GameObject* tip = KQUtils::FindGameObjectByNameInAllChildren(gameObject(), "launchtip");
    const bool chinese = IsChinese(VESKO::KQChannelUtils::GetLanguageByChannel());
    Show(en, !chinese);
    Show(zh, chinese);
    // The channel name is asked for only when there is a tip to switch.
    if (tip) Show(tip, ShowsLaunchTip(KQUtils::GetChannelName()));
}

void GameLauchEx2::Awake() {
    engine::GameObject* single = mSingleObject.get();
    engine::GameObject* box = mBoxObject.get();
    // Both objects are needed, so a half-assigned pair keeps the visibility it had. A missing
    // settings asset counts as not single-game and shows the box.
    if (!single || !box) return;
    SettingAsset* settings = SettingReader::ScriptableObject();
    const bool singleGame = settings && settings->isSingleGameApp;
    single->SetActive(singleGame);
    box->SetActive(!singleGame);
}
