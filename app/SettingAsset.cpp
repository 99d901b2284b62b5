/*
 * Ties the field names used in asset documents to the members of the settings types, and joins
 * some of those settings into a build address and a publication notice. The tables hold member
 * pointers, not values, so they describe the type and not one loaded object.
 */
#include "app/SettingAsset.h"

#include "engine/core/FieldTable.h"

VELOR_DATA_ASSET(SettingAsset)

void keyValuePair::DeclareFields(engine::FieldTable<keyValuePair>& f) {
    f.Add("key", &keyValuePair::key);
    f.Add("value", &keyValuePair::value);
}

// The quoted names are what documents use, so they must keep their exact spelling even if a member
// is renamed. A new setting needs a row here as well as its member.
void SettingAsset::DeclareFields(engine::FieldTable<engine::DataAsset>& f) {
    f.Add("Language", &SettingAsset::Language);
    f.Add("isSingleGameApp", &SettingAsset::isSingleGameApp);
    f.Add("isLoadFromAssetBundle", &SettingAsset::isLoadFromAssetBundle);
    f.Add("GameName", &SettingAsset::GameName);
    f.Add("MainAppName", &SettingAsset::MainAppName);
    f.Add("isUseProductionServerInDebug", &SettingAsset::isUseProductionServerInDebug);
    f.Add("nativeInstallGame", &SettingAsset::nativeInstallGame);
    f.Add("IsNeedHotFix", &SettingAsset::IsNeedHotFix);
    f.Add("IsRealtimeHotFix", &SettingAsset::IsRealtimeHotFix);
    f.Add("IsStaging", &SettingAsset::IsStaging);
    f.Add("IsEducationalApp", &SettingAsset::IsEducationalApp);
    f.Add("IsUsingServer", &SettingAsset::IsUsingServer);
    f.Add("IsClearCache", &SettingAsset::IsClearCache);
    // Each element is a record with its own key and value, declared by keyValuePair above.
    f.Add("PromoteGames", &SettingAsset::PromoteGames);
    f.Add("IsLogEnabled", &SettingAsset::IsLogEnabled);
    // Documents list these positions by name, such as "LeftTop".
    f.Add("CommandPostions", &SettingAsset::CommandPostions);
    f.Add("IsParentControlEnable", &SettingAsset::IsParentControlEnable);
    f.Add("showHealthNotice", &SettingAsset::showHealthNotice);
    f.Add("showVeskoGameCode", &SettingAsset::showVeskoGameCode);
    f.Add("code1", &SettingAsset::code1);
    f.Add("code2", &SettingAsset::code2);
    f.Add("code3", &SettingAsset::code3);
    f.Add("code4", &SettingAsset::code4);
    f.Add("code5", &SettingAsset::code5);
    f.Add("code6", &SettingAsset::code6);
    f.Add("BaseUrl", &SettingAsset::BaseUrl);
    f.Add("RootFolder", &SettingAsset::RootFolder);
    f.Add("BuildTime", &SettingAsset::BuildTime);
    f.Add("AdIds", &SettingAsset::AdIds);
    f.Add("RemoteConsolePort", &SettingAsset::RemoteConsolePort);
}

// "host", "games" and "7" give "host/games/7/". The slashes are added whatever the parts contain,
// so a BaseUrl ending in one would yield two in a row.
std::string SettingAsset::GetBaseUrl() const { return BaseUrl + "/" + RootFolder + "/" + BuildTime + "/"; }

// The numbers in the names do not follow the printed order. The separators are fixed, so an empty
// part still leaves its space.
std::string SettingAsset::GetCopyRightString() const {
    return code6 + " " + code3 + " " + code2 + "\n" + code1 + " " + code4 + " " + code5;
}
