#pragma once
// The settings of one build: a data asset shipped among the built-in
// resources ("SettingAsset", or "SubGameSettingAsset" for a sub-game build),
// read through SettingReader. Writes change the loaded object in memory only.
//
//   {"type": "SettingAsset", "fields": {"IsLogEnabled": true, "GameName": "Paint",
//    "PromoteGames": [{"key": "google_paint", "value": "market://..."}],
//    "CommandPostions": ["LeftTop", "RightTop"]}}
//
// The defaults below are those of a new asset.
#include <string>
#include <string_view>
#include <vector>

#include "app/RuntimeDebug.h"
#include "engine/app/Application.h"
#include "engine/assets/ObjectDocument.h"

// One named text: a promoted game (key, store address).
struct keyValuePair {
    std::string key;
    std::string value;

    static void DeclareFields(engine::FieldTable<keyValuePair>& f);
    friend bool operator==(const keyValuePair&, const keyValuePair&) = default;
};

class SettingAsset : public engine::DataAsset {
public:
    static constexpr std::string_view kTypeName = "SettingAsset";

    static constexpr engine::SystemLanguage kDefaultLanguage = engine::SystemLanguage::English;

    // The build's language; LocalizeUtil overwrites it in memory.
    engine::SystemLanguage Language = kDefaultLanguage;
    bool isSingleGameApp = false;
    bool isLoadFromAssetBundle = false;
    std::string GameName = "GameTemplate";
    std::string MainAppName = "mintcraft";
    bool isUseProductionServerInDebug = false;
    std::vector<std::string> nativeInstallGame;
    bool IsNeedHotFix = true;
    bool IsRealtimeHotFix = false;
    bool IsStaging = true;
    bool IsEducationalApp = false;
    bool IsUsingServer = false;
    bool IsClearCache = false;
    std::vector<keyValuePair> PromoteGames;
    bool IsLogEnabled = false;
    // The tap sequence of the hidden logging switch.
    std::vector<RuntimeDebug::CommandPosEnum> CommandPostions;
    bool IsParentControlEnable = false;
    bool showHealthNotice = false;
    bool showVeskoGameCode = false;
    // Publication notice lines.
    std::string code1 = "新广出审【0000】9999号";
    std::string code2 = "ISBN 999-9-999-9999-9";
    std::string code3 = "游戏著作权人:维斯科互动娱乐有限公司";
    std::string code4 = "出版服务单位:维斯科出版服务有限公司";
    std::string code5 = "川网文〔999〕999-999号";
    std::string code6 = "文网游备字〔999〕Ｍ-CSG 999号";
    // The build address: BaseUrl/RootFolder/BuildTime/.
    std::string BaseUrl;
    std::string RootFolder;
    std::string BuildTime;
    std::vector<std::string> AdIds;
    // The loopback port the developer remote console listens on once its
    // hidden switch turns it on.
    int RemoteConsolePort = 55055;

    // BaseUrl + "/" + RootFolder + "/" + BuildTime + "/".
    std::string GetBaseUrl() const;
    // The publication notice in two lines: code6 code3 code2, then code1
    // code4 code5, each line's parts joined by one space.
    std::string GetCopyRightString() const;

    static void DeclareFields(engine::FieldTable<engine::DataAsset>& f);
};
