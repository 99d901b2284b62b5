#pragma once
// The main bridge to the phone's native layer: an integer action code and
// one text parameter sent to a static method of a native class, optionally
// answered by a text.
//
// On the desktop the native layer is a stand-in: a reply hook answers the
// reply-type calls (tests set it to script the native side); without one,
// every action answers "" except the package name, which answers the
// application's identifier.
#include <functional>
#include <optional>
#include <string>

#include "engine/core/Event.h"

class KQUtils {
public:
    // The main native class and its reply-type method.
    static constexpr const char* kNativeClass = "kq.utils.VKLibraryAndroidVelor";
    static constexpr const char* kMethodRetString = "android_callaction_retstring";

    static constexpr int _ACTION_RETSTR_GET_ANDROID_PACKAGENAME = 73;
    static constexpr int _ACTION_RETSTR_GET_VESKO_CHANNEL_NAME = 126;

    // Sends the action to the main native class and returns its reply
    // unchanged ("" when the native layer gives none).
    static std::string CallAction_Retstr(int actiontype, const std::string& param);

    // The distribution channel name: asked once per run and kept; "unknown"
    // when the native layer answers "". An absent reply is not kept, so the
    // next call asks again.
    static std::string GetChannelName();
    // The application's package id, asked on every call.
    static std::string GetAppBundleID();

    static constexpr int _ACTION_VOID_CALLBACK_INTERSTITIAL_START = 119;
    static constexpr int _ACTION_VOID_CALLBACK_INTERSTITIAL_STOP = 120;
    static constexpr int _ACTION_VOID_CALLBACK_INTERSTITIAL_FAIL = 121;
    static constexpr int _ACTION_VOID_CALLBACK_BANNER_START = 153;
    static constexpr int _ACTION_VOID_CALLBACK_BANNER_STOP = 154;
    static constexpr int _ACTION_VOID_CALLBACK_MOREGAME_SHOW = 68;
    static constexpr int _ACTION_VOID_CALLBACK_MOREGAME_CLOSE = 69;
    static constexpr int _ACTION_VOID_CALLBACK_MOREGAME_SELECTED = 70;

    // One returning message of the native layer, "tag#$#value#$#action"
    // (empty numbers read 0); anything but three fields is ignored. Known
    // actions go to the dispatcher; the rest to the pending request
    // callback, when one is stored.
    static void Native_Callback(const std::string& param);
    // The dispatcher; true when it consumed the action.
    static bool HandleActionCallback(int tag, const std::string& value, int action);

    // The one pending request callback (tag, value).
    using OnActionCallbackDelegate = std::function<void(int callbackTag, const std::string& callbackValue)>;
    static void SetActionCallback(OnActionCallbackDelegate callback);

    // Raises OnMoreGameShow when isShow, else OnMoreGameHide.
    static void InvokeMoreGameEvent(bool isShow);

    // The application root's late-frame step (work left for the end of a
    // frame, such as a pending screenshot watermark).
    static void LateUpdate();

    // Events of the native ad layer, raised by the dispatcher.
    static inline engine::Event<> OnInterstitialStart;
    static inline engine::Event<> OnInterstitialStop;
    static inline engine::Event<> OnInterstitialFail;
    static inline engine::Event<> OnBannerShow;
    static inline engine::Event<> OnBannerHide;
    static inline engine::Event<> OnMoreGameShow;
    static inline engine::Event<> OnMoreGameHide;
    // What the last interstitial callback named as its source.
    static inline std::string interstitialSource;

    // The native layer's answer to (class, method, action, param); nullopt
    // for no answer at all.
    using NativeReply = std::function<std::optional<std::string>(
        const std::string& nativeClass, const std::string& method, int action, const std::string& param)>;
    // Replaces the desktop stand-in's answers; null restores them. Reset
    // with every runtime.
    static void SetNativeReply(NativeReply reply);
    // One synchronous reply-type call into the native layer.
    static std::optional<std::string> CallNativeReply(const std::string& nativeClass, const std::string& method,
                                                      int action, const std::string& param);

private:
    static inline OnActionCallbackDelegate sActionCallback;
    static NativeReply sNativeReply;
    static std::optional<std::string> sChannelName;
};
