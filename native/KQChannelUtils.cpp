#include "native/KQChannelUtils.h"

#include "native/KQUtils.h"

namespace VESKO {

std::string KQChannelUtils::CallAction_RetStr(int actiontype, const std::string& param) {
    return KQUtils::CallNativeReply(kNativeClass, kMethodRetString, actiontype, param).value_or(std::string());
}

engine::SystemLanguage KQChannelUtils::GetLanguageByChannel() {
    using engine::SystemLanguage;
    const std::string reply = CallAction_RetStr(ACTION_RETURN_STR_GET_SYSTEM_LANGUAGE, "");
    if (reply == "chinese") return SystemLanguage::Chinese;
    if (reply == "english") return SystemLanguage::English;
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
