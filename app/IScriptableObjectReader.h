#pragma once
// Loads a settings-like data asset once from the built-in resources. A
// sub-game build may ship its own asset under a second name, which wins.
//
//   class SettingReader : public IScriptableObjectReader<SettingReader, SettingAsset> { ... };
//   SettingAsset* s = SettingReader::ScriptableObject();   // null when neither is shipped
//
// A found asset is kept for the rest of the run (until the runtime ends);
// when none was found, the next access tries both names again and logs the
// error again.
#include <string>

#include "engine/assets/Resources.h"
#include "engine/core/Asset.h"
#include "engine/core/Runtime.h"
#include "engine/log/Debug.h"

template <typename READER_T, typename ASSET_T>
class IScriptableObjectReader {
public:
    virtual ~IScriptableObjectReader() = default;

    virtual std::string ScriptableObjectAssetNameInResources() const = 0;
    virtual std::string SubGameScriptableObjectAssetNameInResources() const = 0;

    static ASSET_T* ScriptableObject() {
        RegisterReset();
        if (!s_asset) s_asset = Load(s_reader.SubGameScriptableObjectAssetNameInResources());
        if (!s_asset) {
            const std::string name = s_reader.ScriptableObjectAssetNameInResources();
            s_asset = Load(name);
            if (!s_asset) engine::Debug::LogError("Resources 资源目录中无法找到 配置文件 -> " + name);
        }
        return s_asset.get();
    }

private:
    static engine::Ref<ASSET_T> Load(const std::string& name) {
        engine::Ref<engine::Asset> found = engine::Resources::Load(name, std::string(ASSET_T::kTypeName));
        return engine::Ref<ASSET_T>(dynamic_cast<ASSET_T*>(found.get()));
    }
    static void RegisterReset() {
        if (resetRegistered) return;
        resetRegistered = true;
        engine::Runtime::RegisterStaticReset([] { s_asset = nullptr; });
    }

    static inline const READER_T s_reader{};
    static inline engine::Ref<ASSET_T> s_asset;
    static inline bool resetRegistered = false;
};
