#pragma once
// An application package written file by file into a temporary folder, for
// tests that start a runtime over it.
#include <filesystem>
#include <fstream>
#include <string_view>

#include "engine/host/TestRuntime.h"

class PackageFolder {
public:
    explicit PackageFolder(std::string_view productName = "Test") : root_(engine::MakeTempFolder("velor-package")) {
        Write("app.json", std::string(R"({"productName": ")") + std::string(productName) + "\"}");
    }
    ~PackageFolder() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    PackageFolder(const PackageFolder&) = delete;
    PackageFolder& operator=(const PackageFolder&) = delete;

    // Writes a file at a package-relative path, making its folders.
    void Write(const std::filesystem::path& relative, std::string_view bytes) const {
        const std::filesystem::path file = root_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }
    void Copy(const std::filesystem::path& from, const std::filesystem::path& relative) const {
        const std::filesystem::path file = root_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::filesystem::copy_file(from, file, std::filesystem::copy_options::overwrite_existing);
    }
    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
};
