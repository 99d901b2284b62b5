/*
 * Reads built packs with libzip, zlib and a JSON parser alone, so a test can judge the output
 * independently. File contents come in whole as byte strings, which the JSON readers then parse.
 * Archives are unpacked into memory as a list that is searched by entry name, and the manifest
 * lookup chains these steps. A file that can't be opened or read throws, which fails the test,
 * while a name missing from an entry list gives null.
 */
#pragma once
// Reading what the pack tool wrote, without the engine's bundle reader.
#include <zip.h>
#include <zlib.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace packtest {

struct ZipEntry {
    std::string name;
    std::string data;
    std::time_t mtime = 0;
};

inline std::string ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline nlohmann::json ReadJson(const std::filesystem::path& file) { return nlohmann::json::parse(ReadBytes(file)); }
// Keeps the members in file order.
inline nlohmann::ordered_json ReadOrderedJson(const std::filesystem::path& file) {
    return nlohmann::ordered_json::parse(ReadBytes(file));
}

inline std::uint32_t ZlibCrc(const std::string& bytes) {
    // The inner call with Z_NULL yields zlib's starting value, which the outer call then runs over
    // the bytes.
    return static_cast<std::uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Every entry in archive order.
inline std::vector<ZipEntry> ReadZip(const std::filesystem::path& file) {
    int err = 0;
    // ZIP_CHECKCONS adds stricter consistency checks on the archive, so a malformed one fails
    // here.
    zip_t* za = zip_open(file.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (!za) throw std::runtime_error("not a zip archive: " + file.string());
    std::vector<ZipEntry> out;
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
        ZipEntry e;
        e.name = st.name;
        e.mtime = st.mtime;
        e.data.resize(st.size);
        zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
        // A short read counts as a failure too. The entry is closed before its archive is
        // discarded.
        if (!f || zip_fread(f, e.data.data(), st.size) != static_cast<zip_int64_t>(st.size)) {
            if (f) zip_fclose(f);
            zip_discard(za);
            throw std::runtime_error("cannot read " + e.name + " of " + file.string());
        }
        zip_fclose(f);
        out.push_back(std::move(e));
    }
    zip_discard(za);
    return out;
}

// The pointer refers into `entries`, so it is valid only while that vector lives unchanged. With
// duplicate names the first entry wins.
inline const ZipEntry* FindEntry(const std::vector<ZipEntry>& entries, const std::string& name) {
    for (const ZipEntry& e : entries)
        if (e.name == name) return &e;
    return nullptr;
}

// The manifest bundle's "bundles" list as name -> record.
inline std::map<std::string, nlohmann::json> ManifestRecords(const std::filesystem::path& manifestBundle) {
    const auto entries = ReadZip(manifestBundle);
    const ZipEntry* asset = FindEntry(entries, "assetbundlemanifest");
    if (!asset) throw std::runtime_error("no assetbundlemanifest in " + manifestBundle.string());
    std::map<std::string, nlohmann::json> out;
    const nlohmann::json manifest = nlohmann::json::parse(asset->data);
    // A repeated name would keep only its last record.
    for (const auto& b : manifest["bundles"]) out[b["name"].get<std::string>()] = b;
    return out;
}

}  // namespace packtest
