/*
 * Turns game events into signed JSON posts to the tracking server and keeps them in
 * HFBrokenNetworkLog until their outcome is known. Track checks its input and passes on to
 * TrackHFEvent, which builds the body, queues it and, with the network reachable, starts
 * PostRoutine; the outcome goes back to the queue, which hands waiting bodies to ResendQueued.
 * TrackWhileQuitting posts without a coroutine. The registered component also sends the install
 * report and follows sessions through pause, resume and a one-second tick. Init must come first,
 * as it supplies the app id and key and creates the queue and the component.
 */
#include "native/HollowFenHelper.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>

#include "engine/app/Application.h"
#include "engine/app/SystemInfo.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/image/TextureFormat.h"
#include "engine/log/Debug.h"
#include "engine/net/WebRequest.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/time/Time.h"
#include "native/HFBrokenNetworkLog.h"
#include "native/KQUtils.h"
#include "resources/CryptUtils.h"
#include "resources/NetWorkUtils.h"

VELOR_COMPONENT(VESKO::HollowFenHelper)

namespace VESKO {

using engine::Debug;
using engine::PlayerPrefs;
using Outcome = HFBrokenNetworkLog::SendOutcome;

namespace {

const bool kResetRegistered = (engine::Runtime::RegisterStaticReset([] { HollowFenHelper::ResetStatics(); }), true);

constexpr const char* kEventSession = "sessionRecord";
constexpr long long kDaySeconds = 86400;

// A function-local static is constructed on first use, so the handle is ready whatever order the
// statics of different source files are initialised in.
engine::Handle<HollowFenHelper>& InstanceHandle() {
    static engine::Handle<HollowFenHelper> handle;
    return handle;
}

bool Reachable() {
    return engine::Application::internetReachability() != engine::NetworkReachability::NotReachable;
}

std::chrono::system_clock::time_point UtcNow() { return engine::Clock::Current().UtcNow(); }

long long UnixSeconds(std::chrono::system_clock::time_point t) {
    // Floor and not a plain cast, which rounds towards zero: half a second before 1970 gives -1,
    // not 0.
    return std::chrono::floor<std::chrono::seconds>(t.time_since_epoch()).count();
}

// The local wall time in whole seconds counted like Unix seconds.
long long LocalSecond(std::chrono::system_clock::time_point utc) {
    // An offset of +480 minutes adds 28800 seconds. The result modulo 86400 is then the local time
    // of day, with local midnight at 0, which OnTickBySecond relies on.
    return UnixSeconds(utc) + static_cast<long long>(engine::Clock::Current().UtcOffsetMinutes()) * 60;
}

// The % operator keeps the sign of a, so -1 % 86400 is -1; adding m and reducing again gives
// 86399.
long long FloorMod(long long a, long long m) { return ((a % m) + m) % m; }

// Whether a second s with s mod one day == mark lies in (from, to].
bool Crossed(long long from, long long to, long long mark) {
    // Finds the first matching second after from. With from 86398, to 86401 and mark 0 it is 86399
    // + 1 = 86400, so the mark was crossed. Because from itself is excluded, back-to-back ranges
    // report a mark once.
    const long long first = from + 1 + FloorMod(mark - (from + 1), kDaySeconds);
    return first <= to;
}

std::string JsonString(const std::string& text) {
    // The replace handler turns invalid UTF-8 into the replacement character; the library's
    // default would throw on it.
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string Lower(std::string text) {
    // The cast to unsigned char is required, as std::tolower is undefined for negative char
    // values.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    if (from.empty()) return text;
    // The search goes on behind the inserted text, so a replacement that contains from is not
    // replaced again. An empty from would match at every position and never finish, hence the
    // early return.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

long long ParseInt64(const std::string& text) {
    long long v = 0;
    const char* end = text.data() + text.size();
    auto r = std::from_chars(text.data(), end, v);
    // The whole text must be a number that fits: an empty string, 12x and an overflowing value all
    // read as 0.
    return r.ec == std::errc() && r.ptr == end ? v : 0;
}

std::string Color(const char* tag) { return std::string("<color=#00FF00>") + tag + "</color>"; }

}  // namespace

void HollowFenHelper::ResetStatics() {
    EventAddress = "https://track.vesko.example/track.do";
    InstallHost = "https://install.vesko.example";
    InstallRetryLimit = 3;
    InstallRetryDelay = 2.0f;
    RequestTimeout = 30;
    QuitSendTimeout = 2;
    IsDevelopmentBuild = false;
    ReportLocalAddress = false;
    sIsStartLogin = false;
    s_appId.clear();
    s_appKey.clear();
    // With the handle cleared, the next Init creates a host object again.
    InstanceHandle().Reset();
}

HollowFenHelper* HollowFenHelper::Instance() { return InstanceHandle().get(); }

// ------------------------------------------------------------ set-up

void HollowFenHelper::Init(const std::string& appId, const std::string& appKey) {
    // Set on every call and before the component exists, because its creation already builds and
    // signs bodies with them. A repeated Init changes only these two while the component lives.
    s_appId = appId;
    s_appKey = appKey;
    if (!Instance()) {
        auto* go = engine::GameObject::Create(kHostObjectName);
        engine::Object::DontDestroyOnLoad(go);
        // The queue first, so that the install events of the component's
        // creation join the saved queue.
        HFBrokenNetworkLog::Init(
            go->transform(),
            [](const std::string& body, HFBrokenNetworkLog::ResendDone done) { ResendQueued(body, std::move(done)); },
            [](const std::vector<std::uint8_t>& data, const Headers&) {
                // Does what the queue does when no handler is installed, plus the log line: it
                // stores the body and starts the wait.
                Debug::Log(Color("RESENDFAILED-TRACK-HF-EVENT:"));
                HFBrokenNetworkLog::AddNewLog(std::string(data.begin(), data.end()));
                HFBrokenNetworkLog::NoteFailure();
            });
        go->AddComponent<HollowFenHelper>();
    }
    if (IsDevelopmentBuild) Track(HF_EVENT_DAMN_IT, {});
}

void HollowFenHelper::Awake() {
    if (Instance() && Instance() != this) return;  // a second client stays inert
    // Must precede SendInstallReport: without a registered instance TrackHFEvent only queues and
    // starts no post.
    InstanceHandle().Reset(this);
    m_sessionStartTime = UtcNow();
    // Gives the first tick its lower bound, so only seconds after the creation are tested for the
    // end of the day.
    m_lastTickLocalSecond = LocalSecond(m_sessionStartTime);
    SendInstallReport();
    StartCoroutine(TickRoutine());
}

void HollowFenHelper::OnDestroy() {
    // An inert second client must not unregister the working one when it goes.
    if (Instance() == this) InstanceHandle().Reset();
}

// ------------------------------------------------------------ tracking

void HollowFenHelper::Track(const std::string& eventName, const Params& args) {
    // These checks guard outside callers only. The component's own events call TrackHFEvent
    // directly and pass none of them.
    if (!IsHollowFenEnabled()) return;
    if (!Instance()) {
        Debug::LogWarning("未正确初始化[HollowFenHelper],请在游戏启动调用HollowFenHelper.Init!此次操作将不做统计!");
        return;
    }
    if (args.size() > kMaxParams) {
        Debug::LogWarning("HollowFen 统计参数不能超过8个!此次操作将不做统计!");
        return;
    }
    TrackHFEvent(eventName, args);
}

void HollowFenHelper::TrackHFEvent(const std::string& eventName, const Params& args) {
    // Built now, so time and level are those of the event even if the body is posted much later.
    const std::string body = BuildBody(eventName, args);
    if (!Reachable() || !Instance()) {
        HFBrokenNetworkLog::AddNewLog(body);
        return;
    }
    Debug::Log(Color("TRACK-HF-EVENT:") + " <color=#F020F0>" + eventName + "</color>\n" + body);
    // A new event is posted at once even while the queue waits after a failure. If it succeeds,
    // Complete ends that wait, so the older bodies can go out again.
    const std::uint64_t id = HFBrokenNetworkLog::AddInFlight(body);
    Instance()->StartCoroutine(
        Instance()->PostRoutine(body, [id](int outcome) { HFBrokenNetworkLog::Complete(id, Outcome(outcome)); }));
}

void HollowFenHelper::TrackWhileQuitting(const std::string& eventName, const Params& args) {
    if (!Instance()) {
        Track(eventName, args);  // the warning
        return;
    }
    if (args.size() > kMaxParams) {
        Track(eventName, args);
        return;
    }
    const std::string body = BuildBody(eventName, args);
    // Stays true when offline or after an ordinary failure; a success or a refused request clears
    // it, so such a body is not stored and sent again.
    bool keep = true;
    if (Reachable()) {
        Debug::Log(Color("TRACK-HF-EVENT:") + " <color=#F020F0>" + eventName + "</color>\n" + body);
        auto request = std::make_shared<engine::WebRequest>(
            EventAddress, "POST", std::make_shared<engine::DownloadHandlerBuffer>(),
            std::make_shared<engine::UploadHandlerRaw>(std::vector<std::uint8_t>(body.begin(), body.end())));
        request->SetRequestHeader("Content-Type", "application/json");
        request->SetRequestHeader("sign", Sign(body));
        // WaitForCompletion blocks the caller until the request ends, so this limit bounds how
        // long quitting can stall. A value of 0 or below sets no limit here.
        if (QuitSendTimeout > 0) request->set_timeout(QuitSendTimeout);
        request->SendWebRequest();
        request->WaitForCompletion();
        if (request->result() == engine::WebRequestResult::Success) {
            Debug::Log("HF request successed");
            keep = false;
        } else {
            Debug::LogWarning("HF error is :" + request->error());
            keep = request->error() != HFBrokenNetworkLog::kBadRequest;
        }
    }
    if (keep) {
        HFBrokenNetworkLog::AddNewLog(body);
        // Saved at once, because the delayed save in Step would need further frames.
        HFBrokenNetworkLog::Save();
    }
}

// Both parameters are taken by value: the coroutine outlives the call that started it, and
// references could dangle after the first co_yield. Once the request has ended, done is called
// exactly once on either path.
engine::Routine HollowFenHelper::PostRoutine(std::string body, std::function<void(int)> done) {
    auto request = std::make_shared<engine::WebRequest>(
        EventAddress, "POST", std::make_shared<engine::DownloadHandlerBuffer>(),
        std::make_shared<engine::UploadHandlerRaw>(std::vector<std::uint8_t>(body.begin(), body.end())));
    request->SetRequestHeader("Content-Type", "application/json");
    // Signed at send time over exactly the uploaded text. A body read back from the preferences
    // holds its plus signs as escapes and is signed in that form.
    request->SetRequestHeader("sign", Sign(body));
    if (RequestTimeout > 0) request->set_timeout(RequestTimeout);
    co_yield request->SendWebRequest();
    if (request->result() == engine::WebRequestResult::Success) {
        Debug::Log("HF request successed");
        done(static_cast<int>(Outcome::Sent));
        co_return;
    }
    Debug::LogWarning("HF error is :" + request->error());
    done(static_cast<int>(request->error() == HFBrokenNetworkLog::kBadRequest ? Outcome::Rejected : Outcome::Failed));
}

void HollowFenHelper::ResendQueued(const std::string& body, std::function<void(HFBrokenNetworkLog::SendOutcome)> done) {
    Debug::Log(Color("RESEND-TRACK-HF-EVENT:") + "\n" + body);
    HollowFenHelper* self = Instance();
    if (!self) {
        // The queue has already marked the body in flight. Without this answer the mark would
        // stay, and Dispatch would pass over the body for the rest of the run.
        done(Outcome::Failed);
        return;
    }
    self->StartCoroutine(self->PostRoutine(body, [done](int outcome) { done(Outcome(outcome)); }));
}

void HollowFenHelper::DebugLogHF(const std::string& eventName, const Params& args) {
    std::string text = Color("TRACK-HF-EVENT:") + " <color=#F020F0>" + eventName;
    // Only logs and sends nothing. Absent values are left out here, while BuildBody sends them as
    // empty strings.
    for (const auto& a : args)
        if (a) text += "," + *a;
    Debug::Log(text + "</color>");
}

void HollowFenHelper::TrackADS(int actionID, int originID, ADS_FAILED failed) {
    std::string network = "NotReachable";
    // Wifi is asked first; any other available network is then reported as carrier data.
    if (KQUtils::IsWifiNetworkAvailable()) network = "ReachableViaLocalAreaNetwork";
    else if (KQUtils::IsNetworkAvailable()) network = "ReachableViaCarrierDataNetwork";
    Track(HF_EVENT_ADS, {std::to_string(actionID), std::to_string(originID), AdsFailedName(failed), network});
}

std::string HollowFenHelper::AdsFailedName(ADS_FAILED failed) {
    switch (failed) {
        case ADS_FAILED::None: return "";
        case ADS_FAILED::NetworkNotReachable: return "NetworkNotReachable";
        case ADS_FAILED::NotReady: return "NotReady";
        case ADS_FAILED::UserCancel: return "UserCancel";
        case ADS_FAILED::Timeout: return "Timeout";
        case ADS_FAILED::Cooldown: return "Cooldown";
    }
    // A value outside the enumerators is reported as its number.
    return std::to_string(static_cast<int>(failed));
}

int HollowFenHelper::Level() { return PlayerPrefs::GetInt(kLevelKey, 0); }

void HollowFenHelper::set_Level(int level) {
    PlayerPrefs::SetInt(kLevelKey, level);
    PlayerPrefs::Save();
}

// ------------------------------------------------------------ wire format

std::string HollowFenHelper::ConfVersion(const std::string& version) {
    // Dots are dropped and the digits padded to at least four: 1.2.3 gives 1230, 10.2.13 gives
    // 10213 and an empty version gives 0. BuildBody writes the result unquoted, so it has to be a
    // valid JSON number.
    std::string digits;
    for (char c : version) {
        if (c == '.') continue;
        if (c < '0' || c > '9') break;  // "1.2.3-beta" reads as 1.2.3
        digits += c;
    }
    while (digits.size() < 4) digits += '0';
    // A JSON number has no leading zeros ("0.9.1" is 910).
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string::npos ? "0" : digits.substr(first);
}

std::string HollowFenHelper::NumberText(double value) {
    if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : (value > 0 ? "Infinity" : "-Infinity");
    char buf[64];
    // Writes the shortest text that reads back as the same double, whatever the locale: 12.5 stays
    // 12.5 and 3.0 becomes 3. The buffer is ample for that, so the error code is not looked at.
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::string HollowFenHelper::BuildBody(const std::string& eventName, const Params& args) {
    const std::string version = engine::Application::version();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(UtcNow().time_since_epoch()).count();
    // Rounds to the nearest second: 1499 ms gives 1 and 1500 ms gives 2, so the time can lie up to
    // half a second ahead.
    const long long seconds = static_cast<long long>(std::llround(static_cast<double>(ms) / 1000.0));
    std::string b;
    b.reserve(256);
    b += "{\"app\":" + JsonString(s_appId);
    b += ",\"client\":\"Android\"";
    b += ",\"uid\":" + JsonString(KQUtils::GetDeviceUID());
    b += ",\"ver\":" + JsonString(version);
    b += ",\"confVersion\":" + ConfVersion(version);
    b += ",\"fbid\":null,\"events\":[{\"action\":" + JsonString(eventName);
    b += ",\"level\":" + std::to_string(Level());
    b += ",\"time\":\"" + std::to_string(seconds) + "\"";
    // Parameters are named by position from v1. An absent one is still written as an empty string,
    // so the ones after it keep their numbers.
    for (std::size_t i = 0; i < args.size(); ++i)
        b += ",\"v" + std::to_string(i + 1) + "\":" + JsonString(args[i].value_or(""));
    b += "}]}";
    return b;
}

// The key follows the text directly, with no separator, and the digest is lower-cased whatever
// case Md5 returns.
std::string HollowFenHelper::Sign(const std::string& text) { return Lower(CryptUtils::Md5(text + s_appKey)); }

std::string HollowFenHelper::EscapeDataString(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Works byte by byte, so a space becomes %20 and a two-byte UTF-8 letter becomes two escapes.
    // The unsigned type keeps c >> 4 within kHex for bytes above 127.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string HollowFenHelper::InstallPathAndQuery() {
    return "/installs.do/hollow/" + EscapeDataString(s_appId) + "?id=" + EscapeDataString(KQUtils::GetDeviceUID()) +
           "&network=" + EscapeDataString(KQUtils::GetChannelName()) + "&country=CN" +
           "&deviceName=" + EscapeDataString(KQUtils::GetBeaconBIStyleDeviceType()) + "&osName=android" +
           "&osVersion=" + EscapeDataString(ReplaceAll(KQUtils::GetDeviceOSFullname(), "Android ", ""));
}

// Each run is its first value and, if longer than one, its length, both in hex: 3, 4, 5, 16 gives
// 3-3|10. The number after the dash is a count, not the last value. The input must ascend without
// duplicates, or runs break up.
std::string HollowFenHelper::TextureFormatRuns(const std::vector<int>& supportedAscending) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    auto hex = [](long long v) {
        if (v == 0) return std::string("0");
        std::string s;
        const bool negative = v < 0;
        // Negating in unsigned arithmetic gives the magnitude without overflow, even for the
        // smallest value.
        unsigned long long u = negative ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
        while (u) {
            s.insert(s.begin(), kHex[u & 15]);
            u >>= 4;
        }
        return negative ? "-" + s : s;
    };
    std::string out;
    for (std::size_t i = 0; i < supportedAscending.size();) {
        const long long first = supportedAscending[i];
        long long length = 1;
        std::size_t j = i + 1;
        while (j < supportedAscending.size() && supportedAscending[j] == first + length) {
            ++length;
            ++j;
        }
        if (!out.empty()) out += '|';
        out += hex(first);
        if (length > 1) out += "-" + hex(length);
        i = j;
    }
    return out;
}

HollowFenHelper::Params HollowFenHelper::DeviceInfoParams() {
    using engine::SystemInfo;
    // The rasteriser samples every texel format there is.
    const std::vector<int> formats = {
        static_cast<int>(engine::TextureFormat::Alpha8), static_cast<int>(engine::TextureFormat::RGB24),
        static_cast<int>(engine::TextureFormat::RGBA32), static_cast<int>(engine::TextureFormat::ARGB32)};
    const auto type = engine::EnumNamesOf<engine::GraphicsDeviceType>().NameOf(
        static_cast<std::int64_t>(SystemInfo::graphicsDeviceType()));
    // The order fixes the parameter names v1 to v8, so a new value belongs at the end. The last
    // one packs three values joined by bars.
    return {SystemInfo::deviceModel(),
            SystemInfo::operatingSystem(),
            std::to_string(SystemInfo::systemMemorySize()),
            SystemInfo::graphicsDeviceName(),
            std::to_string(SystemInfo::graphicsMemorySize()),
            std::string(type),
            TextureFormatRuns(formats),
            std::to_string(SystemInfo::maxTextureSize()) + "|" + std::to_string(SystemInfo::graphicsShaderLevel()) +
                "|" + SystemInfo::processorType()};
}

// ------------------------------------------------------------ install report

void HollowFenHelper::SendInstallReport() {
    // Two marks are kept. kInstallKey is set only when the install request succeeded;
    // kInstallEventsKey is set once the two events are queued. A start after a failed request thus
    // repeats the request but not the events.
    if (PlayerPrefs::GetInt(kInstallKey, 0) != 0) return;
    if (PlayerPrefs::GetInt(kInstallEventsKey, 0) == 0) {
        TrackHFEvent(HF_EVENT_INSTALL, {KQUtils::GetBeaconBIStyleDeviceType(), KQUtils::GetDeviceOSFullname(), "0",
                                        engine::Clock::Current().TimeZoneId()});
        TrackDeviceInfo();
        PlayerPrefs::SetInt(kInstallEventsKey, 1);
        HFBrokenNetworkLog::Save();  // the events and their mark together
    }
    StartCoroutine(InstallRoutine());
}

void HollowFenHelper::TrackDeviceInfo() { TrackHFEvent(HF_EVENT_DEVICEINFO, DeviceInfoParams()); }

engine::Routine HollowFenHelper::InstallRoutine() {
    const std::string pathAndQuery = InstallPathAndQuery();
    const std::string url = InstallHost + pathAndQuery;
    // The signature covers the path and query without the host, built once so that the signed and
    // the requested text are the same.
    const std::string sign = Sign(pathAndQuery);
    Debug::Log("Domestic Install Request URL : " + url);
    float delay = InstallRetryDelay;
    // With a limit of 3 and a first delay of 2 seconds there are at most four requests, with waits
    // of 2, 4 and 8 seconds between them.
    for (int attempt = 0;; ++attempt) {
        auto request = engine::WebRequest::Get(url);
        request->SetRequestHeader("sign", sign);
        if (RequestTimeout > 0) request->set_timeout(RequestTimeout);
        co_yield request->SendWebRequest();
        if (request->result() == engine::WebRequestResult::Success) {
            Debug::Log("HF Get Method succeeds.");
            PlayerPrefs::SetInt(kInstallKey, 1);
            PlayerPrefs::Save();
            co_return;
        }
        Debug::LogWarning("HF Get Method Error is " + request->error());
        // A refusal is not asked again in this run; the next start asks.
        if (request->error() == HFBrokenNetworkLog::kBadRequest || attempt >= InstallRetryLimit) co_return;
        co_yield engine::WaitForSecondsRealtime(delay);
        delay *= 2;
    }
}

// ------------------------------------------------------------ sessions

double HollowFenHelper::SecondsSinceSessionStart() const {
    return std::chrono::duration<double>(UtcNow() - m_sessionStartTime).count();
}

HollowFenHelper::Params HollowFenHelper::LoginParams() const {
    std::string address;
    if (ReportLocalAddress) address = NetWorkUtils::GetIP(NetWorkUtils::ADDRESSFAM::IPv4).value_or("");
    const char* network = KQUtils::IsWifiNetworkAvailable() ? "1" : KQUtils::IsNetworkAvailable() ? "2" : "3";
    // The server tells these values apart by position, so the empty ones must stay. The last is 1
    // for wifi, 2 for another network and 3 for none.
    return {"", "", "", "", address, sIsStartLogin ? "1" : "0", network};
}

void HollowFenHelper::Login(bool logLine) {
    if (logLine) Debug::Log("------------>>>>>>>>>>OnApplicationPause");
    // The order matters: LoginParams reads sIsStartLogin before it is cleared, and
    // UpdateSessionIndex compares the new m_sessionStartTime with the stored end of the last
    // session.
    TrackHFEvent(HF_EVENT_LOGIN, LoginParams());
    sIsStartLogin = false;
    m_sessionStartTime = UtcNow();
    UpdateSessionIndex();
}

void HollowFenHelper::OnApplicationPause(bool pauseStatus) {
    if (Instance() != this) return;
    if (!pauseStatus) {
        Login(true);
        return;
    }
    TrackHFEvent(HF_EVENT_BACKGROUND, {NumberText(SecondsSinceSessionStart())});
    TrackSessionRecord2();
    // The application may be ended in the background: keep what is on its way.
    HFBrokenNetworkLog::Save();
}

void HollowFenHelper::UpdateSessionIndex() {
    // A resume within the threshold continues the old session index. With no stored or readable
    // end, d is the whole Unix time and counts as a new session; a negative d, from a clock set
    // back, does too.
    const long long d = UnixSeconds(m_sessionStartTime) - ParseInt64(PlayerPrefs::GetString(SESSION_OVER_KEY, "0"));
    if (d > SESSION_INTERUPTION_THRESHOLD || d < 0) {
        PlayerPrefs::SetInt(SESSION_INDEX_KEY, PlayerPrefs::GetInt(SESSION_INDEX_KEY, 0) + 1);
        PlayerPrefs::Save();
    }
}

void HollowFenHelper::TrackSessionRecord2() {
    PlayerPrefs::SetString(SESSION_OVER_KEY, std::to_string(UnixSeconds(UtcNow())));
    PlayerPrefs::Save();
    const auto length = static_cast<long long>(std::floor(SecondsSinceSessionStart()));
    // A session shorter than a second, or of negative length after a clock change, sends no
    // record, though its end time is already stored for UpdateSessionIndex.
    if (length >= 1)
        TrackHFEvent(kEventSession,
                     {std::to_string(length), std::to_string(PlayerPrefs::GetInt(SESSION_INDEX_KEY, 0))});
}

void HollowFenHelper::OnTickBySecond() {
    const long long now = LocalSecond(UtcNow());
    const long long last = m_lastTickLocalSecond;
    // Stored before the early return, so after the clock is set back the ticks go on from the new
    // time and do not wait for the old one to be reached.
    m_lastTickLocalSecond = now;
    if (now <= last) return;  // no second passed, or the clock was set back
    // The last second of the local day closes the session and midnight opens the next. A late tick
    // from 86398 to 86401 does both, closing first, so the record still carries the old index.
    if (Crossed(last, now, kDaySeconds - 1)) {
        const double seconds = SecondsSinceSessionStart();
        TrackHFEvent(HF_EVENT_BACKGROUND, {NumberText(seconds)});
        TrackHFEvent(kEventSession, {std::to_string(static_cast<long long>(std::floor(seconds))),
                                     std::to_string(PlayerPrefs::GetInt(SESSION_INDEX_KEY, 0))});
    }
    if (Crossed(last, now, 0)) {
        TrackHFEvent(HF_EVENT_LOGIN, LoginParams());
        m_sessionStartTime = UtcNow();
        PlayerPrefs::SetInt(SESSION_INDEX_KEY, PlayerPrefs::GetInt(SESSION_INDEX_KEY, 0) + 1);
        PlayerPrefs::Save();
    }
}

engine::Routine HollowFenHelper::TickRoutine() {
    for (;;) {
        // The wait can overrun by a frame or more, so ticks may skip a second; OnTickBySecond
        // therefore tests the range since the last tick.
        co_yield engine::WaitForSecondsRealtime(1.0f);
        OnTickBySecond();
    }
}

void HollowFenHelper::TriggerAppStartEvent() {
    Debug::Log("---------->>>>>TriggerAppStartEvent");
    // Set before Login so that its event carries the start mark. Without an instance the flag
    // stays set for the next login.
    sIsStartLogin = true;
    if (HollowFenHelper* self = Instance()) self->Login(true);
}

// ------------------------------------------------------------ dates

long long HollowFenHelper::ConvertToUnixTimestamp(const engine::DateTime& date) {
    return UnixSeconds(engine::ToTimePoint(date));
}

engine::DateTime HollowFenHelper::ConvertFromUnixTimestamp(double seconds) {
    // Fractions survive down to the clock's tick. The cast checks no range, so seconds must fit
    // the system clock's duration.
    const auto d = std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::duration<double>(seconds));
    return engine::UtcDateTime(std::chrono::system_clock::time_point(d));
}

bool HollowFenHelper::CheckDateChange(const engine::DateTime& time1, const engine::DateTime& time2) {
    // Compares the calendar fields as given, with no time zone conversion, so both times must be
    // in the same zone. 23:59:59 and the following 00:00:00 differ, whatever their order.
    return time1.year != time2.year || time1.month != time2.month || time1.day != time2.day;
}

}  // namespace VESKO
