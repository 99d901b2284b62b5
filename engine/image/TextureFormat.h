#pragma once
// Texel formats and sampling modes shared by every kind of texture, the
// texel views and the rasteriser.
#include "engine/core/EnumNames.h"

namespace engine {

enum class TextureFormat { Alpha8 = 1, RGB24 = 3, RGBA32 = 4, ARGB32 = 5 };
VELOR_ENUM_NAMES(TextureFormat, "TextureFormat", {"Alpha8", TextureFormat::Alpha8}, {"RGB24", TextureFormat::RGB24},
                 {"RGBA32", TextureFormat::RGBA32}, {"ARGB32", TextureFormat::ARGB32})
enum class FilterMode { Point, Bilinear, Trilinear };
VELOR_ENUM_NAMES(FilterMode, "FilterMode", {"Point", FilterMode::Point}, {"Bilinear", FilterMode::Bilinear},
                 {"Trilinear", FilterMode::Trilinear})
enum class TextureWrapMode { Repeat, Clamp, Mirror, MirrorOnce };
VELOR_ENUM_NAMES(TextureWrapMode, "TextureWrapMode", {"Repeat", TextureWrapMode::Repeat},
                 {"Clamp", TextureWrapMode::Clamp}, {"Mirror", TextureWrapMode::Mirror},
                 {"MirrorOnce", TextureWrapMode::MirrorOnce})

// Bytes per pixel of a format; 0 for a value outside the enum.
constexpr int BytesPerPixel(TextureFormat format) {
    switch (format) {
        case TextureFormat::Alpha8:
            return 1;
        case TextureFormat::RGB24:
            return 3;
        case TextureFormat::RGBA32:
        case TextureFormat::ARGB32:
            return 4;
    }
    return 0;
}

}  // namespace engine
