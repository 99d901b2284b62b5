/*
 * Checks the texture class from raw pixel layout to image files, sampling and lifetime. Rows run
 * bottom-up in memory but top first in files, and many expectations turn on that flip. Helpers
 * make a patterned texture, write PNG variants through libpng and build damaged files; the tests
 * feed these to LoadImage and read the pixels back. Bad calls on an existing texture return false
 * or empty and log an error, while creating one with bad arguments throws. Version numbers tell
 * when pixels were handed over for use.
 */
#include "engine/assets/Texture2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <png.h>
#include <zlib.h>

#include "engine/image/ImageCodec.h"
#include "engine/core/Errors.h"
#include "support/RuntimeTest.h"

using namespace engine;

namespace {

class AssetTexture2D : public RuntimeTest {};

using Bytes = std::vector<std::uint8_t>;

// A distinct colour per pixel, so flips and swaps show.
Color32 Pattern(int x, int y) {
    // The casts wrap at 256, so large coordinates are fine. Pattern(1, 0) is (42, 11, 22, 248) and
    // Pattern(0, 1) is (5, 64, 22, 252), so swapped axes show.
    return {static_cast<std::uint8_t>(x * 37 + 5), static_cast<std::uint8_t>(y * 53 + 11),
            static_cast<std::uint8_t>((x + y) * 19 + 3), static_cast<std::uint8_t>(255 - x * 7 - y * 3)};
}

Texture2D* MakePatterned(int w, int h, TextureFormat format) {
    // Made without mips. The pixels are set but not applied, so the version is still 0 when the
    // texture is returned.
    Texture2D* t = Asset::Create<Texture2D>(w, h, format, false);
    std::vector<Color32> pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pixels.push_back(Pattern(x, y));
    EXPECT_TRUE(t->SetPixels32(pixels));
    return t;
}

// What a format keeps of a colour.
Color32 Stored(Color32 c, TextureFormat format) {
    switch (format) {
        case TextureFormat::Alpha8:
            // Only alpha is stored; the colour reads back as white.
            return {255, 255, 255, c.a};
        case TextureFormat::RGB24:
            return {c.r, c.g, c.b, 255};
        // RGBA32 and ARGB32 both keep all four channels and differ only in byte order.
        default:
            return c;
    }
}

// Prints the channels as numbers, so a failed comparison shows readable values.
std::string Str(Color32 c) {
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
           std::to_string(c.a) + ")";
}

// Writes a PNG with libpng's full API, for the colour types and depths our
// own encoder never produces.
struct PngLayout {
    int width;
    int height;
    int colorType;
    int bitDepth;
    Bytes rows;  // packed file rows, top first
    std::vector<png_color> palette;
    // Alpha values for the first palette entries; entries past its end are opaque.
    Bytes transparency;
};

Bytes WritePng(const PngLayout& layout) {
    struct Out {
        Bytes bytes;
    };
    // The pointer is set before setjmp and not changed until the normal return. Locals changed
    // between setjmp and a longjmp would have indeterminate values afterwards.
    auto out = std::make_unique<Out>();
    // With null handlers libpng uses its own, which report an error by jumping back to the setjmp
    // below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Returns 0 when first passed and nonzero after a libpng error, so this branch is the cleanup
    // path. It has to stand before the writing calls, which may jump here.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng could not write the test image";
        return {};
    }
    // The lambda captures nothing, since libpng takes a plain function pointer; it finds the
    // buffer through the io pointer. libpng hands over the file in pieces, which are appended in
    // order.
    png_set_write_fn(
        png, out.get(),
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* o = static_cast<Out*>(png_get_io_ptr(p));
            o->bytes.insert(o->bytes.end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(layout.width), static_cast<png_uint_32>(layout.height),
                 layout.bitDepth, layout.colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Palette and transparency have to be set before png_write_info, which writes them ahead of
    // the pixel rows.
    if (!layout.palette.empty())
        png_set_PLTE(png, info, layout.palette.data(), static_cast<int>(layout.palette.size()));
    if (!layout.transparency.empty())
        png_set_tRNS(png, info, layout.transparency.data(), static_cast<int>(layout.transparency.size()), nullptr);
    png_write_info(png, info);
    // Derived from the data, not from depth and width, so the rows must fill the image exactly.
    // Three 1-bit pixels take one byte, and two 16-bit RGB pixels take twelve.
    const std::size_t rowBytes = layout.rows.size() / static_cast<std::size_t>(layout.height);
    for (int y = 0; y < layout.height; ++y)
        png_write_row(png, layout.rows.data() + static_cast<std::size_t>(y) * rowBytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::move(out->bytes);
}

// The buffer's first row is the top one: red, green; then blue and a half transparent white. Once
// loaded, red is therefore at (0, 1).
Bytes TinyPng() {
    ImageBuffer image;
    image.width = 2;
    image.height = 2;
    image.channels = 4;
    image.pixels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
    return EncodePng(image);
}

// A PNG whose header asks for a huge image; its CRC is right, so only the
// size check can refuse it.
Bytes HugeHeaderPng() {
    Bytes png = TinyPng();
    const std::uint32_t big = 100000;
    for (int i = 0; i < 2; ++i) {
        // Eight signature bytes, a four byte chunk length and the four byte chunk name come first,
        // so width starts at byte 16 and height at 20. Both are big-endian: 100000 is 00 01 86 A0.
        std::uint8_t* field = png.data() + 16 + i * 4;
        field[0] = static_cast<std::uint8_t>(big >> 24);
        field[1] = static_cast<std::uint8_t>(big >> 16);
        field[2] = static_cast<std::uint8_t>(big >> 8);
        field[3] = static_cast<std::uint8_t>(big);
    }
    // The checksum covers bytes 12 to 28 and is stored right after them, at 29 to 32. Left stale,
    // it would get the file refused for damage before its size mattered.
    const uLong crc = crc32(0, png.data() + 12, 17);  // "IHDR" and its 13 bytes
    png[29] = static_cast<std::uint8_t>(crc >> 24);
    png[30] = static_cast<std::uint8_t>(crc >> 16);
    png[31] = static_cast<std::uint8_t>(crc >> 8);
    png[32] = static_cast<std::uint8_t>(crc);
    return png;
}

// Big and busy enough that most of the file is scan data.
Bytes BusyJpeg() {
    Texture2D* t = MakePatterned(64, 64, TextureFormat::RGB24);
    return t->EncodeToJPG(95);
}

TEST_F(AssetTexture2D, NewTextureIsClearWithCountedMips) {
    Texture2D* t = Asset::Create<Texture2D>(256, 64);
    EXPECT_EQ(t->GetTypeName(), "Texture2D");
    EXPECT_EQ(t->width(), 256);
    EXPECT_EQ(t->height(), 64);
    EXPECT_EQ(t->format(), TextureFormat::RGBA32);
    // The longer side decides: 256, 128 and so on down to 1 makes nine levels. For 5x3 the sides
    // go 5, 2, 1, which makes three.
    EXPECT_EQ(t->mipmapCount(), 9);  // 256 down to 1
    EXPECT_TRUE(t->isReadable());
    EXPECT_EQ(t->GetPixel(10, 10), Color::clear());
    EXPECT_EQ(Asset::Create<Texture2D>(256, 64, TextureFormat::RGBA32, false)->mipmapCount(), 1);
    EXPECT_EQ(Asset::Create<Texture2D>(1, 1)->mipmapCount(), 1);
    EXPECT_EQ(Asset::Create<Texture2D>(5, 3)->mipmapCount(), 3);

    // The constructor throws on a zero side, a side above the limit and an unsupported format
    // value; there is no texture yet that could be left unchanged.
    EXPECT_THROW(Asset::Create<Texture2D>(0, 4), ArgumentError);
    EXPECT_THROW(Asset::Create<Texture2D>(4, Texture2D::kMaxSize + 1), ArgumentError);
    EXPECT_THROW(Asset::Create<Texture2D>(4, 4, static_cast<TextureFormat>(2)), ArgumentError);
}

TEST_F(AssetTexture2D, RawLayoutFollowsTheFormat) {
    struct Case {
        TextureFormat format;
        Bytes raw;
    };
    // Two pixels, (10,20,30,40) at x = 0 and (50,60,70,80) at x = 1.
    const std::vector<Case> cases = {
        {TextureFormat::Alpha8, {40, 80}},
        {TextureFormat::RGB24, {10, 20, 30, 50, 60, 70}},
        {TextureFormat::RGBA32, {10, 20, 30, 40, 50, 60, 70, 80}},
        {TextureFormat::ARGB32, {40, 10, 20, 30, 80, 50, 60, 70}},
    };
    const std::vector<Color32> pixels = {{10, 20, 30, 40}, {50, 60, 70, 80}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        Texture2D* t = Asset::Create<Texture2D>(2, 1, c.format, false);
        ASSERT_TRUE(t->SetPixels32(pixels));
        EXPECT_EQ(t->GetRawTextureData(), c.raw);
        // Reading back goes through Stored, because Alpha8 and RGB24 drop part of each colour.
        EXPECT_EQ(t->GetPixels32()[0], Stored(pixels[0], c.format));
        EXPECT_EQ(t->GetPixels32()[1], Stored(pixels[1], c.format));

        Texture2D* loaded = Asset::Create<Texture2D>(2, 1, c.format, false);
        ASSERT_TRUE(loaded->LoadRawTextureData(c.raw));
        EXPECT_EQ(loaded->GetPixels32(), t->GetPixels32());

        // The raw data must match the texture's size exactly; a single extra byte is refused.
        Bytes wrong = c.raw;
        wrong.push_back(0);
        EXPECT_FALSE(loaded->LoadRawTextureData(wrong));
        EXPECT_TRUE(log().Contains(LogType::Error, "LoadRawTextureData"));
        log().Clear();
    }
}

TEST_F(AssetTexture2D, RowsRunBottomUpInEveryView) {
    Texture2D* t = Asset::Create<Texture2D>(1, 2, TextureFormat::RGB24, false);
    t->SetPixel(0, 0, Color::red());   // bottom
    t->SetPixel(0, 1, Color::blue());  // top
    // Red was set at y = 0 and comes first in memory.
    EXPECT_EQ(t->GetRawTextureData(), (Bytes{255, 0, 0, 0, 0, 255}));
    EXPECT_EQ(t->GetPixels()[0], Color::red());

    // An encoded file has the top row first.
    std::optional<ImageBuffer> image = DecodeImage(t->EncodeToPNG());
    ASSERT_TRUE(image);
    // Blue, the top pixel, now comes first. The decoder gives four bytes per pixel with alpha 255,
    // although the texture stored three.
    EXPECT_EQ(image->pixels, (Bytes{0, 0, 255, 255, 255, 0, 0, 255}));

    // And a file's first row lands at the top on load.
    ImageBuffer file;
    file.width = 2;
    file.height = 2;
    file.channels = 3;
    // Four bytes per pixel even though channels is 3. The first two pixels, green, are the top
    // row.
    file.pixels = {0, 255, 0, 255, 0, 255, 0, 255, 9, 9, 9, 255, 9, 9, 9, 255};
    Texture2D* loaded = Asset::Create<Texture2D>(4, 4);
    ASSERT_TRUE(loaded->LoadImage(EncodePng(file)));
    // The 4x4 texture has become 2x2, so y = 1 is its top row.
    EXPECT_EQ(loaded->GetPixel(0, 1), Color::green());
    EXPECT_EQ(Color32(loaded->GetPixel(1, 0)), Color32(9, 9, 9, 255));
}

TEST_F(AssetTexture2D, PngRoundTripKeepsEveryPixel) {
    struct Case {
        TextureFormat source;
        TextureFormat loaded;
    };
    // The loaded format depends on the file and not on the source texture: byte order is lost, and
    // Alpha8 comes back as four channels because PNG has no alpha-only type.
    const std::vector<Case> cases = {{TextureFormat::RGBA32, TextureFormat::RGBA32},
                                     {TextureFormat::ARGB32, TextureFormat::RGBA32},
                                     {TextureFormat::RGB24, TextureFormat::RGB24},
                                     {TextureFormat::Alpha8, TextureFormat::RGBA32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.source));
        // Odd and unequal sides reveal mixed up rows and columns.
        Texture2D* t = MakePatterned(7, 5, c.source);
        const Bytes png = t->EncodeToPNG();
        ASSERT_FALSE(png.empty());
        EXPECT_EQ(DetectImageFileType(png), ImageFileType::Png);

        // Starts with another size and format, so all the values checked below must come from the
        // file. For 7x5 the sides go 7, 3, 1, giving three mip levels.
        Texture2D* back = Asset::Create<Texture2D>(2, 2, TextureFormat::Alpha8);
        const auto before = back->version();
        ASSERT_TRUE(back->LoadImage(png));
        EXPECT_EQ(back->width(), 7);
        EXPECT_EQ(back->height(), 5);
        EXPECT_EQ(back->format(), c.loaded);
        EXPECT_EQ(back->mipmapCount(), 3);
        EXPECT_GT(back->version(), before) << "LoadImage hands the pixels over at once";
        EXPECT_EQ(back->GetPixels32(), t->GetPixels32());
    }
}

TEST_F(AssetTexture2D, JpegRoundTripIsClose) {
    Texture2D* t = Asset::Create<Texture2D>(32, 24, TextureFormat::RGBA32, false);
    // A smooth ramp, red along x and green along y, which JPEG keeps closely. Hard edges would
    // lose far more.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x)
            t->SetPixel(x, y, Color(x / 31.0f, y / 23.0f, 0.5f, 0.25f));
    const Bytes jpg = t->EncodeToJPG(90);
    ASSERT_FALSE(jpg.empty());
    EXPECT_EQ(DetectImageFileType(jpg), ImageFileType::Jpeg);
    EXPECT_LT(t->EncodeToJPG(5).size(), jpg.size()) << "quality reaches the encoder";

    Texture2D* back = Asset::Create<Texture2D>(2, 2);
    ASSERT_TRUE(back->LoadImage(jpg));
    EXPECT_EQ(back->width(), 32);
    EXPECT_EQ(back->height(), 24);
    EXPECT_EQ(back->format(), TextureFormat::RGB24);
    const auto a = t->GetPixels32(), b = back->GetPixels32();
    ASSERT_EQ(a.size(), b.size());
    double total = 0;
    int worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Alpha is left out: the source has 0.25, which JPEG cannot store.
        for (int c = 0; c < 3; ++c) {
            const int d = std::abs(int(a[i][c]) - int(b[i][c]));
            total += d;
            worst = std::max(worst, d);
        }
        EXPECT_EQ(b[i].a, 255) << "JPEG has no alpha";
    }
    // The mean catches a general colour shift and the worst value a local fault; exact equality
    // cannot be asked of a lossy format.
    EXPECT_LT(total / (a.size() * 3.0), 2.5);
    EXPECT_LE(worst, 16);
    // Orientation survives JPEG too: red grows to the right, green upwards.
    EXPECT_LT(back->GetPixels32()[0].r, 24);
    EXPECT_GT(back->GetPixel(31, 0).r, 0.85f);
    EXPECT_LT(back->GetPixel(0, 0).g, 0.1f);
    EXPECT_GT(back->GetPixel(0, 23).g, 0.85f);
}

TEST_F(AssetTexture2D, PngColourTypesAndDepthsAreConverted) {
    struct Case {
        const char* name;
        PngLayout layout;
        TextureFormat format;
        std::vector<Color32> topRow;  // the file's first row, left to right
    };
    // Files without alpha load as RGB24 and files with it as RGBA32, whatever their colour type.
    // In "gray 1" the top bits 1, 0, 1 give white, black, white. In the 4-bit palette 0x01 holds
    // indices 0 and 1; entry 0 has alpha 128 and entry 1 is opaque. A 16-bit 0x8080 becomes 128.
    const std::vector<Case> cases = {
        {"gray 8", {2, 1, PNG_COLOR_TYPE_GRAY, 8, {0, 200}, {}, {}}, TextureFormat::RGB24,
         {{0, 0, 0, 255}, {200, 200, 200, 255}}},
        {"gray 1", {3, 1, PNG_COLOR_TYPE_GRAY, 1, {0b10100000}, {}, {}}, TextureFormat::RGB24,
         {{255, 255, 255, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}}},
        {"gray alpha", {2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {10, 20, 30, 40}, {}, {}}, TextureFormat::RGBA32,
         {{10, 10, 10, 20}, {30, 30, 30, 40}}},
        {"palette", {2, 1, PNG_COLOR_TYPE_PALETTE, 8, {1, 0}, {{255, 0, 0}, {0, 0, 255}}, {}}, TextureFormat::RGB24,
         {{0, 0, 255, 255}, {255, 0, 0, 255}}},
        {"palette with alpha", {2, 1, PNG_COLOR_TYPE_PALETTE, 4, {0x01}, {{255, 0, 0}, {0, 0, 255}}, {128}},
         TextureFormat::RGBA32, {{255, 0, 0, 128}, {0, 0, 255, 255}}},
        {"rgb 16", {2, 1, PNG_COLOR_TYPE_RGB, 16, {0xFF, 0xFF, 0, 0, 0x80, 0x80, 0, 0, 0x40, 0x40, 0xFF, 0xFF}, {}, {}},
         TextureFormat::RGB24, {{255, 0, 128, 255}, {0, 64, 255, 255}}},
        {"rgba 16",
         {1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16, {0x80, 0x80, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF}, {}, {}},
         TextureFormat::RGBA32, {{128, 255, 0, 255}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes png = WritePng(c.layout);
        Texture2D* t = Asset::Create<Texture2D>(1, 1);
        ASSERT_TRUE(t->LoadImage(png)) << log().Dump();
        EXPECT_EQ(t->format(), c.format);
        ASSERT_EQ(t->width(), static_cast<int>(c.topRow.size()));
        // The file's first row is read at height - 1, since y counts from the bottom.
        for (int x = 0; x < t->width(); ++x)
            EXPECT_EQ(Str(t->GetPixel(x, t->height() - 1)), Str(c.topRow[static_cast<std::size_t>(x)])) << "x=" << x;
    }
}

TEST_F(AssetTexture2D, DamagedImagesLeaveTheTextureAlone) {
    const Bytes png = MakePatterned(16, 16, TextureFormat::RGBA32)->EncodeToPNG();
    Bytes badData = png;
    // Flips bits without changing the length, so the damage has to be noticed in the content.
    badData[badData.size() / 2] ^= 0x5A;  // inside the compressed pixels
    const Bytes jpg = BusyJpeg();
    Bytes badJpg = jpg;
    // The first four bytes stay, so the file is still recognised as JPEG and fails later, while
    // its header is read.
    for (std::size_t i = 4; i < 40; ++i) badJpg[i] = 0x00;  // after the SOI and APP0 markers

    struct Case {
        const char* name;
        Bytes bytes;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"empty", {}, "no image data"},
        {"not an image", {'h', 'e', 'l', 'l', 'o', '!', '!', '!', '!'}, "not a PNG or JPEG"},
        {"png cut in half", Bytes(png.begin(), png.begin() + static_cast<long>(png.size() / 2)), "PNG"},
        {"png signature only", Bytes(png.begin(), png.begin() + 8), "PNG"},
        {"png data damaged", badData, "PNG"},
        {"png huge header", HugeHeaderPng(), "out of range"},
        {"jpeg cut short", Bytes(jpg.begin(), jpg.begin() + static_cast<long>(jpg.size() * 2 / 3)), "JPEG"},
        {"jpeg soi only", {0xFF, 0xD8, 0xFF}, "JPEG"},
        {"jpeg header damaged", badJpg, "JPEG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Small, without mips and holding one red pixel, so a partly applied load would show in
        // size, format, version or bytes.
        Texture2D* t = Asset::Create<Texture2D>(3, 2, TextureFormat::RGB24, false);
        t->SetPixel(1, 1, Color::red());
        const Bytes raw = t->GetRawTextureData();
        const auto version = t->version();
        log().Clear();
        EXPECT_FALSE(t->LoadImage(c.bytes));
        // One error per damaged file, not one from the decoder and another from the texture.
        EXPECT_EQ(log().ErrorCount(), 1) << log().Dump();
        EXPECT_TRUE(log().Contains(LogType::Error, c.message)) << log().Dump();
        EXPECT_EQ(t->width(), 3);
        EXPECT_EQ(t->height(), 2);
        EXPECT_EQ(t->format(), TextureFormat::RGB24);
        EXPECT_EQ(t->version(), version);
        EXPECT_TRUE(t->isReadable());
        EXPECT_EQ(t->GetRawTextureData(), raw);
    }
}

TEST_F(AssetTexture2D, WrapModesResolveOutOfRangeCoordinates) {
    Texture2D* t = Asset::Create<Texture2D>(4, 1, TextureFormat::RGB24, false);
    // Red equals the x position, so the value read names the texel that was hit.
    for (int x = 0; x < 4; ++x) t->SetPixel(x, 0, Color32(static_cast<std::uint8_t>(x), 0, 0, 255));
    struct Case {
        TextureWrapMode mode;
        int x;
        int texel;
    };
    // With four texels, Repeat takes -5 to 3. Mirror has a period of 8, so 5 reads 2 and 8 reads 0
    // again. MirrorOnce reflects once and then clamps: -3 reads 2 and -9 reads 3. INT32_MIN is a
    // multiple of 4, so Repeat gives 0; in MirrorOnce a plain negation of it would overflow.
    const std::vector<Case> cases = {
        {TextureWrapMode::Repeat, -1, 3},   {TextureWrapMode::Repeat, 4, 0},      {TextureWrapMode::Repeat, 9, 1},
        {TextureWrapMode::Repeat, -5, 3},   {TextureWrapMode::Clamp, -1, 0},      {TextureWrapMode::Clamp, 100, 3},
        {TextureWrapMode::Mirror, -1, 0},   {TextureWrapMode::Mirror, -2, 1},     {TextureWrapMode::Mirror, 4, 3},
        {TextureWrapMode::Mirror, 5, 2},    {TextureWrapMode::Mirror, 8, 0},      {TextureWrapMode::MirrorOnce, -1, 0},
        {TextureWrapMode::MirrorOnce, -3, 2}, {TextureWrapMode::MirrorOnce, -9, 3}, {TextureWrapMode::MirrorOnce, 6, 3},
        {TextureWrapMode::Repeat, INT32_MIN, 0}, {TextureWrapMode::MirrorOnce, INT32_MIN, 3},
    };
    for (const Case& c : cases) {
        t->set_wrapMode(c.mode);
        EXPECT_EQ(Color32(t->GetPixel(c.x, 0)).r, c.texel) << "mode " << static_cast<int>(c.mode) << " x " << c.x;
    }

    // Each axis has its own mode; SetPixel wraps the same way.
    Texture2D* grid = Asset::Create<Texture2D>(2, 2, TextureFormat::RGBA32, false);
    grid->set_wrapModeU(TextureWrapMode::Repeat);
    grid->set_wrapModeV(TextureWrapMode::Clamp);
    // Across, 3 repeats to 1; upwards, -7 clamps to 0.
    grid->SetPixel(3, -7, Color::green());  // lands on (1, 0)
    EXPECT_EQ(grid->GetPixel(1, 0), Color::green());
    EXPECT_EQ(grid->GetPixel(-1, -1), Color::green());
    // Resolves to (1, 1), which was not written and is still clear.
    EXPECT_EQ(grid->GetPixel(-1, 5), Color::clear());
}

TEST_F(AssetTexture2D, BilinearSamplesBlendTexelCentres) {
    Texture2D* t = Asset::Create<Texture2D>(2, 1, TextureFormat::RGB24, false);
    t->SetPixel(0, 0, Color::black());
    t->SetPixel(1, 0, Color::white());
    t->set_wrapMode(TextureWrapMode::Clamp);
    // The sample position is u times width minus 0.5. Here 0.25 * 2 - 0.5 = 0, exactly texel 0; u
    // = 0.625 gives 0.75, so three quarters of the white texel.
    EXPECT_NEAR(t->GetPixelBilinear(0.25f, 0.5f).r, 0.0f, 1e-5f);  // texel 0's centre
    EXPECT_NEAR(t->GetPixelBilinear(0.5f, 0.5f).r, 0.5f, 1e-5f);
    EXPECT_NEAR(t->GetPixelBilinear(0.625f, 0.5f).r, 0.75f, 1e-5f);
    EXPECT_NEAR(t->GetPixelBilinear(0.0f, 0.5f).r, 0.0f, 1e-5f);  // clamped edge
    // Scaled by the width this is far below the int range, so it must be limited before it becomes
    // a texel index.
    EXPECT_NEAR(t->GetPixelBilinear(-3.0e9f, 0.5f).r, 0.0f, 1e-5f);
    t->set_wrapMode(TextureWrapMode::Repeat);
    // The position is -0.5, halfway between texel -1, which repeats to the white one, and texel 0.
    EXPECT_NEAR(t->GetPixelBilinear(0.0f, 0.5f).r, 0.5f, 1e-5f);  // the left edge blends with the right texel
    EXPECT_NEAR(t->GetPixelBilinear(1.25f, 0.5f).r, 0.0f, 1e-5f);
}

TEST_F(AssetTexture2D, PixelReadsGiveTheExactQuotientOfEachByte) {
    // Scripts compare what they read with Color32 values; the sampler's
    // faster b * (1/255) is a last bit off for bytes like these.
    const Color32 odd(3, 6, 7, 12);
    for (TextureFormat format : {TextureFormat::RGBA32, TextureFormat::ARGB32}) {
        Texture2D* t = Asset::Create<Texture2D>(2, 2, format, false);
        t->SetPixels32(std::vector<Color32>(4, odd));
        t->set_wrapMode(TextureWrapMode::Clamp);
        // Computed by the same division the reads must use, and compared exactly below, with no
        // tolerance.
        const Color exact(3 / 255.0f, 6 / 255.0f, 7 / 255.0f, 12 / 255.0f);
        EXPECT_EQ(t->GetPixel(1, 0), exact);
        EXPECT_EQ(t->GetPixels()[3], exact);
        // Both axes land on whole positions, 0.75 * 2 - 0.5 = 1 and 0.25 * 2 - 0.5 = 0, which is
        // texel (1, 0).
        EXPECT_EQ(t->GetPixelBilinear(0.75f, 0.25f), exact) << "on a texel centre, that texel alone";
        EXPECT_EQ(t->GetPixelBilinear(0.5f, 0.5f), exact) << "a blend of equal texels";
    }
}

TEST_F(AssetTexture2D, FarOffBilinearCoordinatesRepeatByThePeriod) {
    // u = 2^30 is a whole number of repeats; so far out the half-texel step
    // is lost to rounding and the read lands on texel 0 alone, where a
    // coordinate pinned to a limit would land elsewhere.
    Texture2D* t = Asset::Create<Texture2D>(2, 1, TextureFormat::RGB24, false);
    t->SetPixel(0, 0, Color::black());
    t->SetPixel(1, 0, Color::white());
    t->set_wrapMode(TextureWrapMode::Repeat);
    // Times the width this is 2^31, an even position and so texel 0. A limit at the largest int,
    // 2147483647, is odd and would read the white texel.
    EXPECT_EQ(t->GetPixelBilinear(1073741824.0f, 0.5f), Color::black());
    EXPECT_EQ(t->GetPixelBilinear(-1073741824.0f, 0.5f), Color::black());
    // NaN and infinity have no position to wrap, so the read gives clear.
    EXPECT_EQ(t->GetPixelBilinear(NAN, 0.5f), Color::clear());
    EXPECT_EQ(t->GetPixelBilinear(0.5f, INFINITY), Color::clear());
}

TEST_F(AssetTexture2D, BlocksMustFitAndMatchTheirColours) {
    Texture2D* t = Asset::Create<Texture2D>(4, 4, TextureFormat::RGBA32, false);
    const std::vector<Color> block = {Color::red(), Color::green(), Color::blue(), Color::white()};
    // The block's lower left corner is (1, 2): red at (1, 2), green at (2, 2), blue at (1, 3),
    // white at (2, 3).
    ASSERT_TRUE(t->SetPixels(1, 2, 2, 2, block));
    EXPECT_EQ(t->GetPixels(1, 2, 2, 2), block);
    EXPECT_EQ(t->GetPixel(2, 2), Color::green());  // row by row, bottom row first
    EXPECT_EQ(t->GetPixel(1, 3), Color::blue());
    EXPECT_EQ(t->GetPixel(0, 0), Color::clear());

    // Starts inside but 3 + 2 passes 4. The block is refused whole, not clipped, so (3, 3) is
    // still clear at the end.
    EXPECT_FALSE(t->SetPixels(3, 3, 2, 2, block));
    EXPECT_TRUE(t->GetPixels(-1, 0, 2, 2).empty());
    EXPECT_FALSE(t->SetPixels(0, 0, 3, 1, block));  // 4 colours for 3 pixels
    // Without a rect the colours must cover the full texture, 16 here and not 4.
    EXPECT_FALSE(t->SetPixels(block));
    EXPECT_EQ(log().ErrorCount(), 4) << log().Dump();
    EXPECT_EQ(t->GetPixel(3, 3), Color::clear());
}

TEST_F(AssetTexture2D, ApplyCountsVersionsAndReinitializeClears) {
    Texture2D* t = MakePatterned(8, 8, TextureFormat::RGBA32);
    // Writing pixels does not count as a new version; Apply does, with or without mip updates.
    EXPECT_EQ(t->version(), 0u);
    t->Apply();
    t->Apply(false);
    EXPECT_EQ(t->version(), 2u);

    // Given sizes alone, it keeps the format and clears the pixels.
    ASSERT_TRUE(t->Reinitialize(16, 2));
    EXPECT_EQ(t->width(), 16);
    EXPECT_EQ(t->height(), 2);
    EXPECT_EQ(t->format(), TextureFormat::RGBA32);
    EXPECT_EQ(t->GetPixels32(), std::vector<Color32>(32, Color32(0, 0, 0, 0)));

    ASSERT_TRUE(t->Resize(3, 3, TextureFormat::Alpha8, true));
    EXPECT_EQ(t->format(), TextureFormat::Alpha8);
    EXPECT_EQ(t->mipmapCount(), 2);
    EXPECT_EQ(t->GetRawTextureData(), Bytes(9, 0));

    // On an existing texture a bad size is logged and returns false, where creation would throw,
    // and the old size stays.
    EXPECT_FALSE(t->Reinitialize(0, 3));
    EXPECT_EQ(log().ErrorCount(), 1);
    EXPECT_EQ(t->width(), 3);
}

TEST_F(AssetTexture2D, NonReadableTextureRefusesPixelAccess) {
    Texture2D* t = MakePatterned(4, 4, TextureFormat::RGBA32);
    // The second argument gives up reading from the texture's public calls.
    t->Apply(true, true);
    EXPECT_FALSE(t->isReadable());
    // 4 x 4 pixels of four bytes.
    EXPECT_EQ(t->pixelData().size(), 64u) << "the renderer still has the pixels";

    EXPECT_EQ(t->GetPixel(1, 1), Color::clear());
    EXPECT_EQ(t->GetPixelBilinear(0.5f, 0.5f), Color::clear());
    EXPECT_TRUE(t->GetPixels().empty());
    EXPECT_TRUE(t->GetPixels32().empty());
    EXPECT_TRUE(t->GetRawTextureData().empty());
    EXPECT_TRUE(t->EncodeToPNG().empty());
    EXPECT_TRUE(t->EncodeToJPG().empty());
    t->SetPixel(0, 0, Color::red());
    EXPECT_FALSE(t->SetPixels32(std::vector<Color32>(16)));
    // Nine calls above were refused, reads, encoders and writes alike, and each logged once.
    EXPECT_EQ(log().CountContaining("is not readable"), 9) << log().Dump();
    // The first byte is still the pattern's, so the refused SetPixel did not write red.
    EXPECT_EQ(t->pixelData()[0], Pattern(0, 0).r);

    // LoadImage replaces the whole texture; markNonReadable decides again.
    const Bytes png = TinyPng();
    // Loading works on a texture that cannot be read, because it does not depend on the old
    // pixels.
    ASSERT_TRUE(t->LoadImage(png, true));
    EXPECT_FALSE(t->isReadable());
    ASSERT_TRUE(t->LoadImage(png));
    EXPECT_TRUE(t->isReadable());
    EXPECT_EQ(t->GetPixel(0, 1), Color::red());
}

TEST_F(AssetTexture2D, DestroyFreesThePixelsAndRefsReadNull) {
    // A baseline, so the test does not depend on how many assets the runtime already holds.
    const std::size_t live = Asset::LiveCount();
    Texture2D* t = Asset::Create<Texture2D>(64, 64);
    Ref<Texture2D> ref = t;
    Handle<Texture2D> handle = t;
    EXPECT_EQ(Asset::LiveCount(), live + 1);
    Object::Destroy(t);
    EXPECT_TRUE(ref.IsNull());
    EXPECT_TRUE(handle.IsNull());
    EXPECT_EQ(Asset::LiveCount(), live);
    EXPECT_TRUE(ref.raw()->pixelData().empty()) << "the shell holds no pixels";
    // Access through the arrow checks for a destroyed object and throws, while raw() above skips
    // that check.
    EXPECT_THROW(ref->width(), MissingReferenceError);
}

TEST_F(AssetTexture2D, BuiltInTexturesAreMadeOncePerRuntime) {
    Texture2D* white = Texture2D::whiteTexture();
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(Texture2D::whiteTexture(), white);
    EXPECT_EQ(white->width(), 4);
    EXPECT_EQ(white->height(), 4);
    EXPECT_EQ(white->GetPixels32(), std::vector<Color32>(16, Color32(255, 255, 255, 255)));
    EXPECT_EQ(Texture2D::blackTexture()->GetPixel(2, 3), Color::black());
    EXPECT_EQ(Texture2D::clearTexture()->GetPixel(0, 0), Color::clear());
    // No Ref in this test holds the three built-ins made above, so they survive through their
    // slots alone.
    EXPECT_EQ(Asset::UnloadUnused(), 0u) << "the built-ins are held";
    EXPECT_EQ(Texture2D::whiteTexture(), white);

    // Keeps the old object's memory past the restart, so its state and its count can still be
    // read.
    Ref<Texture2D> old = white;
    const int oldId = white->GetInstanceID();
    Restart();
    EXPECT_TRUE(old.IsNull()) << "the old runtime's texture went with it";
    // The one reference left is the test's own.
    EXPECT_EQ(old.raw()->refCount(), 1u) << "the built-in slot let go of it";
    Texture2D* fresh = Texture2D::whiteTexture();
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh->GetInstanceID(), oldId);
    EXPECT_EQ(fresh->GetPixel(0, 0), Color::white());

    // Destroying a built-in makes the next call build a new one.
    const int freshId = fresh->GetInstanceID();
    Object::Destroy(fresh);
    Texture2D* again = Texture2D::whiteTexture();
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again->GetInstanceID(), freshId);
}

}  // namespace
