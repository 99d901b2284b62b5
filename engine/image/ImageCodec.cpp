#include "engine/image/ImageCodec.h"

#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

namespace engine {

namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

void Fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
}

bool SizeAllowed(std::uint64_t width, std::uint64_t height) {
    return width > 0 && height > 0 && width <= static_cast<std::uint64_t>(kMaxImageDimension) &&
           height <= static_cast<std::uint64_t>(kMaxImageDimension) &&
           width * height <= static_cast<std::uint64_t>(kMaxImagePixels);
}

std::string SizeError(const char* format, std::uint64_t width, std::uint64_t height) {
    return std::string(format) + "image size " + std::to_string(width) + "x" + std::to_string(height) +
           " is out of range (at most " + std::to_string(kMaxImageDimension) + " a side and " +
           std::to_string(kMaxImagePixels) + " pixels)";
}

bool CheckImage(const ImageBuffer& image, std::string* error) {
    if (!SizeAllowed(static_cast<std::uint64_t>(image.width < 0 ? 0 : image.width),
                     static_cast<std::uint64_t>(image.height < 0 ? 0 : image.height))) {
        Fail(error, "image size " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                        " is out of range");
        return false;
    }
    if (image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
        Fail(error, "image pixel buffer does not match its size");
        return false;
    }
    if (image.channels < 1 || image.channels > 4) {
        Fail(error, "image channel count " + std::to_string(image.channels) + " is not 1..4");
        return false;
    }
    return true;
}

// ---- PNG -----------------------------------------------------------------
// The simplified libpng API reports errors through its return values, so no
// setjmp is needed here. libpng goes on after a warning (a damaged ancillary
// chunk, too much or stray compressed data, a benign error); the decoder
// refuses the picture instead, except for a colour profile libpng rejects,
// which it only ignores (the pixels are sRGB either way).

bool PngWarningAllowed(const char* message) {
    const std::string_view text(message);
    return text.starts_with("iCCP: ") && text.find("CRC") == std::string_view::npos;
}

// True (with the error set) when libpng warned about the data.
bool PngWarned(const png_image& png, std::string* error) {
    if (!(png.warning_or_error & PNG_IMAGE_WARNING) || PngWarningAllowed(png.message)) return false;
    Fail(error, std::string("PNG: damaged data (") + png.message + ")");
    return true;
}

std::optional<ImageBuffer> DecodePng(std::span<const std::uint8_t> bytes, std::string* error) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
        Fail(error, std::string("PNG: ") + png.message);
        png_image_free(&png);
        return std::nullopt;
    }
    if (PngWarned(png, error)) {
        png_image_free(&png);
        return std::nullopt;
    }
    if (!SizeAllowed(png.width, png.height)) {
        Fail(error, SizeError("PNG: ", png.width, png.height));
        png_image_free(&png);
        return std::nullopt;
    }
    ImageBuffer image;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.channels = ((png.format & PNG_FORMAT_FLAG_COLOR) ? 3 : 1) + ((png.format & PNG_FORMAT_FLAG_ALPHA) ? 1 : 0);
    png.format = PNG_FORMAT_RGBA;
    // Without this flag 16-bit files lacking gamma information are taken as
    // linear light and brightened on the way to 8 bits.
    png.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    image.pixels.resize(PNG_IMAGE_SIZE(png));
    // finish_read frees the png_image in every case.
    if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
        Fail(error, std::string("PNG: ") + png.message);
        return std::nullopt;
    }
    if (PngWarned(png, error)) return std::nullopt;
    return image;
}

// ---- JPEG ----------------------------------------------------------------
// libjpeg reports fatal errors by calling error_exit, which must not return.
// It jumps back to the decode function; only libjpeg's own C frames lie in
// between, and everything the decoder changes lives on the heap, because
// automatic objects changed after setjmp are indeterminate after the jump.

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {};
};

void OnJpegError(j_common_ptr info) {
    auto* err = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings about metadata the decoder never reads.
bool JpegWarningAllowed(int code) { return code == JWRN_JFIF_MAJOR || code == JWRN_BOGUS_ICC; }

void OnJpegMessage(j_common_ptr info, int level) {
    // Traces stay quiet. libjpeg goes on after a warning of missing or
    // corrupt data and fills the rest of the picture in; stop there as after
    // an error (leaving it the same way is safe), so a header that claims
    // more than the file holds costs no more work than the data there is.
    if (level < 0 && !JpegWarningAllowed(info->err->msg_code)) OnJpegError(info);
}

struct JpegDecodeState {
    jpeg_decompress_struct info;
    JpegError err;
    ImageBuffer image;
    std::vector<JSAMPLE> row;
    bool created = false;
    ~JpegDecodeState() {
        // Safe after an earlier destroy: libjpeg clears its memory manager.
        if (created) jpeg_destroy_decompress(&info);
    }
};

std::optional<ImageBuffer> DecodeJpeg(std::span<const std::uint8_t> bytes, std::string* error) {
    auto state = std::make_unique<JpegDecodeState>();
    JpegDecodeState* s = state.get();
    s->info.err = jpeg_std_error(&s->err.manager);
    s->err.manager.error_exit = OnJpegError;
    s->err.manager.emit_message = OnJpegMessage;
    if (setjmp(s->err.jump)) {
        Fail(error, std::string("JPEG: ") + s->err.message);
        return std::nullopt;
    }
    jpeg_create_decompress(&s->info);
    s->created = true;
    jpeg_mem_src(&s->info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&s->info, TRUE);
    if (!SizeAllowed(s->info.image_width, s->info.image_height)) {
        Fail(error, SizeError("JPEG: ", s->info.image_width, s->info.image_height));
        return std::nullopt;
    }
    const bool cmyk = s->info.jpeg_color_space == JCS_CMYK || s->info.jpeg_color_space == JCS_YCCK;
    const bool gray = s->info.jpeg_color_space == JCS_GRAYSCALE;
    // libjpeg cannot turn CMYK into RGB; that step is done below.
    s->info.out_color_space = cmyk ? JCS_CMYK : (gray ? JCS_GRAYSCALE : JCS_RGB);
    jpeg_start_decompress(&s->info);

    const std::size_t width = s->info.output_width;
    const int components = s->info.output_components;
    s->image.width = static_cast<int>(width);
    s->image.height = static_cast<int>(s->info.output_height);
    s->image.channels = gray ? 1 : 3;
    // Rows are added as they decode: memory a lying header asks for is only
    // reserved, never touched, when the data runs out early.
    s->image.pixels.reserve(width * s->info.output_height * 4);
    s->row.resize(width * static_cast<std::size_t>(components));
    // Adobe writes CMYK inverted (0 is full ink).
    const bool inverted = s->info.saw_Adobe_marker;
    while (s->info.output_scanline < s->info.output_height) {
        JSAMPROW row = s->row.data();
        const std::size_t y = s->info.output_scanline;
        jpeg_read_scanlines(&s->info, &row, 1);
        s->image.pixels.resize((y + 1) * width * 4);
        std::uint8_t* out = s->image.pixels.data() + y * width * 4;
        for (std::size_t x = 0; x < width; ++x) {
            const JSAMPLE* in = row + x * static_cast<std::size_t>(components);
            if (gray) {
                out[0] = out[1] = out[2] = in[0];
            } else if (cmyk) {
                const unsigned k = inverted ? in[3] : 255u - in[3];
                for (int c = 0; c < 3; ++c) {
                    const unsigned ink = inverted ? in[c] : 255u - in[c];
                    out[c] = static_cast<std::uint8_t>((ink * k + 127) / 255);
                }
            } else {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
            }
            out[3] = 255;
            out += 4;
        }
    }
    jpeg_finish_decompress(&s->info);
    return std::move(s->image);
}

struct JpegEncodeState {
    jpeg_compress_struct info;
    JpegError err;
    unsigned char* buffer = nullptr;  // malloc'ed by libjpeg
    unsigned long size = 0;
    std::vector<JSAMPLE> row;
    bool created = false;
    ~JpegEncodeState() {
        if (created) jpeg_destroy_compress(&info);
        std::free(buffer);
    }
};

}  // namespace

ImageFileType DetectImageFileType(std::span<const std::uint8_t> bytes) {
    if (bytes.size() >= sizeof kPngSignature && std::memcmp(bytes.data(), kPngSignature, sizeof kPngSignature) == 0)
        return ImageFileType::Png;
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return ImageFileType::Jpeg;
    return ImageFileType::Unknown;
}

std::optional<ImageBuffer> DecodeImage(std::span<const std::uint8_t> bytes, std::string* error) {
    switch (DetectImageFileType(bytes)) {
        case ImageFileType::Png:
            return DecodePng(bytes, error);
        case ImageFileType::Jpeg:
            return DecodeJpeg(bytes, error);
        case ImageFileType::Unknown:
            break;
    }
    Fail(error, bytes.empty() ? "no image data" : "not a PNG or JPEG file");
    return std::nullopt;
}

std::vector<std::uint8_t> EncodePng(const ImageBuffer& image, std::string* error) {
    if (!CheckImage(image, error)) return {};
    static constexpr png_uint_32 kFormats[] = {PNG_FORMAT_GRAY, PNG_FORMAT_GA, PNG_FORMAT_RGB, PNG_FORMAT_RGBA};
    const int channels = image.channels;
    const std::size_t count = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);

    // libpng wants the pixels in the written layout; gray takes the red channel.
    std::vector<std::uint8_t> packed;
    const std::uint8_t* source = image.pixels.data();
    if (channels != 4) {
        packed.resize(count * static_cast<std::size_t>(channels));
        std::uint8_t* out = packed.data();
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* px = source + i * 4;
            switch (channels) {
                case 1:
                    *out++ = px[0];
                    break;
                case 2:
                    *out++ = px[0];
                    *out++ = px[3];
                    break;
                default:
                    *out++ = px[0];
                    *out++ = px[1];
                    *out++ = px[2];
                    break;
            }
        }
        source = packed.data();
    }

    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = kFormats[channels - 1];
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, source, 0, nullptr)) {
        Fail(error, std::string("PNG: ") + png.message);
        png_image_free(&png);
        return {};
    }
    std::vector<std::uint8_t> out(size);
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, source, 0, nullptr)) {
        Fail(error, std::string("PNG: ") + png.message);
        png_image_free(&png);
        return {};
    }
    out.resize(size);
    return out;
}

std::vector<std::uint8_t> EncodeJpeg(const ImageBuffer& image, int quality, std::string* error) {
    if (!CheckImage(image, error)) return {};
    auto state = std::make_unique<JpegEncodeState>();
    JpegEncodeState* s = state.get();
    s->info.err = jpeg_std_error(&s->err.manager);
    s->err.manager.error_exit = OnJpegError;
    s->err.manager.emit_message = OnJpegMessage;
    if (setjmp(s->err.jump)) {
        Fail(error, std::string("JPEG: ") + s->err.message);
        return {};
    }
    jpeg_create_compress(&s->info);
    s->created = true;
    jpeg_mem_dest(&s->info, &s->buffer, &s->size);
    const bool gray = image.channels == 1;
    s->info.image_width = static_cast<JDIMENSION>(image.width);
    s->info.image_height = static_cast<JDIMENSION>(image.height);
    s->info.input_components = gray ? 1 : 3;
    s->info.in_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&s->info);
    jpeg_set_quality(&s->info, quality < 1 ? 1 : (quality > 100 ? 100 : quality), TRUE);
    jpeg_start_compress(&s->info, TRUE);

    const std::size_t width = static_cast<std::size_t>(image.width);
    const std::size_t components = gray ? 1 : 3;
    s->row.resize(width * components);
    while (s->info.next_scanline < s->info.image_height) {
        const std::uint8_t* in = image.pixels.data() + static_cast<std::size_t>(s->info.next_scanline) * width * 4;
        JSAMPLE* out = s->row.data();
        for (std::size_t x = 0; x < width; ++x, in += 4)
            for (std::size_t c = 0; c < components; ++c) *out++ = in[c];
        JSAMPROW row = s->row.data();
        jpeg_write_scanlines(&s->info, &row, 1);
    }
    jpeg_finish_compress(&s->info);
    return std::vector<std::uint8_t>(s->buffer, s->buffer + s->size);
}

}  // namespace engine
