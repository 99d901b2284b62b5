#pragma once
// A 2D texture with a CPU copy of its pixels.
//
// Rows are stored bottom row first: y = 0 is the bottom of the picture, so
// image files (top row first) are flipped on load and on encode. Pixels are
// kept in the format's own byte layout, which is what GetRawTextureData
// returns. Only mip level 0 is stored; the other levels are counted for the
// renderer, which builds them itself.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/assets/Texture.h"
#include "engine/image/TextureFormat.h"
#include "engine/math/Color.h"
#include "engine/math/Color32.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"

namespace engine {

struct ImageBuffer;

class Texture2D : public Texture {
public:
    static constexpr int kMaxSize = 16384;

    // Starts transparent black. Throws ArgumentError for a size outside
    // 1..kMaxSize or an unknown format.
    Texture2D(int width, int height, TextureFormat format = TextureFormat::RGBA32, bool mipChain = true,
              bool linear = false);

    std::string_view GetTypeName() const override { return "Texture2D"; }

    int width() const override { return width_; }
    int height() const override { return height_; }
    TextureFormat format() const { return format_; }
    int mipmapCount() const { return mipmapCount_; }
    // Whether the pixels are sRGB-free data (normal maps, masks).
    bool linear() const { return linear_; }
    bool isReadable() const { return readable_; }

    image::TexelView View() const override;

    // Counts Apply and LoadImage calls: the renderer re-uploads when it changes.
    std::uint64_t version() const { return version_; }

    // Coordinates outside the texture follow the wrap mode. Alpha8 pixels read
    // as white with their alpha, RGB24 pixels as opaque.
    Color GetPixel(int x, int y) const;
    // u, v in 0..1 across the texture; texel centres sit at (i + 0.5) / size.
    Color GetPixelBilinear(float u, float v) const;
    // Row by row, bottom row first. The block must lie inside the texture.
    std::vector<Color> GetPixels() const;
    std::vector<Color> GetPixels(int x, int y, int blockWidth, int blockHeight) const;
    std::vector<Color32> GetPixels32() const;

    // Writes go to the CPU copy; call Apply to hand them to the renderer.
    // SetPixel wraps like GetPixel.
    void SetPixel(int x, int y, const Color& color);
    // Exactly width * height colours.
    bool SetPixels(std::span<const Color> colors);
    bool SetPixels(int x, int y, int blockWidth, int blockHeight, std::span<const Color> colors);
    bool SetPixels32(std::span<const Color32> colors);
    bool SetPixels32(int x, int y, int blockWidth, int blockHeight, std::span<const Color32> colors);

    // Level 0 in the format's byte layout (Alpha8: a; RGB24: r g b; RGBA32:
    // r g b a; ARGB32: a r g b), bottom row first.
    std::vector<std::uint8_t> GetRawTextureData() const;
    // Takes level 0 alone or a whole mip chain (only level 0 is kept).
    bool LoadRawTextureData(std::span<const std::uint8_t> bytes);

    // makeNoLongerReadable: scripts may no longer read or write the pixels.
    void Apply(bool updateMipmaps = true, bool makeNoLongerReadable = false);

    // New size (and format); the content becomes transparent black.
    bool Reinitialize(int width, int height);
    bool Reinitialize(int width, int height, TextureFormat format, bool hasMipMap);
    bool Resize(int width, int height) { return Reinitialize(width, height); }
    bool Resize(int width, int height, TextureFormat format, bool hasMipMap) {
        return Reinitialize(width, height, format, hasMipMap);
    }

    // Copies a block of the active render target (RenderTexture::active(),
    // or the screen; pixels, y up) to destX, destY. Like SetPixels it needs
    // Apply to reach the renderer.
    bool ReadPixels(const Rect& source, int destX, int destY, bool recalculateMipMaps = true);
    // The render layer does the copy: it owns the targets. Without a reader
    // installed ReadPixels logs an error and returns false.
    using PixelReader = bool (*)(Texture2D& texture, const Rect& source, int destX, int destY);
    static void SetPixelReader(PixelReader reader);

    // PNG or JPEG. The texture takes the image's size; the format becomes
    // RGBA32 for a PNG with alpha, RGB24 otherwise. On failure logs an error
    // and leaves the texture as it was.
    bool LoadImage(std::span<const std::uint8_t> bytes, bool markNonReadable = false);
    // LoadImage of a picture decoded elsewhere (a worker thread).
    void LoadDecoded(const ImageBuffer& image, bool markNonReadable = false);
    // Empty (and an error) when not readable. RGB24 writes an RGB file,
    // the other formats RGBA.
    std::vector<std::uint8_t> EncodeToPNG() const;
    std::vector<std::uint8_t> EncodeToJPG(int quality = 75) const;

    // Level 0 for the renderer, kept even when scripts may no longer read it.
    std::span<const std::uint8_t> pixelData() const { return data_; }

    // 4x4 RGBA32 textures made once per runtime.
    static Texture2D* whiteTexture();
    static Texture2D* blackTexture();
    static Texture2D* clearTexture();

protected:
    void OnDestroyAsset() override;

private:
    bool CheckReadable(const char* what) const;
    bool CheckBlock(const char* what, int x, int y, int w, int h, std::size_t count) const;
    Color32 ReadTexel(int x, int y) const;
    std::size_t TexelIndex(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
    }
    // The pixels as an image for the encoders (RGBA bytes, top row first;
    // with 3 channels the alpha bytes are 255).
    ImageBuffer ToImage(int channels) const;
    void WriteTexel(int x, int y, Color32 c);
    int WrapX(int x) const;
    int WrapY(int y) const;
    void Init(int width, int height, TextureFormat format, bool mipChain);
    std::size_t RowBytes() const { return static_cast<std::size_t>(width_) * static_cast<std::size_t>(bpp_); }

    int width_ = 0;
    int height_ = 0;
    TextureFormat format_ = TextureFormat::RGBA32;
    int bpp_ = 4;
    bool mipChain_ = true;
    int mipmapCount_ = 1;
    bool linear_ = false;
    bool readable_ = true;
    std::uint64_t version_ = 0;
    std::vector<std::uint8_t> data_;
};

}  // namespace engine
