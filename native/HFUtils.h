#pragma once
// Play-time and page-time accounting: how long the current game, the
// current mini-game, the main application (the game "MainApp") and each
// page of the current game were played. Scripts start and end games,
// mini-games and pages and read the totals; at quit, a game other than
// "MainApp" reports "gameEnd" through the tracking client.
//
// Each clock adds up slices: a slice opens at a start (or after a settle)
// and is credited at the next settle. Time stands still while the clocks
// are stopped: in the background, during an interstitial and during a
// rewarded video. Stops nest: the clocks run again only once every stop
// has ended (an ad, then a pause, then the ad's end leaves them stopped
// until the resume), and nothing settled or credited while stopped counts
// the stopped time, a quit included. Entering the first stop settles the
// game and credits the page when a game is current.
//
// All readings of "now" are the runtime clock's UTC time; a difference
// that is not positive (clock set back) adds nothing. Main thread only.
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "app/MonoSingleton.h"
#include "engine/core/Event.h"

class HFUtils : public MonoSingleton<HFUtils> {
public:
    using TimePoint = std::chrono::system_clock::time_point;
    // Why the clocks are stopped (several at once).
    enum StopReason : unsigned { kStopPaused = 1u, kStopInterstitial = 2u, kStopRewardVideo = 4u };
    static constexpr const char* kMainApp = "MainApp";

    static inline int HFInterstitialSource = 0;
    double mainappPlaytime = 0;

    HFUtils();

    void StartGame(const std::string& gameName);
    void EndGame(const std::string& gameName);  // the argument is not used
    void StartMiniGame(const std::string& minigameName);
    void EndMiniGame(const std::string& gameName);
    void EnterPage(const std::string& pageNumber, const std::string& lastPageNumber);
    // "{A:12,B:0,}" in the order pages were first credited; "{}" for none.
    std::string GetPagePlayTimeDictString() const;
    void SettlePlayTime();

    double playtime() const { return m_Playtime; }
    double playminigametime() const { return m_PlayMiniGametime; }
    const std::string& gameName() const { return m_GameName; }
    const std::string& minigameName() const { return m_miniGameName; }
    const std::string& currentPage() const { return m_CurrentPage; }
    void setStartGameSource(int source) { m_startGameSource = source; }
    int getStartGameSource() const { return m_startGameSource; }
    const std::vector<std::pair<std::string, double>>& pagePlayTimes() const { return m_PagePlayTimeDict; }

    // The clock stops and restarts (the pause notice and the ad events call
    // them); a restart of a reason that is not stopping them does nothing.
    void StopClocks(unsigned reason);
    void RestartClocks(unsigned reason);
    bool clocksStopped() const { return m_stopReasons != 0; }

    void Init() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;
    void OnDestroy() override;

private:
    TimePoint Now() const;
    static double Seconds(TimePoint from, TimePoint to);
    double& PageEntry(const std::string& page);

    double m_Playtime = 0;
    double m_PlayMiniGametime = 0;
    TimePoint m_SessionStartTime;
    TimePoint m_SessionMiniGameStartTime;
    std::string m_GameName;
    std::string m_miniGameName;
    std::vector<std::pair<std::string, double>> m_PagePlayTimeDict;
    double m_TempPagePlayTime = 0;
    TimePoint m_PageSessionStartTime;
    std::string m_CurrentPage;
    int m_startGameSource = 1;

    unsigned m_stopReasons = 0;
    TimePoint m_stoppedAt;
    std::vector<std::pair<engine::Event<>*, engine::EventToken>> m_adTokens;
    std::vector<std::pair<int, std::uint64_t>> m_videoTokens;  // 0: start, 1: close
};
