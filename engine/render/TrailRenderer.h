#pragma once
// A trail behind a moving object: each LateUpdate adds the object's world
// position once it moved minVertexDistance from the last point, and drops
// points older than `time` seconds (game time, Time::time). The strip runs
// from the newest point (startWidth, startColor) to the oldest (end
// values), facing the camera like a LineRenderer.
#include <deque>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Vector3.h"
#include "engine/render/Draw.h"
#include "engine/render/Renderer.h"

namespace engine {

template <typename H>
class FieldTable;

class TrailRenderer : public Renderer {
public:
    // Starts with the "Sprites/Default" material.
    TrailRenderer();

    // Seconds a point lives.
    float time() const { return time_; }
    void set_time(float t) { time_ = t; }
    float minVertexDistance() const { return minVertexDistance_; }
    void set_minVertexDistance(float d) { minVertexDistance_ = d; }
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
    // While false no point is added; the existing ones still age out.
    bool emitting() const { return emitting_; }
    void set_emitting(bool v) { emitting_ = v; }
    // Destroys the object once the trail has no points left (and had some).
    bool autodestruct() const { return autodestruct_; }
    void set_autodestruct(bool v) { autodestruct_ = v; }

    // The stored points, oldest first.
    int positionCount() const { return static_cast<int>(points_.size()); }
    Vector3 GetPosition(int index) const;
    std::vector<Vector3> GetPositions() const;
    void AddPosition(const Vector3& position);
    void Clear() { points_.clear(); }

    Bounds bounds() const override;
    void Render(const render::ViewState& view) override;
    void LateUpdate() override;

    // Data fields: documents, Instantiate and scripts (engine/core/FieldTable.h).
    template <typename Fields>
    static void DeclareFields(Fields& f) {
        Renderer::DeclareFields(f);
        f.Add("time", &TrailRenderer::time_, &TrailRenderer::set_time);
        f.Add("minVertexDistance", &TrailRenderer::minVertexDistance_, &TrailRenderer::set_minVertexDistance);
        f.Add("startWidth", &TrailRenderer::startWidth_, &TrailRenderer::set_startWidth);
        f.Add("endWidth", &TrailRenderer::endWidth_, &TrailRenderer::set_endWidth);
        f.Add("widthMultiplier", &TrailRenderer::widthMultiplier_, &TrailRenderer::set_widthMultiplier);
        f.Add("startColor", &TrailRenderer::startColor_, &TrailRenderer::set_startColor);
        f.Add("endColor", &TrailRenderer::endColor_, &TrailRenderer::set_endColor);
        f.Add("emitting", &TrailRenderer::emitting_, &TrailRenderer::set_emitting);
        f.Add("autodestruct", &TrailRenderer::autodestruct_, &TrailRenderer::set_autodestruct);
    }

private:
    struct Point {
        Vector3 position;
        double born;
    };
    void Age(double now);

    float time_ = 5.0f;
    float minVertexDistance_ = 0.1f;
    float startWidth_ = 1.0f;
    float endWidth_ = 1.0f;
    float widthMultiplier_ = 1.0f;
    Color startColor_ = Color::white();
    Color endColor_ = Color::white();
    bool emitting_ = true;
    bool autodestruct_ = false;
    std::deque<Point> points_;
    std::vector<render::MeshVertex> vertices_;
    std::vector<std::uint32_t> indices_;
};

}  // namespace engine
