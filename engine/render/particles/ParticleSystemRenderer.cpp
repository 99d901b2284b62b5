/*
 * Turns the live particles of the ParticleSystem on the same object into quads and submits them as
 * one indexed mesh. Render fetches the material, lets BuildGeometry refill the two member buffers,
 * then draws them. bounds and BuildGeometry choose the particle-to-world matrix by the same test,
 * so a change to one has to be made in the other or the box stops matching the quads.
 * BuildGeometry is const but rewrites the mutable order_, so calls on one renderer must not
 * overlap.
 */
#include "engine/render/particles/ParticleSystemRenderer.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "engine/assets/Shader.h"
#include "engine/core/FieldTable.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/math/Mathf.h"
#include "engine/render/BuiltinShaders.h"
#include "engine/render/particles/ParticleSystem.h"

namespace engine {

VELOR_COMPONENT(ParticleSystemRenderer)

namespace {

// Distance from centre to corner, sqrt(0.5 * 0.5 + 0.5 * 0.5); a quad of size 2 reaches 1.414 from
// its centre at any rotation.
constexpr float kHalfDiagonal = 0.70710678f;  // of a unit quad

}  // namespace

Material* ParticleSystemRenderer::DefaultMaterial() { return render::BuiltinMaterial("Default-Particle", "Sprites/Default"); }

ParticleSystemRenderer::ParticleSystemRenderer() { set_sharedMaterial(DefaultMaterial()); }

Bounds ParticleSystemRenderer::bounds() const {
    const Transform* t = transform();
    const Vector3 origin = t ? t->position() : Vector3::zero();
    const ParticleSystem* ps = GetComponent<ParticleSystem>();
    if (!ps || ps->particleCount() == 0) return Bounds(origin, Vector3::zero());
    const bool local = ps->mainData().simulationSpace == ParticleSystemSimulationSpace::Local && t;
    const Matrix4x4 toWorld = local ? t->localToWorldMatrix() : Matrix4x4::identity();
    bool first = true;
    Bounds b;
    for (const Particle& p : ps->particles()) {
        const Vector3 c = toWorld.MultiplyPoint3x4(p.position);
        // A sphere-like radius keeps the box independent of camera, render mode and rotation. The
        // matrix moves only the centre; its scale never reaches the size, just as in
        // BuildGeometry. fabs keeps the extents positive for a negative size.
        const float r = std::fabs(p.GetCurrentSize(*ps)) * kHalfDiagonal;
        Bounds one(c, Vector3(2 * r, 2 * r, 2 * r));
        // The first box replaces b, since encapsulating into the default one would take that box
        // in too.
        if (first) b = one;
        else b.Encapsulate(one);
        first = false;
    }
    return b;
}

void ParticleSystemRenderer::BuildGeometry(const Matrix4x4& view, const Vector3& cameraPosition,
                                           std::vector<render::MeshVertex>& vertices,
                                           std::vector<std::uint32_t>& indices) const {
    // Cleared before the early return, because Render reads empty indices as nothing to draw.
    vertices.clear();
    indices.clear();
    const ParticleSystem* ps = GetComponent<ParticleSystem>();
    if (!ps || ps->particleCount() == 0) return;
    const Transform* t = transform();
    const bool local = ps->mainData().simulationSpace == ParticleSystemSimulationSpace::Local && t;
    const Matrix4x4 toWorld = local ? t->localToWorldMatrix() : Matrix4x4::identity();
    const std::span<const Particle> particles = ps->particles();

    // The view's first two rows are the camera's right and up in world space.
    Vector3 right(view.m00, view.m01, view.m02);
    Vector3 up(view.m10, view.m11, view.m12);
    right = right.normalized();
    up = up.normalized();
    if (renderMode_ == ParticleSystemRenderMode::HorizontalBillboard) {
        right = Vector3::right();
        up = Vector3::forward();
    } else if (renderMode_ == ParticleSystemRenderMode::VerticalBillboard) {
        up = Vector3::up();
        Vector3 flat(right.x, 0.0f, right.z);
        // With the camera rolled so that its right is vertical, nothing is left after flattening,
        // and world X stands in for a zero vector.
        right = flat.sqrMagnitude() > 1e-12f ? flat.normalized() : Vector3::right();
    }

    order_.resize(particles.size());
    std::iota(order_.begin(), order_.end(), 0u);
    // Three particles draw as 2, 1, 0, leaving index 0 on top. None and YoungestInFront keep the
    // order 0, 1, 2.
    if (sortMode_ == ParticleSystemSortMode::OldestInFront) {
        std::reverse(order_.begin(), order_.end());
    } else if (sortMode_ == ParticleSystemSortMode::Distance) {
        std::vector<float> dist(particles.size());
        for (std::size_t i = 0; i < particles.size(); ++i)
            dist[i] = (toWorld.MultiplyPoint3x4(particles[i].position) - cameraPosition).sqrMagnitude();
        // Squared distances sort the same as true ones. Stability keeps ties in emission order: 4,
        // 9, 4 draws as 1, 0, 2.
        std::stable_sort(order_.begin(), order_.end(), [&](std::uint32_t a, std::uint32_t b) { return dist[a] > dist[b]; });
    }

    vertices.reserve(particles.size() * 4);
    indices.reserve(particles.size() * 6);
    static constexpr float kCorner[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    for (std::uint32_t i : order_) {
        const Particle& p = particles[i];
        const Vector3 center = toWorld.MultiplyPoint3x4(p.position);
        const float size = p.GetCurrentSize(*ps);
        const Color color = p.GetCurrentColor(*ps);
        const float a = p.rotation * Mathf::Deg2Rad;
        const float c = std::cos(a), s = std::sin(a);
        // At 90 degrees r becomes up and u becomes -right, a counter-clockwise turn.
        const Vector3 r = (right * c + up * s) * size;
        const Vector3 u = (up * c - right * s) * size;
        const Vector3 normal = Vector3::Cross(r, u).normalized();
        const auto base = static_cast<std::uint32_t>(vertices.size());
        for (const auto& k : kCorner) {
            render::MeshVertex v;
            v.position = center + r * k[0] + u * k[1];
            v.normal = normal;
            v.uv = Vector2(k[0] + 0.5f, k[1] + 0.5f);
            v.color = color;
            vertices.push_back(v);
        }
        // Two triangles share the corner 0 to 2 diagonal; the second particle has base 4 and adds
        // 4, 5, 6, 4, 6, 7.
        indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
}

void ParticleSystemRenderer::Render(const render::ViewState& view) {
    const Material* m = GetMaterialForDraw(0);
    if (!m) return;
    BuildGeometry(view.view, view.cameraPosition, vertices_, indices_);
    if (indices_.empty()) return;
    // Identity, because the vertices are already in world space.
    render::Draw(vertices_, indices_, Matrix4x4::identity(), *m, view);
}

}  // namespace engine
