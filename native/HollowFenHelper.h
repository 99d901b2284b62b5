#pragma once
// The client of the maker's event-tracking server. Scripts call Init once
// with the application id and key, then TriggerAppStartEvent, then Track
// (an event name and up to eight parameters). Each event is one signed
// JSON POST to the event address; the installation is reported once per
// install by a signed GET to the install host; sessions are counted and
// reported at every background notice and resume, and cut at local
// midnight.
//
// The wire format is the tracking server's and is kept byte for byte:
//   body   {"app":..,"client":"Android","uid":..,"ver":..,"confVersion":N,
//           "fbid":null,"events":[{"action":..,"level":N,"time":"<unix s>",
//           "v1":..,...}]}  (no white space)
//   header "sign" = lower-case hex MD5 of the UTF-8 body + the key. This is
//           not an HMAC (a key appended to the message is open to length
//           extension); the server checks exactly this, so it stays.
//   install GET host + "/installs.do/hollow/<app>?id=..&network=..&country=CN
//           &deviceName=..&osName=android&osVersion=..", "sign" over the
//           path and query + the key. Every value is %-escaped.
//
// The key lives in memory only: it is never saved, logged or sent.
// Events go through the offline queue (HFBrokenNetworkLog): a body stays
// there until the server took it or refused it ("400 Bad Request"), so no
// event is lost to a failed post, a pause or a quit. The install report is
// marked done ("_HF_INSTALL") only once the server accepted the install
// request; until then every start of the client asks again.
//
// Privacy (a children's application): "uid" is the vendor id the native
// layer gives (never the advertising id), and the login's local-address
// parameter is sent empty unless ReportLocalAddress is switched on.
//
// Main thread only.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Coroutine.h"
#include "engine/time/Clock.h"
#include "native/HFBrokenNetworkLog.h"

namespace VESKO {

class HollowFenHelper : public engine::Behaviour {
public:
    // One event parameter in its text form; nullopt (nil) sends "".
    using Param = std::optional<std::string>;
    using Params = std::vector<Param>;
    using Headers = std::map<std::string, std::string>;

    enum class ADS_FAILED { None = 0, NetworkNotReachable = 1, NotReady = 2, UserCancel = 3, Timeout = 4, Cooldown = 5 };

    static constexpr const char* HF_EVENT_DAMN_IT = "damnit";
    static constexpr const char* HF_EVENT_INSTALL = "install";
    static constexpr const char* HF_EVENT_DEVICEINFO = "deviceinfo";
    static constexpr const char* HF_EVENT_LOGIN = "login";
    static constexpr const char* HF_EVENT_LEVELSTART = "levelStart";
    static constexpr const char* HF_EVENT_LEVELEND = "levelEnd";
    static constexpr const char* HF_EVENT_BACKGROUND = "background";
    static constexpr const char* HF_EVENT_ADS = "ads";
    static constexpr const char* HF_EVENT_SKINS = "skins";
    static constexpr const char* HF_EVENT_MISSION = "mission";
    static constexpr const char* HF_EVENT_MISSIONSKIP = "missionSkip";

    static constexpr long long SESSION_INTERUPTION_THRESHOLD = 60;
    static constexpr const char* SESSION_INDEX_KEY = "SessionIndex";
    static constexpr const char* SESSION_OVER_KEY = "SessionOver";
    static constexpr const char* kLevelKey = "HF_LEVEL";
    static constexpr const char* kInstallKey = "_HF_INSTALL";
    // The install and device events were queued (they go once; the install
    // request is asked again until accepted).
    static constexpr const char* kInstallEventsKey = "_HF_INSTALL_EVENTS";
    static constexpr const char* kHostObjectName = "__Hollow__Fen__Helper__";
    static constexpr int kMaxParams = 8;

    // ---- settings (scripts or the application set them before Init) ----
    // The event address (its path is "/track.do") and the install host
    // (scheme and host; the install path is appended).
    static inline std::string EventAddress = "https://track.vesko.example/track.do";
    static inline std::string InstallHost = "https://install.vesko.example";
    // Re-tries of the install request within one run, and the first wait
    // before one (doubled each time).
    static inline int InstallRetryLimit = 3;
    static inline float InstallRetryDelay = 2.0f;
    // Seconds a request may take (0: no limit), and the limit of the one
    // blocking send of an event made while the application quits.
    static inline int RequestTimeout = 30;
    static inline int QuitSendTimeout = 2;
    // Whether this is a development build (it then tracks "damnit" at Init).
    static inline bool IsDevelopmentBuild = false;
    // Sends the device's IPv4 address with each login (off: "").
    static inline bool ReportLocalAddress = false;

    // ---- state ----
    static const std::string& AppID() { return s_appId; }
    static HollowFenHelper* Instance();
    static inline bool sIsStartLogin = false;

    // ---- operations ----
    static void Init(const std::string& appId, const std::string& appKey);
    // Refused (with a warning) before Init and with more than 8 parameters.
    static void Track(const std::string& eventName, const Params& args);
    // As Track, for an event made while the application quits: sent at once
    // and waited for (QuitSendTimeout), kept in the saved queue when that
    // does not succeed.
    static void TrackWhileQuitting(const std::string& eventName, const Params& args);
    static void TrackADS(int actionID, int originID, ADS_FAILED failed);
    // The reason's name ("" for None).
    static std::string AdsFailedName(ADS_FAILED failed);
    static void TriggerAppStartEvent();
    static int Level();
    static void set_Level(int level);
    static bool IsHollowFenEnabled() { return true; }
    // Logs the event at information level; sends nothing.
    static void DebugLogHF(const std::string& eventName, const Params& args);

    // Dates are UTC calendar dates.
    static long long ConvertToUnixTimestamp(const engine::DateTime& date);
    static engine::DateTime ConvertFromUnixTimestamp(double seconds);
    static bool CheckDateChange(const engine::DateTime& time1, const engine::DateTime& time2);

    // ---- pieces of the wire format (public for tests and tools) ----
    // The version as the bare number "confVersion": its leading digits and
    // dots, dots removed, "0" appended up to four digits, read as a number.
    static std::string ConfVersion(const std::string& version);
    // The whole body of one event made now.
    static std::string BuildBody(const std::string& eventName, const Params& args);
    // Lower-case hex MD5 of text + the key.
    static std::string Sign(const std::string& text);
    static std::string InstallPathAndQuery();
    // RFC 3986: everything but letters, digits and "-._~" %-escaped.
    static std::string EscapeDataString(const std::string& text);
    // The text form of a number parameter (shortest round trip).
    static std::string NumberText(double value);
    // Runs of supported texture-format values: "1-3|5" for 1, 2, 3, 5.
    static std::string TextureFormatRuns(const std::vector<int>& supportedAscending);
    static Params DeviceInfoParams();

    // ---- per instance ----
    // The engine's pause notice: true backgrounds, false logs in.
    void OnApplicationPause(bool pauseStatus) override;
    void UpdateSessionIndex();
    void TrackSessionRecord2();
    void TrackDeviceInfo();
    // The once-a-second timer: the session cut when local time crossed
    // 23:59:59 since the last tick, the new session when it crossed
    // 00:00:00.
    void OnTickBySecond();
    std::chrono::system_clock::time_point sessionStartTime() const { return m_sessionStartTime; }

    void Awake() override;
    void OnDestroy() override;

    static void ResetStatics();

private:
    static void TrackHFEvent(const std::string& eventName, const Params& args);
    void Login(bool logLine);
    Params LoginParams() const;
    double SecondsSinceSessionStart() const;
    void SendInstallReport();
    // One POST of the body; `done` gets the HFBrokenNetworkLog::SendOutcome.
    engine::Routine PostRoutine(std::string body, std::function<void(int)> done);
    engine::Routine InstallRoutine();
    engine::Routine TickRoutine();
    static void ResendQueued(const std::string& body, std::function<void(HFBrokenNetworkLog::SendOutcome)> done);

    std::chrono::system_clock::time_point m_sessionStartTime;
    long long m_lastTickLocalSecond = 0;

    static inline std::string s_appId;
    static inline std::string s_appKey;
};

}  // namespace VESKO
