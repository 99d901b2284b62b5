#pragma once
// Test data shared by the benchmarks and the I/O driver: text-like bytes
// that compress well, with a sprinkle of random bytes, and a file writer.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace bench {

inline std::vector<std::uint8_t> Compressible(std::size_t n, unsigned seed) {
    static const std::string kLines[] = {
        "local function update(dt) self.time = self.time + dt end\n",
        "{\"name\":\"bundle\",\"crc\":1234567890,\"size\":4096}\n",
        "the quick brown fox jumps over the lazy dog 0123456789\n",
    };
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> out;
    out.reserve(n);
    while (out.size() < n) {
        const std::string& line = kLines[rng() % 3];
        out.insert(out.end(), line.begin(), line.end());
        if (rng() % 8 == 0)
            for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(rng()));
    }
    out.resize(n);
    return out;
}

inline void WriteFile(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
}

}  // namespace bench
