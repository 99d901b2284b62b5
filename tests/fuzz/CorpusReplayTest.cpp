// Replays every saved fuzz input through its target: inputs that once
// crashed, hung or exhausted memory stay fixed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/FuzzTarget.h"

namespace fs = std::filesystem;

namespace {

// Feeds the files stored in the corpus folder to the fuzz targets registered in this binary. A
// subfolder's name is the key that joins it to its target: one test goes from folders to targets,
// so a misnamed folder fails instead of being passed over, and the other goes from targets to
// folders and runs the files.
const fs::path kCorpus = fs::path(VELOR_TEST_FIXTURES).parent_path() / "fuzz" / "corpus";

std::vector<std::uint8_t> ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(FuzzCorpus, EveryCorpusFolderHasATarget) {
    if (!fs::exists(kCorpus)) return;
    for (const auto& dir : fs::directory_iterator(kCorpus)) {
        if (!dir.is_directory()) continue;
        EXPECT_TRUE(fuzz::Targets().count(dir.path().filename().string()))
            << "corpus folder without a target: " << dir.path();
    }
}

TEST(FuzzCorpus, EveryInputReplaysCleanly) {
    for (const auto& [name, target] : fuzz::Targets()) {
        const fs::path dir = kCorpus / name;
        if (!fs::exists(dir)) continue;
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (!entry.is_regular_file()) continue;
            SCOPED_TRACE(entry.path().string());
            const auto bytes = ReadBytes(entry.path());
            // Nothing is compared afterwards: an input fails by crashing or by an exception
            // leaving the target, as the lzma target throws on a changed output.
            target(bytes.data(), bytes.size());
        }
    }
}
