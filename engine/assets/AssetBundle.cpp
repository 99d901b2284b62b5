/*
 * Opens zip archives as asset bundles and loads assets and scenes from them. Open checks an
 * optional CRC, reads the index and adds the bundle to the module's list of open ones. Loads then
 * go from Resolve to LoadStored, which consults a cache of handles before it reads and imports an
 * entry. References inside documents look in their own bundle and then in the other open ones,
 * through that same path. Index paths are stored in lower case, so lookups must lower their input
 * first. The archive reads straight from memory_, which therefore has to outlive it.
 */
#include "engine/assets/AssetBundle.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <set>

#include "engine/assets/AssetImporter.h"
#include "engine/assets/AssetsModule.h"
#include "engine/assets/BundleFormat.h"
#include "engine/assets/ObjectDocument.h"
#include "engine/core/JsonText.h"
#include "engine/log/Debug.h"
#include "engine/threads/MainThreadQueue.h"
#include "engine/core/Runtime.h"
#include "engine/core/SceneManager.h"

namespace engine {

namespace {

const char* kLogPrefix = "AssetBundle: ";
// Entries are read this much at a time at first: a declared size is not
// trusted with an allocation before the bytes arrive.
constexpr std::size_t kReadChunk = std::size_t{1} << 20;

// Drops handles whose bundle is gone before returning the shared list, so callers get live
// entries. Each call may erase elements, so do not call it again while still iterating over an
// earlier result.
std::vector<Handle<AssetBundle>>& OpenBundles() {
    auto& open = AssetsModule::Get().openBundles;
    std::erase_if(open, [](const Handle<AssetBundle>& h) { return h.IsNull(); });
    return open;
}

std::string FileName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Cuts the folder first and then the last extension, so a dot in a folder name does no harm:
// "a.b/hero.prefab" gives "hero".
std::string Stem(const std::string& path) {
    std::string file = FileName(path);
    const std::size_t dot = file.find_last_of('.');
    return dot == std::string::npos ? file : file.substr(0, dot);
}

std::string DisplayName(const std::string& path) { return Stem(path); }

// An asynchronous request completes whatever happens while it runs, so a
// routine waiting on it always resumes; a failure is logged and leaves the
// request's result empty.
template <typename Work>
void CompleteWhatever(AsyncOperation& request, const std::string& what, Work&& work) {
    // Nothing thrown by the work may skip Complete below, or a routine waiting on the request
    // would wait on.
    try {
        work();
    } catch (const std::exception& e) {
        Debug::LogError(std::string(kLogPrefix) + what + ": " + e.what());
    } catch (...) {
        Debug::LogError(std::string(kLogPrefix) + what + ": failed");
    }
    request.Complete();
}

// Registers the open bundles' scenes with the scene manager, once per runtime.
void EnsureSceneSource() {
    SceneSource source;
    source.find = [](std::string_view nameOrPath, std::string& resolved) -> SceneBuilder {
        // Matches a full scene path or a bare file name without extension, both regardless of
        // case. The first match wins, in the order the bundles were opened.
        const std::string want = bundle::ToLower(nameOrPath);
        for (auto& h : OpenBundles()) {
            AssetBundle* b = h.get();
            if (!b) continue;
            for (const std::string& path : b->GetAllScenePaths()) {
                if (path != want && bundle::ToLower(Stem(path)) != want) continue;
                resolved = b->SourceOf(path);
                // The builder may run after the bundle has been unloaded, so it holds a handle and
                // its own copy of the path, and checks the handle again when called.
                Handle<AssetBundle> keep = b;
                return [keep, path](Scene scene) {
                    AssetBundle* owner = keep.get();
                    if (!owner) {
                        Debug::LogError(std::string(kLogPrefix) + "the bundle of scene " + path + " was unloaded");
                        return;
                    }
                    owner->BuildScene(path, scene);
                };
            }
        }
        // An empty builder tells the caller that no open bundle has such a scene.
        return nullptr;
    };
    SceneManager::AddSceneSource("asset-bundles", std::move(source));
}

}  // namespace

// ---- Hash128 and the manifest --------------------------------------------------

bool Hash128::isValid() const {
    // All zero bytes stand for "no hash", which is also what Parse returns for text it cannot
    // read.
    return std::any_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b != 0; });
}

std::string Hash128::ToString() const {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

Hash128 Hash128::Parse(std::string_view hex) {
    Hash128 h;
    // Exactly 32 digits are needed, two for each of the 16 bytes; a wrong length or a single bad
    // digit gives the zero hash, never a half-filled one.
    if (hex.size() != 32) return h;
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (int i = 0; i < 16; ++i) {
        const int hi = value(hex[2 * i]);
        const int lo = value(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return Hash128{};
        // The high digit comes first, as ToString writes it: "1f" gives 1 * 16 + 15 = 31.
        h.bytes[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return h;
}

// Bad syntax or a missing "bundles" list is logged and gives null. Inside the list the reading is
// lenient: a record without a name is skipped, and a hash or dependency of the wrong type is left
// out.
AssetBundleManifest* AssetBundleManifest::FromJson(std::string_view text, const std::string& fileName) {
    Json j;
    try {
        j = ParseJson(text, fileName);
    } catch (const JsonSyntaxError& e) {
        Debug::LogError(std::string(kLogPrefix) + e.what());
        return nullptr;
    }
    if (!j.is_object() || !j.contains("bundles") || !j["bundles"].is_array()) {
        Debug::LogError(std::string(kLogPrefix) + fileName + ": malformed manifest");
        return nullptr;
    }
    auto* m = Asset::Create<AssetBundleManifest>();
    m->set_name("AssetBundleManifest");
    for (const Json& b : j["bundles"]) {
        if (!b.is_object() || !b.contains("name") || !b["name"].is_string()) continue;
        Entry e;
        if (auto it = b.find("hash"); it != b.end() && it->is_string()) e.hash = Hash128::Parse(it->get<std::string>());
        if (auto it = b.find("dependencies"); it != b.end() && it->is_array())
            for (const Json& d : *it)
                if (d.is_string()) e.dependencies.push_back(d.get<std::string>());
        // When a name occurs twice, the later record replaces the earlier one.
        m->bundles_[b["name"].get<std::string>()] = std::move(e);
    }
    return m;
}

std::vector<std::string> AssetBundleManifest::GetAllAssetBundles() const {
    std::vector<std::string> names;
    for (const auto& [name, e] : bundles_) names.push_back(name);
    return names;
}

std::vector<std::string> AssetBundleManifest::GetDirectDependencies(const std::string& bundle) const {
    auto it = bundles_.find(bundle);
    // An unknown bundle gives an empty list, the same answer as a bundle without dependencies.
    return it == bundles_.end() ? std::vector<std::string>{} : it->second.dependencies;
}

std::vector<std::string> AssetBundleManifest::GetAllDependencies(const std::string& bundle) const {
    std::vector<std::string> out;
    // Starts with the bundle itself, so a cycle back to it ends and it is not listed as its own
    // dependency.
    std::set<std::string> seen{bundle};
    std::function<void(const std::string&)> visit = [&](const std::string& name) {
        for (const std::string& d : GetDirectDependencies(name)) {
            if (!seen.insert(d).second) continue;
            // Added before its own dependencies are visited: if A needs B and C, and B needs D,
            // the result for A is B, D, C. The order is one of discovery, so a dependency follows
            // the bundle that led to it.
            out.push_back(d);
            visit(d);
        }
    };
    visit(bundle);
    return out;
}

Hash128 AssetBundleManifest::GetAssetBundleHash(const std::string& bundle) const {
    auto it = bundles_.find(bundle);
    return it == bundles_.end() ? Hash128{} : it->second.hash;
}

AssetBundle* AssetBundleCreateRequest::assetBundle() const { return bundle_.get(); }

// ---- opening --------------------------------------------------------------------

AssetBundle::~AssetBundle() { Close(); }

void AssetBundle::Close() {
    // The archive goes before the buffer it reads from. Nulling the pointer lets Close run again
    // from the destructor after OnDestroyAsset, and makes ReadEntry return nothing from then on.
    if (archive_) zip_discard(archive_);
    archive_ = nullptr;
    memory_.clear();
    // clear alone would keep the capacity, and with it the memory of the whole bundle.
    memory_.shrink_to_fit();
}

AssetBundle* AssetBundle::LoadFromFile(const std::string& path, std::uint32_t crc) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Debug::LogError(std::string(kLogPrefix) + "Unable to open archive file: " + path);
        return nullptr;
    }
    // The whole file is taken into memory, so the bundle does not depend on the file once it is
    // open.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return Open(&bytes, path, crc);
}

AssetBundle* AssetBundle::LoadFromMemory(std::vector<std::uint8_t> bytes, std::uint32_t crc) {
    return Open(&bytes, "<memory>", crc);
}

AssetBundle* AssetBundle::Open(std::vector<std::uint8_t>* bytes, const std::string& source, std::uint32_t crc) {
    const auto fail = [&](const std::string& why) -> AssetBundle* {
        Debug::LogError(std::string(kLogPrefix) + why + ": " + source);
        return nullptr;
    };
    // Zero means no checksum was given. Any other value is compared with the CRC-32 of the
    // complete archive bytes, not of their unpacked contents.
    if (crc != 0) {
        const auto actual = static_cast<std::uint32_t>(
            ::crc32(::crc32(0L, Z_NULL, 0), bytes->data(), static_cast<uInt>(bytes->size())));
        if (actual != crc)
            return fail("CRC Mismatch. Provided " + std::to_string(crc) + ", calculated " + std::to_string(actual));
    }
    std::unique_ptr<AssetBundle> b(new AssetBundle());
    // Moved to its final place before libzip gets the address; memory_ must not be resized or
    // reassigned while the archive is open.
    b->memory_ = std::move(*bytes);
    b->source_ = source;
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer, since memory_ owns it.
    zip_source_t* src = zip_source_buffer_create(b->memory_.data(), b->memory_.size(), 0, &error);
    if (!src) return fail("unreadable bundle");
    b->archive_ = zip_open_from_source(src, ZIP_RDONLY, &error);
    if (!b->archive_) {
        // libzip takes over the source only when opening succeeds, so after a failure it has to be
        // freed here.
        zip_source_free(src);
        zip_error_fini(&error);
        return fail("not a bundle (damaged or not an archive)");
    }
    // The members are still mostly empty at this point: ReadEntry works from archive_ and memory_
    // alone, and its messages lack the bundle name until ReadIndex has set it.
    auto index = b->ReadEntry(std::string(bundle::kIndexEntry));
    if (!index) return fail("not a bundle (no index)");
    Json j;
    try {
        j = ParseJson(std::string_view(reinterpret_cast<const char*>(index->data()), index->size()),
                      bundle::kIndexEntry);
    } catch (const JsonSyntaxError& e) {
        return fail(std::string("not a bundle (bad index: ") + e.what() + ")");
    }
    // ReadIndex fills the members as it goes; after an error the half-filled bundle is dropped
    // with the unique_ptr and never reaches the open list.
    if (const std::string why = b->ReadIndex(j); !why.empty())
        return fail(std::string("not a bundle (") + std::string(bundle::kIndexEntry) + ": " + why + ")");

    // Compares the name from the index and not the path, so a renamed copy of an open bundle is
    // refused too.
    for (auto& h : OpenBundles())
        if (h->bundleName_ == b->bundleName_)
            return fail("The AssetBundle '" + b->bundleName_ +
                        "' can't be loaded because another AssetBundle with the same files is already loaded");
    // From here the object is tracked as an asset and no longer owned by this function; release
    // comes after the last check that can refuse the bundle.
    AssetBundle* opened = b.release();
    Asset::Track(opened);
    opened->set_name(opened->bundleName_);
    OpenBundles().emplace_back(opened);
    EnsureSceneSource();
    return opened;
}

// The index comes from outside: every member is checked for its type before
// it is used, and the first wrong one is named ("" when all are right).
std::string AssetBundle::ReadIndex(const Json& j) {
    if (!j.is_object()) return "the index must be a JSON object {...}";
    // Returns the error text, or "" when the member is fine. An optional member that is absent
    // also gives "" and leaves out untouched, while one of the wrong type is an error even if
    // optional.
    const auto text = [&](const Json& record, const char* key, bool required, const std::string& where,
                          std::string& out) -> std::string {
        const std::string member = where.empty() ? key : where + "." + key;
        const auto it = record.find(key);
        if (it == record.end()) return required ? "member '" + member + "' is missing" : "";
        if (!it->is_string()) return "member '" + member + "' must be a string";
        out = it->get<std::string>();
        return "";
    };
    std::string format;
    if (std::string why = text(j, "format", true, "", format); !why.empty()) return why;
    if (format != bundle::kFormatName)
        return "member 'format' is \"" + format + "\", not \"" + std::string(bundle::kFormatName) + "\"";
    const auto version = j.find("version");
    if (version == j.end()) return "member 'version' is missing";
    // Only whole numbers in int range: a float or a huge value would not
    // convert.
    if (!version->is_number_integer() || *version < 1 || *version > std::numeric_limits<int>::max())
        return "member 'version' must be a whole number from 1";
    // Older versions pass this check; only a number above the one known here is refused.
    if (version->get<std::int64_t>() > bundle::kFormatVersion)
        return "format version " + std::to_string(version->get<std::int64_t>()) + " is too new (this program reads up to " +
               std::to_string(bundle::kFormatVersion) + ")";
    if (std::string why = text(j, "name", true, "", bundleName_); !why.empty()) return why;
    const auto list = [&](const char* key) -> const Json* {
        const auto it = j.find(key);
        return it == j.end() ? nullptr : &*it;
    };
    // "source" keeps the project path's letter case, for names.
    for (const char* key : {"assets", "scenes", "dependencies"})
        if (const Json* l = list(key); l && !l->is_array()) return "member '" + std::string(key) + "' must be a list";
    if (const Json* assets = list("assets"))
        for (std::size_t i = 0; i < assets->size(); ++i) {
            const Json& a = (*assets)[i];
            const std::string where = "assets[" + std::to_string(i) + "]";
            if (!a.is_object()) return "member '" + where + "' must be a record {\"path\", \"type\"}";
            std::string path, type, source;
            if (std::string why = text(a, "path", true, where, path); !why.empty()) return why;
            if (std::string why = text(a, "type", false, where, type); !why.empty()) return why;
            if (std::string why = text(a, "source", false, where, source); !why.empty()) return why;
            // The lower-case path is the key in both tables. The original spelling goes to
            // sources_, and only when the index gives one.
            const std::string lower = bundle::ToLower(path);
            assets_[lower] = type;
            if (!source.empty()) sources_[lower] = source;
        }
    if (const Json* scenes = list("scenes"))
        for (std::size_t i = 0; i < scenes->size(); ++i) {
            const Json& s = (*scenes)[i];
            const std::string where = "scenes[" + std::to_string(i) + "]";
            // A scene may be a bare path or a record; only the record can carry a "source".
            if (s.is_string()) {
                scenes_.push_back(bundle::ToLower(s.get<std::string>()));
                continue;
            }
            if (!s.is_object()) return "member '" + where + "' must be a path or a record {\"path\"}";
            std::string path, source;
            if (std::string why = text(s, "path", true, where, path); !why.empty()) return why;
            if (std::string why = text(s, "source", false, where, source); !why.empty()) return why;
            scenes_.push_back(bundle::ToLower(path));
            if (!source.empty()) sources_[scenes_.back()] = source;
        }
    if (const Json* dependencies = list("dependencies"))
        for (std::size_t i = 0; i < dependencies->size(); ++i) {
            const Json& d = (*dependencies)[i];
            if (!d.is_string()) return "member 'dependencies[" + std::to_string(i) + "]' must be a string";
            dependencies_.push_back(d.get<std::string>());
        }
    return "";
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(const std::string& path, std::uint32_t crc) {
    auto request = std::make_shared<AssetBundleCreateRequest>();
    // The load is deferred, not moved to a background thread: it runs whole when the main thread
    // queue reaches it. Capturing the shared pointer keeps the request alive until then, even if
    // the caller drops it.
    Runtime::Get().mainThread().Post([request, path, crc] {
        CompleteWhatever(*request, path, [&] { request->bundle_ = LoadFromFile(path, crc); });
    });
    return request;
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromMemoryAsync(std::vector<std::uint8_t> bytes,
                                                                           std::uint32_t crc) {
    auto request = std::make_shared<AssetBundleCreateRequest>();
    // Held by a shared pointer so that copying the callable does not copy the bytes, and so that
    // they can still be moved out when it runs.
    auto shared = std::make_shared<std::vector<std::uint8_t>>(std::move(bytes));
    Runtime::Get().mainThread().Post([request, shared, crc] {
        CompleteWhatever(*request, "<memory>", [&] { request->bundle_ = LoadFromMemory(std::move(*shared), crc); });
    });
    return request;
}

std::vector<AssetBundle*> AssetBundle::GetAllLoadedAssetBundles() {
    std::vector<AssetBundle*> out;
    for (auto& h : OpenBundles()) out.push_back(h.get());
    return out;
}

void AssetBundle::UnloadAllAssetBundles(bool unloadAllObjects) {
    // Walks a copy of the list, because unloading invalidates the handles in the original while
    // the loop is running.
    for (AssetBundle* b : GetAllLoadedAssetBundles()) b->Unload(unloadAllObjects);
}

// ---- contents -------------------------------------------------------------------

std::optional<std::vector<std::uint8_t>> AssetBundle::ReadEntry(const std::string& path) const {
    if (!archive_) return std::nullopt;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(archive_, path.c_str(), 0, &st) != 0) return std::nullopt;
    const auto refuse = [&](const std::string& why) -> std::optional<std::vector<std::uint8_t>> {
        Debug::LogError(std::string(kLogPrefix) + bundleName_ + ": entry " + path + " " + why);
        return std::nullopt;
    };
    constexpr auto kNeeded = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
    // libzip marks which fields it could fill in; the checks below would otherwise compare values
    // that were never set.
    if ((st.valid & kNeeded) != kNeeded) return refuse("is damaged (no sizes or CRC)");
    // The declared size is checked before anything is allocated for it.
    if (st.comp_size > memory_.size()) return refuse("is damaged (larger than the bundle)");
    // The largest size the stored bytes can plausibly unpack to: exactly their own number when
    // uncompressed, a fixed ratio when deflated. The extra 1024 leaves room for very small
    // entries.
    std::uint64_t most = 0;
    if (st.comp_method == ZIP_CM_STORE) most = st.comp_size;
    else if (st.comp_method == ZIP_CM_DEFLATE) most = st.comp_size * bundle::kMaxDeflateRatio + 1024;
    else return refuse("uses a compression other than deflate or none");
    if (st.size > most) return refuse("is damaged (claims " + std::to_string(st.size) + " bytes from " +
                                      std::to_string(st.comp_size) + ")");
    if (st.size > bundle::kMaxEntrySize)
        return refuse("is too large (" + std::to_string(st.size) + " bytes, the limit is " +
                      std::to_string(bundle::kMaxEntrySize) + ")");
    zip_file_t* f = zip_fopen(archive_, path.c_str(), 0);
    if (!f) return refuse(std::string("cannot be read: ") + zip_strerror(archive_));
    // Closes the entry on each of the returns below.
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(f, zip_fclose);
    // Read to the end (zip_fread gives 0): only there does libzip compare the
    // size and CRC-32 with the directory's. One byte more than declared may
    // come back, and is an error too.
    std::vector<std::uint8_t> out;
    // The spare byte lets the last read report the end, or reveal data beyond the declared size.
    out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(st.size, kReadChunk)) + 1);
    std::size_t have = 0;
    for (;;) {
        // Doubles, but never beyond the declared size plus one: an entry of 3 MiB is read into 1
        // MiB + 1, then 2 MiB + 2, then 3 MiB + 1 bytes.
        if (have == out.size()) out.resize(std::min<std::size_t>(out.size() * 2, st.size + 1));
        const zip_int64_t n = zip_fread(f, out.data() + have, out.size() - have);
        if (n < 0) return refuse(std::string("is damaged: ") + zip_file_strerror(f));
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
        if (have > st.size) return refuse("is damaged (longer than declared)");
    }
    if (have != st.size) return refuse("is damaged (shorter than declared)");
    out.resize(have);
    const auto crc = static_cast<std::uint32_t>(::crc32(::crc32(0L, Z_NULL, 0), out.data(), static_cast<uInt>(have)));
    if (crc != st.crc) return refuse("is damaged (CRC-32 mismatch)");
    return out;
}

// Tries a full asset path, then a full scene path, then a file name with or without extension, so
// "Hero" finds "assets/hero.prefab". With several equal file names the first in assets_ wins. The
// pointer refers into the bundle's own tables and lasts as long as they do.
const std::string* AssetBundle::Resolve(const std::string& name) const {
    const std::string want = bundle::ToLower(name);
    auto exact = assets_.find(want);
    if (exact != assets_.end()) return &exact->first;
    for (auto& s : scenes_)
        if (s == want) return &s;
    for (const auto& [path, type] : assets_)
        if (FileName(path) == want || Stem(path) == want) return &path;
    return nullptr;
}

bool AssetBundle::Contains(const std::string& name) const { return Resolve(name) != nullptr; }

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
    std::vector<std::string> out;
    for (const auto& [path, type] : assets_) out.push_back(path);
    return out;
}

std::vector<std::string> AssetBundle::GetAllScenePaths() const { return scenes_; }

DocumentOptions AssetBundle::DocumentOptionsFor(const std::string& path) {
    DocumentOptions options;
    options.fileName = bundleName_ + ":" + path;
    // A handle and not a plain this, because the callback can be kept longer than the bundle; with
    // the bundle gone, the search goes on in the open ones.
    Handle<AssetBundle> self = this;
    // References look in this bundle first, then in every other open one.
    options.resolveAsset = [self](const std::string& p, const std::string& t, const std::string& pt) -> Ref<Asset> {
        if (AssetBundle* b = self.get())
            if (b->assets_.count(bundle::ToLower(p))) return b->LoadStored(bundle::ToLower(p), t, pt);
        return FindInOpenBundles(p, t, pt);
    };
    return options;
}

// Expects a path already in lower case. The cache key combines path, type and part, so one entry
// loaded under different types need not share a cached object.
Ref<Asset> AssetBundle::LoadStored(const std::string& path, const std::string& type, const std::string& part) {
    const std::string key = AssetImporter::CacheKey(path, type, part);
    if (auto it = loaded_.find(key); it != loaded_.end())
        if (Asset* a = it->second.get()) return a;
    ImportRequest r;
    r.path = path;
    r.displayName = DisplayName(SourceOf(path));
    r.type = type;
    r.part = part;
    // Gives the importer access to other entries and assets of this bundle. These two callbacks
    // hold a plain this, so they are for use during the import, while the bundle is alive.
    r.read = [this](const std::string& p) { return ReadEntry(p); };
    r.load = [this](const std::string& p, const std::string& t, const std::string& pt) { return LoadStored(p, t, pt); };
    r.documents = DocumentOptionsFor(path);
    // The manifest is JSON read by FromJson and bypasses the importer, but it is cached under the
    // same kind of key.
    if (path == bundle::kManifestAssetName) {
        auto bytes = ReadEntry(path);
        if (!bytes) return nullptr;
        Ref<Asset> m = AssetBundleManifest::FromJson(
            std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), bundleName_);
        if (m) loaded_[key] = m.get();
        return m;
    }
    Ref<Asset> asset = AssetImporter::Import(r);
    // Failures are not cached, so a later call tries again.
    if (asset) loaded_[key] = asset.get();
    return asset;
}

Ref<Asset> AssetBundle::LoadAsset(const std::string& name, const std::string& type) {
    const std::string* path = Resolve(name);
    if (!path) {
        Debug::LogError(std::string(kLogPrefix) + bundleName_ + " has no asset '" + name + "'");
        return nullptr;
    }
    Ref<Asset> asset = LoadStored(*path, type, "");
    // An asset of another type than asked for is returned as null without a message, unlike a name
    // that is not found.
    if (asset && !AssetImporter::TypeMatches(asset->GetTypeName(), type)) return nullptr;
    return asset;
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(const std::string& name, const std::string& type) {
    auto request = std::make_shared<AssetBundleRequest>();
    Handle<AssetBundle> self = this;
    Runtime::Get().mainThread().Post([request, self, name, type] {
        CompleteWhatever(*request, name, [&] {
            // If the bundle was unloaded before the queue got here, the result stays empty and the
            // request still completes.
            if (AssetBundle* b = self.get()) request->asset_ = b->LoadAsset(name, type);
            if (request->asset_) request->all_.push_back(request->asset_);
        });
    });
    return request;
}

std::vector<Ref<Asset>> AssetBundle::LoadAllAssets(const std::string& type) {
    std::vector<Ref<Asset>> out;
    for (const auto& [path, stored] : assets_) {
        // The types recorded in the index are filtered first, so other entries are not read at
        // all. A Sprite can be made from a stored Texture2D, hence the exception. An empty type
        // takes everything.
        if (!type.empty() && !AssetImporter::TypeMatches(stored, type) && !(type == "Sprite" && stored == "Texture2D"))
            continue;
        // An entry that fails to load is left out, so the result can be shorter than the list of
        // names.
        if (Ref<Asset> a = LoadStored(path, type, "")) out.push_back(a);
    }
    return out;
}

Ref<Asset> AssetBundle::FindInOpenBundles(const std::string& path, const std::string& type, const std::string& part) {
    const std::string want = bundle::ToLower(path);
    for (auto& h : OpenBundles())
        if (AssetBundle* b = h.get(); b && b->assets_.count(want)) return b->LoadStored(want, type, part);
    return nullptr;
}

const std::string& AssetBundle::SourceOf(const std::string& path) const {
    auto it = sources_.find(path);
    // Without a recorded spelling the argument itself comes back by reference, so the result must
    // not outlive the string passed in.
    return it == sources_.end() ? path : it->second;
}

bool AssetBundle::BuildScene(const std::string& scenePath, Scene scene) {
    auto bytes = ReadEntry(scenePath);
    if (!bytes) {
        Debug::LogError(std::string(kLogPrefix) + bundleName_ + " has no scene " + scenePath);
        return false;
    }
    // The same options serve parsing and loading: the file name labels messages as bundle:path,
    // and resolveAsset follows references into this and other open bundles.
    const DocumentOptions options = DocumentOptionsFor(scenePath);
    auto doc = ObjectDocument::Parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                                     options.fileName);
    if (!doc) return false;
    ObjectDocument::Load(*doc, nullptr, scene.data(), options);
    return true;
}

// With false, the assets already loaded are not destroyed here; only the bundle goes, and its
// cache with it.
void AssetBundle::Unload(bool unloadAllLoadedObjects) {
    if (unloadAllLoadedObjects) {
        // Taken out first, so the loop runs over a local map that nothing triggered by the
        // destruction can change.
        auto loaded = std::move(loaded_);
        for (auto& [key, h] : loaded)
            if (Asset* a = h.get()) Object::Destroy(a);
    }
    Object::Destroy(this);
}

// Releases the archive and its memory when the asset is destroyed, without waiting for the
// destructor. Clearing loaded_ forgets the handles and does not call Destroy on the assets.
void AssetBundle::OnDestroyAsset() {
    Close();
    loaded_.clear();
}

}  // namespace engine
