// Digests, LZMA decoding and unzipping at the sizes the pack system meets:
// whole bundles (hundreds of MiB), compressed ".7z" bundles, hot-fix
// archives of many small files.
//
// The data is made once per run in a temporary folder; set VELOR_BENCH_DIR
// to keep it in a folder of your choice (to time other tools on the same
// files).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchData.h"
#include "resources/CryptUtils.h"
#include "resources/ZipHelper.h"

namespace fs = std::filesystem;
using VESKO::CryptUtils;

namespace {

// The size_t operand makes the shift run in size_t: 256 << 20 is 268,435,456 bytes. The makers
// below test only whether a file name exists, so empty a folder kept through VELOR_BENCH_DIR after
// changing one of these constants.
constexpr std::size_t kDigestSize = std::size_t{256} << 20;
constexpr std::size_t kLzmaSize = std::size_t{64} << 20;
constexpr int kZipFiles = 2000;

using bench::Compressible;
using bench::WriteFile;

// One instance serves the whole run. Each input is made on first request, so a filtered run pays
// only for what it uses, and the static's destructor cleans up at exit.
class Data {
public:
    static Data& Get() {
        static Data data;
        return data;
    }
    const fs::path& dir() const { return dir_; }
    // An empty vector means not made yet. Once filled it is not changed again, so the returned
    // reference stays good until exit.
    const std::vector<std::uint8_t>& digestBuffer() {
        if (digest_.empty()) digest_ = Compressible(kDigestSize, 1);
        return digest_;
    }
    std::string DigestFile() {
        const fs::path p = dir_ / "digest.bin";
        if (!fs::exists(p)) WriteFile(p, digestBuffer());
        return p.string();
    }
    // The test is on the compressed file, which is written last; a missing one causes both source
    // and archive to be made again.
    std::string LzmaFile() {
        const fs::path p = dir_ / "data.lzma";
        if (!fs::exists(p)) {
            WriteFile(dir_ / "lzma-source.bin", Compressible(kLzmaSize, 2));
            CryptUtils::CompressFileLZMA((dir_ / "lzma-source.bin").string(), p.string());
        }
        return p.string();
    }
    std::string ZipFile() {
        const fs::path p = dir_ / "small-files.zip";
        if (!fs::exists(p)) {
            // A fixed seed gives the same sequence of file sizes in each run, which keeps results
            // comparable.
            std::mt19937 rng(3);
            // concat appends without a separator, while / adds one: i = 83 gives 83 % 40 = 3,
            // hence d3/f83.lua.
            for (int i = 0; i < kZipFiles; ++i) {
                // 40 folders of 50 files each.
                const fs::path f = dir_ / "zip-source" / fs::path("d").concat(std::to_string(i % 40)) /
                                   fs::path("f").concat(std::to_string(i)).concat(".lua");
                // The remainder is 0 to 3583, so sizes run from 512 to 4095 bytes.
                WriteFile(f, Compressible(512 + rng() % 3584, static_cast<unsigned>(i)));
            }
            ZipHelper::CreateZip((dir_ / "zip-source").string(), p.string());
        }
        return p.string();
    }

private:
    Data() {
        if (const char* keep = std::getenv("VELOR_BENCH_DIR")) {
            dir_ = keep;
            keep_ = true;
            fs::create_directories(dir_);
        } else {
            std::string pattern = (fs::temp_directory_path() / "velor-crypt-bench-XXXXXX").string();
            // mkdtemp replaces the X's in place, so it needs the writable buffer, and pattern then
            // holds the real folder name. Without a folder no input could be written, hence the
            // abort.
            if (!::mkdtemp(pattern.data())) std::abort();
            dir_ = pattern;
        }
    }
    ~Data() {
        // The error_code overload reports failure without throwing, which matters in a destructor
        // that runs at exit.
        std::error_code ec;
        if (!keep_) fs::remove_all(dir_, ec);
    }
    fs::path dir_;
    bool keep_ = false;
    std::vector<std::uint8_t> digest_;
};

void BM_Md5Buffer256MiB(benchmark::State& state) {
    // Fetching the buffer before the loop keeps its creation out of the measured time.
    const auto& buf = Data::Get().digestBuffer();
    for (auto _ : state) benchmark::DoNotOptimize(CryptUtils::Md5(buf));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buf.size()));
}
BENCHMARK(BM_Md5Buffer256MiB)->Unit(benchmark::kMillisecond);

void BM_Crc32Buffer256MiB(benchmark::State& state) {
    const auto& buf = Data::Get().digestBuffer();
    for (auto _ : state) benchmark::DoNotOptimize(CryptUtils::CRC32(buf));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buf.size()));
}
BENCHMARK(BM_Crc32Buffer256MiB)->Unit(benchmark::kMillisecond);

// Page cache warm after the first read: this is the library, not the disk.
void BM_Md5FromFile256MiB(benchmark::State& state) {
    const std::string file = Data::Get().DigestFile();
    for (auto _ : state) benchmark::DoNotOptimize(CryptUtils::Md5FromFile(file));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kDigestSize));
}
BENCHMARK(BM_Md5FromFile256MiB)->Unit(benchmark::kMillisecond);

void BM_Crc32FromFile256MiB(benchmark::State& state) {
    const std::string file = Data::Get().DigestFile();
    for (auto _ : state) benchmark::DoNotOptimize(CryptUtils::CRC32FromFile(file));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kDigestSize));
}
BENCHMARK(BM_Crc32FromFile256MiB)->Unit(benchmark::kMillisecond);

// Decoded bytes per second; the output goes to a real file.
void BM_LzmaDecode64MiB(benchmark::State& state) {
    const std::string in = Data::Get().LzmaFile();
    const std::string out = (Data::Get().dir() / "lzma-out.bin").string();
    for (auto _ : state) CryptUtils::DecompressFileLZMA(in, out);
    // The rate counts decoded bytes, not the smaller input that is read.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLzmaSize));
    state.counters["compressed_MiB"] = static_cast<double>(fs::file_size(in)) / (1 << 20);
}
BENCHMARK(BM_LzmaDecode64MiB)->Unit(benchmark::kMillisecond);

void BM_Unzip2000SmallFiles(benchmark::State& state) {
    const std::string zip = Data::Get().ZipFile();
    const fs::path out = Data::Get().dir() / "unzip-out";
    for (auto _ : state) {
        state.PauseTiming();
        // Removing the old output is not timed, so each measured pass creates its files anew. On a
        // missing folder remove_all does nothing.
        fs::remove_all(out);
        state.ResumeTiming();
        ZipHelper::UnzipFile(zip, out.string() + "/");
    }
    state.SetItemsProcessed(state.iterations() * kZipFiles);
}
BENCHMARK(BM_Unzip2000SmallFiles)->Unit(benchmark::kMillisecond);

// The hot-fix case: every file of the archive is already there and gets
// replaced.
void BM_UnzipOverExisting2000SmallFiles(benchmark::State& state) {
    const std::string zip = Data::Get().ZipFile();
    const fs::path out = Data::Get().dir() / "unzip-over";
    // The library may call this function several times to settle the iteration count, so output
    // from an earlier call is cleared first.
    fs::remove_all(out);
    // This untimed pass puts the files in place, so that even the first measured iteration
    // replaces existing ones.
    ZipHelper::UnzipFile(zip, out.string() + "/");
    for (auto _ : state) ZipHelper::UnzipFile(zip, out.string() + "/");
    state.SetItemsProcessed(state.iterations() * kZipFiles);
}
BENCHMARK(BM_UnzipOverExisting2000SmallFiles)->Unit(benchmark::kMillisecond);

}  // namespace
