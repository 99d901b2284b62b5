/*
 * Counts a share from three events: a click sets m_isClickShare, losing focus records the time,
 * and regaining focus compares the time away with REWARD_TIME. SharedToday guards both ends, so no
 * click listener is added when today's share is already stored, and a second return cannot count
 * again.
 */
#include "native/ShareModel.h"

#include <string>

#include "engine/core/FieldTable.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/log/Debug.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/time/Clock.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Button.h"
#include "native/KQUtils.h"

VELOR_COMPONENT(ShareModel)

using engine::Routine;

// Any other stored text, such as yesterday's date, means not shared, so nothing has to be reset at
// midnight.
bool ShareModel::SharedToday() const { return engine::PlayerPrefs::GetString(PrefKey()) == KQUtils::GetSystemYMD(); }

void ShareModel::Start() {
    if (SharedToday()) {
        RemoveTip();
        return;
    }
    if (auto* button = gameObject()->GetComponent<engine::Button>()) {
        // The listener holds a handle rather than this, so a click after the component is gone
        // does nothing.
        engine::Handle<ShareModel> self(this);
        clickToken_ = button->onClick().AddListener([self] {
            if (ShareModel* me = self.get()) me->OnShareClick();
        });
        listening_ = true;
    }
}

void ShareModel::OnShareClick() {
    engine::Debug::Log("Click share button");
    m_isClickShare = true;
    StartCoroutine(ForgetClick());
}

// If the application is in the background when the wait ends, the flag stays set for
// OnApplicationFocus to judge.
Routine ShareModel::ForgetClick() {
    co_yield engine::WaitForSecondsRealtime(kClickForgetSeconds);
    // The share screen did not take the application away: no share.
    if (!m_isGameInBackGround) m_isClickShare = false;
}

void ShareModel::OnApplicationFocus(bool focused) {
    engine::Clock& clock = engine::Runtime::Get().clock();
    if (!focused) {
        engine::Debug::Log("后台");
        m_isGameInBackGround = true;
        mEnterBackground = clock.UtcNow();
        return;
    }
    engine::Debug::Log("前台");
    m_isGameInBackGround = false;
    if (m_isClickShare && !SharedToday()) {
        if (clock.UtcNow() - mEnterBackground >= std::chrono::seconds(REWARD_TIME)) {
            engine::Debug::Log("VeskoShare - Success.");
            RemoveTip();
            // Stored before the event is raised, so a handler that asks SharedToday already gets
            // true.
            engine::PlayerPrefs::SetString(PrefKey(), KQUtils::GetSystemYMD());
            OnFinishShare.Invoke();
        }
    }
    // Each return uses up the click, even when the stay was too short.
    m_isClickShare = false;
}

void ShareModel::RemoveTip() {
    engine::GameObject* tip = ShareTipUI.get();
    if (!tip) return;
    // Both kinds of tween are stopped first, so none keeps driving a destroyed object.
    engine::Tweens::KillTarget(tip->transform());
    engine::Tweens::Kill(std::to_string(tip->GetInstanceID()) + "playBreathAction");
    engine::Object::Destroy(tip);
    ShareTipUI = nullptr;
}

void ShareModel::OnDestroy() {
    m_isClickShare = false;
    if (listening_)
        if (auto* button = gameObject()->GetComponent<engine::Button>()) button->onClick().RemoveListener(clickToken_);
    listening_ = false;
}
