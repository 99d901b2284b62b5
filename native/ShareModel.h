#pragma once
// Turns the share button on its object into a once-a-day share reward for
// one game. A click marks a share in progress (forgotten after 2 s unless
// the application went to the background by then); coming back to the
// foreground at least REWARD_TIME seconds after leaving it counts the share:
// the tip is removed, today's date is stored under gameName +
// "_IsShareFinished" and OnFinishShare is raised. At most one share counts
// per game and local day; a game that shared today starts without its tip.
//
// The share itself is not verified: any stay in the background of 5 s or
// more after a click counts. The stay is measured in whole clock ticks of
// the runtime's clock (no rounding at the 5 s boundary).
#include <chrono>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Coroutine.h"
#include "engine/core/Delegate.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"

class ShareModel : public engine::Behaviour {
public:
    template <typename Fields>
    static void DeclareFields(Fields& f) {
        f.Add("gameName", &ShareModel::gameName);
        f.Add("ShareTipUI", &ShareModel::ShareTipUI);
    }

    static constexpr int REWARD_TIME = 5;
    static constexpr float kClickForgetSeconds = 2.0f;

    std::string gameName;
    engine::Handle<engine::GameObject> ShareTipUI;
    engine::Delegate<void()> OnFinishShare;

    void Start() override;
    void OnApplicationFocus(bool focused) override;
    void OnDestroy() override;

    // The preference key of the game's last counted share.
    std::string PrefKey() const { return gameName + "_IsShareFinished"; }
    bool SharedToday() const;

    bool m_isClickShare = false;
    bool m_isGameInBackGround = false;
    std::chrono::system_clock::time_point mEnterBackground{};

private:
    void OnShareClick();
    void RemoveTip();
    engine::Routine ForgetClick();

    engine::EventToken clickToken_ = 0;
    bool listening_ = false;
};
