/*
 * Holds a list of positions and turns it into a camera-facing or flat strip each time it is
 * rendered. Render copies the positions into strip points, spreads width and colour by distance
 * travelled, chooses a facing direction, and lets BuildStrip fill the vertex and index buffers for
 * render::Draw. Positions are in world space or in the object's space, and both Render and bounds
 * have to honour that switch.
 */
#include "engine/render/LineRenderer.h"

#include <algorithm>

#include "engine/core/Errors.h"
#include "engine/log/Debug.h"
#include "engine/core/FieldTable.h"
#include "engine/core/Transform.h"
#include "engine/render/SpriteRenderer.h"

namespace engine {

VELOR_COMPONENT(LineRenderer)

LineRenderer::LineRenderer() { set_sharedMaterial(SpriteRenderer::DefaultMaterial()); }

namespace {
// Takes size_t so that a vector's size is compared before any narrowing to int.
void CheckPositionCount(std::size_t count, const char* what) {
    if (count > static_cast<std::size_t>(LineRenderer::kMaxPositions))
        throw ArgumentError(std::string("LineRenderer.") + what + ": " + std::to_string(count) +
                            " positions is more than the limit of " + std::to_string(LineRenderer::kMaxPositions));
}
}  // namespace

void LineRenderer::set_positionCount(int count) {
    // Negative counts skip the check: cast to size_t they would look huge and throw instead of
    // meaning 0.
    if (count > 0) CheckPositionCount(static_cast<std::size_t>(count), "positionCount");
    positions_.resize(static_cast<std::size_t>(std::max(0, count)), Vector3::zero());
}

void LineRenderer::SetPosition(int index, const Vector3& position) {
    if (index < 0 || index >= positionCount()) {
        Debug::LogError("LineRenderer.SetPosition: index " + std::to_string(index) + " out of bounds (" +
                            std::to_string(positionCount()) + " positions)",
                        this);
        return;
    }
    positions_[static_cast<std::size_t>(index)] = position;
}

Vector3 LineRenderer::GetPosition(int index) const {
    if (index < 0 || index >= positionCount()) {
        Debug::LogError("LineRenderer.GetPosition: index " + std::to_string(index) + " out of bounds", this);
        return Vector3::zero();
    }
    return positions_[static_cast<std::size_t>(index)];
}

void LineRenderer::SetPositions(std::vector<Vector3> positions) {
    // Checked before the assignment, so a throw leaves the old positions in place.
    CheckPositionCount(positions.size(), "SetPositions");
    positions_ = std::move(positions);
}

Bounds LineRenderer::bounds() const {
    if (positions_.empty()) return Bounds(transform()->position(), Vector3::zero());
    Bounds local(positions_[0], Vector3::zero());
    for (const Vector3& p : positions_) local.Encapsulate(p);
    // The strip reaches beyond its positions by half its width, so the box grows by the larger of
    // the two end widths.
    local.Expand(std::max(startWidth_, endWidth_) * widthMultiplier_);
    return useWorldSpace_ ? local : TransformBounds(local, transform()->localToWorldMatrix());
}

void LineRenderer::Render(const render::ViewState& view) {
    const Material* m = GetMaterialForDraw(0);
    if (!m || positions_.size() < 2) return;
    std::vector<render::StripPoint> points;
    points.reserve(positions_.size() + 1);
    for (const Vector3& p : positions_) points.push_back({p, 0.0f, Color()});
    // The closing point is a further point at the first position. It gets the end width and
    // colour, while the first point has the start ones.
    if (loop_) points.push_back({positions_.front(), 0.0f, Color()});
    // Width and colour follow the length travelled, not the point index.
    std::vector<float> along(points.size(), 0.0f);
    for (std::size_t i = 1; i < points.size(); ++i)
        along[i] = along[i - 1] + (points[i].position - points[i - 1].position).magnitude();
    const float total = along.back();
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Points at x 0, 1 and 4 give t of 0, 0.25 and 1. When all points coincide the index is
        // used instead; there are at least two points, so the divisor is not zero.
        const float t = total > 0.0f ? along[i] / total : static_cast<float>(i) / static_cast<float>(points.size() - 1);
        points[i].width = Mathf::Lerp(startWidth_, endWidth_, t) * widthMultiplier_;
        points[i].color = Color::Lerp(startColor_, endColor_, t);
    }

    const Matrix4x4 model = useWorldSpace_ ? Matrix4x4::identity() : transform()->localToWorldMatrix();
    const Matrix4x4 toLocal = model.inverse();
    const bool ortho = view.projection.m32 == 0.0f;  // no perspective divide
    // Towards the viewer, in the space the points are in.
    const Vector3 camForward = -Vector3(view.view.m20, view.view.m21, view.view.m22);
    const Vector3 localEye = toLocal.MultiplyPoint3x4(view.cameraPosition);
    const Vector3 localBack = toLocal.MultiplyVector(-camForward).normalized();
    const Vector3 planeFacing =
        useWorldSpace_ ? -transform()->forward() : Vector3::back();  // the object's -z in the points' space
    // An orthographic camera sees every point from the same direction, so one vector serves them
    // all. In perspective the direction is taken from each point to the eye.
    auto facing = [&](const Vector3& p) -> Vector3 {
        if (alignment_ == LineAlignment::TransformZ) return planeFacing;
        return ortho ? localBack : (localEye - p).normalized();
    };
    // The buffers are members, so their storage is reused from one call to the next; BuildStrip
    // clears them first.
    render::BuildStrip(points, facing, vertices_, indices_);
    if (!indices_.empty()) render::Draw(vertices_, indices_, model, *m, view);
}

}  // namespace engine
