#pragma once
// Pictures compared with stored reference PNGs. Font hinting may move an
// edge pixel, the picture must not move: under 1% of the pixels may differ
// clearly (by more than 24 in a channel) and the mean difference per
// channel stays under 1.5. Run with VELOR_UPDATE_REFERENCE=1 after a
// deliberate change to how things look to rewrite the reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "engine/image/ImageCodec.h"
#include "engine/render/ScreenTarget.h"

namespace testsupport {

inline std::optional<engine::ImageBuffer> ReadImage(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return engine::DecodeImage(bytes);
}

// The screen target as an opaque picture (written as RGB), top row first.
inline engine::ImageBuffer CaptureScreen(int width, int height) {
    engine::ImageBuffer shot;
    shot.width = width;
    shot.height = height;
    shot.channels = 3;
    shot.pixels.reserve(std::size_t(width) * height * 4);
    for (int y = height - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x) {
            const engine::Color32 c = engine::render::ScreenTarget().GetPixel(x, y);
            shot.pixels.insert(shot.pixels.end(), {c.r, c.g, c.b, 255});
        }
    return shot;
}

inline void ExpectMatchesReference(const engine::ImageBuffer& got, const std::filesystem::path& reference) {
    if (std::getenv("VELOR_UPDATE_REFERENCE") != nullptr) {
        const std::vector<std::uint8_t> png = engine::EncodePng(got);
        std::ofstream(reference, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    }
    const auto want = ReadImage(reference);
    ASSERT_TRUE(want) << reference;
    ASSERT_EQ(want->width, got.width);
    ASSERT_EQ(want->height, got.height);
    int off = 0;
    double total = 0;
    for (std::size_t i = 0; i + 4 <= got.pixels.size(); i += 4) {  // RGBA whatever the channels
        int worst = 0;
        for (int c = 0; c < 3; ++c) {
            const int d = std::abs(int(got.pixels[i + c]) - int(want->pixels[i + c]));
            worst = std::max(worst, d);
            total += d;
        }
        off += worst > 24;
    }
    const int pixels = got.width * got.height;
    EXPECT_LT(off, pixels / 100) << "pixels that differ clearly from " << reference;
    EXPECT_LT(total / (pixels * 3.0), 1.5) << "mean difference per channel from " << reference;
}

}  // namespace testsupport
