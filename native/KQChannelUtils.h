#pragma once
// Per-channel switches, answered by the native channel class.
#include <string>

#include "engine/app/Application.h"

namespace VESKO {

class KQChannelUtils {
public:
    static constexpr const char* kNativeClass = "com.vesko.jni.ChannelUtils";
    static constexpr const char* kMethodRetString = "android_call_action_return_string";

    static constexpr int ACTION_RETURN_STR_IS_ALLOW_INFO = 1101;
    static constexpr int ACTION_RETURN_STR_IS_ALLOW_LIKEUS = 1102;
    static constexpr int ACTION_RETURN_STR_IS_ALLOW_CONTACTUS = 1103;
    static constexpr int ACTION_RETURN_STR_IS_ALLOW_RATEUS = 1104;
    static constexpr int ACTION_RETURN_STR_IS_ALLOW_READ_BTN = 1106;
    // Declared; never sent (IsAllowMoreGame asks the promotion service).
    static constexpr int ACTION_RETURN_STR_IS_ALLOW_MOREGAME = 1107;
    static constexpr int ACTION_RETURN_STR_IS_ALLOW_FORPARENT = 1108;
    static constexpr int ACTION_RETURN_STR_IS_ALL_ITEM_CAN_GETFREE_UNLOCK = 1301;
    static constexpr int ACTION_RETURN_STR_IS_ENABLE_GETFREE_UNLOCK_GAME = 1302;
    static constexpr int ACTION_RETURN_STR_IS_FORCE_GETFREE_ITEM = 1303;
    static constexpr int ACTION_RETURN_STR_GET_SYSTEM_LANGUAGE = 1402;
    static constexpr int ACTION_RETURN_STR_IS_NOTCHSCREEN = 1501;
    static constexpr int ACTION_RETURN_STR_GET_NOTCH_WIDTH = 1502;

    // The channel class's reply to the action ("" when it gives none).
    static std::string CallAction_RetStr(int actiontype, const std::string& param);
    // Sends the action with "" (param is not sent); true only for "Y".
    static bool CallAction_RetBool(int actiontype, const std::string& param);

    static bool IsAllowInfo();
    static bool IsAllowLikeUs();
    static bool IsAllowContactUs();
    static bool IsAllowRateUs();
    static bool IsAllowReadBtn();
    // The promotion service's more-games entry list is fetched and not empty.
    static bool IsAllowMoreGame();
    static bool IsAllowForParent();
    static bool IsAllItemCanGetFreeUnlock();
    static bool IsEnableGetFreeUnlockGame();
    static bool IsForceGetFreeItem();
    static bool IsNotchScreen();
    // The reply as a decimal integer; 0 when it does not parse.
    static int GetNotchWidth();

    // The channel's language: the reply "chinese" or "english" (exactly);
    // any other reply lets the system language decide (any Chinese is
    // Chinese, everything else English). Always Chinese or English.
    static engine::SystemLanguage GetLanguageByChannel();
};

}  // namespace VESKO
