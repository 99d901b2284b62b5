#pragma once
// Writes bundle files in the layout of docs/formats.md ("Asset bundles").
//
// Output is a pure function of the content and storeEntries(): entries are
// sorted, every entry carries the same fixed time (1980-01-01 00:00, the zip
// epoch) and the compression settings are fixed, so rebuilding unchanged
// input gives the same bytes, the same CRC and the same hash. Downloaders compare those
// to decide what to fetch, so a rebuild must not look like an update.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velor::pack {

struct WrittenBundle {
    std::uint64_t size = 0;   // file length in bytes
    std::uint32_t crc = 0;    // CRC-32 of the whole file
    std::string hash;         // ContentHash(), 32 lower-case hex digits
};

// One record of the manifest bundle's "bundles" list.
struct ManifestRecord {
    std::string name;
    std::string hash;
    std::vector<std::string> dependencies;  // direct ones
};

class BundleWriter {
public:
    explicit BundleWriter(std::string name);

    const std::string& name() const { return mName; }
    const std::vector<std::string>& dependencies() const { return mDependencies; }
    // Stored sorted and without repeats.
    void set_dependencies(std::vector<std::string> dependencies);

    // Entries are deflated (level 9) unless this is set; then they are stored
    // as they are. A bundle that is downloaded as an LZMA copy stores them:
    // LZMA packs plain bytes far smaller than it packs deflate's output.
    bool storeEntries() const { return mStoreEntries; }
    void set_storeEntries(bool store) { mStoreEntries = store; }

    // Paths are project paths; they are stored lower-cased, and the index
    // keeps the given letter case as "source" (loaded assets are named
    // after it). An empty type
    // takes the one the extension gives (engine::bundle::TypeForPath). A
    // sidecar is stored at the path plus ".meta". A path added twice (after
    // lower-casing) throws std::invalid_argument.
    void AddAsset(std::string_view path, std::string bytes, std::optional<std::string> meta = std::nullopt,
                  std::string type = "");
    void AddScene(std::string_view path, std::string bytes, std::optional<std::string> meta = std::nullopt);

    // The lower-case paths of the assets and scenes, sorted.
    std::vector<std::string> AssetPaths() const;
    std::vector<std::string> ScenePaths() const;

    // The index entry's text ("velor-bundle.json").
    std::string IndexJson() const;

    // MD5 over the content entries (all but the index) in path order; for
    // each: its path, one zero byte, its length as 8 bytes little-endian,
    // its bytes. The length keeps one entry's bytes from passing for the
    // next entry's path.
    std::string ContentHash() const;

    // Writes the zip file (replacing any earlier one; the folder must
    // exist). Throws std::runtime_error when it cannot.
    WrittenBundle Write(const std::filesystem::path& file) const;

    // The pack's manifest bundle "AssetBundle": one asset
    // "assetbundlemanifest" listing the records in the given order.
    static WrittenBundle WriteManifest(const std::filesystem::path& file, const std::vector<ManifestRecord>& records);

private:
    struct Item {
        std::string path;  // lower case
        std::string source;
        std::string type;
        std::string bytes;
        std::optional<std::string> meta;
        bool scene = false;
    };
    struct Entry {
        std::string path;
        const std::string* bytes;
    };
    void Add(Item item);
    std::vector<Entry> ContentEntries() const;

    std::string mName;
    std::vector<std::string> mDependencies;
    bool mStoreEntries = false;
    std::vector<Item> mItems;
    std::set<std::string> mStored;  // entry paths taken, sidecars included
};

}  // namespace velor::pack
