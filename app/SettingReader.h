#pragma once
// The reader of the build's settings asset: "SubGameSettingAsset" when the
// build ships one, else "SettingAsset".
//
//   if (SettingAsset* s = SettingReader::ScriptableObject()) ... s->IsLogEnabled ...
#include <string>

#include "app/IScriptableObjectReader.h"
#include "app/SettingAsset.h"

class SettingReader : public IScriptableObjectReader<SettingReader, SettingAsset> {
public:
    std::string ScriptableObjectAssetNameInResources() const override { return "SettingAsset"; }
    std::string SubGameScriptableObjectAssetNameInResources() const override { return "SubGameSettingAsset"; }
};
