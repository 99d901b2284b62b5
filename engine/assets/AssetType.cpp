/*
 * Keeps the process-wide table of asset types and gives an import function its view of one file.
 * Registration fills two maps, by name and by extension, and lookups hand out pointers into the
 * first. An AssetImport wraps one request: it reads the file's bytes once and keeps them, while
 * the settings file is read and parsed again on each call to meta().
 */
#include "engine/assets/AssetType.h"

#include <map>

#include "engine/assets/AssetImporter.h"
#include "engine/assets/BundleFormat.h"
#include "engine/core/JsonText.h"
#include "engine/log/Debug.h"

namespace engine {

namespace {

// byName owns the types and byExtension points at them. Map nodes stay put on insertion and
// nothing is erased, so the pointers remain valid; a container that relocates its elements would
// break them.
struct Table {
    std::map<std::string, AssetType, std::less<>> byName;
    std::map<std::string, const AssetType*, std::less<>> byExtension;
};

// Filled by static initialisers, so it is made on first use. The types are
// the same for every runtime: nothing here is per-runtime state.
Table& table() {
    static Table t;
    return t;
}

}  // namespace

bool AssetTypes::Register(AssetType type) {
    Table& t = table();
    if (type.name.empty() || t.byName.contains(type.name)) return false;
    // The extensions are all checked before either map is touched, so a refusal leaves no
    // half-registered type. Lowering them here matches ForPath, which lowers the path's extension
    // before its lookup.
    for (std::string& ext : type.extensions) {
        ext = bundle::ToLower(ext);
        if (ext.empty() || t.byExtension.contains(ext)) return false;
    }
    const std::string name = type.name;
    const AssetType& stored = t.byName.emplace(name, std::move(type)).first->second;
    for (const std::string& ext : stored.extensions) t.byExtension.emplace(ext, &stored);
    return true;
}

const AssetType* AssetTypes::Find(std::string_view name) {
    const Table& t = table();
    const auto it = t.byName.find(name);
    return it == t.byName.end() ? nullptr : &it->second;
}

const AssetType* AssetTypes::ForPath(std::string_view path) {
    const std::size_t dot = path.find_last_of('.');
    const std::size_t slash = path.find_last_of('/');
    // A dot before the last slash belongs to a folder: "v1.2/readme" gives null, while
    // "v1.2/a.tar.GZ" is looked up as "gz".
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return nullptr;
    const Table& t = table();
    const auto it = t.byExtension.find(bundle::ToLower(path.substr(dot + 1)));
    return it == t.byExtension.end() ? nullptr : it->second;
}

std::vector<const AssetType*> AssetTypes::All() {
    std::vector<const AssetType*> out;
    for (const auto& [name, type] : table().byName) out.push_back(&type);
    return out;
}

// ---- one import --------------------------------------------------------------

AssetImport::AssetImport(const ImportRequest& request, std::string type) : request_(request), type_(std::move(type)) {}

const std::string& AssetImport::path() const { return request_.path; }

std::vector<std::uint8_t>* AssetImport::bytes() {
    if (!read_) {
        // Set before the read, so a missing file is asked for and logged once, however often
        // bytes() or text() is called.
        read_ = true;
        bytes_ = request_.read(request_.path);
        if (!bytes_) Debug::LogError(request_.path + ": no such file");
    }
    return bytes_ ? &*bytes_ : nullptr;
}

// The view points into bytes_, so it must not outlive this object. It is empty for a missing file
// and for an empty one alike; bytes() tells them apart.
std::string_view AssetImport::text() {
    const std::vector<std::uint8_t>* b = bytes();
    if (!b) return {};
    return {reinterpret_cast<const char*>(b->data()), b->size()};
}

DocumentOptions AssetImport::documents() const {
    DocumentOptions docs = request_.documents;
    if (docs.fileName.empty()) docs.fileName = request_.path;
    return docs;
}

std::string AssetImport::metaPath() const { return request_.path + std::string(bundle::kMetaSuffix); }

std::string AssetImport::metaFileName() const {
    const std::string& file = request_.documents.fileName.empty() ? request_.path : request_.documents.fileName;
    return file + std::string(bundle::kMetaSuffix);
}

std::optional<Json> AssetImport::meta(bool report) const {
    // Having no settings file is normal and is not logged, whatever report says.
    auto bytes = request_.read(metaPath());
    if (!bytes) return std::nullopt;
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    std::optional<Json> meta;
    try {
        meta = ParseJson(text, metaFileName());
    } catch (const JsonSyntaxError& e) {
        if (report) Debug::LogError(e.what());
        return std::nullopt;
    }
    if (!meta->is_object()) {
        if (report) Debug::LogError(metaFileName() + ": import settings must be a JSON object {...}");
        return std::nullopt;
    }
    return meta;
}

namespace {

// With where "sprites[1]" and key "name" this gives "sprites[1].name"; an empty where gives the
// key alone.
std::string Member(std::string_view where, std::string_view key) {
    std::string out(where);
    if (!out.empty()) out += '.';
    out += key;
    return out;
}

}  // namespace

void AssetImport::SettingError(std::string_view where, std::string_view key, std::string_view what) const {
    Debug::LogError(metaFileName() + ": import setting '" + Member(where, key) + "': " + std::string(what));
}

void AssetImport::WarnUnknownSettings(const Json& record, std::initializer_list<std::string_view> known,
                                      std::string_view where) const {
    if (!record.is_object()) return;
    for (const auto& [key, value] : record.items()) {
        bool isKnown = false;
        for (std::string_view k : known) isKnown = isKnown || k == key;
        if (!isKnown) Debug::LogWarning(metaFileName() + ": unknown import setting '" + Member(where, key) + "'");
    }
}

}  // namespace engine
