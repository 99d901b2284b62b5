/*
 * Asks the native channel class which features this channel allows, how wide the notch is and
 * which language to use. A query sends an action number and reads a text reply; the yes/no queries
 * go on through CallAction_RetBool, while the width and the language interpret the text
 * themselves. The more-games switch is the exception and is read from the promotion manager.
 */
#include "native/KQChannelUtils.h"

#include <charconv>

#include "engine/core/GameObject.h"
#include "native/KQUtils.h"
#include "promotion/PromoteManager.h"

namespace VESKO {

std::string KQChannelUtils::CallAction_RetStr(int actiontype, const std::string& param) {
    // A missing reply becomes "", which the callers take as no, as width 0, or as no language
    // choice.
    return KQUtils::CallNativeReply(kNativeClass, kMethodRetString, actiontype, param).value_or(std::string());
}

bool KQChannelUtils::CallAction_RetBool(int actiontype, const std::string&) {
    return CallAction_RetStr(actiontype, "") == KQUtils::ACTION_RESULT_YES;
}

bool KQChannelUtils::IsAllowInfo() { return CallAction_RetBool(ACTION_RETURN_STR_IS_ALLOW_INFO, ""); }
bool KQChannelUtils::IsAllowLikeUs() { return CallAction_RetBool(ACTION_RETURN_STR_IS_ALLOW_LIKEUS, ""); }
bool KQChannelUtils::IsAllowContactUs() { return CallAction_RetBool(ACTION_RETURN_STR_IS_ALLOW_CONTACTUS, ""); }
bool KQChannelUtils::IsAllowRateUs() { return CallAction_RetBool(ACTION_RETURN_STR_IS_ALLOW_RATEUS, ""); }
bool KQChannelUtils::IsAllowReadBtn() { return CallAction_RetBool(ACTION_RETURN_STR_IS_ALLOW_READ_BTN, ""); }
bool KQChannelUtils::IsAllowMoreGame() {
    // A question: it does not start the service when nothing has yet.
    const auto* promote = engine::GameObject::FindObjectOfType<MoreGame::PromoteManager>();
    // With no manager in the scene the answer is false.
    return promote && promote->isMoreGameEnabled();
}
bool KQChannelUtils::IsAllowForParent() { return CallAction_RetBool(ACTION_RETURN_STR_IS_ALLOW_FORPARENT, ""); }
bool KQChannelUtils::IsAllItemCanGetFreeUnlock() {
    return CallAction_RetBool(ACTION_RETURN_STR_IS_ALL_ITEM_CAN_GETFREE_UNLOCK, "");
}
bool KQChannelUtils::IsEnableGetFreeUnlockGame() {
    return CallAction_RetBool(ACTION_RETURN_STR_IS_ENABLE_GETFREE_UNLOCK_GAME, "");
}
bool KQChannelUtils::IsForceGetFreeItem() { return CallAction_RetBool(ACTION_RETURN_STR_IS_FORCE_GETFREE_ITEM, ""); }
bool KQChannelUtils::IsNotchScreen() { return CallAction_RetBool(ACTION_RETURN_STR_IS_NOTCHSCREEN, ""); }

int KQChannelUtils::GetNotchWidth() {
    const std::string reply = CallAction_RetStr(ACTION_RETURN_STR_GET_NOTCH_WIDTH, "");
    int v = 0;
    const char* b = reply.data();
    const char* e = b + reply.size();
    // from_chars does not accept a leading plus sign, so it is stepped over here.
    if (b != e && *b == '+') ++b;
    const auto [ptr, ec] = std::from_chars(b, e, v, 10);
    // The whole reply must be digits after an optional sign: "+80" gives 80, while "80px", "" and
    // a number too large for int give 0.
    return ec == std::errc() && ptr == e && b != e ? v : 0;
}

engine::SystemLanguage KQChannelUtils::GetLanguageByChannel() {
    using engine::SystemLanguage;
    const std::string reply = CallAction_RetStr(ACTION_RETURN_STR_GET_SYSTEM_LANGUAGE, "");
    if (reply == "chinese") return SystemLanguage::Chinese;
    if (reply == "english") return SystemLanguage::English;
    // The comparisons above are case-sensitive, so a reply of "Chinese" also ends up here. With
    // the system set to ChineseTraditional the result is Chinese; with French it is English.
    switch (engine::Application::systemLanguage()) {
        case SystemLanguage::Chinese:
        case SystemLanguage::ChineseSimplified:
        case SystemLanguage::ChineseTraditional:
            return SystemLanguage::Chinese;
        default:
            return SystemLanguage::English;
    }
}

}  // namespace VESKO
