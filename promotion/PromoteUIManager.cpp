/*
 * Tracks which of three kinds of promotion are on screen and how many that makes. InitCallback
 * subscribes a show and a hide handler for each kind; a handler logs its event, writes its flag
 * and then has CheckAdStatus recount. The registered static reset puts the flags and the count
 * back to their starting values.
 */
#include "promotion/PromoteUIManager.h"

#include <string>

#include "engine/core/Runtime.h"
#include "engine/log/Debug.h"
#include "native/KQUtils.h"

namespace MoreGame {

namespace {

const bool kResetRegistered = (engine::Runtime::RegisterStaticReset([] {
                                   PromoteUIManager::isBannerShow = false;
                                   PromoteUIManager::isInterstitialShow = false;
                                   PromoteUIManager::isMoreGameShow = false;
                                   PromoteUIManager::showCount = 0;
                               }),
                               true);

// The handler keeps flag by reference and name as a bare pointer, so both must outlive the
// subscription; the callers pass static members and string literals.
void Subscribe(engine::Event<>& event, const char* name, bool& flag, bool shown) {
    event.Add([name, &flag, shown] {
        engine::Debug::Log(std::string("PROMOTE: ") + name);
        flag = shown;
        PromoteUIManager::CheckAdStatus();
    });
}

}  // namespace

void PromoteUIManager::InitCallback() {
    if (KQUtils::GetChannelName() != kChannelWithBookkeeping) return;
    Subscribe(KQUtils::OnBannerShow, "OnBannerShow", isBannerShow, true);
    Subscribe(KQUtils::OnBannerHide, "OnBannerHide", isBannerShow, false);
    Subscribe(KQUtils::OnInterstitialStart, "OnInterstitialStart", isInterstitialShow, true);
    Subscribe(KQUtils::OnInterstitialStop, "OnInterstitialStop", isInterstitialShow, false);
    Subscribe(KQUtils::OnMoreGameShow, "OnMoreGameShow", isMoreGameShow, true);
    Subscribe(KQUtils::OnMoreGameHide, "OnMoreGameHide", isMoreGameShow, false);
}

void PromoteUIManager::CheckAdStatus() {
    // Counted afresh from the flags, so a repeated show event changes nothing: banner shown twice
    // plus more-games shown gives 2, not 3.
    showCount = (isMoreGameShow ? 1 : 0) + (isBannerShow ? 1 : 0) + (isInterstitialShow ? 1 : 0);
    engine::Debug::Log("PROMOTE: showing count = " + std::to_string(showCount));
}

}  // namespace MoreGame
