/*
 * Stores a file's bytes unchanged and hands them out either as text or raw. The importer at the
 * end turns a loaded file into such an asset and registers itself for the listed extensions.
 */
#include "engine/assets/TextAsset.h"

#include "engine/assets/AssetImporter.h"
#include "engine/assets/AssetType.h"
#include "engine/log/Debug.h"

namespace engine {

TextAsset::TextAsset(std::string text, std::string name) : Asset(std::move(name)), data_(std::move(text)) {}

// Copied by length, so zero bytes inside the data do not cut it short.
TextAsset::TextAsset(std::span<const std::uint8_t> bytes, std::string name)
    : Asset(std::move(name)), data_(reinterpret_cast<const char*>(bytes.data()), bytes.size()) {}

std::string_view TextAsset::text() const {
    std::string_view view(data_);
    // Just the view skips the mark: a 10-byte file that starts with one reads as 7 bytes here,
    // while dataSize() stays 10.
    if (view.starts_with("\xEF\xBB\xBF")) view.remove_prefix(3);
    return view;
}

namespace {

// Also takes every file whose extension has no type of its own.
Ref<Asset> ImportText(AssetImport& file) {
    std::vector<std::uint8_t>* bytes = file.bytes();
    if (!bytes) return nullptr;
    if (!AssetImporter::TypeMatches("TextAsset", file.type())) {
        Debug::LogError(file.path() + ": cannot be loaded as " + file.type());
        return nullptr;
    }
    return Asset::Create<TextAsset>(std::span<const std::uint8_t>(*bytes), file.request().displayName);
}

const bool kRegistered =
    AssetTypes::Register({"TextAsset", {"txt", "json", "bytes", "lua", "xml", "csv", "cfg"}, &ImportText, {}});

}  // namespace

}  // namespace engine
