/*
 * Registers KQUtils for Lua as a static class: name queries, native callback entry points and
 * events for interstitials, banners and the more-game page. The capture and file members are
 * attached to this same class by a separate binding that extends it.
 */
#include "native/KQUtils.h"
#include "engine/lua/Binder.h"

VELOR_LUA_BINDINGS(KQUtils) {
    using namespace engine::lua;
    using K = KQUtils;
    // Events are bound by the address of the static event object, so scripts and C++ share one
    // object for each. interstitialSource has a getter only, so scripts can read it but not assign
    // it.
    Class<KQUtils>("KQUtils")
        .StaticProperty("_ACTION_RETSTR_GET_ANDROID_PACKAGENAME", [] { return K::_ACTION_RETSTR_GET_ANDROID_PACKAGENAME; })
        .StaticProperty("_ACTION_RETSTR_GET_VESKO_CHANNEL_NAME", [] { return K::_ACTION_RETSTR_GET_VESKO_CHANNEL_NAME; })
        .Static("CallAction_Retstr", &K::CallAction_Retstr)
        .Static("GetChannelName", &K::GetChannelName)
        .Static("GetAppBundleID", &K::GetAppBundleID)
        .Static("Native_Callback", &K::Native_Callback)
        .Static("InvokeMoreGameEvent", &K::InvokeMoreGameEvent)
        .Static("LateUpdate", &K::LateUpdate)
        .StaticEvent("OnInterstitialStart", &K::OnInterstitialStart)
        .StaticEvent("OnInterstitialStop", &K::OnInterstitialStop)
        .StaticEvent("OnInterstitialFail", &K::OnInterstitialFail)
        .StaticEvent("OnBannerShow", &K::OnBannerShow)
        .StaticEvent("OnBannerHide", &K::OnBannerHide)
        .StaticEvent("OnMoreGameShow", &K::OnMoreGameShow)
        .StaticEvent("OnMoreGameHide", &K::OnMoreGameHide)
        .StaticProperty("interstitialSource", [] { return K::interstitialSource; });
}
