/*
 * Pairs each bundle error with a fixed integer and a printable name, and builds log text from the
 * two. The enum holds the numbers, the VELOR_ENUM_NAMES table maps them to names, and ErrorText
 * looks a code up in that table before adding the message. Enum and table are separate
 * hand-written lists, so a new code has to go into both.
 */
#pragma once
// Error codes of the bundle managers and downloaders. Some are declared for
// scripts and stored data and never raised here; every one keeps its value.
#include <cstdint>
#include <string>

#include "engine/core/EnumNames.h"

namespace AssetBundleBrowser::AssetBundlePacker {

// Values are written out and leave gaps between groups, so a code added to one group does not
// shift the numbers of another.
enum class emErrorCode : std::int32_t {
    None = 0,
    ParameterError = 1,
    TimeOut = 2,
    PreprocessError = 3,
    LoadMainManifestFailed = 101,
    LoadResourcesManiFestFailed = 102,
    LoadResourcesPackagesFailed = 103,
    LoadNewMainManifestFailed = 104,
    LoadNewResourcesManiFestFailed = 105,
    NotFindAssetBundle = 201,
    InvalidURL = 1001,
    ServerNoResponse = 1002,
    DownloadFailed = 1003,
    DownloadMainConfigFileFailed = 1004,
    DownloadAssetBundleFailed = 1005,
    InvalidPackageName = 2001,
};
// Each string repeats its enumerator letter for letter, unusual spellings included, and is what
// ErrorText prints.
VELOR_ENUM_NAMES(emErrorCode, "AssetBundleBrowser.AssetBundlePacker.emErrorCode", {"None", emErrorCode::None},
                 {"ParameterError", emErrorCode::ParameterError}, {"TimeOut", emErrorCode::TimeOut},
                 {"PreprocessError", emErrorCode::PreprocessError},
                 {"LoadMainManifestFailed", emErrorCode::LoadMainManifestFailed},
                 {"LoadResourcesManiFestFailed", emErrorCode::LoadResourcesManiFestFailed},
                 {"LoadResourcesPackagesFailed", emErrorCode::LoadResourcesPackagesFailed},
                 {"LoadNewMainManifestFailed", emErrorCode::LoadNewMainManifestFailed},
                 {"LoadNewResourcesManiFestFailed", emErrorCode::LoadNewResourcesManiFestFailed},
                 {"NotFindAssetBundle", emErrorCode::NotFindAssetBundle}, {"InvalidURL", emErrorCode::InvalidURL},
                 {"ServerNoResponse", emErrorCode::ServerNoResponse},
                 {"DownloadFailed", emErrorCode::DownloadFailed},
                 {"DownloadMainConfigFileFailed", emErrorCode::DownloadMainConfigFileFailed},
                 {"DownloadAssetBundleFailed", emErrorCode::DownloadAssetBundleFailed},
                 {"InvalidPackageName", emErrorCode::InvalidPackageName})

// The logged form of an error: the code's name, then " - " and the message.
inline std::string ErrorText(emErrorCode code, const std::string& message) {
    // The name goes into a string of its own so that the message can be appended to it.
    std::string text(engine::EnumNamesOf<emErrorCode>().NameOf(static_cast<std::int64_t>(code)));
    // DownloadFailed with "disk full" gives "DownloadFailed - disk full"; an empty message gives
    // just "DownloadFailed", with no dangling separator.
    if (!message.empty()) text += " - " + message;
    return text;
}

}  // namespace AssetBundleBrowser::AssetBundlePacker
