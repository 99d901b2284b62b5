/*
 * Records where the object has been as timestamped world points and draws them as a strip.
 * LateUpdate drops expired points from the front of the deque and appends the current position at
 * the back; Render walks from back to front, blending width and colour by age. Points must stay in
 * order of birth, since Age stops at the first one young enough to keep.
 */
#include "engine/render/TrailRenderer.h"

#include <algorithm>

#include "engine/log/Debug.h"
#include "engine/core/FieldTable.h"
#include "engine/time/Time.h"
#include "engine/core/Transform.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/SpriteRenderer.h"

namespace engine {

VELOR_COMPONENT(TrailRenderer)

TrailRenderer::TrailRenderer() { set_sharedMaterial(SpriteRenderer::DefaultMaterial()); }

Vector3 TrailRenderer::GetPosition(int index) const {
    if (index < 0 || index >= positionCount()) {
        Debug::LogError("TrailRenderer.GetPosition: index " + std::to_string(index) + " out of bounds", this);
        return Vector3::zero();
    }
    return points_[static_cast<std::size_t>(index)].position;
}

std::vector<Vector3> TrailRenderer::GetPositions() const {
    std::vector<Vector3> out;
    out.reserve(points_.size());
    for (const Point& p : points_) out.push_back(p.position);
    return out;
}

void TrailRenderer::AddPosition(const Vector3& position) { points_.push_back({position, Time::timeAsDouble()}); }

void TrailRenderer::Age(double now) {
    while (!points_.empty() && now - points_.front().born > static_cast<double>(time_)) points_.pop_front();
}

void TrailRenderer::LateUpdate() {
    const double now = Time::timeAsDouble();
    const bool had = !points_.empty();
    Age(now);
    if (emitting_) {
        const Vector3 p = transform()->position();
        if (points_.empty() || (p - points_.back().position).magnitude() >= minVertexDistance_)
            points_.push_back({p, now});
    }
    // had is read before ageing, so a trail that never held a point does not destroy its object.
    // While emitting, an emptied trail gets a new point just above, so this fires only with
    // emitting off.
    if (autodestruct_ && had && points_.empty()) Object::Destroy(gameObject());
}

Bounds TrailRenderer::bounds() const {
    if (points_.empty()) return Bounds(transform()->position(), Vector3::zero());
    Bounds b(points_.front().position, Vector3::zero());
    for (const Point& p : points_) b.Encapsulate(p.position);
    b.Encapsulate(transform()->position());
    // The points carry no width, so the box grows by the wider end.
    b.Expand(std::max(startWidth_, endWidth_) * widthMultiplier_);
    return b;
}

void TrailRenderer::Render(const render::ViewState& view) {
    const Material* m = GetMaterialForDraw(0);
    if (!m || points_.empty()) return;
    const double now = Time::timeAsDouble();
    // Newest first, starting at the object itself so the trail stays attached
    // between added points.
    std::vector<render::StripPoint> strip;
    strip.reserve(points_.size() + 1);
    auto add = [&](const Vector3& p, double born) {
        // With time_ 5, a point born 2 seconds ago has t = 0.4, and widths 1 to 0 give 0.6. A
        // time_ of zero would divide by zero, so it uses the end values.
        const float t = time_ > 0.0f ? std::clamp(static_cast<float>((now - born) / time_), 0.0f, 1.0f) : 1.0f;
        strip.push_back({p, Mathf::Lerp(startWidth_, endWidth_, t) * widthMultiplier_, Color::Lerp(startColor_, endColor_, t)});
    };
    const Vector3 head = transform()->position();
    // Skipping an equal head avoids a zero-length first segment.
    if (emitting_ && head != points_.back().position) add(head, now);
    for (auto it = points_.rbegin(); it != points_.rend(); ++it) add(it->position, it->born);

    const bool ortho = view.projection.m32 == 0.0f;
    // The view matrix's third row is the camera's z axis in world space. It serves every point in
    // an orthographic view; in perspective the direction differs per point.
    const Vector3 toViewer = Vector3(view.view.m20, view.view.m21, view.view.m22).normalized();
    auto facing = [&](const Vector3& p) -> Vector3 { return ortho ? toViewer : (view.cameraPosition - p).normalized(); };
    render::BuildStrip(strip, facing, vertices_, indices_);
    // The points are already in world space, so the object's matrix must not be applied again.
    if (!indices_.empty()) render::Draw(vertices_, indices_, Matrix4x4::identity(), *m, view);
}

}  // namespace engine
