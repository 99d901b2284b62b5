#pragma once
// PNG and JPEG coding of pixel buffers. Pixels are always 8-bit RGBA, first row
// at the top as image files store them; Texture2D flips to its bottom-up rows.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace engine {

struct ImageBuffer {
    int width = 0;
    int height = 0;
    // Channels of the source (1 gray, 2 gray + alpha, 3 RGB, 4 RGBA); on
    // encoding, the channels to write. The pixels hold 4 bytes each regardless.
    int channels = 4;
    std::vector<std::uint8_t> pixels;  // RGBA, width * height * 4, top row first
};

enum class ImageFileType { Unknown, Png, Jpeg };

// Larger images are refused before any pixel memory is taken, so a damaged
// or hostile header cannot ask for gigabytes: each side at most
// kMaxImageDimension and the whole at most kMaxImagePixels (8192 x 8192,
// 256 MiB of RGBA), so a long strip is fine but a huge square is not.
inline constexpr int kMaxImageDimension = 16384;
inline constexpr std::int64_t kMaxImagePixels = std::int64_t{8192} * 8192;

ImageFileType DetectImageFileType(std::span<const std::uint8_t> bytes);

// PNG (any bit depth, palette, gray, with or without alpha) or baseline /
// progressive JPEG, told apart by signature. On failure returns nothing and,
// when `error` is given, says why. A file whose data is missing, damaged or
// does not match its header fails, even where the library would go on and
// fill in the rest: a picture is decoded whole or not at all. Only warnings
// about metadata Velor does not use (colour profiles, the JFIF revision) are
// let through.
std::optional<ImageBuffer> DecodeImage(std::span<const std::uint8_t> bytes, std::string* error = nullptr);

// Empty on failure (bad size or channel count).
std::vector<std::uint8_t> EncodePng(const ImageBuffer& image, std::string* error = nullptr);
// Alpha is dropped; one channel writes a grayscale file. Quality 1..100.
std::vector<std::uint8_t> EncodeJpeg(const ImageBuffer& image, int quality = 75, std::string* error = nullptr);

}  // namespace engine
