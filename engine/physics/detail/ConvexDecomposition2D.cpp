#include "engine/physics/detail/ConvexDecomposition2D.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace engine::physics2d {

namespace {

float Cross(Vector2 o, Vector2 a, Vector2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Scale-aware tolerance for "on the line".
float AreaEpsilon(const std::vector<Vector2>& pts) {
    float extent = 0.0f;
    for (Vector2 p : pts) extent = std::max({extent, std::fabs(p.x), std::fabs(p.y)});
    return 1e-6f * std::max(extent * extent, 1e-6f);
}

bool InTriangle(Vector2 p, Vector2 a, Vector2 b, Vector2 c) {
    // Points on an edge count as inside, so a touching vertex blocks the ear.
    return Cross(a, b, p) >= 0.0f && Cross(b, c, p) >= 0.0f && Cross(c, a, p) >= 0.0f;
}

bool IsConvex(const std::vector<Vector2>& poly, float eps) {
    const std::size_t n = poly.size();
    for (std::size_t i = 0; i < n; ++i)
        if (Cross(poly[i], poly[(i + 1) % n], poly[(i + 2) % n]) < -eps) return false;
    return true;
}

std::vector<Vector2> Clean(const std::vector<Vector2>& in, float weld, float eps) {
    std::vector<Vector2> pts;
    for (Vector2 p : in) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
        if (!pts.empty() && (p - pts.back()).sqrMagnitude() <= weld * weld) continue;
        pts.push_back(p);
    }
    while (pts.size() > 1 && (pts.front() - pts.back()).sqrMagnitude() <= weld * weld) pts.pop_back();
    // Drop points on the line between their neighbours, until none is left.
    bool changed = true;
    while (changed && pts.size() >= 3) {
        changed = false;
        for (std::size_t i = 0; i < pts.size() && pts.size() >= 3; ++i) {
            const std::size_t n = pts.size();
            if (std::fabs(Cross(pts[(i + n - 1) % n], pts[i], pts[(i + 1) % n])) <= eps) {
                pts.erase(pts.begin() + static_cast<std::ptrdiff_t>(i));
                changed = true;
            }
        }
    }
    return pts;
}

// The union of two counter-clockwise pieces sharing the edge a->b of `p`
// (b->a of `q`), or empty when they share no edge.
std::vector<Vector2> Merge(const std::vector<Vector2>& p, const std::vector<Vector2>& q) {
    const std::size_t np = p.size(), nq = q.size();
    for (std::size_t i = 0; i < np; ++i) {
        const Vector2 a = p[i], b = p[(i + 1) % np];
        for (std::size_t j = 0; j < nq; ++j) {
            if (!(q[j] == b && q[(j + 1) % nq] == a)) continue;
            std::vector<Vector2> out;
            // p from b round to a, then q's points strictly between a and b.
            for (std::size_t k = 0; k < np; ++k) out.push_back(p[(i + 1 + k) % np]);
            for (std::size_t k = 2; k < nq; ++k) out.push_back(q[(j + k) % nq]);
            return out;
        }
    }
    return {};
}

}  // namespace

float SignedArea2(const std::vector<Vector2>& pts) {
    float a = 0.0f;
    for (std::size_t i = 0, n = pts.size(); i < n; ++i) {
        const Vector2 p = pts[i], q = pts[(i + 1) % n];
        a += p.x * q.y - q.x * p.y;
    }
    return a;
}

std::vector<std::vector<Vector2>> DecomposeConvex(const std::vector<Vector2>& outline, int maxVertices, float weld) {
    std::vector<std::vector<Vector2>> pieces;
    const float eps = AreaEpsilon(outline);
    std::vector<Vector2> pts = Clean(outline, weld, eps);
    if (pts.size() < 3) return pieces;
    if (SignedArea2(pts) < 0.0f) std::reverse(pts.begin(), pts.end());
    if (static_cast<int>(pts.size()) <= maxVertices && IsConvex(pts, eps)) {
        pieces.push_back(std::move(pts));
        return pieces;
    }

    // Ear clipping: cut off a convex corner whose triangle holds no other point.
    std::vector<Vector2> ring = pts;
    while (ring.size() > 3) {
        const std::size_t n = ring.size();
        bool clipped = false;
        for (std::size_t i = 0; i < n; ++i) {
            const Vector2 a = ring[(i + n - 1) % n], b = ring[i], c = ring[(i + 1) % n];
            if (Cross(a, b, c) <= eps) continue;  // reflex or flat corner
            bool empty = true;
            for (std::size_t k = 0; k < n && empty; ++k) {
                if (k == i || k == (i + n - 1) % n || k == (i + 1) % n) continue;
                if (ring[k] == a || ring[k] == b || ring[k] == c) continue;
                if (InTriangle(ring[k], a, b, c)) empty = false;
            }
            if (!empty) continue;
            pieces.push_back({a, b, c});
            ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i));
            clipped = true;
            break;
        }
        if (!clipped) break;  // crosses itself: keep what was found
    }
    if (ring.size() == 3 && Cross(ring[0], ring[1], ring[2]) > eps) pieces.push_back(ring);

    // Merge neighbours while the union is convex and small enough.
    bool merged = true;
    while (merged) {
        merged = false;
        for (std::size_t i = 0; i < pieces.size() && !merged; ++i)
            for (std::size_t j = i + 1; j < pieces.size() && !merged; ++j) {
                if (static_cast<int>(pieces[i].size() + pieces[j].size()) - 2 > maxVertices) continue;
                std::vector<Vector2> u = Merge(pieces[i], pieces[j]);
                if (u.empty() || !IsConvex(u, eps)) continue;
                pieces[i] = Clean(u, 0.0f, eps);
                pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(j));
                merged = true;
            }
    }
    return pieces;
}

}  // namespace engine::physics2d
