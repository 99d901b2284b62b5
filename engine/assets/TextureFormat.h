#pragma once
// Texel formats and sampling modes shared by every kind of texture and by
// the rasteriser's texture views.
namespace engine {

enum class TextureFormat { Alpha8 = 1, RGB24 = 3, RGBA32 = 4, ARGB32 = 5 };
enum class FilterMode { Point, Bilinear, Trilinear };
enum class TextureWrapMode { Repeat, Clamp, Mirror, MirrorOnce };

// Bytes per pixel of a format; 0 for a value outside the enum.
int BytesPerPixel(TextureFormat format);

}  // namespace engine
