#include "native/KQUtils.h"

#include <utility>

#include "engine/app/Application.h"
#include "engine/core/Runtime.h"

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

}  // namespace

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
