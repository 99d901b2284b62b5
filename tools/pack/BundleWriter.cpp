/*
 * Collects assets and scenes in memory and writes them as one zip file with a JSON index in front.
 * AddAsset and AddScene build an Item and pass it to Add, which guards the entry names; nothing
 * reaches the disk until Write. Write renders the index, gathers the content entries sorted by
 * path, hashes them and hands everything to WriteZip, which reads the finished file back for its
 * size and CRC. Entries are pointers to strings held by the writer, so it must not change while
 * such a list is in use.
 */
#include "tools/pack/BundleWriter.h"

#include <zip.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "engine/assets/BundleFormat.h"
#include "resources/CryptUtils.h"

namespace velor::pack {

namespace {

using ordered_json = nlohmann::ordered_json;

// 1980-01-01 00:00:00 in MS-DOS form: date = (year - 1980) << 9 | month << 5 | day.
constexpr zip_uint16_t kDosTime = 0;
// Year 0, month 1 and day 1 give 0 | 32 | 1 = 33. Month and day count from 1, so a plain zero
// would be no valid date.
constexpr zip_uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;

std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Discards an archive that was not closed, so an exception in WriteZip frees it without writing
// its entries to disk.
struct ZipCloser {
    void operator()(zip_t* za) const {
        if (za) zip_discard(za);
    }
};

// Writes the entries in the given order, deflated or stored; the buffers
// must outlive the call.
WrittenBundle WriteZip(const std::filesystem::path& file, const std::vector<std::pair<std::string, const std::string*>>& entries,
                       std::string hash, bool store) {
    int err = 0;
    // ZIP_TRUNCATE drops the contents of an earlier file, so no old entry can survive in the new
    // one.
    std::unique_ptr<zip_t, ZipCloser> za(zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err));
    if (!za) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, err);
        std::string what = "cannot create " + file.string() + ": " + zip_error_strerror(&ze);
        zip_error_fini(&ze);
        throw std::runtime_error(what);
    }
    auto fail = [&](const std::string& what) {
        throw std::runtime_error("cannot write " + file.string() + ": " + what + ": " + zip_strerror(za.get()));
    };
    for (const auto& [path, bytes] : entries) {
        // The last argument, 0, leaves the bytes with the caller: libzip reads them in zip_close,
        // which is why the buffers have to live until then.
        zip_source_t* src = zip_source_buffer(za.get(), bytes->data(), bytes->size(), 0);
        if (!src) fail(path);
        const zip_int64_t index = zip_file_add(za.get(), path.c_str(), src, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // A successful zip_file_add takes over the source; after a failed one it is still ours
            // to free.
            zip_source_free(src);
            fail(path);
        }
        const auto i = static_cast<zip_uint64_t>(index);
        if (zip_file_set_dostime(za.get(), i, kDosTime, kDosDate, 0) != 0) fail(path);
        const int rc = store ? zip_set_file_compression(za.get(), i, ZIP_CM_STORE, 0)
                             : zip_set_file_compression(za.get(), i, ZIP_CM_DEFLATE, 9);
        if (rc != 0) fail(path);
    }
    if (zip_close(za.get()) != 0) fail("close");
    // A successful zip_close has already freed the archive, so the pointer is let go before
    // ZipCloser could discard it a second time. After a failed close it is kept, since
    // zip_strerror still needs it and it must still be discarded.
    za.release();

    const std::string bytes = ReadAll(file);
    WrittenBundle out;
    out.size = bytes.size();
    out.crc = static_cast<std::uint32_t>(VESKO::CryptUtils::CRC32(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
    out.hash = std::move(hash);
    return out;
}

std::string HashEntries(const std::vector<std::pair<std::string, const std::string*>>& entries) {
    std::string buffer;
    for (const auto& [path, bytes] : entries) {
        buffer += path;
        buffer.push_back('\0');
        std::uint64_t n = bytes->size();
        // Lowest byte first: a length of 258 is written as 02 01 followed by six zero bytes,
        // whatever the machine's own byte order.
        for (int i = 0; i < 8; ++i, n >>= 8) buffer.push_back(static_cast<char>(n & 0xff));
        buffer += *bytes;
    }
    return engine::bundle::ToLower(VESKO::CryptUtils::Md5(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(buffer.data()), buffer.size())));
}

}  // namespace

BundleWriter::BundleWriter(std::string name) : mName(std::move(name)) {}

void BundleWriter::set_dependencies(std::vector<std::string> dependencies) {
    // std::unique only drops equal neighbours, so the sort has to come first: b, a, b becomes a,
    // b.
    std::sort(dependencies.begin(), dependencies.end());
    dependencies.erase(std::unique(dependencies.begin(), dependencies.end()), dependencies.end());
    mDependencies = std::move(dependencies);
}

void BundleWriter::AddAsset(std::string_view path, std::string bytes, std::optional<std::string> meta, std::string type) {
    Item item;
    item.path = engine::bundle::ToLower(path);
    item.source = std::string(path);
    item.type = type.empty() ? engine::bundle::TypeForPath(path) : std::move(type);
    item.bytes = std::move(bytes);
    item.meta = std::move(meta);
    Add(std::move(item));
}

void BundleWriter::AddScene(std::string_view path, std::string bytes, std::optional<std::string> meta) {
    Item item;
    item.path = engine::bundle::ToLower(path);
    item.source = std::string(path);
    // IndexJson lists scenes apart and without a type, so this value stays inside the writer.
    item.type = "Scene";
    item.bytes = std::move(bytes);
    item.meta = std::move(meta);
    item.scene = true;
    Add(std::move(item));
}

void BundleWriter::Add(Item item) {
    if (item.path.empty() || item.path == engine::bundle::kIndexEntry)
        throw std::invalid_argument("bundle " + mName + ": bad entry path \"" + item.path + "\"");
    // Sidecar paths share the namespace: "x.png.meta" may not also be an asset.
    std::vector<std::string> paths = {item.path};
    if (item.meta) paths.push_back(item.path + std::string(engine::bundle::kMetaSuffix));
    // Both names are tested before either is recorded, so a throw leaves the writer as it was.
    for (const std::string& p : paths)
        if (mStored.count(p)) throw std::invalid_argument("bundle " + mName + ": " + p + " is stored twice");
    mStored.insert(paths.begin(), paths.end());
    mItems.push_back(std::move(item));
}

std::vector<std::string> BundleWriter::AssetPaths() const {
    std::vector<std::string> out;
    for (const Item& i : mItems)
        if (!i.scene) out.push_back(i.path);
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> BundleWriter::ScenePaths() const {
    std::vector<std::string> out;
    for (const Item& i : mItems)
        if (i.scene) out.push_back(i.path);
    std::sort(out.begin(), out.end());
    return out;
}

std::string BundleWriter::IndexJson() const {
    std::vector<const Item*> sorted;
    for (const Item& i : mItems) sorted.push_back(&i);
    std::sort(sorted.begin(), sorted.end(), [](const Item* a, const Item* b) { return a->path < b->path; });
    ordered_json assets = ordered_json::array();
    ordered_json scenes = ordered_json::array();
    for (const Item* i : sorted) {
        if (i->scene) scenes.push_back({{"path", i->path}, {"source", i->source}});
        else assets.push_back({{"path", i->path}, {"type", i->type}, {"source", i->source}});
    }
    // ordered_json writes members in the order they are set here, which fixes the index text byte
    // for byte.
    ordered_json index;
    index["format"] = engine::bundle::kFormatName;
    index["version"] = engine::bundle::kFormatVersion;
    index["name"] = mName;
    index["assets"] = std::move(assets);
    index["scenes"] = std::move(scenes);
    index["dependencies"] = mDependencies;
    return index.dump(2) + "\n";
}

std::vector<BundleWriter::Entry> BundleWriter::ContentEntries() const {
    std::vector<Entry> out;
    for (const Item& i : mItems) {
        // The pointers lead into mItems; a later Add may move the items and leave them dangling.
        out.push_back({i.path, &i.bytes});
        if (i.meta) out.push_back({i.path + std::string(engine::bundle::kMetaSuffix), &*i.meta});
    }
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.path < b.path; });
    return out;
}

std::string BundleWriter::ContentHash() const {
    std::vector<std::pair<std::string, const std::string*>> entries;
    for (const Entry& e : ContentEntries()) entries.emplace_back(e.path, e.bytes);
    return HashEntries(entries);
}

WrittenBundle BundleWriter::Write(const std::filesystem::path& file) const {
    const std::string index = IndexJson();
    std::vector<std::pair<std::string, const std::string*>> entries;
    entries.emplace_back(std::string(engine::bundle::kIndexEntry), &index);
    for (const Entry& e : ContentEntries()) entries.emplace_back(e.path, e.bytes);
    // The index is cut off again before hashing, so the result equals ContentHash(). A change that
    // shows only in the index, such as another dependency, alters the file's bytes but not the
    // hash.
    const std::vector<std::pair<std::string, const std::string*>> content(entries.begin() + 1, entries.end());
    return WriteZip(file, entries, HashEntries(content), mStoreEntries);
}

WrittenBundle BundleWriter::WriteManifest(const std::filesystem::path& file, const std::vector<ManifestRecord>& records) {
    ordered_json list = ordered_json::array();
    for (const ManifestRecord& r : records)
        list.push_back({{"name", r.name}, {"hash", r.hash}, {"dependencies", r.dependencies}});
    ordered_json manifest;
    manifest["bundles"] = std::move(list);
    BundleWriter writer{std::string(engine::bundle::kManifestBundleName)};
    // Stored as "assetbundlemanifest"; the loaded asset is named "AssetBundleManifest".
    static_assert(engine::bundle::kManifestAssetName == "assetbundlemanifest");
    writer.AddAsset("AssetBundleManifest", manifest.dump(2) + "\n", std::nullopt,
                    std::string(engine::bundle::kManifestAssetType));
    return writer.Write(file);
}

}  // namespace velor::pack
