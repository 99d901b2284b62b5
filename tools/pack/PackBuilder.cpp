/*
 * Turns a source folder and a JSON bundle map into a folder of bundle files and the configuration
 * files that describe them. BuildPack reads and checks the map, gives source files to bundles,
 * derives the dependencies between bundles, and only then clears the pack folder and writes. The
 * Assignment carries the work between these steps; it points into the PackMap and the source list,
 * so both must stay alive and unchanged until the bundles are written. PackResult gathers the
 * output, and later writers read what earlier ones left there: the digests need both manifests on
 * disk.
 */
#include "tools/pack/PackBuilder.h"

#include <algorithm>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <ostream>
#include <set>
#include <sstream>

#include "engine/assets/BundleFormat.h"
#include "engine/core/JsonText.h"
#include "engine/core/JsonLimits.h"
#include "resources/CryptUtils.h"
#include "tools/pack/BundleWriter.h"

namespace velor::pack {

namespace fs = std::filesystem;
using ordered_json = nlohmann::ordered_json;
using engine::bundle::ToLower;

namespace {

// Also the key under which WriteDigests records this file's MD5, so changing it changes
// digests.json as well as the name on disk.
constexpr const char* kResourcesManifestFile = "ResourcesManifest.cfg";
constexpr const char* kResourcesPackageFile = "ResourcesPackage.cfg";
constexpr const char* kDigestsFile = "digests.json";
// Appended to the whole file name, so bundle "ui/main" gets the copy "ui/main.7z".
// CheckBundleNames keeps it out of bundle names, so a copy can never land on another bundle's
// file.
constexpr const char* kCompressedSuffix = ".7z";
// In the output folder: which pack folders this tool wrote there, and their
// files. A rebuild clears only a folder listed here.
constexpr const char* kOutputRecordFile = ".velor-pack.json";
constexpr int kDefaultLoadOrder = 255;

// One entry of the map's "bundles". ReadMap has checked the shape of its members; the rules for
// the name, which involve the pack and the other bundles, are left to CheckBundleNames.
struct BundleRecipe {
    std::string name;  // lower case
    std::vector<std::string> include;
    int loadOrder = kDefaultLoadOrder;
    bool embedded = false;
    bool compress = false;
    // Bundles of other packs (the main application's) this one needs.
    std::vector<std::string> dependsOn;
};

// The entries keep the letter case of the map and may be plain paths or patterns; ResolvePackages
// lower-cases them and tells the two apart.
struct PackageList {
    std::string name;
    std::vector<std::string> entries;
};

struct PackMap {
    std::string name;  // lower case
    std::uint32_t version = 0;
    std::vector<BundleRecipe> bundles;
    // Absent and empty differ: without "packages" in the map no ResourcesPackage.cfg is written,
    // while an empty object still produces the file with an empty list.
    std::optional<std::vector<PackageList>> packages;
};

struct SourceFile {
    std::string path;   // project path as in the source folder
    std::string lower;  // its lower-case form
    // The path to open; unlike `path` it still has the source folder in front.
    fs::path file;
};

// Empty segments are kept: "a//b" gives "a", "", "b", and an empty text gives one empty segment.
// CheckRelativePath relies on this to notice doubled and trailing slashes.
std::vector<std::string> Split(std::string_view s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = s.find('/', start);
        out.emplace_back(s.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos) return out;
        start = slash + 1;
    }
}

// A relative path with forward slashes; the names end up as file paths on
// the device and in download addresses, so anything that could climb out
// of the pack folder or mean different things on different systems is out.
void CheckRelativePath(std::string_view text, const std::string& what) {
    // Throws every time, so each check below may assume that the earlier ones held; text.front()
    // needs the text not to be empty.
    auto bad = [&](const char* why) { throw PackError(what + " \"" + std::string(text) + "\": " + why); };
    if (text.empty()) bad("is empty");
    if (text.find('\\') != std::string_view::npos) bad("contains a backslash");
    // The second test catches drive letters such as "c:/x" on every system, not just where they
    // mean something.
    if (text.front() == '/' || (text.size() > 1 && text[1] == ':')) bad("is an absolute path");
    for (const std::string& seg : Split(text)) {
        if (seg.empty()) bad("has an empty segment");
        if (seg == "." || seg == "..") bad("has a \".\" or \"..\" segment");
    }
}

// Matches within one path segment. '*' takes any run of bytes, even none, and '?' takes exactly
// one byte, so a character of several UTF-8 bytes needs as many question marks.
bool MatchSegment(std::string_view pat, std::string_view s) {
    // Greedy wildcard match with backtracking to the last '*'.
    std::size_t p = 0, i = 0, star = std::string_view::npos, mark = 0;
    while (i < s.size()) {
        if (p < pat.size() && (pat[p] == '?' || pat[p] == s[i])) {
            ++p;
            ++i;
        } else if (p < pat.size() && pat[p] == '*') {
            star = p++;
            mark = i;
        } else if (star != std::string_view::npos) {
            // The last '*' takes one more byte and matching resumes behind it. "*ab" on "aab": the
            // star first takes nothing, 'b' fails against the second 'a', so the star takes the
            // first 'a' and "ab" fits the rest.
            p = star + 1;
            i = ++mark;
        } else {
            return false;
        }
    }
    while (p < pat.size() && pat[p] == '*') ++p;
    // With the text used up, only stars may be left in the pattern: "ab*" matches "ab", "ab?" does
    // not.
    return p == pat.size();
}

// The same greedy walk one level up: "**" takes any number of segments,
// every other pattern segment exactly one. Only the last "**" seen is worth
// retrying with one more segment (a later one can take whatever an earlier
// one would), so the work stays within pattern length times path length.
bool MatchSegments(const std::vector<std::string>& pat, const std::vector<std::string>& path) {
    std::size_t p = 0, i = 0, star = std::string::npos, mark = 0;
    while (i < path.size()) {
        if (p < pat.size() && pat[p] == "**") {
            star = p++;
            mark = i;
        } else if (p < pat.size() && MatchSegment(pat[p], path[i])) {
            ++p;
            ++i;
        } else if (star != std::string::npos) {
            p = star + 1;
            i = ++mark;
        } else {
            return false;
        }
    }
    while (p < pat.size() && pat[p] == "**") ++p;
    return p == pat.size();
}

class Glob {
public:
    explicit Glob(std::string_view pattern) : mSegments(Split(ToLower(pattern))) {}
    bool Matches(const std::string& lowerPath) const { return MatchSegments(mSegments, Split(lowerPath)); }

private:
    std::vector<std::string> mSegments;
};

// Only ResolvePackages asks this, since there a pattern that finds nothing is a warning and a
// plain path an error. Include entries are matched as globs either way.
bool IsPattern(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw PackError("cannot read " + file.string());
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    // Buffered text may reach the disk only on closing, so the stream is tested after it; a test
    // before would miss a disk that fills up at the end.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string Hex8(std::uint32_t v) {
    std::ostringstream s;
    // Pads to eight digits, so 0x1A2B prints as 00001A2B.
    s << std::uppercase << std::hex << std::setw(8) << std::setfill('0') << v;
    return s.str();
}

// ---- the map ----------------------------------------------------------------

void CheckMembers(const ordered_json& object, const std::set<std::string>& known, const std::string& where) {
    // Without this a misspelt optional member would pass unnoticed: "loadorder" would leave the
    // bundle at the default 255 with no word about it.
    for (const auto& [key, value] : object.items())
        if (!known.count(key)) throw PackError(where + ": unknown member \"" + key + "\"");
}

// Checks every member's presence and type before using it and lower-cases the pack, bundle and
// dependency names, so later steps can compare them directly. Patterns and package entries keep
// their case until they are matched.
PackMap ReadMap(const fs::path& file) {
    if (!fs::is_regular_file(file)) throw PackError("no bundle map at " + file.string());
    const std::string where = file.string();
    ordered_json doc;
    try {
        doc = engine::ParseOrderedJson(ReadFile(file), where);
    } catch (const engine::JsonSyntaxError& e) {
        // Turned into a PackError so that a map with broken syntax fails in the same way as one
        // with wrong members.
        throw PackError(e.what());
    }
    if (!doc.is_object()) throw PackError(where + ": must be a JSON object");
    CheckMembers(doc, {"name", "version", "bundles", "packages"}, where);

    PackMap map;
    if (!doc.contains("name") || !doc["name"].is_string()) throw PackError(where + ": \"name\" must be a string");
    map.name = ToLower(doc["name"].get<std::string>());
    CheckRelativePath(map.name, "pack name");
    // CheckRelativePath allows slashes, but this name becomes a single folder and the first
    // segment of every bundle name.
    if (map.name.find('/') != std::string::npos) throw PackError("pack name \"" + map.name + "\" contains a slash");

    // A missing version becomes a null value, which fails the integer test below, so the member is
    // required.
    const ordered_json& version = doc.value("version", ordered_json());
    // The sign is tested before the unsigned read, and the range before the narrowing: 4294967296
    // read straight into 32 bits would turn into 0.
    if (!version.is_number_integer() || version.get<std::int64_t>() < 0 ||
        version.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
        throw PackError(where + ": \"version\" must be a whole number from 0 to 4294967295");
    map.version = version.get<std::uint32_t>();

    if (!doc.contains("bundles") || !doc["bundles"].is_array()) throw PackError(where + ": \"bundles\" must be an array");
    for (const ordered_json& b : doc["bundles"]) {
        if (!b.is_object()) throw PackError(where + ": every bundle must be an object");
        if (!b.contains("name") || !b["name"].is_string()) throw PackError(where + ": a bundle lacks its \"name\"");
        BundleRecipe bundle;
        bundle.name = ToLower(b["name"].get<std::string>());
        const std::string bw = where + ": bundle " + bundle.name;
        CheckMembers(b, {"name", "include", "loadOrder", "embedded", "compress", "dependsOn"}, bw);
        // A missing "include" is null here and ends in the error below. An empty array is accepted
        // and makes a bundle without content entries.
        const ordered_json include = b.value("include", ordered_json());
        if (include.is_string()) {
            bundle.include.push_back(include.get<std::string>());
        } else if (include.is_array()) {
            for (const ordered_json& p : include) {
                if (!p.is_string()) throw PackError(bw + ": \"include\" holds a non-string");
                bundle.include.push_back(p.get<std::string>());
            }
        } else {
            throw PackError(bw + ": \"include\" must be a pattern or an array of patterns");
        }
        for (const std::string& p : bundle.include) CheckRelativePath(p, bw + ": pattern");
        if (b.contains("loadOrder")) {
            const ordered_json& lo = b["loadOrder"];
            if (!lo.is_number_integer() || lo.get<std::int64_t>() < std::numeric_limits<std::int32_t>::min() ||
                lo.get<std::int64_t>() > std::numeric_limits<std::int32_t>::max())
                throw PackError(bw + ": \"loadOrder\" must be a 32-bit whole number");
            bundle.loadOrder = lo.get<int>();
        }
        // Both flags share one check; a flag that is absent keeps its default of false.
        for (const char* flag : {"embedded", "compress"}) {
            if (!b.contains(flag)) continue;
            if (!b[flag].is_boolean()) throw PackError(bw + ": \"" + flag + "\" must be true or false");
            (std::string_view(flag) == "embedded" ? bundle.embedded : bundle.compress) = b[flag].get<bool>();
        }
        if (b.contains("dependsOn")) {
            const ordered_json& deps = b["dependsOn"];
            if (!deps.is_array()) throw PackError(bw + ": \"dependsOn\" must be an array of bundle names");
            for (const ordered_json& d : deps) {
                if (!d.is_string()) throw PackError(bw + ": \"dependsOn\" holds a non-string");
                // The name is not looked up in this map, because it may belong to another pack;
                // only its form is checked.
                bundle.dependsOn.push_back(ToLower(d.get<std::string>()));
                CheckRelativePath(bundle.dependsOn.back(), bw + ": \"dependsOn\"");
            }
        }
        map.bundles.push_back(std::move(bundle));
    }

    if (doc.contains("packages")) {
        const ordered_json& pk = doc["packages"];
        if (!pk.is_object()) throw PackError(where + ": \"packages\" must be an object");
        std::vector<PackageList> packages;
        for (const auto& [name, list] : pk.items()) {
            if (name.empty()) throw PackError(where + ": a package has an empty name");
            if (!list.is_array()) throw PackError(where + ": package " + name + " must be an array of paths");
            // Package names keep their letter case, unlike bundle names, and ResolvePackages
            // writes them out as given.
            PackageList package{name, {}};
            for (const ordered_json& p : list) {
                if (!p.is_string()) throw PackError(where + ": package " + name + " holds a non-string");
                package.entries.push_back(p.get<std::string>());
                CheckRelativePath(package.entries.back(), where + ": package " + name + ": path");
            }
            packages.push_back(std::move(package));
        }
        map.packages = std::move(packages);
    }
    return map;
}

// Holds the rules that need the pack name or the whole list of bundles. It runs before anything is
// read from the sources, and the file and folder paths built from bundle names later depend on it.
void CheckBundleNames(const PackMap& map) {
    std::set<std::string> names;
    for (const BundleRecipe& b : map.bundles) {
        CheckRelativePath(b.name, "bundle name");
        // The pack's folder comes first: a bundle file never lies in the pack
        // root beside the configuration files.
        if (b.name.rfind(map.name + "/", 0) != 0)
            throw PackError("bundle name \"" + b.name + "\" does not begin with the pack name \"" + map.name + "/\"");
        // The downloader takes any name holding ".7z" for a compressed copy.
        if (b.name.find(kCompressedSuffix) != std::string::npos)
            throw PackError("bundle name \"" + b.name + "\" contains \".7z\"");
        for (std::string_view reserved : {engine::bundle::kManifestBundleName, std::string_view(kResourcesManifestFile),
                                          std::string_view(kResourcesPackageFile), std::string_view(kDigestsFile)})
            if (b.name == ToLower(reserved)) throw PackError("bundle name \"" + b.name + "\" is reserved");
        // The names are already lower case, so "UI/Main" and "ui/main" in the map count as the
        // same bundle.
        if (!names.insert(b.name).second) throw PackError("bundle \"" + b.name + "\" is listed twice");
    }
    // A bundle's file cannot also be a folder of another bundle's file.
    for (const std::string& a : names)
        for (const std::string& b : names)
            if (b.size() > a.size() && b.rfind(a + "/", 0) == 0)
                throw PackError("bundle \"" + a + "\" would be a folder of bundle \"" + b + "\"");
}

// ---- sources ----------------------------------------------------------------

bool IsInside(const fs::path& p, const fs::path& folder) {
    // Works for paths that do not exist yet and sees through symbolic links. A folder counts as
    // inside itself, since the relative path is then "."; "/a/out" against "/a/src" gives "../out"
    // and is outside.
    const fs::path rel = fs::weakly_canonical(p).lexically_relative(fs::weakly_canonical(folder));
    return !rel.empty() && *rel.begin() != "..";
}

std::vector<SourceFile> ListSources(const fs::path& root, const fs::path& mapFile) {
    if (!fs::is_directory(root)) throw PackError("no source folder at " + root.string());
    // The map may be named by another spelling or through a link, so canonical paths are compared
    // to keep it out of the sources.
    const fs::path mapCanon = fs::weakly_canonical(mapFile);
    std::vector<SourceFile> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::directory_entry& entry = *it;
        if (!entry.is_regular_file()) continue;
        if (fs::weakly_canonical(entry.path()) == mapCanon) continue;
        SourceFile f;
        // Forward slashes on every system, as the patterns and the stored paths expect.
        f.path = entry.path().lexically_relative(root).generic_string();
        f.lower = ToLower(f.path);
        f.file = entry.path();
        out.push_back(std::move(f));
    }
    // Directory order is not fixed by the standard; sorting makes colliding names meet in the same
    // order in IndexSources on each run.
    std::sort(out.begin(), out.end(), [](const SourceFile& a, const SourceFile& b) { return a.path < b.path; });
    return out;
}

bool IsMeta(const std::string& lowerPath) {
    const std::string_view suffix = engine::bundle::kMetaSuffix;
    // The path must be longer than the suffix: a file called just ".meta" at the root has no file
    // to belong to.
    return lowerPath.size() > suffix.size() && lowerPath.compare(lowerPath.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Only files with these extensions are searched for references. A dot in a folder name does no
// harm: "v1.2/readme" yields "2/readme", which equals none of them.
bool IsDocument(const std::string& lowerPath) {
    const std::size_t dot = lowerPath.find_last_of('.');
    if (dot == std::string::npos) return false;
    const std::string ext = lowerPath.substr(dot + 1);
    return ext == "prefab" || ext == "scene" || ext == "asset" || ext == "mat";
}

// Asset references of a document: {"asset": "..."} objects (explicit) and
// any other string that reads as a project path.
void CollectReferences(const nlohmann::json& v, std::set<std::string>& explicitRefs, std::set<std::string>& looseRefs) {
    // Recurses once per level and sets no limit itself, so FindDependencies measures the nesting
    // first. References are lower-cased to match the keys of ownerOf.
    if (v.is_object()) {
        auto it = v.find("asset");
        if (it != v.end() && it->is_string()) explicitRefs.insert(ToLower(it->get<std::string>()));
        for (const auto& member : v) CollectReferences(member, explicitRefs, looseRefs);
    } else if (v.is_array()) {
        for (const auto& item : v) CollectReferences(item, explicitRefs, looseRefs);
    } else if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        // The prefix is compared in its exact case: "Assets/ui/a.png" is taken for a reference,
        // "assets/ui/a.png" only when it stands under "asset".
        if (s.rfind("Assets/", 0) == 0) looseRefs.insert(ToLower(s));
    }
}

// One file on its way into a bundle, held in memory. WriteBundle moves the bytes and the sidecar
// out; after that only `source` and `scene` are of use.
struct Packed {
    const SourceFile* source;
    std::string bytes;
    std::optional<std::string> meta;
    bool scene = false;
};

// The build state of one recipe. The dependencies are lower-case bundle names, and the set keeps
// them sorted and single.
struct BundleWork {
    const BundleRecipe* recipe;
    std::vector<Packed> files;
    std::set<std::string> dependencies;
};

std::string SceneLevelName(const std::string& path) {
    // "Assets/Maps/Town.v2.scene" gives "Town.v2". Without a slash npos + 1 is 0, so the whole
    // text is the file name.
    std::string name = path.substr(path.find_last_of('/') + 1);
    return name.substr(0, name.find_last_of('.'));
}

// ---- the build steps ------------------------------------------------------------

// Source files by lower-case path, with their sidecars apart: a sidecar
// travels with its file and is never matched on its own.
struct SourceIndex {
    std::map<std::string, const SourceFile*> byLower;
    // Keyed by the path of the file it belongs to: "a/x.png.meta" is found under "a/x.png".
    std::map<std::string, const SourceFile*> metaOf;
};

// The index points at the elements of `sources`, so that vector must not grow or go away while the
// index or the Packed files made from it are in use.
SourceIndex IndexSources(const std::vector<SourceFile>& sources) {
    SourceIndex index;
    for (const SourceFile& f : sources) {
        if (IsMeta(f.lower)) {
            index.metaOf[f.lower.substr(0, f.lower.size() - engine::bundle::kMetaSuffix.size())] = &f;
            continue;
        }
        // emplace leaves an existing entry alone, so `it` leads to the earlier file for the
        // message. Bundles store lower-case paths, where "A.png" and "a.png" would be one entry.
        auto [it, fresh] = index.byLower.emplace(f.lower, &f);
        if (!fresh) throw PackError("source files " + it->second->path + " and " + f.path + " differ only in case");
    }
    return index;
}

struct Assignment {
    std::vector<BundleWork> work;                // in map order
    // Holds packed files only. An unmatched or ignored file has no owner, so a declared reference
    // to it is reported as held by no bundle.
    std::map<std::string, std::size_t> ownerOf;  // lower path -> bundle index
};

// Which bundle takes which file. A file matched by no pattern, or of no
// packable type, is reported in the result; a pattern matching nothing is a
// warning.
Assignment AssignFiles(const PackMap& map, const SourceIndex& index, PackResult& result) {
    Assignment out;
    // One entry per recipe in the same order, so an index into map.bundles is also one into
    // `work`; FindDependencies counts on that.
    for (const BundleRecipe& b : map.bundles) out.work.push_back({&b, {}, {}});
    std::vector<std::vector<bool>> patternUsed(map.bundles.size());
    std::vector<std::vector<Glob>> globs;
    for (std::size_t b = 0; b < map.bundles.size(); ++b) {
        globs.emplace_back();
        for (const std::string& p : map.bundles[b].include) globs.back().emplace_back(p);
        patternUsed[b].assign(map.bundles[b].include.size(), false);
    }
    for (const auto& [lower, source] : index.byLower) {
        std::optional<std::size_t> owner;
        for (std::size_t b = 0; b < map.bundles.size(); ++b) {
            bool hit = false;
            // No early exit after a hit: each pattern has to be tried, or one that overlaps an
            // earlier one would be reported as matching nothing.
            for (std::size_t p = 0; p < globs[b].size(); ++p)
                if (globs[b][p].Matches(lower)) hit = patternUsed[b][p] = true;
            if (!hit) continue;
            // Several patterns of one bundle may match a file, but two bundles may not, since
            // ownerOf can name only one owner for a reference.
            if (owner)
                throw PackError(source->path + " is included by two bundles: " + map.bundles[*owner].name + " and " +
                                map.bundles[b].name);
            owner = b;
        }
        if (!owner) {
            result.unmatched.push_back(source->path);
            continue;
        }
        // The type is asked after the matching, so a pattern that finds only files of unpackable
        // types still counts as used.
        const std::string type = engine::bundle::TypeForPath(lower);
        if (type.empty()) {
            result.ignored.push_back(source->path);
            continue;
        }
        // The contents are read here, before the output is touched, so an unreadable file stops
        // the build with the previous pack still in place.
        Packed packed{source, ReadFile(source->file), std::nullopt, type == "Scene"};
        if (auto m = index.metaOf.find(lower); m != index.metaOf.end()) {
            packed.meta = ReadFile(m->second->file);
            // Told now, while the author is at it, rather than on the device.
            try {
                // Parsed only to test the syntax; the result is dropped and the text is packed
                // unchanged.
                engine::ParseJson(*packed.meta, m->second->path);
            } catch (const engine::JsonSyntaxError& e) {
                result.warnings.push_back(std::string(e.what()) + " (import settings packed as they are)");
            }
        }
        out.work[*owner].files.push_back(std::move(packed));
        out.ownerOf[lower] = *owner;
    }
    for (std::size_t b = 0; b < map.bundles.size(); ++b)
        for (std::size_t p = 0; p < patternUsed[b].size(); ++p)
            if (!patternUsed[b][p])
                result.warnings.push_back("bundle " + map.bundles[b].name + ": pattern " + map.bundles[b].include[p] +
                                          " matches no file");
    return out;
}

// Scenes are loaded by level name, so the names must not repeat.
void CheckLevelNames(const std::vector<BundleWork>& work) {
    // Compared across all bundles and in exact letter case: "a/Town.scene" and "b/Town.scene"
    // clash, "town" and "Town" do not. WriteResourcesManifest keys its scenes by this name, so a
    // repeat would overwrite the earlier one.
    std::map<std::string, std::string> levels;
    for (const BundleWork& w : work)
        for (const Packed& f : w.files) {
            if (!f.scene) continue;
            auto [it, fresh] = levels.emplace(SceneLevelName(f.source->path), f.source->path);
            if (!fresh)
                throw PackError("scenes " + it->second + " and " + f.source->path + " have the same level name \"" +
                                it->first + "\"");
        }
}

// Dependencies: documents referring to files of another bundle.
void FindDependencies(const PackMap& map, Assignment& assignment, std::vector<std::string>& warnings) {
    // Needs the finished ownerOf, since a document may refer to a file of a later bundle. Only
    // direct dependencies are recorded; those of the other bundle are not followed.
    std::vector<BundleWork>& work = assignment.work;
    for (std::size_t b = 0; b < work.size(); ++b) {
        for (const Packed& f : work[b].files) {
            if (!IsDocument(f.source->lower)) continue;
            // The engine refuses such a document; reading its references
            // would recurse once per level.
            if (engine::JsonTextNesting(f.bytes, engine::kMaxDocumentNesting) > engine::kMaxDocumentNesting)
                throw PackError(f.source->path + ": nests deeper than " + std::to_string(engine::kMaxDocumentNesting) +
                                " levels");
            nlohmann::json doc;
            try {
                doc = engine::ParseJson(f.bytes, f.source->path);
            } catch (const engine::JsonSyntaxError& e) {
                warnings.push_back(std::string(e.what()) + " (packed as it is, its references are not followed)");
                continue;
            }
            std::set<std::string> explicitRefs, refs;
            CollectReferences(doc, explicitRefs, refs);
            // From here on both kinds are looked up alike; explicitRefs is kept only to decide
            // whether a miss deserves a warning.
            refs.insert(explicitRefs.begin(), explicitRefs.end());
            for (const std::string& ref : refs) {
                auto owner = assignment.ownerOf.find(ref);
                if (owner != assignment.ownerOf.end()) {
                    // A reference within the same bundle is no dependency, and several references
                    // to one other bundle leave a single name in the set.
                    if (owner->second != b) work[b].dependencies.insert(map.bundles[owner->second].name);
                } else if (explicitRefs.count(ref)) {
                    // Loose strings may be plain text; only a declared reference is worth a word.
                    warnings.push_back(f.source->path + ": refers to " + ref + ", which no bundle of the pack holds");
                }
            }
        }
    }
    // The map's own "dependsOn" names join the ones found, so a bundle may depend on one that no
    // document of it mentions.
    for (std::size_t b = 0; b < work.size(); ++b)
        for (const std::string& d : map.bundles[b].dependsOn) work[b].dependencies.insert(d);
}

// Packages name assets of this pack's bundles (scenes are no assets): the
// "Packages" object of ResourcesPackage.cfg.
ordered_json ResolvePackages(const std::vector<PackageList>& lists, const std::map<std::string, std::size_t>& ownerOf,
                             std::vector<std::string>& warnings) {
    std::set<std::string> packedAssets;
    for (const auto& [lower, owner] : ownerOf)
        if (engine::bundle::TypeForPath(lower) != "Scene") packedAssets.insert(lower);
    ordered_json packages = ordered_json::object();
    for (const PackageList& p : lists) {
        // A set, so an asset named by several entries is listed once and the list comes out
        // sorted.
        std::set<std::string> list;
        for (const std::string& entry : p.entries) {
            // A pattern that finds nothing is a warning and leaves the package shorter; a plain
            // path that finds nothing stops the build.
            if (IsPattern(entry)) {
                const Glob glob(entry);
                bool any = false;
                for (const std::string& lower : packedAssets)
                    if (glob.Matches(lower)) {
                        list.insert(lower);
                        any = true;
                    }
                if (!any) warnings.push_back("package " + p.name + ": pattern " + entry + " matches no asset");
            } else if (packedAssets.count(ToLower(entry))) {
                list.insert(ToLower(entry));
            } else {
                throw PackError("package " + p.name + ": " + entry + " is no asset of any bundle");
            }
        }
        packages[p.name] = {{"Name", p.name}, {"AssetList", std::vector<std::string>(list.begin(), list.end())}};
    }
    return packages;
}

// The faults asked for, by bundle; each must name a bundle of this pack.
class FaultSet {
public:
    // Has to be built after FindDependencies, because the missing-dependency check looks at the
    // dependency sets. Names are lower-cased like those of the recipes, and a fault given twice
    // counts once.
    FaultSet(const std::vector<Fault>& faults, const std::vector<BundleWork>& work) {
        for (const Fault& fault : faults) {
            const std::string name = ToLower(fault.bundle);
            auto it = std::find_if(work.begin(), work.end(),
                                   [&](const BundleWork& w) { return w.recipe->name == name; });
            if (it == work.end())
                throw PackError("fault " + std::string(FaultKindName(fault.kind)) + ": no bundle \"" + name + "\"");
            if (fault.kind == FaultKind::MissingDependency && it->dependencies.empty())
                throw PackError("fault missing-dependency: bundle \"" + name + "\" has no dependency to drop");
            byBundle_[name].insert(fault.kind);
        }
    }
    bool Has(const std::string& bundle, FaultKind kind) const {
        auto it = byBundle_.find(bundle);
        return it != byBundle_.end() && it->second.count(kind) > 0;
    }

private:
    std::map<std::string, std::set<FaultKind>> byBundle_;
};

// Pack folder (relative to the output folder) -> its files (relative to the
// pack folder), as the last build of each wrote them.
using OutputRecord = std::map<std::string, std::set<std::string>>;

OutputRecord ReadOutputRecord(const fs::path& outDir) {
    const fs::path file = outDir / kOutputRecordFile;
    std::error_code ec;
    // Looks at the entry itself rather than what it points to, so a dangling link fails in
    // ReadFile instead of passing for no record. With no record at all, ResetPackFolder accepts no
    // existing file as the tool's own.
    if (!fs::exists(fs::symlink_status(file, ec))) return {};
    const auto damaged = [&](const std::string& why) {
        return PackError(file.string() + " is damaged (" + why + "); remove it and the pack folders it lists");
    };
    // With exceptions turned off, broken text yields a discarded value, which is no object and is
    // caught by the next line.
    ordered_json doc = ordered_json::parse(ReadFile(file), nullptr, false);
    if (!doc.is_object()) throw damaged("not a JSON object");
    OutputRecord record;
    for (const auto& [folder, files] : doc.items()) {
        if (!files.is_array()) throw damaged(folder + " lists no files");
        for (const ordered_json& f : files) {
            if (!f.is_string()) throw damaged(folder + " lists a non-string");
            try {
                CheckRelativePath(f.get<std::string>(), "file");
            } catch (const PackError& e) {
                throw damaged(e.what());
            }
            record[folder].insert(f.get<std::string>());
        }
    }
    return record;
}

void WriteOutputRecord(const fs::path& outDir, const OutputRecord& record) {
    ordered_json doc = ordered_json::object();
    for (const auto& [folder, files] : record) doc[folder] = std::vector<std::string>(files.begin(), files.end());
    const fs::path file = outDir / kOutputRecordFile;
    // Written beside the record and then renamed over it, so a write that fails halfway leaves the
    // old record whole.
    fs::path tmp = file;
    tmp += ".tmp";
    WriteFile(tmp, doc.dump(2) + "\n");
    fs::rename(tmp, file);
}

// Every file under `folder`, relative to it; symbolic links count as files.
std::set<std::string> FilesUnder(const fs::path& folder) {
    // Folders are not listed, so an empty folder inside the pack does not stop ResetPackFolder and
    // is removed with the rest.
    std::set<std::string> out;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder))
        if (!fs::is_directory(e.symlink_status())) out.insert(e.path().lexically_relative(folder).generic_string());
    return out;
}

// The target folder is rebuilt from nothing, so no bundle of an earlier
// build lingers in it. Only a folder holding nothing but what the record
// says this tool wrote there is cleared: anything else in it is someone's
// work, and the build stops before touching it.
void ResetPackFolder(const fs::path& packDir, const fs::path& outDir, const OutputRecord& record,
                     const fs::path& sourceDir, const fs::path& mapFile) {
    // Clearing the folder would delete the sources with it. BuildPack refuses the opposite case,
    // an output folder inside the sources.
    if (IsInside(sourceDir, packDir) || IsInside(mapFile, packDir))
        throw PackError("the output folder " + packDir.string() + " holds the sources");
    std::error_code ec;
    // The status of the entry itself: a pack folder that is a link counts as no folder and is
    // refused, so nothing behind the link is cleared.
    const fs::file_status status = fs::symlink_status(packDir, ec);
    if (fs::exists(status)) {
        if (!fs::is_directory(status)) throw PackError(packDir.string() + " is in the way of the pack folder: it is no folder");
        // The key must be formed exactly as BuildPack forms it when it stores the record, or the
        // tool would not know its own files again.
        const auto ours = record.find(packDir.lexically_relative(outDir).generic_string());
        // Every file is tested before any is removed, so a refusal leaves the folder complete.
        for (const std::string& f : FilesUnder(packDir))
            if (ours == record.end() || !ours->second.count(f))
                throw PackError("the pack folder " + packDir.string() + " holds " + f +
                                ", which the pack tool did not write there: move it away or choose another --out");
        fs::remove_all(packDir);
    }
    fs::create_directories(packDir);
}

// Empties the contents of `w` into the writer, so it may run only once per BundleWork and after
// FindDependencies, which reads the same bytes.
PackedBundle WriteBundle(BundleWork& w, const fs::path& packDir, bool server) {
    BundleWriter writer(w.recipe->name);
    for (Packed& f : w.files) {
        if (f.scene) writer.AddScene(f.source->path, std::move(f.bytes), std::move(f.meta));
        else writer.AddAsset(f.source->path, std::move(f.bytes), std::move(f.meta));
    }
    writer.set_dependencies({w.dependencies.begin(), w.dependencies.end()});
    // Its ".7z" copy is what gets downloaded: LZMA does far better on the
    // entries' own bytes than on deflated ones.
    writer.set_storeEntries(w.recipe->compress);

    PackedBundle out;
    out.name = w.recipe->name;
    out.file = packDir / w.recipe->name;
    // Bundle names contain slashes: "ui/icons/main" needs the folder "ui/icons" below the pack
    // folder.
    fs::create_directories(out.file.parent_path());
    const WrittenBundle written = writer.Write(out.file);
    out.size = written.size;
    out.crc = written.crc;
    out.hash = written.hash;
    out.assets = writer.AssetPaths();
    // Scenes are taken from the sources, not from the writer, and so keep their letter case, while
    // the asset paths above are lower case. The level names in the manifest are cut from these.
    for (const Packed& f : w.files)
        if (f.scene) out.scenes.push_back(f.source->path);
    std::sort(out.scenes.begin(), out.scenes.end());
    out.dependencies = writer.dependencies();
    out.loadOrder = w.recipe->loadOrder;
    out.embedded = w.recipe->embedded;
    out.compress = w.recipe->compress;
    if (out.compress) {
        // Shipped builds measure the ".7z" form too, so both builds of
        // one input carry the same cfg.
        const fs::path seven = out.file.string() + kCompressedSuffix;
        VESKO::CryptUtils::CompressFileLZMA(out.file.string(), seven.string());
        out.compressSize = fs::file_size(seven);
        // A server build keeps the copy next to the bundle; otherwise it existed only to be
        // measured and goes again.
        if (server) out.compressedFile = seven;
        else fs::remove(seven);
    }
    return out;
}

void ReportBundle(std::ostream& progress, const std::string& packName, const PackedBundle& b) {
    progress << packName << ": " << b.name << "  " << b.assets.size() << " assets, " << b.scenes.size()
             << " scenes, " << b.dependencies.size() << " dependencies, " << b.size << " bytes, crc " << Hex8(b.crc);
    if (b.compress) progress << ", .7z " << b.compressSize << " bytes";
    progress << "\n";
}

void WriteManifestBundle(PackResult& result, const FaultSet& faults) {
    std::vector<ManifestRecord> records;
    for (const PackedBundle& b : result.bundles) {
        ManifestRecord r{b.name, b.hash, b.dependencies};
        // Only this record loses its dependencies; the bundle's own index and the PackResult still
        // hold them.
        if (faults.Has(b.name, FaultKind::MissingDependency)) r.dependencies.clear();
        records.push_back(std::move(r));
    }
    result.manifestBundle = result.packDir / std::string(engine::bundle::kManifestBundleName);
    BundleWriter::WriteManifest(result.manifestBundle, records);
}

void WriteResourcesManifest(PackResult& result, const FaultSet& faults) {
    ordered_json bundles = ordered_json::object();
    ordered_json scenes = ordered_json::object();
    for (const PackedBundle& b : result.bundles) {
        // The bundle is left out together with its scenes, yet its file is on disk and the
        // manifest bundle still lists it.
        if (faults.Has(b.name, FaultKind::UnlistedBundle)) continue;
        ordered_json r;
        r["AssetBundleName"] = b.name;
        r["Assets"] = b.assets;
        r["Scenes"] = b.scenes;
        // The fault shifts the stated size by one byte: a bundle of 1000 bytes is listed with
        // 1001, while its file stays as it is.
        r["Size"] = static_cast<std::int64_t>(b.size) + (faults.Has(b.name, FaultKind::WrongSize) ? 1 : 0);
        r["LoadOrder"] = b.loadOrder;
        r["IsEmbeded"] = b.embedded;
        r["CompressSize"] = static_cast<std::int64_t>(b.compressSize);
        r["IsCompress"] = b.compress;
        // Adding one changes the value in every case, as 4294967295 wraps to 0 in 32 bits.
        r["Crc"] = static_cast<std::uint32_t>(b.crc + (faults.Has(b.name, FaultKind::WrongCrc) ? 1u : 0u));
        bundles[b.name] = std::move(r);
        for (const std::string& scene : b.scenes)
            scenes[SceneLevelName(scene)] = {
                {"SceneLevelName", SceneLevelName(scene)}, {"ScenePath", scene}, {"SceneConfigPath", ""}};
    }
    ordered_json manifest;
    manifest["Version"] = result.version;
    manifest["AssetBundles"] = std::move(bundles);
    manifest["Scenes"] = std::move(scenes);
    result.resourcesManifest = result.packDir / kResourcesManifestFile;
    WriteFile(result.resourcesManifest, manifest.dump(2) + "\n");
}

// Hashes the two files as they lie on disk, so both have to be written before this runs.
void WriteDigests(PackResult& result, bool server) {
    const std::string manifestBundle(engine::bundle::kManifestBundleName);
    result.digests[kResourcesManifestFile] = VESKO::CryptUtils::Md5FromFile(result.resourcesManifest.string());
    result.digests[manifestBundle] = VESKO::CryptUtils::Md5FromFile(result.manifestBundle.string());
    // Without `server` the digests are only handed back in the result and no digests.json is
    // written.
    if (!server) return;
    ordered_json digests;
    digests[kResourcesManifestFile] = result.digests[kResourcesManifestFile];
    digests[manifestBundle] = result.digests[manifestBundle];
    result.digestsFile = result.packDir / kDigestsFile;
    WriteFile(result.digestsFile, digests.dump(2) + "\n");
}

}  // namespace

// ---- public helpers -------------------------------------------------------------

std::string_view FaultKindName(FaultKind kind) {
    // These spellings are also the ones ParseFaultKind accepts, as it compares against this
    // function.
    switch (kind) {
        case FaultKind::WrongCrc: return "wrong-crc";
        case FaultKind::WrongSize: return "wrong-size";
        case FaultKind::MissingDependency: return "missing-dependency";
        case FaultKind::UnlistedBundle: return "unlisted-bundle";
    }
    return "";
}

std::optional<FaultKind> ParseFaultKind(std::string_view name) {
    // A new kind has to join this list as well as the switch above, or its name would not be
    // recognised.
    for (FaultKind k : {FaultKind::WrongCrc, FaultKind::WrongSize, FaultKind::MissingDependency, FaultKind::UnlistedBundle})
        if (FaultKindName(k) == name) return k;
    return std::nullopt;
}

Fault ParseFault(std::string_view text) {
    // Splits at the first '=': "wrong-crc=ui/main" gives WrongCrc and "ui/main". Whether the
    // bundle exists is checked later by FaultSet, when the map is known.
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos || eq + 1 == text.size())
        throw PackError("fault \"" + std::string(text) + "\" is not KIND=BUNDLE");
    const auto kind = ParseFaultKind(text.substr(0, eq));
    if (!kind)
        throw PackError("unknown fault kind \"" + std::string(text.substr(0, eq)) +
                        "\" (wrong-crc, wrong-size, missing-dependency, unlisted-bundle)");
    return Fault{*kind, std::string(text.substr(eq + 1))};
}

const PackedBundle* PackResult::Find(std::string_view bundleName) const {
    // Bundle names are lower case and compared exactly. The pointer leads into `bundles` and holds
    // only until that vector changes.
    for (const PackedBundle& b : bundles)
        if (b.name == bundleName) return &b;
    return nullptr;
}

// ---- the build ------------------------------------------------------------------

PackResult BuildPack(const PackOptions& options) {
    if (options.outDir.empty()) throw PackError("no output folder given");
    const fs::path mapFile = options.mapFile.empty() ? options.sourceDir / "pack.json" : options.mapFile;
    const PackMap map = ReadMap(mapFile);
    CheckBundleNames(map);
    PackResult result;
    result.packName = map.name;
    result.version = map.version;
    // With outDir "out", pack "ui" and version 3, a server build goes below "out/game/ui/3", so
    // another version gets its own folder. A plain build goes to "out/ui", and bundle "ui/main"
    // then lies at "out/ui/ui/main".
    result.packDir = options.server ? options.outDir / "game" / map.name / std::to_string(map.version) /
                                          std::string(engine::bundle::kManifestBundleName)
                                    : options.outDir / map.name;

    // Everything is checked before the output folder is touched. An output
    // inside the sources would be read back as sources by the next build,
    // and its pack folder could be a folder of the user's.
    if (IsInside(options.outDir, options.sourceDir))
        throw PackError("the output folder " + options.outDir.string() + " lies inside the source folder " +
                        options.sourceDir.string());
    std::error_code ec;
    if (fs::exists(options.outDir, ec) && !fs::is_directory(options.outDir, ec))
        throw PackError("the output folder " + options.outDir.string() + " is no folder");
    // Has to be a named variable that lives to the end: the assignment points at its elements. The
    // index made in the next line may go, as only those elements are used later.
    const std::vector<SourceFile> sources = ListSources(options.sourceDir, mapFile);
    Assignment assignment = AssignFiles(map, IndexSources(sources), result);
    CheckLevelNames(assignment.work);
    FindDependencies(map, assignment, result.warnings);
    std::optional<ordered_json> packages;
    // Resolved ahead of the output although the file is written last, so a wrong package entry
    // cannot cost the previous pack.
    if (map.packages) packages = ResolvePackages(*map.packages, assignment.ownerOf, result.warnings);
    const FaultSet faults(options.faults, assignment.work);

    // A damaged record throws here, while the pack folder is still untouched.
    OutputRecord record = ReadOutputRecord(options.outDir);
    ResetPackFolder(result.packDir, options.outDir, record, options.sourceDir, mapFile);
    // In map order, which becomes the order of the bundles in the result and in both manifests.
    for (BundleWork& w : assignment.work) {
        result.bundles.push_back(WriteBundle(w, result.packDir, options.server));
        if (options.progress) ReportBundle(*options.progress, map.name, result.bundles.back());
    }
    WriteManifestBundle(result, faults);
    WriteResourcesManifest(result, faults);
    if (packages) {
        result.resourcesPackage = result.packDir / kResourcesPackageFile;
        WriteFile(result.resourcesPackage, ordered_json{{"Packages", std::move(*packages)}}.dump(2) + "\n");
    }
    WriteDigests(result, options.server);
    // Listed from disk once all the pack's files are written, so the next build recognises each of
    // them. The entries of other pack folders in the same output are carried over unchanged.
    record[result.packDir.lexically_relative(options.outDir).generic_string()] = FilesUnder(result.packDir);
    WriteOutputRecord(options.outDir, record);
    return result;
}

}  // namespace velor::pack
