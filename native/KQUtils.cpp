/*
 * Carries calls between the game and the native layer: each request is an action number plus one
 * text parameter, sent through the device layer's registry. Answers come back at once as a string,
 * or later as a message to Native_Callback, which handles known actions (ads, rewards, sound,
 * sharing) by raising events and gives the rest to the single stored callback. Helpers build the
 * separated parameters, so that caller text cannot shift the fields. Rewards not yet closed are
 * kept in the preferences and restored by Start, and answers cached from the native layer are
 * dropped when that layer changes.
 */
#include "native/KQUtils.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

#include "app/KQApplication.h"
#include "engine/app/Application.h"
#include "engine/audio/AudioListener.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/device/DeviceModule.h"
#include "engine/device/FakeNativeLayer.h"
#include "engine/log/Debug.h"
#include "engine/math/Random.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/time/Clock.h"
#include "native/KQSound2D.h"
#include "promotion/PromoteManager.h"
#include "resources/CryptUtils.h"

namespace {

// Each runtime starts with nothing cached, no handlers and no pending
// request.
const bool kResetRegistered = (engine::Runtime::RegisterStaticReset([] { KQUtils::ResetStatics(); }), true);

// Preference keys.
constexpr const char* kFirstRun2 = "isFirstRunAfterInstall2";
// Missing reads as 1. Start writes 0 from the second run on, so the whole first run sees 1.
constexpr const char* kFirstRun = "isFirstRunAfterInstall";
// Becomes 1 when the native layer answers yes to the version call; nothing here sets it back.
constexpr const char* kNewNativeVersion = "IsNewVeskoAndroidNativeVersion";
// Missing reads as 1; the first accepted press in ShowChartboostOnPlayButton writes 0.
constexpr const char* kFirstPlay = "isFirstPlay";
// Rewards granted (53) whose video has not closed yet (55): a JSON list of
// lock keys.
constexpr const char* kPendingRewards = "KQUtils.PendingRewardKeys";

// When the play button's hook last passed its throttle (real seconds since
// start-up); reset with the run.

// The device layer's generation the cached answers came from.
std::optional<unsigned> s_cacheGeneration;

// A field of the message: 0 when empty, else a signed 32-bit decimal number
// (white space around it and a sign allowed); nullopt when it is not one.
std::optional<int> ParseField(const std::string& field) {
    // Trims both ends by moving two indexes, without a copy: " 42 " gives b = 1 and e = 3. The
    // cast to unsigned char is needed because isspace is undefined for negative values, which
    // bytes of UTF-8 text can be.
    std::size_t b = 0, e = field.size();
    while (b < e && std::isspace(static_cast<unsigned char>(field[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(field[e - 1]))) --e;
    // Only a truly empty field counts as 0; a field of nothing but white space is rejected.
    if (b == e) return field.empty() ? std::optional<int>(0) : std::nullopt;
    // from_chars accepts a leading minus but not a plus, so the plus is stepped over by hand. The
    // next test then rejects a lone "+".
    if (field[b] == '+') ++b;
    if (b == e) return std::nullopt;
    long long v = 0;
    // Parsed as 64 bits so that 2147483648 is read whole and then refused by the range test. The
    // pointer test refuses trailing text such as "12x", which from_chars alone would accept as 12.
    const auto [ptr, ec] = std::from_chars(field.data() + b, field.data() + e, v, 10);
    if (ec != std::errc() || ptr != field.data() + e || v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    return static_cast<int>(v);
}


// Invokes the event only when it tests true, so the callers need no test of their own.
template <typename E, typename... A>
void RaiseIfHandled(E& event, A&&... args) {
    if (event) event.Invoke(std::forward<A>(args)...);
}

// The form in which booleans travel inside message parameters.
std::string Flag(bool b) { return b ? "1" : "0"; }

// A text field of a message whose fields are separated by `sep`: its own
// separator characters become their full-width forms, which read the same
// to a person and cannot split the field.
std::string Field(const std::string& text, char sep) {
    // The usual case: text without the separator is returned unchanged and nothing is logged.
    if (text.find(sep) == std::string::npos) return text;
    // Callers pass only '|' or ','; any other separator would get the full-width comma. With ','
    // the text "a,b" keeps two visible parts but stays one field on the other side.
    const char* wide = sep == '|' ? "\xEF\xBD\x9C" : "\xEF\xBC\x8C";  // U+FF5C, U+FF0C
    std::string out;
    for (char c : text) {
        if (c == sep) out += wide;
        else out += c;
    }
    engine::Debug::LogWarning(std::string("KQUtils: a '") + sep + "' inside a field was replaced: " + text);
    return out;
}

// An address field: the separator characters are %-escaped, which leaves
// the address meaning the same.
std::string UrlField(const std::string& url, const char* seps) {
    std::string out;
    bool changed = false;
    for (char c : url) {
        // strchr also matches the terminating zero of seps, so a zero byte in the address must be
        // ruled out separately or it would be escaped as well.
        if (std::strchr(seps, c) && c != '\0') {
            char buf[4];
            // Three characters and the closing zero fill the buffer exactly: ',' becomes "%2C" and
            // '|' becomes "%7C".
            std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(c));
            out += buf;
            changed = true;
        } else {
            out += c;
        }
    }
    if (changed) engine::Debug::LogWarning("KQUtils: separators inside an address were escaped: " + url);
    return out;
}

// Always two decimals, so 0.5 gives "0.50" and 320 gives "320.00".
std::string Fixed2(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// The general number format of a float: whole numbers below ten million as
// plain digits, else the shortest text that reads back the same.
std::string GeneralNumber(float v) {
    // The size limit also keeps the cast to long long within range. 86400 gives "86400", while 0.5
    // and 1e7 go on to to_chars.
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e7f) return std::to_string(static_cast<long long>(v));
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, r.ptr);
    for (char& c : s)
        if (c == 'e') c = 'E';
    // Only the exponent mark differs from what to_chars wrote: ten million comes out as "1E+07".
    return s;
}

// Never fails on bad stored data: parsing runs with exceptions off, so broken JSON is simply not
// an array and gives an empty list. Entries that are not strings are skipped.
std::vector<std::string> ReadPendingRewards() {
    const std::string text = engine::PlayerPrefs::GetString(kPendingRewards, "");
    if (text.empty()) return {};
    const auto j = nlohmann::json::parse(text, nullptr, false);
    std::vector<std::string> keys;
    if (j.is_array())
        for (const auto& k : j)
            if (k.is_string()) keys.push_back(k.get<std::string>());
    return keys;
}

// Replaces the whole list, so callers read it, change it and write it back. An empty list removes
// the key, which ReadPendingRewards reads as no rewards.
void WritePendingRewards(const std::vector<std::string>& keys) {
    if (keys.empty()) engine::PlayerPrefs::DeleteKey(kPendingRewards);
    else engine::PlayerPrefs::SetString(kPendingRewards, nlohmann::json(keys).dump());
    // Saved at once, because the list exists to outlive a run that ends before the video closes.
    engine::PlayerPrefs::Save();
}

// Looked up on every call and never kept, since SetNativeReply can install another layer at any
// time.
engine::NativeRegistry& Registry() { return engine::DeviceModule::Get().registry(); }

}  // namespace

// ==== The bridge ===========================================================

std::shared_ptr<KQUtils> KQUtils::SharedInstance() {
    // Created on first use. ResetStatics does not touch it, so the same object is handed out in
    // later runs.
    if (!s_instance) s_instance = std::make_shared<KQUtils>();
    return s_instance;
}

// Puts the static state back to that of a fresh run. Rewards stored in the preferences stay, and
// the next Start copies them into the unlocked map again. A new static cache, source or event has
// to be added here too, or it would leak from one run into the next.
void KQUtils::ResetStatics() {
    s_started = false;
    last_callback_delegate = nullptr;
    sChannelName.reset();
    s_deviceType.reset();
    s_storeName.reset();
    s_getFreeUnlockedMap.clear();
    s_lastWatchGetFreeLockKey.clear();
    // With no generation recorded, the next cached getter counts as stale whatever number the
    // device layer reports.
    s_cacheGeneration.reset();
    adClickSource.clear();
    interstitialSource.clear();
    rewardedVideoSource.clear();
    OnGetFreeRewardVideoCallback.Clear();
    OnGetFreeRewardVideoStart.Clear();
    OnGetFreeRewardVideoClose.Clear();
    OnInterstitialStart.Clear();
    OnInterstitialStop.Clear();
    OnInterstitialFail.Clear();
    OnFeedListShow.Clear();
    OnFeedListHide.Clear();
    OnBannerShow.Clear();
    OnBannerHide.Clear();
    OnShowGDPRDialog.Clear();
    OnAdsClick.Clear();
    OnMoreGameShow.Clear();
    OnMoreGameHide.Clear();
    OnMoreGameButtonClickedCallback.Clear();
    OnMoreGameDialogClickedCallback.Clear();
    OnRateClickedCallback.Clear();
    OnChartboostParentControlCallback.Clear();
    OnOfferwallCallback.Clear();
    OnShareResultCallback.Clear();
    OnRequestCameraPermissionCallback.Clear();
}

// There is one slot only: a new callback replaces the old one, and null leaves unhandled messages
// without a receiver.
void KQUtils::SetActionCallback(OnActionCallbackDelegate callback) { last_callback_delegate = std::move(callback); }

void KQUtils::CallAction_Void(int actiontype, const std::string& param) {
    Registry().CallStatic(kNativeClass, kMethodVoid, actiontype, param);
    engine::Debug::Log("android_callaction_void: " + std::to_string(actiontype) + ", param:" + param);
}

// Keeps a missing reply (nullopt) apart from an empty one. The cached getters depend on this: they
// store an empty answer but ask again after a missing one.
std::optional<std::string> KQUtils::CallNativeReply(const std::string& nativeClass, const std::string& method,
                                                    int action, const std::string& param) {
    return Registry().CallStaticString(nativeClass, method, action, param);
}

// Replaces the whole device layer: a function installs a fake layer that answers with it, and null
// installs the desktop layer.
void KQUtils::SetNativeReply(NativeReply reply) {
    engine::DeviceModule& device = engine::DeviceModule::Get();
    if (!reply) {
        device.InstallDesktop();
        return;
    }
    device.Install(std::make_unique<engine::FakeNativeLayer>()).SetReplyFunction(std::move(reply));
}

// A missing reply turns into an empty string here, so the yes/no queries that compare with a fixed
// answer read it as no.
std::string KQUtils::CallAction_Retstr(int actiontype, const std::string& param) {
    return CallNativeReply(kNativeClass, kMethodRetString, actiontype, param).value_or(std::string());
}

void KQUtils::CallAction_Void_Callback(int actiontype, int callbackTag, const std::string& param,
                                       std::function<void(int, const std::string&)> callbackDelegate) {
    // Stored before the native call, so that a reply delivered while the call is still running
    // already finds its receiver.
    last_callback_delegate = std::move(callbackDelegate);
    Registry().CallStatic(kNativeClass, kMethodVoidCallback, actiontype, callbackTag, param);
}

// Entry point for messages of three fields: tag, value, action. Another number of fields is
// dropped silently, and a tag or action that is not a number is dropped with a warning. Broadcasts
// are dealt with first, then the known actions, and what is left goes to the stored callback.
void KQUtils::Native_Callback(const std::string& param) {
    // Whether the device layer is delivering this very text right now.
    bool fromNative = false;
    // Asked before any of the early returns, so malformed messages are checked off too. Without a
    // runtime or a device module the message counts as not native, and broadcasts and quits are
    // then refused.
    if (engine::Runtime* rt = engine::Runtime::Current())
        if (auto* device = rt->findModule<engine::DeviceModule>()) fromNative = device->TakeDelivery(param);

    const std::vector<std::string> fields = engine::native::SplitFields(param, ACTION_MESSAGE_SEPARATOR[0]);
    if (fields.size() != 3) return;
    // An empty tag or action reads as 0 and does not make the message malformed.
    const auto tag = ParseField(fields[0]);
    const auto action = ParseField(fields[2]);
    if (!tag || !action) {
        engine::Debug::LogWarning("Native_Callback: malformed message: " + param);
        return;
    }
    const std::string& value = fields[1];
    if (*action == _ACTION_BACK_WITH_NOTIFICATION) {
        if (!fromNative) {
            engine::Debug::LogWarning("Native_Callback: a broadcast (56) that the native layer did not send is refused: " +
                                      value);
            return;
        }
        // Splits at the first comma only, so the parameter may hold commas itself: "OnItem,a,b"
        // sends "a,b" to OnItem. A value without a comma is dropped.
        const std::size_t comma = value.find(',');
        if (comma == std::string::npos) return;
        Broadcast(value.substr(0, comma), value.substr(comma + 1));
        return;
    }
    if (HandleActionCallback(*tag, value, *action, fromNative)) return;
    if (last_callback_delegate) {
        // The call runs on a copy because the callback may itself open another dialog. That would
        // assign last_callback_delegate and destroy the function while it is still running.
        OnActionCallbackDelegate callback = last_callback_delegate;  // it stays stored
        callback(*tag, value);
    }
}

// Returns true when the action is one of its own, even if it was refused or nobody listens to its
// event. False, from the default case alone, passes the message on to the stored callback.
bool KQUtils::HandleActionCallback(int tag, const std::string& value, int action, bool fromNative) {
    // An ad or the native layer holds the sound down; the volume comes
    // back when it lets go, unless the player muted it.
    const auto silence = [] { KQSound2D::SetAdSilence(true); };
    // Both lambdas change only the ad silence, not the mute flags, so a player's mute set before
    // or during an ad still holds afterwards.
    const auto restoreVolume = [] { KQSound2D::SetAdSilence(false); };
    switch (action) {
        case ACTION_VOID_CONFIRM_QUIT:
            if (!fromNative) {
                engine::Debug::LogWarning("Native_Callback: a quit (16) that the native layer did not send is refused");
                // A refused quit still counts as handled, otherwise it would reach the stored
                // callback as if it were a dialog's answer.
                return true;
            }
            engine::Application::Quit();
            return true;
        case _ACTION_VOID_CALLBACK_ADCOLONY_REWARD: {
            // The message carries the ad source and a tag but not the lock key, so the key is the
            // one remembered by PlayGetFreeRewardVideo. It is copied because a handler may start
            // another video and change the static.
            const std::string key = s_lastWatchGetFreeLockKey;
            s_getFreeUnlockedMap[key] = true;
            rewardedVideoSource = value;
            std::vector<std::string> pending = ReadPendingRewards();
            // Added once even if the grant is reported twice, and written before the handlers run.
            // If the app ends before the video closes, Start of the next run unlocks the key
            // again.
            if (std::find(pending.begin(), pending.end(), key) == pending.end()) {
                pending.push_back(key);
                WritePendingRewards(pending);
            }
            RaiseIfHandled(OnGetFreeRewardVideoCallback, key, tag);
            return true;
        }
        case _ACTION_VOID_CALLBACK_ADCOLONY_VIDEO_START:
            // The sound goes down before the handlers run, so whatever they play is already
            // silent.
            silence();
            rewardedVideoSource = value;
            RaiseIfHandled(OnGetFreeRewardVideoStart, s_lastWatchGetFreeLockKey, tag);
            return true;
        case _ACTION_VOID_CALLBACK_ADCOLONY_VIDEO_STOP: {
            restoreVolume();
            rewardedVideoSource = value;
            // Copied before the handlers run: if one of them starts the next video, the erase
            // below must still remove the key of the video that just closed.
            const std::string key = s_lastWatchGetFreeLockKey;
            RaiseIfHandled(OnGetFreeRewardVideoClose, key, tag);
            // The close handlers have seen the reward: it no longer needs
            // to outlive the run.
            std::vector<std::string> pending = ReadPendingRewards();
            // The list is read again after the handlers, which may have changed it, and written
            // only if something was removed. The unlocked map keeps its entry, so the key stays
            // unlocked for the rest of this run.
            if (std::erase(pending, key) > 0) WritePendingRewards(pending);
            return true;
        }
        case _ACTION_VOID_CALLBACK_MOREGAME_SHOW:
        case _ACTION_VOID_CALLBACK_MOREGAME_CLOSE:
        case _ACTION_VOID_CALLBACK_MOREGAME_SELECTED:
            // The event is the distance from the SHOW action, so SHOW gives 0. The order and
            // spacing of the three actions must therefore match MoreGameEvent. Without an
            // application root the event is dropped but still counts as handled.
            if (KQApplication* root = KQApplication::AppInstance())
                root->OnMoreGameEvent(static_cast<KQApplication::MoreGameEvent>(action - _ACTION_VOID_CALLBACK_MOREGAME_SHOW));
            return true;
        case _ACTION_VOID_CALLBACK_MOREGAME_BUTTON_CLICKED: RaiseIfHandled(OnMoreGameButtonClickedCallback); return true;
        case _ACTION_VOID_CALLBACK_CB_SHOWPARENTCONTROL: RaiseIfHandled(OnChartboostParentControlCallback); return true;
        case _ACTION_VOID_CALLBACK_MOREGAME_DIALOG_CLICKED: RaiseIfHandled(OnMoreGameDialogClickedCallback); return true;
        case _ACTION_VOID_CALLBACK_RATE_CLICKED: RaiseIfHandled(OnRateClickedCallback); return true;
        case _ACTION_VOID_CALLBACK_OFFERWALL: RaiseIfHandled(OnOfferwallCallback, tag); return true;
        // The native layer's own pause uses the same silence as the ads, so a resume lifts it just
        // as the end of an ad does.
        case _ACTION_VOID_CALLBACK_PAUSE_SOUND: silence(); return true;
        case _ACTION_VOID_CALLBACK_RESUME_SOUND: restoreVolume(); return true;
        case _ACTION_VOID_CALLBACK_INTERSTITIAL_START:
            silence();
            interstitialSource = value;
            RaiseIfHandled(OnInterstitialStart);
            return true;
        case _ACTION_VOID_CALLBACK_INTERSTITIAL_STOP:
            restoreVolume();
            interstitialSource = value;
            RaiseIfHandled(OnInterstitialStop);
            return true;
        // A failure leaves the sound and interstitialSource as they were; only the event is
        // raised.
        case _ACTION_VOID_CALLBACK_INTERSTITIAL_FAIL: RaiseIfHandled(OnInterstitialFail); return true;
        case _ACTION_VOID_CALLBACK_ADS_CLICK: {
            // The value is a number, optionally followed by the source: "3|banner" stores "banner"
            // and raises OnAdsClick with 3. Without a second part the earlier source stays.
            const std::vector<std::string> parts = engine::native::SplitFields(value, "|");
            if (parts.size() >= 2) adClickSource = parts[1];
            if (OnAdsClick) {
                int number = 0;
                const std::string& first = parts[0];
                const auto [ptr, ec] = std::from_chars(first.data(), first.data() + first.size(), number, 10);
                // Stricter than ParseField: an empty part, spaces, a plus sign or trailing text
                // are errors. The event is then not raised, though the source above has already
                // been stored. Nothing is parsed or logged when nobody listens.
                if (ec != std::errc() || ptr != first.data() + first.size() || first.empty())
                    engine::Debug::LogError("Native_Callback: ad click number is not a decimal integer: " + first);
                else
                    OnAdsClick.Invoke(number);
            }
            return true;
        }
        case _ACTION_VOID_CALLBACK_SHOW_GDPR_DIALOG: RaiseIfHandled(OnShowGDPRDialog); return true;
        case _ACTION_VOID_CALLBACK_FEEDLIST_SHOW: RaiseIfHandled(OnFeedListShow); return true;
        case _ACTION_VOID_CALLBACK_FEEDLIST_HIDE: RaiseIfHandled(OnFeedListHide); return true;
        case _ACTION_VOID_CALLBACK_BANNER_START: RaiseIfHandled(OnBannerShow); return true;
        case _ACTION_VOID_CALLBACK_BANNER_STOP:
            engine::Debug::Log("OnBannerHide!!!!");
            if (OnBannerHide) {
                engine::Debug::Log("OnBannerHide not null!!!!");
                OnBannerHide.Invoke();
            }
            return true;
        // Only tag 1 is passed on as true; the value goes along unchanged.
        case ACTION_VOID_CALLBACK_SHARE_RESULT: RaiseIfHandled(OnShareResultCallback, tag == 1, value); return true;
        case _ACTION_VOID_CALLBACK_REQUEST_PERMISSION:
            // Exactly "Y" means granted; any other text, an empty one included, is passed on as
            // false.
            RaiseIfHandled(OnRequestCameraPermissionCallback, value == "Y");
            return true;
        // Accepted without effect, which keeps it from reaching the stored callback.
        case _ACTION_VOID_CALLBACK_MOREGAME_DATA_READY: return true;
        default: return false;
    }
}

// Works in two passes because a receiver may create, destroy or deactivate objects, which must not
// happen while the object list is being walked. Handles let destroyed targets read as null, and
// the second active test skips those switched off meanwhile. Objects created by a receiver are not
// reached.
void KQUtils::Broadcast(const std::string& funcName, const std::string& param) {
    std::vector<engine::Handle<engine::GameObject>> targets;
    engine::GameObject::ForEachObject([&](engine::GameObject* go) {
        if (go->activeInHierarchy()) targets.emplace_back(go);
    });
    for (auto& h : targets)
        if (engine::GameObject* go = h.get(); go && go->activeInHierarchy())
            go->SendMessage(funcName, engine::Variant(param), engine::SendMessageOptions::DontRequireReceiver);
}

// The same two passes as above, but the message carries an empty variant in place of a text.
void KQUtils::Broadcast(const std::string& funcName) {
    std::vector<engine::Handle<engine::GameObject>> targets;
    engine::GameObject::ForEachObject([&](engine::GameObject* go) {
        if (go->activeInHierarchy()) targets.emplace_back(go);
    });
    for (auto& h : targets)
        if (engine::GameObject* go = h.get(); go && go->activeInHierarchy())
            go->SendMessage(funcName, engine::Variant(), engine::SendMessageOptions::DontRequireReceiver);
}

void KQUtils::Start() {
    s_started = true;
    // Two flags are needed so that IsFirstRunAfterInstall stays true for the whole first run. Run
    // one only clears kFirstRun2, and kFirstRun still reads its default 1. Run two finds
    // kFirstRun2 at 0 and clears kFirstRun. A second call within one run would count as another
    // run.
    if (engine::PlayerPrefs::GetInt(kFirstRun2, 1) == 1) engine::PlayerPrefs::SetInt(kFirstRun2, 0);
    else engine::PlayerPrefs::SetInt(kFirstRun, 0);
    engine::PlayerPrefs::Save();
    // Rewards granted in an earlier run whose video never reported closing.
    for (const std::string& key : ReadPendingRewards()) s_getFreeUnlockedMap[key] = true;
    SetVeskoNativeAndroidVersion(2);
}

// Tells the native layer the version and remembers a yes for IsUseNewAndroidAdRule. Any other
// reply leaves the stored flag as it was, so a yes from an earlier run still counts.
void KQUtils::SetVeskoNativeAndroidVersion(int version) {
    if (CallAction_Retstr(_ACTION_RETSTR_VESKO_ANDROID_NATIVE_VERSION, std::to_string(version)) == ACTION_RESULT_YES) {
        engine::PlayerPrefs::SetInt(kNewNativeVersion, 1);
        engine::PlayerPrefs::Save();
    }
}

// Reliable only after Start has run, since Start is what clears the flag in the second run.
bool KQUtils::IsFirstRunAfterInstall() { return engine::PlayerPrefs::GetInt(kFirstRun, 1) == 1; }
bool KQUtils::IsUseNewAndroidAdRule() { return engine::PlayerPrefs::GetInt(kNewNativeVersion, 0) == 1; }

// Hashes an ASCII form of the text, not its UTF-8 bytes: "é1" is hashed as "?1". For plain ASCII
// input the two are the same. Changing the replacement rule would change the hashes of all other
// text.
std::string KQUtils::Md5(const std::string& input) {
    // UTF-8 to UTF-16 units, each unit outside ASCII as "?".
    std::string ascii;
    ascii.reserve(input.size());
    for (std::size_t i = 0; i < input.size();) {
        const auto c = static_cast<unsigned char>(input[i]);
        if (c < 0x80) {
            ascii += static_cast<char>(c);
            ++i;
            continue;
        }
        // The lead byte tells how long the sequence should be, and the loop below counts how many
        // continuation bytes really follow. A stray continuation byte gets length 1.
        std::size_t len = c >= 0xF0 && c < 0xF8 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        std::size_t n = 1;
        while (n < len && i + n < input.size() && (static_cast<unsigned char>(input[i + n]) & 0xC0) == 0x80) ++n;
        if (n != len) len = 1, n = 1;  // a broken sequence: one "?" per byte
        ascii += len == 4 ? "??" : "?";
        i += n;
    }
    return VESKO::CryptUtils::Md5(std::string_view(ascii));
}

// The caller owns the buffer and must hand it to ReleaseAnsi, which matches this new[] with
// delete[]. The extra byte copies the closing zero.
char* KQUtils::CreateAnsi(const std::string& text) {
    char* p = new char[text.size() + 1];
    std::memcpy(p, text.c_str(), text.size() + 1);
    return p;
}
void KQUtils::ReleaseAnsi(char* pointer) { delete[] pointer; }
// Null gives an empty string. The text is copied, so the pointer may be released right afterwards.
std::string KQUtils::AnsiToStr(const char* pointer) { return pointer ? std::string(pointer) : std::string(); }

void KQUtils::InvokeMoreGameEvent(bool isShow) { RaiseIfHandled(isShow ? OnMoreGameShow : OnMoreGameHide); }

void KQUtils::LateUpdate() { LateUpdateAppendWatermark(); }

// ==== Ads, more games and rewarded video ====================================

void KQUtils::ShowAds(const std::string& adsId, char adSize, int x, int y) {
    // The fields are positional: size, x, y, 0, 0, id, 0, 0. Size 'A' at 0, 50 with the id "top"
    // sends "A,0,50,0,0,top,0,0".
    CallAction_Void(_ACTION_VOID_SHOW_ADS, std::string(1, adSize) + "," + std::to_string(x) + "," + std::to_string(y) +
                                               ",0,0," + Field(adsId, ',') + ",0,0");
}
void KQUtils::HideAds() { CallAction_Void(_ACTION_VOID_HIDE_ADS, ""); }
bool KQUtils::IsAdsVisible() { return CallAction_Retstr(_ACTION_RETSTR_ADS_VISIBLE, "") == ACTION_RESULT_YES; }
bool KQUtils::IsAdsReallyVisible() { return CallAction_Retstr(_ACTION_RETSTR_ADS_REALLY_VISIBLE, "") == ACTION_RESULT_YES; }

engine::Vector2 KQUtils::GetAdsRealSize(char adSize) {
    const std::string reply = CallAction_Retstr(_ACTION_RETSTR_GET_ADS_REAL_SIZE, std::string(1, adSize));
    // "(w,h)": one enclosing character at each end. No comma, or a comma
    // first, reads (0, 0); a part that is not a number reads 0.
    const std::size_t comma = reply.find(',');
    // A comma in first place must stop here, because the length comma - 1 further down would wrap
    // around to a huge value.
    if (comma == std::string::npos || comma == 0) return engine::Vector2(0, 0);
    const auto number = [](std::string s) {
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.erase(s.begin());
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
        // from_chars skips no white space, hence the trimming above, and the whole part must be
        // consumed: "50px" reads 0, not 50.
        float v = 0;
        const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        return !s.empty() && ec == std::errc() && ptr == s.data() + s.size() ? v : 0.0f;
    };
    // The size test keeps the unsigned length from wrapping when nothing follows the comma. For
    // "(320,50)" the comma is at 4 and the size is 8, so two characters from index 5 give "50",
    // and the first part is the three characters "320".
    const std::string y = reply.size() >= comma + 2 ? reply.substr(comma + 1, reply.size() - comma - 2) : std::string();
    return engine::Vector2(number(reply.substr(1, comma - 1)), number(y));
}

void KQUtils::PrepareAdsFullScreen(const std::string& interstitialId) {
    CallAction_Void(_ACTION_VOID_PREPARE_ADS_FULLSCREEN, interstitialId);
}
void KQUtils::ShowAdsFullScreen() { CallAction_Void(_ACTION_VOID_SHOW_ADS_FULLSCREEN, ""); }
// This query and the other ready queries compare with "1", while the visibility and network ones
// compare with ACTION_RESULT_YES.
bool KQUtils::IsInterstitialReady() { return CallAction_Retstr(ACTION_RETSTR_INTERSTITIAL_READY, "") == "1"; }
void KQUtils::ShowChartboost(ChartboostLocation location) {
    CallAction_Void(ACTION_VOID_CHARTBOOST, std::to_string(static_cast<int>(location)));
}

// Makes no native call of its own: a press that CanClick lets through only clears the first-play
// flag. The preferences are saved once, as later presses find 0.
void KQUtils::ShowChartboostOnPlayButton() {
    if (!CanClick("playClick", 3.0f)) return;
    if (engine::PlayerPrefs::GetInt(kFirstPlay, 1) == 1) {
        engine::PlayerPrefs::SetInt(kFirstPlay, 0);
        engine::PlayerPrefs::Save();
    }
}

void KQUtils::ChartboostParentControlPass(bool didPass) { CallAction_Void(_ACTION_VOID_CB_PARENTCONTROL_RESULT, Flag(didPass)); }

void KQUtils::ShowFeedList(float x, float y, float width, float height) {
    // Three bars separate the numbers: 0, 100, 320, 50 is sent as
    // "0.00|||100.00|||320.00|||50.00".
    CallAction_Void(_ACTION_VOID_SHOW_FEEDLIST,
                    Fixed2(x) + "|||" + Fixed2(y) + "|||" + Fixed2(width) + "|||" + Fixed2(height));
}
void KQUtils::HideFeedList() { CallAction_Void(_ACTION_VOID_HIDE_FEEDLIST, ""); }
std::string KQUtils::GetNativeAdInfo() { return CallAction_Retstr(ACTION_RETSTR_GET_NATIVE_AD_INFO, ""); }
void KQUtils::TryGetNativeAdInfo() { CallAction_Void(ACTION_VOID_CALLBACK_GET_NATIVE_AD_INFO, ""); }
void KQUtils::NavigateToMiniGame(const std::string& packageId) { CallAction_Void(ACTION_VOID_TO_MINIGAME, packageId); }
void KQUtils::ReportNativeAdClick(const std::string& nativeAdId) {
    CallAction_Void(ACTION_VOID_REPORT_NATIVE_AD_CLICK, nativeAdId);
}
void KQUtils::ReportNativeAdShow(const std::string& nativeAdId) {
    CallAction_Void(ACTION_VOID_REPORT_NATIVE_AD_SHOW, nativeAdId);
}
void KQUtils::SetUseReplacementInterstitial(bool enabled) {
    CallAction_Void(_ACTION_VOID_USE_REPLACEMENT_INTERSTITIAL, Flag(enabled));
}
void KQUtils::setGDPRAdsConsent(bool consent) { CallAction_Void(_ACTION_VOID_GDPR_AD_STATUS, Flag(consent)); }

// Only three replies are told apart. Everything else, including the empty string of a missing
// reply, reads as HAS_USER_CONSENT.
KQUtils::GDPRConsentStatus KQUtils::GetGDPRAdsConsent() {
    const std::string reply = CallAction_Retstr(_ACTION_RETSTR_GDPR_CONSENT, "");
    if (reply == "00" || reply == "01") return GDPRConsentStatus::SDK_NOT_INITIALIZED;
    if (reply == "10") return GDPRConsentStatus::NO_USER_CONSENT;
    return GDPRConsentStatus::HAS_USER_CONSENT;
}

void KQUtils::ShowMoreGameButton(int x, int y, int w, int h, const std::string& thisAppId, const std::string& defUrl,
                                 char textColor, bool clickCallback) {
    // Eight positional fields: the rectangle, the text colour, the app id, the address and the
    // click flag. The id gets full-width commas, while the address gets "%2C" so that it still
    // works as an address.
    CallAction_Void(_ACTION_VOID_MOREGAME_SHOW_BUTTON, std::to_string(x) + "," + std::to_string(y) + "," +
                                                           std::to_string(w) + "," + std::to_string(h) + "," +
                                                           std::string(1, textColor) + "," + Field(thisAppId, ',') +
                                                           "," + UrlField(defUrl, ",") + "," + Flag(clickCallback));
}
void KQUtils::HideMoreGameButton() { CallAction_Void(_ACTION_VOID_MOREGAME_HIDE_BUTTON, ""); }
void KQUtils::UpdateMoreGameData(const std::string& thisAppId) {
    // The first field is sent empty and the second as 0, which keeps the app id in third place.
    CallAction_Void(_ACTION_VOID_MOREGAME_UPDATE, ",0," + Field(thisAppId, ','));
}
void KQUtils::ShowMoreGameDialog(const std::string& thisAppId, const std::string& defUrl) {
    CallAction_Void(_ACTION_VOID_MOREGAME_SHOW_DIALOG, Field(thisAppId, ',') + "," + UrlField(defUrl, ","));
}
// Enabled unless the reply is exactly "0", so a missing reply counts as enabled, the opposite of
// the ready queries.
bool KQUtils::IsMoreGameEnabled() { return CallAction_Retstr(_ACTION_RETSTR_GET_MOREGAME_ENABLED, "") != "0"; }
void KQUtils::RequestMoreGameData() { CallAction_Void(_ACTION_VOID_CALLBACK_MOREGAME_DATA_READY, ""); }
void KQUtils::SetMoreGameDialogClickCallbackEnabled(bool enabled) {
    CallAction_Void(_ACTION_VOID_MOREGAME_DIALOG_SET_CLICK_CALLBACK, Flag(enabled));
}
void KQUtils::MoreGameDialogClickContinue() { CallAction_Void(_ACTION_VOID_MOREGAME_DIALOG_CLICK_CONTINUE, ""); }
void KQUtils::ReportMoreGameShow(const std::string& param) { CallAction_Void(_ACTION_VOID_MOREGAME_BUTTON_SHOW, param); }
void KQUtils::ReportMoreGameClick(const std::string& param) { CallAction_Void(_ACTION_VOID_MOREGAME_BUTTON_CLICK, param); }
void KQUtils::InitPromote() {
    // Does nothing while no promote manager exists.
    if (MoreGame::PromoteManager* promote = MoreGame::PromoteManager::Instance()) promote->DoInit();
}

// The key must be remembered before the native call, since the start, reward and close messages do
// not name it. Clearing the old unlock first means that IsGetFreeUnlocked turns true only through
// a new grant. A second call before the first video closes redirects its messages to the new key.
void KQUtils::PlayGetFreeRewardVideo(const std::string& getFreeLockKey, bool removeThisGetFreeUnlocked) {
    s_lastWatchGetFreeLockKey = getFreeLockKey;
    if (removeThisGetFreeUnlocked) s_getFreeUnlockedMap[getFreeLockKey] = false;
    CallAction_Void(ACTION_VOID_ADCOLONY_PLAY_VIDEO, getFreeLockKey);
}
// The first argument is ignored; readiness depends on the key alone.
bool KQUtils::IsGetFreeRewardVideoReady(bool, const std::string& getFreeLockKey) {
    return CallAction_Retstr(ACTION_RETSTR_ADCOLONY_IS_READY, getFreeLockKey) == "1";
}
bool KQUtils::IsGetFreeUnlocked(const std::string& getFreeLockKey) {
    // Looked up with find, because operator[] would add an entry for every key merely asked about.
    const auto it = s_getFreeUnlockedMap.find(getFreeLockKey);
    return it != s_getFreeUnlockedMap.end() && it->second;
}
// Changes this run's map only; the pending list in the preferences is not touched.
void KQUtils::SetGetFreeUnlocked(const std::string& getFreeLockKey, bool value) {
    s_getFreeUnlockedMap[getFreeLockKey] = value;
}
void KQUtils::ClearGetFreeUnlocked() { s_getFreeUnlockedMap.clear(); }
std::string KQUtils::GetLastRewardVideoLockKey() { return s_lastWatchGetFreeLockKey; }
void KQUtils::ShowOfferwall() { CallAction_Void(_ACTION_VOID_SHOW_OFFERWALL, ""); }
bool KQUtils::IsOfferwallReady() { return CallAction_Retstr(_ACTION_RETSTR_IS_OFFERWALL_READY, "") == "1"; }
void KQUtils::CheckOfferwallRewardOnStartup() { CallAction_Void(_ACTION_VOID_CHECK_OFFERWALL_REWARD, ""); }
int KQUtils::GetOnOfferwallCallbackInvokeListCount() { return static_cast<int>(OnOfferwallCallback.count()); }

// ==== Device, dialogs, sharing, rating, notifications ========================

void KQUtils::OpenURL(const std::string& url, bool openInApp) {
    // White space around the address is cut first, so it is neither sent nor escaped. The address
    // "a|b" opened in the app is sent as "a%7Cb|||1".
    std::size_t b = 0, e = url.size();
    while (b < e && std::isspace(static_cast<unsigned char>(url[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(url[e - 1]))) --e;
    // A "|" of the address is escaped: only openInApp adds "|||1".
    std::string param = UrlField(url.substr(b, e - b), "|");
    if (openInApp) param += "|||1";
    CallAction_Void(ACTION_VOID_OPENURL, param);
}

void KQUtils::SendEMail(const std::string& toAddress, const std::string& subject, const std::string& content,
                        const std::string& attachment) {
    // Four fields in the order address, subject, content, attachment. A bar typed by the user
    // turns into its full-width form, so a subject cannot run over into the content.
    CallAction_Void(ACTION_VOID_SENDMAIL, Field(toAddress, '|') + "|" + Field(subject, '|') + "|" +
                                              Field(content, '|') + "|" + Field(attachment, '|'));
}
// Takes the finished four-field text and sends it unchanged; escaping is up to the caller.
void KQUtils::SendEMail(const std::string& allInOne) { CallAction_Void(ACTION_VOID_SENDMAIL, allInOne); }

void KQUtils::ShowMessageBox(const std::string& titleAndMessage) {
    // The null callback empties the slot, so the answer to this box cannot run the handler of an
    // earlier yes/no dialog.
    CallAction_Void_Callback(ACTION_VOID_CALLBACK_DIALOG_OK, -1, titleAndMessage, nullptr);
}
void KQUtils::ShowMessageBox(const std::string& title, const std::string& message) {
    // Cleans both parts before joining them; the one-argument form expects the bar between title
    // and message to be there already.
    ShowMessageBox(Field(title, '|') + "|" + Field(message, '|'));
}
void KQUtils::ShowMessageBoxYesNo(const std::string& titleAndMessage, int callbackTag,
                                  OnActionCallbackDelegate callback) {
    // The callback stays stored after the answer, until another call replaces it. The tag lets a
    // shared callback tell which dialog answered.
    CallAction_Void_Callback(ACTION_VOID_CALLBACK_DIALOG_YESNO, callbackTag, titleAndMessage, std::move(callback));
}
void KQUtils::ShowMessageBoxYesNo(const std::string& title, const std::string& message, int callbackTag,
                                  OnActionCallbackDelegate callback) {
    ShowMessageBoxYesNo(Field(title, '|') + "|" + Field(message, '|'), callbackTag, std::move(callback));
}
void KQUtils::ShowAwardDialog(const std::string& thisAppId, const std::string& url) {
    CallAction_Void(ACTION_VOID_AWARD_SHOW_DIALOG, Field(thisAppId, '|') + "|" + UrlField(url, "|"));
}
void KQUtils::ShowForParentDialog(const std::string& thisAppId, const std::string& url) {
    CallAction_Void(_ACTION_VOID_FORPARENTS_SHOW_DIALOG, Field(thisAppId, '|') + "|" + UrlField(url, "|"));
}
void KQUtils::FacebookUploadPhoto(const std::string& photoFileName, const std::string& description,
                                  const std::string& facebookId) {
    // The field order differs from the parameter order: the id goes first, then the file name and
    // the description.
    CallAction_Void(ACTION_VOID_UPLOAD_PHOTO_FACEBOOK,
                    Field(facebookId, '|') + "|" + Field(photoFileName, '|') + "|" + Field(description, '|'));
}
void KQUtils::SharePhoto(const std::string& photoFileName, const std::string& description,
                         const std::string& facebookId) {
    FacebookUploadPhoto(photoFileName, description, facebookId);
}
void KQUtils::RichSharePhoto(const std::string& photoFileName, const std::string& description, const std::string&,
                             const std::string&) {
    // The last two arguments are not used, and the id is sent empty, so the parameter starts with
    // a bar.
    SharePhoto(photoFileName, description, "");
}
void KQUtils::ShowARCamera(int callbackTag, const std::string& topFileName, bool topTouchAble, bool topFullscreen,
                           bool bgTouchAble, bool bgFullscreen, OnActionCallbackDelegate callback, bool cameraFrame,
                           const std::string& otherParams) {
    // Seven fields, and cameraFrame comes before otherParams: "top.png" with only the first two
    // switches on and no other parameters gives "top.png|1|1|0|0|0|".
    const std::string param = Field(topFileName, '|') + "|" + Flag(topTouchAble) + "|" + Flag(topFullscreen) + "|" +
                              Flag(bgTouchAble) + "|" + Flag(bgFullscreen) + "|" + Flag(cameraFrame) + "|" +
                              Field(otherParams, '|');
    CallAction_Void_Callback(_ACTION_VOID_CALLBACK_ARCAMERA, callbackTag, param, std::move(callback));
}
void KQUtils::PlayUIImpactFeedback(int type) { CallAction_Void(_ACTION_VOID_UI_IMPACT_FEEDBACK, std::to_string(type)); }

void KQUtils::CallRating(bool prompt, const std::string& title, const std::string& msg, const std::string& rateUrl,
                         bool bnewVersionRateAgain) {
    // Both actions share one layout of title, message, address and flag; prompt only picks which
    // of them is sent.
    CallAction_Void(prompt ? _ACTION_VOID_RATE_PROMPT : _ACTION_VOID_RATE_CHECK_ONSTARTUP,
                    Field(title, ',') + "," + Field(msg, ',') + "," + UrlField(rateUrl, ",") + "," +
                        Flag(bnewVersionRateAgain));
}
void KQUtils::CheckRatingOnStartup(const std::string& title, const std::string& msg, const std::string& rateUrl,
                                   bool bnewVersionRateAgain) {
    CallRating(false, title, msg, rateUrl, bnewVersionRateAgain);
}
void KQUtils::PromptForRating(const std::string& title, const std::string& msg, const std::string& rateUrl,
                              bool bnewVersionRateAgain) {
    CallRating(true, title, msg, rateUrl, bnewVersionRateAgain);
}
void KQUtils::FirstTimeRating(const std::string& title, const std::string& msg, const std::string& rateUrl) {
    CallAction_Void(_ACTION_VOID_FIRST_TIME_RATE, Field(title, ',') + "," + Field(msg, ',') + "," + UrlField(rateUrl, ","));
}
void KQUtils::SetRateClickCallbackEnabled(bool enabled) { CallAction_Void(_ACTION_VOID_RATE_SET_CLICK_CALLBACK, Flag(enabled)); }
// Title and message are left empty so that the address stays the third field, as in the other
// rating calls.
void KQUtils::RateDoRating(const std::string& rateUrl) { CallAction_Void(_ACTION_VOID_RATE_DO_RATING, ",," + UrlField(rateUrl, ",")); }

// The cached answers belong to the native layer that gave them.
void KQUtils::DropStaleCaches() {
    // Has to run before a cached value is read, as each cached getter does. An empty
    // s_cacheGeneration equals no number, so the first call of a run clears as well.
    const unsigned generation = engine::DeviceModule::Get().layerGeneration();
    if (s_cacheGeneration == generation) return;
    s_cacheGeneration = generation;
    sChannelName.reset();
    s_deviceType.reset();
    s_storeName.reset();
}

std::string KQUtils::GetChannelName() {
    DropStaleCaches();
    if (!sChannelName)
        sChannelName = CallNativeReply(kNativeClass, kMethodRetString, _ACTION_RETSTR_GET_VESKO_CHANNEL_NAME, "");
    // An empty answer is cached as "unknown", while a missing one stays uncached and is asked for
    // again next time. Callers therefore see "" only when there was no answer.
    if (sChannelName && sChannelName->empty()) sChannelName = "unknown";
    return sChannelName.value_or(std::string());
}

std::string KQUtils::GetDeviceType() {
    DropStaleCaches();
    // Unlike the channel name, an empty answer is cached and returned as it is.
    if (!s_deviceType) s_deviceType = CallNativeReply(kNativeClass, kMethodRetString, ACTION_RETSTR_GET_DEVICE_TYPE, "");
    return s_deviceType.value_or(std::string());
}
std::string KQUtils::GetPlatformStoreName() {
    DropStaleCaches();
    if (!s_storeName)
        s_storeName = CallNativeReply(kNativeClass, kMethodRetString, _ACTION_RETSTR_GET_PLATFORM_STORE_NAME, "");
    return s_storeName.value_or(std::string());
}
std::string KQUtils::GetAppBundleID() { return CallAction_Retstr(_ACTION_RETSTR_GET_ANDROID_PACKAGENAME, ""); }
std::string KQUtils::GetThisAppVerName() { return CallAction_Retstr(ACTION_RETSTR_GET_THISAPP_VERSION_NAME, ""); }
std::string KQUtils::GetBeaconBIStyleDeviceType() { return CallAction_Retstr(_ACTION_RETSTR_GET_BEACONBI_STYLE_DEVICE, ""); }
std::string KQUtils::GetDeviceOSFullname() { return CallAction_Retstr(_ACTION_RETSTR_GET_DEVICE_OS_FULLNAME, ""); }
std::string KQUtils::GetLocaleCountryCode() { return CallAction_Retstr(_ACTION_RETSTR_LOCALE_COUNTRY_CODE, ""); }
std::string KQUtils::GetDeviceUID() { return CallAction_Retstr(ACTION_RETSTR_GET_IDFV_ORIGINAL, ""); }
bool KQUtils::IsNetworkAvailable() { return CallAction_Retstr(_ACTION_RETSTR_CHECK_NETWORK_AVAILABLE, "") == ACTION_RESULT_YES; }
bool KQUtils::IsWifiNetworkAvailable() { return CallAction_Retstr(_ACTION_RETSTR_CHECK_WIFI_AVAILABLE, "") == ACTION_RESULT_YES; }
bool KQUtils::CheckPermission(const std::string& permission) {
    return CallAction_Retstr(_ACTION_RETSTR_HAS_PERMISSION, permission) == ACTION_RESULT_YES;
}
void KQUtils::RequestCameraPermission() { CallAction_Void(_ACTION_VOID_REQUEST_PERMISSION, "android.permission.CAMERA"); }

void KQUtils::RegisterNotification() { CallAction_Void(ACTION_VOID_REGISTER_NOFITIFCATION, ""); }
void KQUtils::ClearAllLocalNotifications() { CallAction_Void(_ACTION_VOID_LOCAL_NOTIFI_CLEARALL, ""); }
void KQUtils::AddLocalNotification(const std::string& notifiText, float waitSecond, bool clearAllNotifi,
                                   const std::string& soundFileName) {
    // The wait goes out in seconds: one day with no clearing and the sound "notifi.mp3" ends in
    // "|86400|0|notifi.mp3". GeneralNumber keeps such waits free of decimals and exponents.
    CallAction_Void(_ACTION_VOID_LOCAL_NOTIFI_ADD, Field(notifiText, '|') + "|" + GeneralNumber(waitSecond) + "|" +
                                                       Flag(clearAllNotifi) + "|" + Field(soundFileName, '|'));
}

// Returns seven waits in seconds from nowUtc: one for the next day, three at noon, then three at
// 18:00 local time. The order matters, because AddCommonLocalNotifications pairs them with its
// texts by index. The offset function is passed in, so the result depends on the arguments alone.
std::vector<long long> KQUtils::CommonNotificationWaits(
    std::chrono::system_clock::time_point nowUtc,
    const std::function<int(std::chrono::system_clock::time_point)>& utcOffsetMinutesAt) {
    using namespace std::chrono;
    const int offsetNow = utcOffsetMinutesAt(nowUtc);
    // Adding the offset and reading the result as UTC gives the local calendar fields.
    const engine::DateTime now = engine::UtcDateTime(nowUtc + minutes(offsetNow));
    // A local wall time to the instant it names: the offset that applies
    // at that instant, found from a first guess with today's offset.
    const auto instantOf = [&](int dayOffset, int hour) {
        engine::DateTime t = now;
        // The day may run past the end of the month, as 30 + 4 = 34, and it is left to ToTimePoint
        // to carry it over.
        t.day += dayOffset;
        t.hour = hour;
        t.minute = t.second = t.millisecond = 0;
        const system_clock::time_point local = engine::ToTimePoint(t);
        // Say the offset is 60 minutes today and 120 on the target day, with a target of 12:00.
        // The first guess looks at 11:00 UTC and finds 120; the second looks at 10:00 UTC, finds
        // 120 again and returns 10:00 UTC. Using today's offset alone would be an hour late.
        const int guess = utcOffsetMinutesAt(local - minutes(offsetNow));
        return local - minutes(utcOffsetMinutesAt(local - minutes(guess)));
    };
    const auto wait = [&](system_clock::time_point target) {
        return static_cast<long long>(duration_cast<seconds>(target - nowUtc).count());
    };
    // At 02:00 on the 10th the player's day is still the 9th, so the shift moves every later
    // target back by one: offset 2 means noon on the 11th, not the 12th.
    const bool night = now.hour < 6;  // belongs to the previous day
    const int shift = night ? -1 : 0;
    std::vector<long long> waits;
    // Keeps the first notice out of the hours from 23:00 to 06:00. At 02:00 it is due at 22:00 the
    // same date, 72000 seconds away; at 23:30 it is due at 22:00 the next day, 81000 seconds away.
    // At other hours it comes exactly 24 hours later.
    if (night) waits.push_back(wait(instantOf(0, 22)));
    else if (now.hour == 23) waits.push_back(wait(instantOf(1, 22)));
    else waits.push_back(86400);
    // At 10:00 offset 2 gives two days and two hours, 180000 seconds, and offset 3 in the next
    // loop gives three days and eight hours, 288000 seconds.
    for (int d : {2, 4, 6}) waits.push_back(wait(instantOf(d + shift, 12)));
    for (int d : {3, 5, 7}) waits.push_back(wait(instantOf(d + shift, 18)));
    return waits;
}

void KQUtils::AddCommonLocalNotifications(const std::string& morrowMsg, const std::string& day357Msg,
                                          const std::string& day468Msg) {
    const engine::Clock& clock = engine::Runtime::Get().clock();
    const auto offsetAt = [&clock](std::chrono::system_clock::time_point at) -> int {
        // The system clock knows the zone's rules; an injected clock has
        // one offset.
        if (dynamic_cast<const engine::SystemClock*>(&clock)) {
            // tm_gmtoff is in seconds east of UTC, so 3600 becomes 60 minutes. If the conversion
            // fails, the clock's single offset is used.
            const std::time_t t = std::chrono::system_clock::to_time_t(at);
            std::tm tm{};
            if (localtime_r(&t, &tm)) return static_cast<int>(tm.tm_gmtoff / 60);
        }
        return clock.UtcOffsetMinutes();
    };
    const std::vector<long long> waits = CommonNotificationWaits(clock.UtcNow(), offsetAt);
    // One text for each wait, in the same order, so both lists must keep the same length. Counting
    // today as day one, the offsets 2, 4, 6 are days 3, 5, 7 and the offsets 3, 5, 7 are days 4,
    // 6, 8, which is how the texts are assigned.
    const std::string* texts[] = {&morrowMsg, &day357Msg, &day357Msg, &day357Msg, &day468Msg, &day468Msg, &day468Msg};
    // The variant is drawn anew for each notice, so the days sharing a text can differ. The clear
    // flag stays false, since clearing on each call would remove the notices just added.
    for (std::size_t i = 0; i < waits.size(); ++i)
        AddLocalNotification(getRandomString(*texts[i]), static_cast<float>(waits[i]), false, "notifi.mp3");
}

// Picks one of the variants separated by "|||". This must happen before AddLocalNotification,
// whose escaping would turn those bars into full-width ones.
std::string KQUtils::getRandomString(const std::string& str) {
    const std::vector<std::string> parts = engine::native::SplitFields(str, "|||");
    if (parts.size() == 1) return parts[0];
    // The upper bound passed is the number of parts, so this relies on Range leaving it out. A
    // single variant returns above without using up a random number.
    return parts[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(parts.size())))];
}

void KQUtils::GameCenterLogin() { CallAction_Void(_ACTION_VOID_GAMECENTER_LOGIN, ""); }
void KQUtils::GameCenterShowLeaderBoard() { CallAction_Void(_ACTION_VOID_GAMECENTER_SHOW_LEADERBOARD, ""); }
void KQUtils::GameCenterShowAchievement() { CallAction_Void(_ACTION_VOID_GAMECENTER_SHOW_ACHIEVEMENT, ""); }
void KQUtils::GameCenterSubmitScore(std::int64_t score, const std::string& category) {
    // The score comes first and is sent with all its 64-bit digits: "1500,weekly".
    CallAction_Void(_ACTION_VOID_GAMECENTER_SUBMIT_SCORE, std::to_string(score) + "," + Field(category, ','));
}
void KQUtils::GameCenterSubmitAchievement(float percent, const std::string& achievement) {
    // The percentage has two decimals, as in "50.00,first_win".
    CallAction_Void(_ACTION_VOID_GAMECENTER_SUBMIT_ACHIEVEMENT, Fixed2(percent) + "," + Field(achievement, ','));
}
void KQUtils::UmengEvent(const std::string& eventId, const std::vector<std::string>& values) {
    // The id and each value are cleaned one by one, so the number of commas always equals the
    // number of values. Without values only the id is sent.
    std::string param = Field(eventId, ',');
    for (const std::string& v : values) param += "," + Field(v, ',');
    CallAction_Void(ACTION_VOID_UMENG, param);
}
void KQUtils::ShowHuaweiSignInButton() { CallAction_Void(_ACTION_VOID_SHOW_HUAWEI_SIGNIN_BUTTON, ""); }
void KQUtils::HideHuaweiSignInButton() { CallAction_Void(_ACTION_VOID_HIDE_HUAWEI_SIGNIN_BUTTON, ""); }
void KQUtils::setMaxUserID(const std::string& userID) { CallAction_Void(_ACTION_VOID_SET_MAX_USERID, userID); }
