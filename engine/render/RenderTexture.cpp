/*
 * Gives a texture a raster target to draw into, made only when its pixels are first needed.
 * Creating a target records it in the runtime's owners map, where OwnerOf looks it up; releasing
 * takes it out again. Changing the size or depth drops the target, and the next use builds one
 * with the new settings. Temporaries come from a pool in the same per-runtime state: GetTemporary
 * takes or adds an entry, ReleaseTemporary marks it free, and ReapTemporaries destroys those left
 * idle.
 */
#include "engine/render/RenderTexture.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "engine/core/Errors.h"
#include "engine/core/Runtime.h"
#include "engine/render/RenderModule.h"

namespace engine {

namespace {

// Rounds down to 24, 16 or 0, so 20 becomes 16 and 8 becomes 0. Pool matching and set_depth
// compare the rounded values.
int NormaliseDepth(int depth) { return depth >= 24 ? 24 : (depth >= 16 ? 16 : 0); }

RenderTextureFormat NormaliseFormat(RenderTextureFormat format) {
    return format == RenderTextureFormat::Default ? RenderTextureFormat::ARGB32 : format;
}

using PoolEntry = RenderTexturePool::Entry;

// Frame numbers rather than call counts, so reaping more than once a frame
// (the end-of-frame hook and a render loop) changes nothing.
int FrameNow() {
    Runtime* rt = Runtime::Current();
    return rt ? rt->time().frameCount : 0;
}

// A new runtime starts on the screen with an empty pool.
RenderTexturePool& state() { return RenderModule::Get().textures; }

}  // namespace

RenderTexture::RenderTexture(int width, int height, int depth, RenderTextureFormat format)
    : width_(width), height_(height), depth_(NormaliseDepth(depth)), format_(NormaliseFormat(format)) {
    if (width < 1 || height < 1 || width > raster::Target::kMaxSize || height > raster::Target::kMaxSize)
        throw ArgumentError("RenderTexture size " + std::to_string(width) + "x" + std::to_string(height) +
                            " is outside 1.." + std::to_string(raster::Target::kMaxSize));
}

RenderTexture::~RenderTexture() { Unregister(); }

void RenderTexture::Unregister() {
    // A texture whose runtime is gone has no entry left: the runtime's
    // shutdown released every texture's pixels.
    if (!target_) return;
    // The map is keyed by the target's address, so the entry must go before the target is freed.
    // Find copes with a missing runtime, since this also runs from the destructor.
    if (RenderModule* module = RenderModule::Find()) module->textures.owners.erase(target_.get());
}

void RenderTexture::OnDestroyAsset() { Release(); }

void RenderTexture::set_width(int width) { Resize(width, height_); }
void RenderTexture::set_height(int height) { Resize(width_, height); }

void RenderTexture::set_depth(int depth) {
    depth = NormaliseDepth(depth);
    // A depth that rounds to the current one keeps the pixels; any other loses them.
    if (depth == depth_) return;
    Release();
    depth_ = depth;
}

void RenderTexture::Resize(int width, int height) {
    if (width < 1 || height < 1 || width > raster::Target::kMaxSize || height > raster::Target::kMaxSize)
        throw ArgumentError("RenderTexture size " + std::to_string(width) + "x" + std::to_string(height) +
                            " is outside 1.." + std::to_string(raster::Target::kMaxSize));
    if (width == width_ && height == height_) return;
    Release();
    width_ = width;
    height_ = height;
}

bool RenderTexture::Create() {
    if (destroyed()) return false;
    if (!target_) {
        target_ = std::make_unique<raster::Target>(width_, height_, depth_ > 0, depth_ >= 24);
        // Opaque formats start opaque, so what is never drawn over reads black.
        if (format_ == RenderTextureFormat::RGB24) target_->Clear(raster::ClearFlags::Color, Color::black());
        state().owners[target_.get()] = this;
        ++version_;
    }
    return true;
}

void RenderTexture::Release() {
    Unregister();
    target_.reset();
}

raster::Target& RenderTexture::target() {
    if (!target_) {
        // Create makes nothing for a destroyed texture, so without this check the dereference
        // below would hit null.
        if (destroyed()) throw MissingReferenceError("The RenderTexture '" + name() + "' has been destroyed");
        Create();
    }
    return *target_;
}

image::TexelView RenderTexture::View() const {
    image::TexelView v;
    if (destroyed() || format_ == RenderTextureFormat::Depth) return v;
    // Sampling a texture never drawn into gives its cleared content.
    if (!target_) const_cast<RenderTexture*>(this)->Create();
    // The view borrows the target's pixels, so it must not be used after Release or a resize.
    v.data = reinterpret_cast<const std::uint8_t*>(target_->colors().data());
    v.width = width_;
    v.height = height_;
    v.format = TextureFormat::RGBA32;
    v.filter = filterMode();
    v.wrapU = wrapModeU();
    v.wrapV = wrapModeV();
    return v;
}

RenderTexture* RenderTexture::GetTemporary(int width, int height, int depth, RenderTextureFormat format) {
    depth = NormaliseDepth(depth);
    format = NormaliseFormat(format);
    auto& pool = state().pool;
    for (PoolEntry& e : pool) {
        RenderTexture* t = e.texture.get();
        if (e.inUse || !t) continue;
        // A reused texture may still hold its last user's pixels, since nothing here clears it.
        if (t->width_ == width && t->height_ == height && t->depth_ == depth && t->format_ == format) {
            e.inUse = true;
            return t;
        }
    }
    RenderTexture* t = Asset::Create<RenderTexture>(width, height, depth, format);
    t->set_name("TempBuffer " + std::to_string(width) + "x" + std::to_string(height));
    pool.push_back({t, true, FrameNow()});
    return t;
}

void RenderTexture::ReleaseTemporary(RenderTexture* texture) {
    if (!texture) return;
    for (PoolEntry& e : state().pool)
        if (e.texture.raw() == texture) {
            e.inUse = false;
            // The idle time counts from here. A texture that is not in the pool is ignored.
            e.releasedFrame = FrameNow();
            return;
        }
}

void RenderTexture::ReapTemporaries(int frames) {
    auto& pool = state().pool;
    std::vector<Ref<RenderTexture>> doomed;
    std::erase_if(pool, [&](PoolEntry& e) {
        if (!e.texture) return true;  // destroyed by someone else
        if (e.inUse) return false;
        // With frames = 2, a texture released in frame 10 stays through frame 12 and goes in 13.
        // Zero frees every idle one at once.
        if (frames > 0 && FrameNow() - e.releasedFrame <= frames) return false;
        doomed.push_back(e.texture);
        return true;
    });
    // Destroying waits until erase_if is done, so nothing it sets off can change the pool during
    // the walk.
    for (const Ref<RenderTexture>& t : doomed) Object::DestroyImmediate(t.get());
}

RenderTexture* RenderTexture::active() { return state().active.get(); }

void RenderTexture::set_active(RenderTexture* texture) { state().active = texture; }

// Null for a target no RenderTexture registered, such as the screen's.
RenderTexture* RenderTexture::OwnerOf(const raster::Target* target) {
    const auto& owners = state().owners;
    const auto it = owners.find(target);
    return it == owners.end() ? nullptr : it->second;
}

namespace render {

ActiveTargetScope::ActiveTargetScope(RenderTexture* texture) : previous_(RenderTexture::active()) {
    RenderTexture::set_active(texture);
}

// Scopes nest, so they must end in the reverse order of their start.
ActiveTargetScope::~ActiveTargetScope() { RenderTexture::set_active(previous_.get()); }

}  // namespace render
}  // namespace engine
