#pragma once
// A texture that draws go into: colour, and optionally depth (with an 8-bit
// stencil when the depth is 24 bits). The planes are made on first use or by
// Create and freed by Release; the size and format stay.
//
// RenderTexture::active() is where immediate drawing (GL, Graphics.Blit,
// DrawTexture, ReadPixels) goes; null means the screen. Code that switches
// it for a while uses render::ActiveTargetScope so the previous one comes
// back, however deep the nesting.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/assets/Texture.h"
#include "engine/core/EnumNames.h"
#include "engine/render/raster/Target.h"

namespace engine {

// Colour formats: ARGB32 and RGB24 both store 8-bit RGBA texels (RGB24
// samples and reads back opaque); Depth has no colour to sample.
enum class RenderTextureFormat { ARGB32 = 0, Depth = 1, RGB24 = 2, Default = 7 };
VELOR_ENUM_NAMES(RenderTextureFormat, "RenderTextureFormat", {"ARGB32", RenderTextureFormat::ARGB32},
                 {"Depth", RenderTextureFormat::Depth}, {"RGB24", RenderTextureFormat::RGB24},
                 {"Default", RenderTextureFormat::Default})

class RenderTexture : public Texture {
public:
    // depth: 0 (none), 16 (depth) or 24 (depth and stencil); other values
    // round down to one of those. Throws ArgumentError for a size outside
    // 1..raster::Target::kMaxSize.
    RenderTexture(int width, int height, int depth = 0, RenderTextureFormat format = RenderTextureFormat::Default);
    ~RenderTexture() override;

    std::string_view GetTypeName() const override { return "RenderTexture"; }

    int width() const override { return width_; }
    int height() const override { return height_; }
    // Changing the size or depth of a created texture releases it first.
    void set_width(int width);
    void set_height(int height);
    int depth() const { return depth_; }
    void set_depth(int depth);
    // Default reads as ARGB32.
    RenderTextureFormat format() const { return format_; }
    bool hasStencil() const { return depth_ >= 24; }

    // Makes the planes (cleared); true when they exist afterwards.
    bool Create();
    // Frees the planes; the next use makes them again, cleared. (It hides
    // Asset::Release; Ref counts through the qualified name.)
    void Release();
    bool IsCreated() const { return target_ != nullptr; }
    // Releases and takes the new size.
    void Resize(int width, int height);

    // The planes, made on demand.
    raster::Target& target();
    image::TexelView View() const override;
    // Counts draws and clears that went through render::Draw or GL into
    // this texture, so a cache of its content can tell when to refresh.
    std::uint64_t version() const { return version_; }
    void MarkChanged() { ++version_; }

    // A texture from the pool that matches size, depth and format, or a new
    // one; give it back with ReleaseTemporary. Unused pooled textures are
    // freed after a few frames and when the runtime goes.
    static RenderTexture* GetTemporary(int width, int height, int depth = 0,
                                       RenderTextureFormat format = RenderTextureFormat::Default);
    static void ReleaseTemporary(RenderTexture* texture);
    // Frees pooled textures given back more than `frames` frames ago (0:
    // every idle one). Runs at the end of every frame; calling it more often
    // changes nothing.
    static void ReapTemporaries(int frames = kTemporaryFrames);
    static constexpr int kTemporaryFrames = 3;

    // Null means the screen. Setting a destroyed texture sets the screen.
    static RenderTexture* active();
    static void set_active(RenderTexture* texture);

    // The texture owning `target`, or null (the screen, or a bare target).
    static RenderTexture* OwnerOf(const raster::Target* target);

protected:
    void OnDestroyAsset() override;

private:
    void Unregister();

    int width_ = 0;
    int height_ = 0;
    int depth_ = 0;
    RenderTextureFormat format_ = RenderTextureFormat::ARGB32;
    mutable std::unique_ptr<raster::Target> target_;
    std::uint64_t version_ = 0;
};

namespace render {

// Makes `texture` active (null: the screen) until the scope ends, then
// brings back the one active before.
class ActiveTargetScope {
public:
    explicit ActiveTargetScope(RenderTexture* texture);
    ~ActiveTargetScope();
    ActiveTargetScope(const ActiveTargetScope&) = delete;
    ActiveTargetScope& operator=(const ActiveTargetScope&) = delete;

private:
    Ref<RenderTexture> previous_;
};

}  // namespace render
}  // namespace engine
