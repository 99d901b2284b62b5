#pragma once
// Names shared by the bundle reader (AssetBundle) and the pack tool's writer.
// The format itself is described in docs/formats.md.
#include <cstdint>
#include <string>
#include <string_view>

namespace engine::bundle {

// A bundle file is a zip archive, its entries deflated or stored (bundles
// downloaded as an LZMA copy store them). Its first entry is the index:
inline constexpr std::string_view kIndexEntry = "velor-bundle.json";
inline constexpr std::string_view kFormatName = "velor-bundle";
inline constexpr int kFormatVersion = 1;
// The most one entry may hold once unpacked. A reader also refuses an entry
// that claims more than its archive's bytes could give: a stored entry is
// as large as its data, a deflated one at most kMaxDeflateRatio times it.
inline constexpr std::uint64_t kMaxEntrySize = std::uint64_t{256} << 20;  // 256 MiB
inline constexpr std::uint64_t kMaxDeflateRatio = 1032;                  // deflate's own bound
// Every asset is stored under its lower-case project path; an optional
// sidecar "<path>.meta" (JSON) carries import settings.
inline constexpr std::string_view kMetaSuffix = ".meta";
// The manifest bundle of a pack and its one asset.
inline constexpr std::string_view kManifestBundleName = "AssetBundle";
inline constexpr std::string_view kManifestAssetName = "assetbundlemanifest";
inline constexpr std::string_view kManifestAssetType = "AssetBundleManifest";

// The asset type a file's extension gives by the asset-type table
// (AssetTypes): "GameObject" for templates, "Scene", "Texture2D",
// "TextAsset"...; "" for an unknown extension.
std::string TypeForPath(std::string_view path);
std::string ToLower(std::string_view s);

}  // namespace engine::bundle
