#include "native/KQUtils.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <utility>
#include <vector>

#include "app/KQApplication.h"
#include "engine/app/Application.h"
#include "engine/audio/AudioListener.h"
#include "engine/core/Runtime.h"
#include "engine/log/Debug.h"
#include "native/KQSound2D.h"

KQUtils::NativeReply KQUtils::sNativeReply;
std::optional<std::string> KQUtils::sChannelName;

namespace {

// What the desktop answers when no reply hook is set.
std::optional<std::string> DesktopReply(const std::string& nativeClass, int action) {
    if (nativeClass == KQUtils::kNativeClass && action == KQUtils::_ACTION_RETSTR_GET_ANDROID_PACKAGENAME)
        return engine::Application::identifier();
    return std::string();
}

// Each runtime starts with the desktop's answers and nothing cached.
const bool kResetRegistered = (engine::Runtime::RegisterStaticReset([] { KQUtils::SetNativeReply(nullptr); }), true);

// Handlers and callbacks belong to one run.
const bool kCallbacksResetRegistered = (engine::Runtime::RegisterStaticReset([] {
                                            KQUtils::SetActionCallback(nullptr);
                                            KQUtils::OnInterstitialStart.Clear();
                                            KQUtils::OnInterstitialStop.Clear();
                                            KQUtils::OnInterstitialFail.Clear();
                                            KQUtils::OnBannerShow.Clear();
                                            KQUtils::OnBannerHide.Clear();
                                            KQUtils::OnMoreGameShow.Clear();
                                            KQUtils::OnMoreGameHide.Clear();
                                            KQUtils::interstitialSource.clear();
                                        }),
                                        true);

// A field of the message: 0 when empty, else a signed 32-bit decimal number
// (white space around it and a sign allowed); nullopt when it is not one.
std::optional<int> ParseField(const std::string& field) {
    std::size_t b = 0, e = field.size();
    while (b < e && std::isspace(static_cast<unsigned char>(field[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(field[e - 1]))) --e;
    if (b == e) return field.empty() ? std::optional<int>(0) : std::nullopt;
    try {
        std::size_t used = 0;
        const long long v = std::stoll(field.substr(b, e - b), &used, 10);
        if (used != e - b || v < INT32_MIN || v > INT32_MAX) return std::nullopt;
        return static_cast<int>(v);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void RaiseIfHandled(engine::Event<>& event) {
    if (event) event.Invoke();
}

}  // namespace

void KQUtils::SetActionCallback(OnActionCallbackDelegate callback) { sActionCallback = std::move(callback); }

void KQUtils::Native_Callback(const std::string& param) {
    static const std::string kSeparator = "#$#";
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = param.find(kSeparator, start);
        if (at == std::string::npos) {
            fields.push_back(param.substr(start));
            break;
        }
        fields.push_back(param.substr(start, at - start));
        start = at + kSeparator.size();
    }
    if (fields.size() != 3) return;
    const auto tag = ParseField(fields[0]);
    const auto action = ParseField(fields[2]);
    if (!tag || !action) {
        engine::Debug::LogWarning("Native_Callback: malformed message: " + param);
        return;
    }
    if (HandleActionCallback(*tag, fields[1], *action)) return;
    if (sActionCallback) sActionCallback(*tag, fields[1]);
}

bool KQUtils::HandleActionCallback(int /*tag*/, const std::string& value, int action) {
    switch (action) {
        case _ACTION_VOID_CALLBACK_MOREGAME_SHOW:
        case _ACTION_VOID_CALLBACK_MOREGAME_CLOSE:
        case _ACTION_VOID_CALLBACK_MOREGAME_SELECTED:
            if (KQApplication* root = KQApplication::AppInstance())
                root->OnMoreGameEvent(static_cast<KQApplication::MoreGameEvent>(action - _ACTION_VOID_CALLBACK_MOREGAME_SHOW));
            return true;
        case _ACTION_VOID_CALLBACK_INTERSTITIAL_START:
            KQSound2D::SetAdSilence(true);
            interstitialSource = value;
            RaiseIfHandled(OnInterstitialStart);
            return true;
        case _ACTION_VOID_CALLBACK_INTERSTITIAL_STOP:
            KQSound2D::SetAdSilence(false);  // the volume comes back unless Mute
            interstitialSource = value;
            RaiseIfHandled(OnInterstitialStop);
            return true;
        case _ACTION_VOID_CALLBACK_INTERSTITIAL_FAIL:
            RaiseIfHandled(OnInterstitialFail);
            return true;
        case _ACTION_VOID_CALLBACK_BANNER_START:
            RaiseIfHandled(OnBannerShow);
            return true;
        case _ACTION_VOID_CALLBACK_BANNER_STOP:
            engine::Debug::Log("OnBannerHide!!!!");
            if (OnBannerHide) {
                engine::Debug::Log("OnBannerHide not null!!!!");
                OnBannerHide.Invoke();
            }
            return true;
        default:
            return false;
    }
}

void KQUtils::InvokeMoreGameEvent(bool isShow) { RaiseIfHandled(isShow ? OnMoreGameShow : OnMoreGameHide); }

void KQUtils::LateUpdate() { LateUpdateAppendWatermark(); }

void KQUtils::SetNativeReply(NativeReply reply) {
    sNativeReply = std::move(reply);
    // A new native side: what the old one answered is not kept.
    sChannelName.reset();
}

std::optional<std::string> KQUtils::CallNativeReply(const std::string& nativeClass, const std::string& method,
                                                    int action, const std::string& param) {
    if (sNativeReply) return sNativeReply(nativeClass, method, action, param);
    return DesktopReply(nativeClass, action);
}

std::string KQUtils::CallAction_Retstr(int actiontype, const std::string& param) {
    return CallNativeReply(kNativeClass, kMethodRetString, actiontype, param).value_or(std::string());
}

std::string KQUtils::GetChannelName() {
    if (!sChannelName)
        sChannelName = CallNativeReply(kNativeClass, kMethodRetString, _ACTION_RETSTR_GET_VESKO_CHANNEL_NAME, "");
    if (sChannelName && sChannelName->empty()) sChannelName = "unknown";
    return sChannelName.value_or(std::string());
}

std::string KQUtils::GetAppBundleID() { return CallAction_Retstr(_ACTION_RETSTR_GET_ANDROID_PACKAGENAME, ""); }
