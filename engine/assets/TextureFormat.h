#pragma once
// Texel formats and sampling modes shared by every kind of texture and by
// the rasteriser's texture views.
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
int BytesPerPixel(TextureFormat format);

}  // namespace engine
