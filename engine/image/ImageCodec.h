#pragma once
// PNG and JPEG coding of pixel buffers. Pixels are always 8-bit RGBA, first row
// at the top as image files store them; Texture2D flips to its bottom-up rows.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace engine {

struct Image {
    int width = 0;
    int height = 0;
    // Channels of the source (1 gray, 2 gray + alpha, 3 RGB, 4 RGBA); on
    // encoding, the channels to write. The pixels hold 4 bytes each regardless.
    int channels = 4;
    std::vector<std::uint8_t> pixels;  // RGBA, width * height * 4, top row first
};

enum class ImageFileType { Unknown, Png, Jpeg };

// Larger images are refused before any pixel memory is taken, so a damaged
// or hostile header cannot ask for gigabytes.
inline constexpr int kMaxImageDimension = 16384;

ImageFileType DetectImageFileType(std::span<const std::uint8_t> bytes);

// PNG (any bit depth, palette, gray, with or without alpha) or baseline /
// progressive JPEG, told apart by signature. On failure returns nothing and,
// when `error` is given, says why.
std::optional<Image> DecodeImage(std::span<const std::uint8_t> bytes, std::string* error = nullptr);

// Empty on failure (bad size or channel count).
std::vector<std::uint8_t> EncodePng(const Image& image, std::string* error = nullptr);
// Alpha is dropped; one channel writes a grayscale file. Quality 1..100.
std::vector<std::uint8_t> EncodeJpeg(const Image& image, int quality = 75, std::string* error = nullptr);

}  // namespace engine
