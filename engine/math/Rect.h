#pragma once

#include "engine/math/Mathf.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace engine {

// Axis-aligned 2D rectangle from (x, y) spanning width by height. Width or height may be negative;
// such a rectangle contains nothing unless a query allows inverted rects.
struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    constexpr Rect() = default;
    constexpr Rect(float x_, float y_, float width_, float height_) : x(x_), y(y_), width(width_), height(height_) {}
    constexpr Rect(Vector2 position, Vector2 size) : x(position.x), y(position.y), width(size.x), height(size.y) {}

    static constexpr Rect zero() { return {}; }
    static constexpr Rect MinMaxRect(float xmin, float ymin, float xmax, float ymax) {
        return {xmin, ymin, xmax - xmin, ymax - ymin};
    }

    constexpr void Set(float x_, float y_, float width_, float height_) {
        x = x_;
        y = y_;
        width = width_;
        height = height_;
    }

    // Edge setters move one edge and keep the opposite one in place.
    constexpr float xMin() const { return x; }
    constexpr float yMin() const { return y; }
    constexpr float xMax() const { return x + width; }
    constexpr float yMax() const { return y + height; }
    constexpr void set_xMin(float v) {
        const float oldMax = xMax();
        x = v;
        width = oldMax - x;
    }
    constexpr void set_yMin(float v) {
        const float oldMax = yMax();
        y = v;
        height = oldMax - y;
    }
    constexpr void set_xMax(float v) { width = v - x; }
    constexpr void set_yMax(float v) { height = v - y; }

    constexpr Vector2 position() const { return {x, y}; }
    constexpr void set_position(Vector2 v) {
        x = v.x;
        y = v.y;
    }
    constexpr Vector2 size() const { return {width, height}; }
    constexpr void set_size(Vector2 v) {
        width = v.x;
        height = v.y;
    }
    constexpr Vector2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    // Moves the rect, keeping its size.
    constexpr void set_center(Vector2 v) {
        x = v.x - width * 0.5f;
        y = v.y - height * 0.5f;
    }
    constexpr Vector2 min() const { return {xMin(), yMin()}; }
    constexpr void set_min(Vector2 v) {
        set_xMin(v.x);
        set_yMin(v.y);
    }
    constexpr Vector2 max() const { return {xMax(), yMax()}; }
    constexpr void set_max(Vector2 v) {
        set_xMax(v.x);
        set_yMax(v.y);
    }

    // Half-open: the min edges are inside, the max edges are not, so tiled rects never share a point.
    constexpr bool Contains(Vector2 p) const { return p.x >= xMin() && p.x < xMax() && p.y >= yMin() && p.y < yMax(); }
    constexpr bool Contains(const Vector3& p) const { return Contains(Vector2(p.x, p.y)); }
    constexpr bool Contains(const Vector3& p, bool allowInverse) const {
        return allowInverse ? OrderMinMax(*this).Contains(p) : Contains(p);
    }
    // Touching edges do not count as overlap.
    constexpr bool Overlaps(const Rect& other, bool allowInverse = false) const {
        if (allowInverse) return OrderMinMax(*this).Overlaps(OrderMinMax(other), false);
        return other.xMax() > xMin() && other.xMin() < xMax() && other.yMax() > yMin() && other.yMin() < yMax();
    }

    // Normalised (0..1, clamped) coordinates to a point inside the rect, and back.
    static constexpr Vector2 NormalizedToPoint(const Rect& r, Vector2 normalized) {
        return {Mathf::Lerp(r.xMin(), r.xMax(), normalized.x), Mathf::Lerp(r.yMin(), r.yMax(), normalized.y)};
    }
    static constexpr Vector2 PointToNormalized(const Rect& r, Vector2 point) {
        return {Mathf::InverseLerp(r.xMin(), r.xMax(), point.x), Mathf::InverseLerp(r.yMin(), r.yMax(), point.y)};
    }

    // Exact, so rects can serve as keys for layout caches.
    friend constexpr bool operator==(const Rect& a, const Rect& b) {
        return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
    }
    friend constexpr bool operator!=(const Rect& a, const Rect& b) { return !(a == b); }

private:
    static constexpr Rect OrderMinMax(Rect r) {
        if (r.width < 0.0f) {
            r.x += r.width;
            r.width = -r.width;
        }
        if (r.height < 0.0f) {
            r.y += r.height;
            r.height = -r.height;
        }
        return r;
    }
};

}  // namespace engine
