#pragma once
// Launch-screen switches, applied when each component is created.
//
// GameLauchEx: of the descendants "en", "zh" and "launchtip", shows the
// channel language's variant and, on the channels that ask for it, the
// launch tip (kTipChannels). Missing children are skipped.
//
// GameLauchEx2: shows the single-game object in a single-game application
// (settings switch isSingleGameApp) and the box object otherwise; does
// nothing unless both are set.
#include <array>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

class GameLauchEx : public engine::Behaviour {
public:
    static constexpr std::array<std::string_view, 13> kTipChannels{
        "AUDIT", "MEIZU", "HUAWEI_GAME", "HIAPP", "M4399", "XIAOMI", "ALI",
        "WANDOUJIA", "OPPO", "VIVO", "TOUTIAO", "TAPTAP", "MMY"};
    static bool ShowsLaunchTip(std::string_view channel);

    void Awake() override;
};

class GameLauchEx2 : public engine::Behaviour {
public:
    template <typename Fields>
    static void DeclareFields(Fields& f) {
        f.Add("mSingleObject", &GameLauchEx2::mSingleObject);
        f.Add("mBoxObject", &GameLauchEx2::mBoxObject);
    }

    engine::Handle<engine::GameObject> mSingleObject;
    engine::Handle<engine::GameObject> mBoxObject;

    void Awake() override;
};
