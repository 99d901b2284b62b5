#pragma once
// Draws a polyline as one strip of quads, `width` wide across. The strip
// faces the camera (alignment View, the default): across-direction =
// tangent x direction-to-camera at each point, so a line seen edge-on by a
// perspective camera still shows its width. TransformZ lays the strip in
// the object's XY plane instead (facing the object's -z), which is what a
// 2D game drawn with a camera looking down +z sees as the same thing.
// Width and colour go linearly from start to end along the line's length.
#include <vector>

#include "engine/core/EnumNames.h"
#include "engine/math/Color.h"
#include "engine/math/Vector3.h"
#include "engine/render/Draw.h"
#include "engine/render/Renderer.h"

namespace engine {

template <typename H>
class FieldTable;

enum class LineAlignment { View = 0, TransformZ = 1 };
VELOR_ENUM_NAMES(LineAlignment, "LineAlignment", {"View", LineAlignment::View},
                 {"TransformZ", LineAlignment::TransformZ})

namespace render {

// One point of a strip with its full width and colour.
struct StripPoint {
    Vector3 position;
    float width = 1.0f;
    Color color = Color::white();
};

// Two vertices per point (left, right of the direction of travel) and two
// triangles per segment, counter-clockwise as seen from `toCamera`'s side.
// `facing(p)` answers the unit direction from p towards the viewer.
template <typename Facing>
void BuildStrip(const std::vector<StripPoint>& points, Facing&& facing, std::vector<MeshVertex>& vertices,
                std::vector<std::uint32_t>& indices);

}  // namespace render

class LineRenderer : public Renderer {
public:
    // Starts with the "Sprites/Default" material.
    LineRenderer();

    // A line holds at most this many positions; more throws ArgumentError.
    static constexpr int kMaxPositions = 65536;

    int positionCount() const { return static_cast<int>(positions_.size()); }
    // New positions start at the origin; a negative count means 0.
    void set_positionCount(int count);
    // Errors (logged) for an index outside 0..positionCount-1.
    void SetPosition(int index, const Vector3& position);
    Vector3 GetPosition(int index) const;
    // Replaces every position (and the count); at most kMaxPositions.
    void SetPositions(std::vector<Vector3> positions);
    const std::vector<Vector3>& GetPositions() const { return positions_; }

    float startWidth() const { return startWidth_; }
    void set_startWidth(float w) { startWidth_ = w; }
    float endWidth() const { return endWidth_; }
    void set_endWidth(float w) { endWidth_ = w; }
    float widthMultiplier() const { return widthMultiplier_; }
    void set_widthMultiplier(float m) { widthMultiplier_ = m; }
    const Color& startColor() const { return startColor_; }
    void set_startColor(const Color& c) { startColor_ = c; }
    const Color& endColor() const { return endColor_; }
    void set_endColor(const Color& c) { endColor_ = c; }
    // Positions in world space (default) or in the object's local space.
    bool useWorldSpace() const { return useWorldSpace_; }
    void set_useWorldSpace(bool v) { useWorldSpace_ = v; }
    // Joins the last position back to the first.
    bool loop() const { return loop_; }
    void set_loop(bool v) { loop_ = v; }
    LineAlignment alignment() const { return alignment_; }
    void set_alignment(LineAlignment a) { alignment_ = a; }
    // Kept for scripts; corners and caps are drawn square.
    int numCornerVertices() const { return numCornerVertices_; }
    void set_numCornerVertices(int n) { numCornerVertices_ = n; }
    int numCapVertices() const { return numCapVertices_; }
    void set_numCapVertices(int n) { numCapVertices_ = n; }

    Bounds bounds() const override;
    void Render(const render::ViewState& view) override;

    // Data fields: documents, Instantiate and scripts (engine/core/FieldTable.h).
    template <typename Fields>
    static void DeclareFields(Fields& f) {
        Renderer::DeclareFields(f);
        // scripts use positionCount and SetPositions
        f.AddData("positions", &LineRenderer::positions_, &LineRenderer::SetPositions);
        f.Add("startWidth", &LineRenderer::startWidth_, &LineRenderer::set_startWidth);
        f.Add("endWidth", &LineRenderer::endWidth_, &LineRenderer::set_endWidth);
        f.Add("widthMultiplier", &LineRenderer::widthMultiplier_, &LineRenderer::set_widthMultiplier);
        f.Add("startColor", &LineRenderer::startColor_, &LineRenderer::set_startColor);
        f.Add("endColor", &LineRenderer::endColor_, &LineRenderer::set_endColor);
        f.Add("useWorldSpace", &LineRenderer::useWorldSpace_, &LineRenderer::set_useWorldSpace);
        f.Add("loop", &LineRenderer::loop_, &LineRenderer::set_loop);
        f.Add("alignment", &LineRenderer::alignment_, &LineRenderer::set_alignment);
    }

private:
    std::vector<Vector3> positions_;
    float startWidth_ = 1.0f;
    float endWidth_ = 1.0f;
    float widthMultiplier_ = 1.0f;
    Color startColor_ = Color::white();
    Color endColor_ = Color::white();
    bool useWorldSpace_ = true;
    bool loop_ = false;
    LineAlignment alignment_ = LineAlignment::View;
    int numCornerVertices_ = 0;
    int numCapVertices_ = 0;
    std::vector<render::MeshVertex> vertices_;
    std::vector<std::uint32_t> indices_;
};

// ---- template body ----------------------------------------------------------

template <typename Facing>
void render::BuildStrip(const std::vector<StripPoint>& points, Facing&& facing, std::vector<MeshVertex>& vertices,
                        std::vector<std::uint32_t>& indices) {
    vertices.clear();
    indices.clear();
    const std::size_t n = points.size();
    if (n < 2) return;
    vertices.reserve(n * 2);
    Vector3 lastSide = Vector3::up();
    for (std::size_t i = 0; i < n; ++i) {
        const Vector3& p = points[i].position;
        const Vector3 prev = points[i == 0 ? 0 : i - 1].position;
        const Vector3 next = points[i + 1 == n ? n - 1 : i + 1].position;
        Vector3 tangent = (next - prev).normalized();
        if (tangent == Vector3::zero()) tangent = (p - prev).normalized();
        Vector3 side = Vector3::Cross(tangent, facing(p)).normalized();
        // Edge-on to the viewer or a repeated point: keep the last good side.
        if (side == Vector3::zero()) side = lastSide;
        lastSide = side;
        const float half = points[i].width * 0.5f;
        MeshVertex left, right;
        left.position = p + side * half;
        right.position = p - side * half;
        left.normal = right.normal = facing(p);
        const float u = n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.0f;
        left.uv = {u, 1.0f};
        right.uv = {u, 0.0f};
        left.color = right.color = points[i].color;
        vertices.push_back(left);
        vertices.push_back(right);
    }
    indices.reserve((n - 1) * 6);
    for (std::uint32_t i = 0; i + 1 < n; ++i) {
        const std::uint32_t l0 = i * 2, r0 = l0 + 1, l1 = l0 + 2, r1 = l0 + 3;
        indices.insert(indices.end(), {l0, r0, r1, l0, r1, l1});
    }
}

}  // namespace engine
