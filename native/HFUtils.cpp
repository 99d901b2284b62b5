/*
 * Measures play time as differences between stored start moments and Now. SettlePlayTime closes
 * the open game and mini-game slices, adds them to their totals and opens new ones at the same
 * moment; EnterPage does the like for pages. StopClocks freezes what Now returns, and
 * RestartClocks shifts the start moments forward so that the stopped span drops out. Init
 * subscribes these two to the ad events, and OnDestroy removes the subscriptions again.
 */
#include "native/HFUtils.h"

#include <algorithm>

#include "engine/log/Debug.h"
#include "engine/time/Clock.h"
#include "native/HollowFenHelper.h"
#include "native/KQUtils.h"

VELOR_COMPONENT(HFUtils)

namespace {

const bool kResetRegistered = (engine::Runtime::RegisterStaticReset([] { HFUtils::HFInterstitialSource = 0; }), true);

std::string TimeText(HFUtils::TimePoint t) {
    return engine::FormatDateTime(engine::UtcDateTime(t), "%Y-%m-%d %H:%M:%S.%f");
}

}  // namespace

HFUtils::HFUtils() {
    // A default time_point is the clock's epoch, so a settle before Init would otherwise credit
    // decades.
    const TimePoint now = engine::Clock::Current().UtcNow();
    m_SessionStartTime = m_SessionMiniGameStartTime = m_PageSessionStartTime = m_stoppedAt = now;
}

HFUtils::TimePoint HFUtils::Now() const {
    // While stopped, time stands at the moment the clocks stopped.
    return clocksStopped() ? m_stoppedAt : engine::Clock::Current().UtcNow();
}

double HFUtils::Seconds(TimePoint from, TimePoint to) {
    const double d = std::chrono::duration<double>(to - from).count();
    return d > 0 ? d : 0;
}

double& HFUtils::PageEntry(const std::string& page) {
    // The linear search in a vector keeps the order of first credit. The returned reference lasts
    // only until another new page is added, so use it at once.
    for (auto& [name, seconds] : m_PagePlayTimeDict)
        if (name == page) return seconds;
    m_PagePlayTimeDict.emplace_back(page, 0.0);
    return m_PagePlayTimeDict.back().second;
}

// ------------------------------------------------------------ creation

void HFUtils::Init() {
    const TimePoint now = Now();
    m_SessionStartTime = m_SessionMiniGameStartTime = m_PageSessionStartTime = now;
    // The event callbacks hold a handle instead of this, so one that runs after the component is
    // gone finds null and does nothing.
    engine::Handle<HFUtils> self(this);
    auto stop = [self](unsigned reason) {
        if (HFUtils* h = self.get()) h->StopClocks(reason);
    };
    auto restart = [self](unsigned reason) {
        if (HFUtils* h = self.get()) h->RestartClocks(reason);
    };
    m_adTokens.emplace_back(&KQUtils::OnInterstitialStart,
                            KQUtils::OnInterstitialStart.Add([stop] { stop(kStopInterstitial); }));
    m_adTokens.emplace_back(&KQUtils::OnInterstitialStop,
                            KQUtils::OnInterstitialStop.Add([restart] { restart(kStopInterstitial); }));
    m_videoTokens.emplace_back(0, KQUtils::OnGetFreeRewardVideoStart.Add(
                                      [stop](const std::string&, int) { stop(kStopRewardVideo); }));
    m_videoTokens.emplace_back(1, KQUtils::OnGetFreeRewardVideoClose.Add(
                                      [restart](const std::string&, int) { restart(kStopRewardVideo); }));
}

void HFUtils::OnDestroy() {
    for (auto& [event, token] : m_adTokens) event->Remove(token);
    m_adTokens.clear();
    for (auto& [which, token] : m_videoTokens)
        (which == 0 ? KQUtils::OnGetFreeRewardVideoStart : KQUtils::OnGetFreeRewardVideoClose).Remove(token);
    m_videoTokens.clear();
    MonoSingleton<HFUtils>::OnDestroy();
}

// ------------------------------------------------------------ games, mini-games, pages

void HFUtils::StartGame(const std::string& gameName) {
    const TimePoint now = Now();
    // Does not settle: the open slice of the previous game is lost unless EndGame or
    // SettlePlayTime ran first.
    m_Playtime = 0;
    m_SessionStartTime = now;
    m_GameName = gameName;
    m_PagePlayTimeDict.clear();
    m_TempPagePlayTime = 0;
    m_PageSessionStartTime = now;
}

void HFUtils::EndGame(const std::string&) {
    // Settles while the name is still set, since SettlePlayTime compares it with kMainApp to
    // credit mainappPlaytime.
    SettlePlayTime();
    m_GameName.clear();
}

void HFUtils::StartMiniGame(const std::string& minigameName) {
    m_SessionMiniGameStartTime = Now();
    m_PlayMiniGametime = 0;
    m_miniGameName = minigameName;
}

void HFUtils::EndMiniGame(const std::string&) {
    SettlePlayTime();
    m_miniGameName.clear();
}

void HFUtils::EnterPage(const std::string& pageNumber, const std::string& lastPageNumber) {
    m_CurrentPage = pageNumber;
    if (!lastPageNumber.empty()) {
        const TimePoint now = Now();
        // m_TempPagePlayTime already holds what StopClocks credited: 10 seconds before an ad and 5
        // after it give the page 15.
        m_TempPagePlayTime += Seconds(m_PageSessionStartTime, now);
        m_PageSessionStartTime = now;
        PageEntry(lastPageNumber) += m_TempPagePlayTime;
    }
    m_TempPagePlayTime = 0;
}

std::string HFUtils::GetPagePlayTimeDictString() const {
    std::string out = "{";
    for (const auto& [page, seconds] : m_PagePlayTimeDict)
        out += page + ":" + std::to_string(static_cast<long long>(seconds)) + ",";
    return out + "}";
}

void HFUtils::SettlePlayTime() {
    const TimePoint now = Now();
    const double d = Seconds(m_SessionStartTime, now);
    m_Playtime += d;
    m_SessionStartTime = now;
    // This clock is settled whether or not a mini-game is current; StartMiniGame sets the total
    // back to 0.
    const double m = Seconds(m_SessionMiniGameStartTime, now);
    if (m > 0) {
        engine::Debug::Log("curTime = " + TimeText(now) + ",lastTime = " + TimeText(m_SessionMiniGameStartTime) + "," +
                           VESKO::HollowFenHelper::NumberText(m));
        m_PlayMiniGametime += m;
    }
    m_SessionMiniGameStartTime = now;
    if (m_GameName == kMainApp && d > 0) mainappPlaytime += d;
}

// ------------------------------------------------------------ stopping the clocks

void HFUtils::StopClocks(unsigned reason) {
    const bool wasRunning = !clocksStopped();
    m_stopReasons |= reason;
    // A nested stop only adds its reason and keeps the first m_stoppedAt; a reason of 0 stops
    // nothing.
    if (!wasRunning || !clocksStopped()) return;
    // Credit what ran up to now, then freeze time here.
    m_stopReasons = 0;
    // With m_stopReasons cleared, Now reads the running clock and not the m_stoppedAt of an
    // earlier stop.
    const TimePoint now = Now();
    if (!m_GameName.empty()) {
        SettlePlayTime();
        m_TempPagePlayTime += Seconds(m_PageSessionStartTime, now);
        m_PageSessionStartTime = now;
    }
    m_stoppedAt = now;
    m_stopReasons = reason;
}

void HFUtils::RestartClocks(unsigned reason) {
    if ((m_stopReasons & reason) == 0) return;
    m_stopReasons &= ~reason;
    if (clocksStopped()) return;
    // Every open slice moves on by the stopped time, so none of it counts.
    const auto gap = std::max(engine::Clock::Current().UtcNow() - m_stoppedAt, TimePoint::duration::zero());
    // A slice opened at 10:00 and stopped unsettled at 10:05 moves to 10:02 when the clocks
    // restart at 10:07, so it keeps its five minutes. A slice settled at the stop starts again at
    // 10:07.
    m_SessionStartTime += gap;
    m_SessionMiniGameStartTime += gap;
    m_PageSessionStartTime += gap;
}

void HFUtils::OnApplicationPause(bool paused) {
    if (paused) StopClocks(kStopPaused);
    else RestartClocks(kStopPaused);
}

void HFUtils::OnApplicationQuit() {
    if (m_GameName.empty() || m_GameName == kMainApp) return;
    EnterPage("", m_CurrentPage);
    // While the clocks are stopped Now still gives m_stoppedAt, so a quit from the background adds
    // nothing here.
    m_Playtime += Seconds(m_SessionStartTime, Now());
    VESKO::HollowFenHelper::TrackWhileQuitting(
        "gameEnd", {VESKO::HollowFenHelper::NumberText(m_Playtime), m_GameName, std::string("1")});
}
