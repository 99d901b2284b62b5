#include "engine/assets/Sprite.h"

#include <cmath>
#include <string>

#include "engine/log/Debug.h"

namespace engine {

namespace {

std::string Describe(const Rect& r) {
    return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) + ", " +
           std::to_string(r.height) + ")";
}

}  // namespace

Sprite::Sprite(Ref<Texture2D> texture, Rect rect, Vector2 pivot, float pixelsPerUnit, std::uint32_t extrude,
               SpriteMeshType meshType, Vector4 border)
    : texture_(std::move(texture)),
      rect_(rect),
      pivot_(pivot),
      pixelsPerUnit_(pixelsPerUnit),
      extrude_(extrude),
      meshType_(meshType),
      border_(border) {}

Sprite* Sprite::Create(Ref<Texture2D> texture, Rect rect, Vector2 pivot, float pixelsPerUnit, std::uint32_t extrude,
                       SpriteMeshType meshType, Vector4 border) {
    if (!texture) {
        Debug::LogError("Sprite::Create: the texture is null or destroyed");
        return nullptr;
    }
    const float w = static_cast<float>(texture->width());
    const float h = static_cast<float>(texture->height());
    const bool finite = std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) &&
                        std::isfinite(rect.height);
    if (!finite || rect.width <= 0.0f || rect.height <= 0.0f || rect.x < 0.0f || rect.y < 0.0f ||
        rect.xMax() > w || rect.yMax() > h) {
        Debug::LogError("Sprite::Create: rect " + Describe(rect) + " lies outside texture '" + texture->name() +
                        "' (" + std::to_string(texture->width()) + "x" + std::to_string(texture->height()) + ")");
        return nullptr;
    }
    if (!(pixelsPerUnit > 0.0f) || !std::isfinite(pixelsPerUnit)) {
        Debug::LogError("Sprite::Create: pixelsPerUnit must be positive, got " + std::to_string(pixelsPerUnit));
        return nullptr;
    }
    if (!std::isfinite(pivot.x) || !std::isfinite(pivot.y)) {
        Debug::LogError("Sprite::Create: the pivot is not a finite point");
        return nullptr;
    }
    return Asset::Create<Sprite>(std::move(texture), rect, pivot, pixelsPerUnit, extrude, meshType, border);
}

Bounds Sprite::bounds() const {
    const Vector3 size(rect_.width / pixelsPerUnit_, rect_.height / pixelsPerUnit_, 0.0f);
    const Vector3 center((0.5f - pivot_.x) * size.x, (0.5f - pivot_.y) * size.y, 0.0f);
    return Bounds(center, size);
}

}  // namespace engine
