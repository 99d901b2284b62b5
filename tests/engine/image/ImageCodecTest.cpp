/*
 * Feeds DecodeImage PNG and JPEG files made by the engine's own encoders, some whole and some
 * altered, and checks that damaged ones are refused with a reason. The helpers take a file by
 * value and return the altered copy, so the fixture's two files stay intact. A changed PNG size
 * also gets a new checksum, so that the decoder gets as far as the false size; JPEG headers carry
 * no checksum and are patched directly.
 */
#include "engine/image/ImageCodec.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace engine {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A busy picture, so that most of an encoded file is pixel data.
ImageBuffer Patterned(int width, int height) {
    ImageBuffer image;
    image.width = width;
    image.height = height;
    // channels is 3 though the buffer holds four bytes per pixel; the fourth is an opaque alpha.
    image.channels = 3;
    image.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* px = image.pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
            // The casts keep the low byte, so in wide pictures the ramp starts over: x = 64 gives
            // 256, stored as 0.
            px[0] = static_cast<std::uint8_t>(x * 4);
            px[1] = static_cast<std::uint8_t>(y * 5);
            px[2] = static_cast<std::uint8_t>((x * y) ^ 0x5A);
            px[3] = 255;
        }
    return image;
}

// Writes the low bytes of value, highest first: 0x1234 in 2 bytes is shifted by 8, then by 0, and
// stored as 12 34.
void PutBigEndian(std::uint8_t* at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * (bytes - 1 - i)));
}

// The signature, then IHDR: length, type, width, height, ..., CRC at 29.
Bytes WithPngSize(Bytes png, std::uint32_t width, std::uint32_t height) {
    // 8 signature bytes, 4 of length and 4 of type put the width at 16. The CRC covers type and
    // data, 4 + 13 = 17 bytes from offset 12, and has to be computed after both sizes are in
    // place.
    PutBigEndian(png.data() + 16, width, 4);
    PutBigEndian(png.data() + 20, height, 4);
    PutBigEndian(png.data() + 29, static_cast<std::uint32_t>(crc32(0, png.data() + 12, 17)), 4);
    return png;
}

// A chunk (type and data) inserted right after IHDR, with its CRC right or off by one.
Bytes WithChunkAfterHeader(Bytes png, const Bytes& typeAndData, bool crcRight = true) {
    Bytes chunk(4);
    // A chunk's length counts its data alone, so the 4 type bytes are taken off; the CRC below
    // covers both.
    PutBigEndian(chunk.data(), static_cast<std::uint32_t>(typeAndData.size() - 4), 4);
    chunk.insert(chunk.end(), typeAndData.begin(), typeAndData.end());
    const auto crc = static_cast<std::uint32_t>(crc32(0, typeAndData.data(), static_cast<uInt>(typeAndData.size())));
    chunk.resize(chunk.size() + 4);
    PutBigEndian(chunk.data() + chunk.size() - 4, crcRight ? crc : crc ^ 1u, 4);
    // IHDR ends at 33: 8 signature + 4 length + 4 type + 13 data + 4 CRC.
    png.insert(png.begin() + 33, chunk.begin(), chunk.end());
    return png;
}

Bytes Chunk(const std::string& typeAndData) { return Bytes(typeAndData.begin(), typeAndData.end()); }

// An iCCP chunk whose (compressed) profile is not an ICC profile at all.
Bytes BogusProfileChunk() {
    const Bytes junk(200, 'x');
    // compressBound gives the worst case; compress then sets size to the bytes used, and packed is
    // cut to it.
    uLongf size = compressBound(static_cast<uLong>(junk.size()));
    Bytes packed(size);
    compress(packed.data(), &size, junk.data(), static_cast<uLong>(junk.size()));
    packed.resize(size);
    // The explicit length of 10 keeps the two zero bytes: the type, the name junk, its terminator
    // and the compression method 0.
    Bytes chunk = Chunk(std::string("iCCPjunk\0\0", 10));
    chunk.insert(chunk.end(), packed.begin(), packed.end());
    return chunk;
}

// Returns the offset of the FF byte of the first match, or 0 with a test failure when there is
// none.
std::size_t FindMarker(const Bytes& jpg, std::uint8_t marker) {
    for (std::size_t i = 0; i + 1 < jpg.size(); ++i)
        if (jpg[i] == 0xFF && jpg[i + 1] == marker) return i;
    ADD_FAILURE() << "no marker " << int(marker);
    return 0;
}

// Baseline frame header: FF C0, length, precision, height, width.
Bytes WithJpegSize(Bytes jpg, std::uint16_t width, std::uint16_t height) {
    const std::size_t sof = FindMarker(jpg, 0xC0);
    PutBigEndian(jpg.data() + sof + 5, height, 2);
    PutBigEndian(jpg.data() + sof + 7, width, 2);
    return jpg;
}

// A restart marker in the middle of the entropy-coded data, which has no
// restart interval: the data segment ends early.
Bytes WithMarkerInScan(Bytes jpg) {
    const std::size_t sos = FindMarker(jpg, 0xDA);
    const std::size_t at = sos + (jpg.size() - sos) / 2;
    jpg[at] = 0xFF;
    jpg[at + 1] = 0xD0;
    return jpg;
}

class ImageCodecDecode : public ::testing::Test {
protected:
    const Bytes png_ = EncodePng(Patterned(64, 48));
    const Bytes jpg_ = EncodeJpeg(Patterned(64, 48), 95);
};

TEST_F(ImageCodecDecode, DamagedOrLyingFilesFailInsteadOfDecodingFiller) {
    // The helpers write at fixed offsets, so an empty encoder result has to stop the test before
    // the cases are built.
    ASSERT_FALSE(png_.empty());
    ASSERT_FALSE(jpg_.empty());
    struct Case {
        const char* name;
        Bytes bytes;
        const char* message;
    };
    // 9000x9000 is 81 million pixels and tests the area limit; 20000x1 is small in area and tests
    // the side limit. With 24 of 48 rows claimed, the data left over counts as damage.
    const std::vector<Case> cases = {
        {"png header claims more rows than the data holds", WithPngSize(png_, 64, 4096), "PNG"},
        {"png header claims fewer rows than the data holds", WithPngSize(png_, 64, 24), "PNG: damaged data"},
        {"png ancillary chunk damaged",
         WithChunkAfterHeader(png_, Chunk(std::string("tEXtComment\0hello", 17)), /*crcRight=*/false), "CRC"},
        {"png cut short", Bytes(png_.begin(), png_.begin() + static_cast<long>(png_.size() * 2 / 3)), "PNG"},
        {"png header over the pixel limit", WithPngSize(png_, 9000, 9000), "9000x9000 is out of range"},
        {"png header over the side limit", WithPngSize(png_, 20000, 1), "20000x1 is out of range"},
        {"jpeg header claims more rows than the data holds", WithJpegSize(jpg_, 64, 4096), "JPEG"},
        {"jpeg header claims a huge square", WithJpegSize(jpg_, 16384, 16384), "16384x16384 is out of range"},
        {"jpeg header over the pixel limit", WithJpegSize(jpg_, 9000, 9000), "9000x9000 is out of range"},
        {"jpeg data segment ends early", WithMarkerInScan(jpg_), "JPEG: Corrupt JPEG data"},
        {"jpeg cut short", Bytes(jpg_.begin(), jpg_.begin() + static_cast<long>(jpg_.size() * 2 / 3)),
         "JPEG: Premature end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const auto image = DecodeImage(c.bytes, &error);
        EXPECT_FALSE(image.has_value());
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST_F(ImageCodecDecode, WholeFilesWithinTheLimitsDecode) {
    const ImageBuffer strip = Patterned(kMaxImageDimension, 1);  // long but small
    struct Case {
        const char* name;
        Bytes bytes;
        int width, height;
    };
    const std::vector<Case> cases = {
        {"png", png_, 64, 48},
        {"jpeg", jpg_, 64, 48},
        // Colour profiles are not used, so one libpng rejects costs nothing.
        {"png with a colour profile libpng rejects", WithChunkAfterHeader(png_, BogusProfileChunk()), 64, 48},
        {"png strip as long as a side may be", EncodePng(strip), kMaxImageDimension, 1},
        {"jpeg strip as long as a side may be", EncodeJpeg(strip), kMaxImageDimension, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const auto image = DecodeImage(c.bytes, &error);
        ASSERT_TRUE(image.has_value()) << error;
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.height);
        // The output has four bytes per pixel for JPEG as well: 64 * 48 * 4 = 12288.
        EXPECT_EQ(image->pixels.size(), static_cast<std::size_t>(c.width) * c.height * 4);
    }
    // The pixels are the ones written (lossless PNG), not a fill.
    EXPECT_EQ(DecodeImage(png_)->pixels, Patterned(64, 48).pixels);
}

}  // namespace
}  // namespace engine
