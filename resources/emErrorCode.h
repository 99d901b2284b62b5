#pragma once
// Error codes of the bundle managers and downloaders.
#include <cstdint>

#include "engine/core/EnumNames.h"

namespace AssetBundleBrowser::AssetBundlePacker {

enum class emErrorCode : std::int32_t {
    None = 0,
    ParameterError = 1,
    TimeOut = 2,
    PreprocessError = 3,
    LoadMainManifestFailed = 101,
    LoadResourcesManiFestFailed = 102,
    LoadResourcesPackagesFailed = 103,
};
VELOR_ENUM_NAMES(emErrorCode, "AssetBundleBrowser.AssetBundlePacker.emErrorCode", {"None", emErrorCode::None},
                 {"ParameterError", emErrorCode::ParameterError}, {"TimeOut", emErrorCode::TimeOut},
                 {"PreprocessError", emErrorCode::PreprocessError},
                 {"LoadMainManifestFailed", emErrorCode::LoadMainManifestFailed},
                 {"LoadResourcesManiFestFailed", emErrorCode::LoadResourcesManiFestFailed},
                 {"LoadResourcesPackagesFailed", emErrorCode::LoadResourcesPackagesFailed})

}  // namespace AssetBundleBrowser::AssetBundlePacker
