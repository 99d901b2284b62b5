// A command-line driver for timing Velor's file hashing and unzipping as a
// whole process, side by side with the system's tools on the same files
// (bench/io_compare.sh runs both):
//
//   velor_io_tool md5 FILE          CryptUtils::Md5FromFile
//   velor_io_tool crc FILE          CryptUtils::CRC32FromFile
//   velor_io_tool zlib-crc FILE     the anchor: read() into an aligned 1 MiB buffer, zlib's crc32
//   velor_io_tool unzip ZIP DIR     ZipHelper::UnzipFile
//   velor_io_tool make-data DIR     the test files: digest.bin (256 MiB),
//                                   small-files.zip (2,000 files in 40 folders)
//
// md5 and crc print the result in the form md5sum and the anchor print.
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench/BenchData.h"
#include "resources/CryptUtils.h"
#include "resources/ZipHelper.h"

namespace fs = std::filesystem;
using VESKO::CryptUtils;

namespace {

constexpr std::size_t kDigestSize = std::size_t{256} << 20;
constexpr int kZipFiles = 2000;

using bench::Compressible;
using bench::WriteFile;

void MakeData(const fs::path& dir) {
    WriteFile(dir / "digest.bin", Compressible(kDigestSize, 1));
    std::mt19937 rng(3);
    const fs::path src = dir / "zip-source";
    fs::remove_all(src);
    for (int i = 0; i < kZipFiles; ++i) {
        const fs::path f = src / fs::path("d").concat(std::to_string(i % 40)) /
                           fs::path("f").concat(std::to_string(i)).concat(".lua");
        WriteFile(f, Compressible(512 + rng() % 3584, static_cast<unsigned>(i)));
    }
    ZipHelper::CreateZip(src.string(), (dir / "small-files.zip").string());
    fs::remove_all(src);
}

// The plainest fast loop: read() into one page-aligned 1 MiB buffer, zlib's
// crc32. (A buffer from plain new[] of that size starts 16 bytes into a page
// and the kernel's copy into it is several times slower.)
int ZlibCrc(const char* path) {
    const int fd = ::open(path, O_RDONLY);
    if (fd < 0) return 1;
    constexpr std::size_t kBuffer = 1 << 20;
    std::unique_ptr<unsigned char, decltype(&std::free)> buf(
        static_cast<unsigned char*>(std::aligned_alloc(4096, kBuffer)), &std::free);
    if (!buf) return 1;
    uLong crc = crc32(0L, Z_NULL, 0);
    for (;;) {
        const ssize_t n = ::read(fd, buf.get(), kBuffer);
        if (n < 0) return 1;
        if (n == 0) break;
        crc = crc32_z(crc, buf.get(), static_cast<z_size_t>(n));
    }
    ::close(fd);
    std::printf("%08lx\n", crc);
    return 0;
}

int Usage() {
    std::fputs("usage: velor_io_tool md5|crc|zlib-crc FILE | unzip ZIP DIR | make-data DIR\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    const std::string_view cmd = argv[1];
    try {
        if (cmd == "md5" && argc == 3) {
            std::printf("%s  %s\n", CryptUtils::Md5FromFile(argv[2]).c_str(), argv[2]);
        } else if (cmd == "crc" && argc == 3) {
            std::printf("%08x\n", static_cast<std::uint32_t>(CryptUtils::CRC32FromFile(argv[2])));
        } else if (cmd == "zlib-crc" && argc == 3) {
            return ZlibCrc(argv[2]);
        } else if (cmd == "unzip" && argc == 4) {
            ZipHelper::UnzipFile(argv[2], argv[3]);
        } else if (cmd == "make-data" && argc == 3) {
            MakeData(argv[2]);
        } else {
            return Usage();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velor_io_tool: %s\n", e.what());
        return 1;
    }
    return 0;
}
