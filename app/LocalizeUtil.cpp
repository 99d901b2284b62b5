/*
 * Works out the language name on first request and keeps it in a static string, where the empty
 * string means "not worked out yet". GetLanguage and IsChinese both go through SetLanuage when it
 * is empty. A later change to the settings' Language is not seen until SetLanuage runs again or a
 * runtime reset clears the string.
 */
#include "app/LocalizeUtil.h"

#include "app/SettingReader.h"
#include "engine/app/Application.h"
#include "engine/core/EnumNames.h"
#include "engine/core/Runtime.h"
#include "native/KQChannelUtils.h"

std::string LocalizeUtil::currentLanguage;

namespace {

const bool kResetRegistered = (engine::Runtime::RegisterStaticReset([] { LocalizeUtil::currentLanguage.clear(); }), true);

// Lowers A to Z by hand, so the result does not depend on the C locale.
std::string LowerName(engine::SystemLanguage language) {
    std::string name(engine::EnumNamesOf<engine::SystemLanguage>().NameOf(static_cast<std::int64_t>(language)));
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return name;
}

}  // namespace

void LocalizeUtil::SetLanuage() {
    using engine::RuntimePlatform;
    using engine::SystemLanguage;
    SettingAsset* settings = SettingReader::ScriptableObject();
    if (settings && !engine::Application::isEditor()) {
        if (engine::Application::platform() == RuntimePlatform::IPhonePlayer) {
            SystemLanguage device = engine::Application::systemLanguage();
            // Both variants are folded into one value because IsChinese compares with the single
            // name "chinese".
            if (device == SystemLanguage::ChineseSimplified || device == SystemLanguage::ChineseTraditional)
                device = SystemLanguage::Chinese;
            settings->Language = device;
        } else if (engine::Application::platform() == RuntimePlatform::Android) {
            settings->Language = VESKO::KQChannelUtils::GetLanguageByChannel();
        }
    }
    // Without a settings asset (already logged) the new asset's language stands.
    currentLanguage = LowerName(settings ? settings->Language : SettingAsset::kDefaultLanguage);
}

std::string LocalizeUtil::GetLanguage() {
    if (currentLanguage.empty()) SetLanuage();
    return currentLanguage;
}

bool LocalizeUtil::IsChinese() {
    if (currentLanguage.empty()) SetLanuage();
    return currentLanguage == "chinese";
}
