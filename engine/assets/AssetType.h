#pragma once
// The table of asset types: each type registers its name, the file
// extensions that give it and its import function from its own source file,
// with a static initialiser:
//
//   const bool kRegistered = AssetTypes::Register({"AudioClip", {"wav", "ogg"}, &ImportClip});
//
// The importer, the bundle format (TypeForPath) and the pack tool read the
// table; docs/formats.md lists it. The table is the same for every runtime,
// so it may live for the whole process.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/ObjectDocument.h"
#include "engine/core/Asset.h"
#include "engine/core/FieldTable.h"

namespace engine {

struct ImportRequest;

// One file being imported, as its type's import function sees it.
class AssetImport {
public:
    // `type` is the wanted type: the request's, or the file's own one.
    AssetImport(const ImportRequest& request, std::string type);

    const ImportRequest& request() const { return request_; }
    const std::string& path() const;
    const std::string& type() const { return type_; }
    // The file's bytes, read on first use; null (with an error naming the
    // file) when there is no such file.
    std::vector<std::uint8_t>* bytes();
    std::string_view text();
    // How documents resolve asset references; the file name defaults to the path.
    DocumentOptions documents() const;

    // The ".meta" import settings, or nothing when the file has none (or
    // they are malformed: an error naming the settings file, its line and
    // column). A second import of the same file (a sprite of a picture,
    // after the picture) passes `report` false, so one broken file is one
    // error.
    std::optional<Json> meta(bool report = true) const;
    // Where the settings are read from, and what log lines call them (the
    // file as the author knows it: "Resources/...", "bundle:path").
    std::string metaPath() const;
    std::string metaFileName() const;
    // Member `key` of `record` (the settings or a record inside them, which
    // `where` names, as in "sprites[1]"); a value of the wrong shape is an
    // error naming the settings file and the member, and gives the fallback.
    template <typename T>
    T Setting(const Json& record, std::string_view key, T fallback, std::string_view where = {}) const {
        const auto it = record.find(key);
        if (it == record.end()) return fallback;
        try {
            FieldContext none;
            T value = fallback;
            FieldCodec<T>::Read(value, *it, none);
            return value;
        } catch (const FieldError& e) {
            SettingError(where, key, e.what());
            return fallback;
        }
    }
    // A warning naming the settings file and the member for each member of
    // `record` outside `known`: a misspelt setting would otherwise be
    // ignored without a word.
    void WarnUnknownSettings(const Json& record, std::initializer_list<std::string_view> known,
                             std::string_view where = {}) const;
    // An error naming the settings file and the member `where`.`key`.
    void SettingError(std::string_view where, std::string_view key, std::string_view what) const;

private:

    const ImportRequest& request_;
    std::string type_;
    std::optional<std::vector<std::uint8_t>> bytes_;
    bool read_ = false;
};

// The imported asset, or null with an error log (wrong type, damaged data).
using ImportFunction = Ref<Asset> (*)(AssetImport& file);

struct AssetType {
    std::string name;
    // Lower case, without the dot.
    std::vector<std::string> extensions;
    // Null for files that are not loaded as assets (scenes); `refusal` then
    // says how they are loaded.
    ImportFunction import = nullptr;
    std::string refusal;
};

class AssetTypes {
public:
    // False, and the table unchanged, when the name or one of the
    // extensions is taken already.
    static bool Register(AssetType type);
    static const AssetType* Find(std::string_view name);
    // By the path's extension in any letter case; null for none or an unknown one.
    static const AssetType* ForPath(std::string_view path);
    // Every registered type, by name.
    static std::vector<const AssetType*> All();
};

}  // namespace engine
