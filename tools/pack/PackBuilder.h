#pragma once
// Builds a pack (bundles, "AssetBundle", "ResourcesManifest.cfg",
// "ResourcesPackage.cfg") from a folder of project-path files and a bundle
// map. The map is described in docs/formats.md, "The pack tool's bundle map".
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velor::pack {

// Anything wrong with the input (map, names, files); the message names the
// culprit. I/O failures while writing come as std::runtime_error too.
class PackError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Deliberately broken output, for tests of the readers and downloaders.
enum class FaultKind {
    WrongCrc,           // "wrong-crc": the cfg's Crc is the real one + 1
    WrongSize,          // "wrong-size": the cfg's Size is the real one + 1
    MissingDependency,  // "missing-dependency": the manifest bundle lists no dependencies for it
    UnlistedBundle,     // "unlisted-bundle": the file is written, the cfg does not list it
};

struct Fault {
    FaultKind kind = FaultKind::WrongCrc;
    std::string bundle;  // bundle name (lower-cased before use)
};

std::string_view FaultKindName(FaultKind kind);
std::optional<FaultKind> ParseFaultKind(std::string_view name);
// "KIND=BUNDLE", as the command line takes it; throws PackError.
Fault ParseFault(std::string_view text);

struct PackOptions {
    std::filesystem::path sourceDir;
    // Empty: sourceDir / "pack.json". The map file itself is never packed.
    std::filesystem::path mapFile;
    std::filesystem::path outDir;
    // Shipped: outDir/<pack>/. Server: outDir/game/<pack>/<version>/AssetBundle/
    // with ".7z" copies and digests.json. The target folder is emptied first,
    // only when it holds nothing but what outDir/.velor-pack.json records the
    // tool wrote there; outDir must not lie inside sourceDir.
    bool server = false;
    std::vector<Fault> faults;
    // One line per bundle; nullptr for none.
    std::ostream* progress = nullptr;
};

struct PackedBundle {
    std::string name;
    std::filesystem::path file;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;  // of the file as written (faults change only the cfg)
    std::string hash;
    std::vector<std::string> assets;        // lower-case project paths, sorted
    std::vector<std::string> scenes;        // project paths as in the source, sorted
    std::vector<std::string> dependencies;  // direct, sorted
    int loadOrder = 255;
    bool embedded = false;
    bool compress = false;
    std::uint64_t compressSize = 0;         // of the ".7z" form when compress
    std::filesystem::path compressedFile;   // server builds only
};

struct PackResult {
    std::string packName;  // lower case
    std::uint32_t version = 0;
    std::filesystem::path packDir;
    std::filesystem::path manifestBundle;     // "AssetBundle"
    std::filesystem::path resourcesManifest;  // "ResourcesManifest.cfg"
    std::filesystem::path resourcesPackage;   // "ResourcesPackage.cfg"; empty when no packages
    std::filesystem::path digestsFile;        // server builds only
    // Upper-case MD5 of "ResourcesManifest.cfg" and "AssetBundle" (both builds).
    std::map<std::string, std::string> digests;
    std::vector<PackedBundle> bundles;  // in map order
    // Source files (project paths) that no bundle includes.
    std::vector<std::string> unmatched;
    // Included files of an extension without an asset type, not packed.
    std::vector<std::string> ignored;
    // Things that built but look like mistakes (a pattern matching nothing,
    // an asset reference to no packed file, a document that is not JSON).
    std::vector<std::string> warnings;

    const PackedBundle* Find(std::string_view bundleName) const;
};

PackResult BuildPack(const PackOptions& options);

}  // namespace velor::pack
