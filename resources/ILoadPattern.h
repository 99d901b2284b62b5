#pragma once
// Where the resource and scene loaders look: bundles, the built-in content,
// both, or nothing.
#include "engine/core/EnumNames.h"

namespace AssetBundleBrowser::AssetBundlePacker {

enum class LoadPatternEnum { AssetBundle = 0, Original = 1, StreamingAssets = 2, All = 3 };
VELOR_ENUM_NAMES(LoadPatternEnum, "AssetBundleBrowser.AssetBundlePacker.LoadPatternEnum",
                 {"AssetBundle", LoadPatternEnum::AssetBundle}, {"Original", LoadPatternEnum::Original},
                 {"StreamingAssets", LoadPatternEnum::StreamingAssets}, {"All", LoadPatternEnum::All})

class ILoadPattern {
public:
    virtual ~ILoadPattern() = default;
    virtual LoadPatternEnum ResourcesLoadPatternEnum() const = 0;
    virtual LoadPatternEnum SceneLoadPatternEnum() const = 0;
};

// Bundles only: what the boot installs outside the editor.
class AssetBundleLoadPattern final : public ILoadPattern {
public:
    LoadPatternEnum ResourcesLoadPatternEnum() const override { return LoadPatternEnum::AssetBundle; }
    LoadPatternEnum SceneLoadPatternEnum() const override { return LoadPatternEnum::AssetBundle; }
};

// Bundles, then the built-in content: the loaders' start value.
class DefaultLoadPattern final : public ILoadPattern {
public:
    LoadPatternEnum ResourcesLoadPatternEnum() const override { return LoadPatternEnum::All; }
    LoadPatternEnum SceneLoadPatternEnum() const override { return LoadPatternEnum::All; }
};

}  // namespace AssetBundleBrowser::AssetBundlePacker

namespace AssetBundleBrowser::AssetBundlePacker {

// Built-in resources and the engine's scene list only.
class OriginalResourcesLoadPattern final : public ILoadPattern {
public:
    LoadPatternEnum ResourcesLoadPatternEnum() const override { return LoadPatternEnum::Original; }
    LoadPatternEnum SceneLoadPatternEnum() const override { return LoadPatternEnum::Original; }
};

// No resource source answers; scenes from everywhere.
class StreamingResourcesLoadPattern final : public ILoadPattern {
public:
    LoadPatternEnum ResourcesLoadPatternEnum() const override { return LoadPatternEnum::StreamingAssets; }
    LoadPatternEnum SceneLoadPatternEnum() const override { return LoadPatternEnum::All; }
};

}  // namespace AssetBundleBrowser::AssetBundlePacker
