#pragma once
// Per-channel switches, answered by the native channel class.
#include <string>

#include "engine/app/Application.h"

namespace VESKO {

class KQChannelUtils {
public:
    static constexpr const char* kNativeClass = "com.vesko.jni.ChannelUtils";
    static constexpr const char* kMethodRetString = "android_call_action_return_string";

    static constexpr int ACTION_RETURN_STR_GET_SYSTEM_LANGUAGE = 1402;

    // The channel class's reply to the action ("" when it gives none).
    static std::string CallAction_RetStr(int actiontype, const std::string& param);

    // The channel's language: the reply "chinese" or "english" (exactly);
    // any other reply lets the system language decide (any Chinese is
    // Chinese, everything else English). Always Chinese or English.
    static engine::SystemLanguage GetLanguageByChannel();
};

}  // namespace VESKO
