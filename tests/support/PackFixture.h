#pragma once
// Test packs built with the real pack tool from a source tree described in
// code:
//
//   PackFixture pack("Paint", 3);
//   pack.File("Assets/Game/Paint/Prefab/a.prefab", PackFixture::Prefab("A"))
//       .Png("Assets/Game/Paint/UI/icon.png", 4, 4)
//       .Meta("Assets/Game/Paint/UI/icon.png", {{"textureType", "Sprite"}})
//       .Bundle("paint/prefab/ui_ab", {"Assets/Game/Paint/Prefab/**", "Assets/Game/Paint/UI/*.png"})
//       .LoadOrder(1).Embedded();
//   auto shipped = pack.Build(dataDir);             // dataDir/paint/...
//   auto server = pack.BuildServer(serverRoot);     // serverRoot/game/paint/3/AssetBundle/...
//
// Every Build writes the source tree and pack.json afresh into the
// fixture's own temporary folder (removed with the fixture), so a test may
// change files or the version and build again. Build errors throw
// velor::pack::PackError.
#include <stdlib.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iosfwd>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "engine/image/ImageCodec.h"
#include "tools/pack/PackBuilder.h"

class PackFixture {
public:

    explicit PackFixture(std::string name = "paint", std::uint32_t version = 1)
        : name_(std::move(name)), version_(version) {
        std::string pattern = (std::filesystem::temp_directory_path() / "velor-pack-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
        root_ = pattern;
    }
    ~PackFixture() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    PackFixture(const PackFixture&) = delete;
    PackFixture& operator=(const PackFixture&) = delete;

    // ---- the source tree (project paths, "Assets/...") ----------------------
    PackFixture& File(const std::string& path, std::string bytes) {
        files_[path] = std::move(bytes);
        return *this;
    }
    PackFixture& Json(const std::string& path, const nlohmann::json& doc) { return File(path, doc.dump(2)); }
    // A solid-colour PNG picture.
    PackFixture& Png(const std::string& path, int width, int height,
                     std::array<std::uint8_t, 4> rgba = {255, 255, 255, 255}) {
        engine::ImageBuffer image;
        image.width = width;
        image.height = height;
        for (int i = 0; i < width * height; ++i) image.pixels.insert(image.pixels.end(), rgba.begin(), rgba.end());
        const std::vector<std::uint8_t> png = engine::EncodePng(image);
        if (png.empty()) throw std::runtime_error("cannot encode " + path);
        return File(path, std::string(png.begin(), png.end()));
    }
    // The import settings sidecar of a file.
    PackFixture& Meta(const std::string& path, const nlohmann::json& settings) {
        return Json(path + ".meta", settings);
    }
    PackFixture& Remove(const std::string& path) {
        files_.erase(path);
        return *this;
    }

    // ---- the bundle map ------------------------------------------------------
    PackFixture& Bundle(const std::string& name, std::vector<std::string> include) {
        nlohmann::ordered_json b;
        b["name"] = name;
        b["include"] = std::move(include);
        bundles_.push_back(std::move(b));
        return *this;
    }
    // These three set the bundle added last. Without LoadOrder the cfg says 255.
    PackFixture& LoadOrder(int order) { return Last("loadOrder", order); }
    PackFixture& Embedded(bool on = true) { return Last("embedded", on); }
    PackFixture& Compressed(bool on = true) { return Last("compress", on); }
    // Bundles of another pack (the main application's) the last bundle needs.
    PackFixture& DependsOn(std::vector<std::string> bundles) { return Last("dependsOn", bundles); }
    PackFixture& Package(const std::string& name, std::vector<std::string> assets) {
        packages_[name] = std::move(assets);
        return *this;
    }
    PackFixture& Fault(velor::pack::FaultKind kind, const std::string& bundle) {
        faults_.push_back({kind, bundle});
        return *this;
    }
    PackFixture& ClearFaults() {
        faults_.clear();
        return *this;
    }
    // Where the per-bundle progress lines go; none by default.
    PackFixture& set_progress(std::ostream* progress) {
        progress_ = progress;
        return *this;
    }
    PackFixture& set_version(std::uint32_t version) {
        version_ = version;
        return *this;
    }
    std::uint32_t version() const { return version_; }
    const std::string& name() const { return name_; }

    // The map exactly as written to pack.json.
    nlohmann::ordered_json Map() const {
        nlohmann::ordered_json map;
        map["name"] = name_;
        map["version"] = version_;
        map["bundles"] = nlohmann::ordered_json::array();
        for (const auto& b : bundles_) map["bundles"].push_back(b);
        if (!packages_.empty()) {
            map["packages"] = nlohmann::ordered_json::object();
            for (const auto& [n, list] : packages_) map["packages"][n] = list;
        }
        return map;
    }

    // ---- building ------------------------------------------------------------
    // Shipped layout: outDir/<pack>/. Default outDir: root()/"out".
    velor::pack::PackResult Build(const std::filesystem::path& outDir = {}) const { return Run(outDir, false); }
    // Server layout: outDir/game/<pack>/<version>/AssetBundle/.
    velor::pack::PackResult BuildServer(const std::filesystem::path& outDir = {}) const { return Run(outDir, true); }

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path sourceDir() const { return root_ / "src"; }
    std::filesystem::path mapFile() const { return root_ / "pack.json"; }
    std::filesystem::path defaultOut() const { return root_ / "out"; }

    // ---- document helpers ----------------------------------------------------
    // A template with one root object and the given components.
    static std::string Prefab(const std::string& rootName,
                              const nlohmann::json& components = nlohmann::json::array()) {
        nlohmann::json object = {{"name", rootName}};
        if (!components.empty()) object["components"] = components;
        return nlohmann::json{{"objects", {object}}}.dump(2);
    }
    // {"asset": path[, "type": type]}
    static nlohmann::json AssetRef(const std::string& path, const std::string& type = "") {
        nlohmann::json ref = {{"asset", path}};
        if (!type.empty()) ref["type"] = type;
        return ref;
    }

private:
    velor::pack::PackResult Run(const std::filesystem::path& outDir, bool server) const {
        WriteSources();
        velor::pack::PackOptions options;
        options.sourceDir = sourceDir();
        options.mapFile = mapFile();
        options.outDir = outDir.empty() ? defaultOut() : outDir;
        options.server = server;
        options.faults = faults_;
        options.progress = progress_;
        return velor::pack::BuildPack(options);
    }

    PackFixture& Last(const char* member, const nlohmann::ordered_json& value) {
        if (bundles_.empty()) throw std::logic_error(std::string(member) + " before any Bundle");
        bundles_.back()[member] = value;
        return *this;
    }

    void WriteSources() const {
        std::filesystem::remove_all(sourceDir());
        std::filesystem::create_directories(sourceDir());
        for (const auto& [path, bytes] : files_) Write(sourceDir() / path, bytes);
        Write(mapFile(), Map().dump(2));
    }

    static void Write(const std::filesystem::path& file, const std::string& bytes) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << bytes;
        if (!out) throw std::runtime_error("cannot write " + file.string());
    }

    std::string name_;
    std::uint32_t version_;
    std::filesystem::path root_;
    std::map<std::string, std::string> files_;
    std::vector<nlohmann::ordered_json> bundles_;
    std::map<std::string, std::vector<std::string>> packages_;
    std::vector<velor::pack::Fault> faults_;
    std::ostream* progress_ = nullptr;
};
