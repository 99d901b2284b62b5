#pragma once
// Draws the ParticleSystem on the same object: one quad per particle, sized
// in world units (the current size, after sizeOverLifetime), tinted by the
// particle's current colour through the vertex colour, turned by its
// rotation (counter-clockwise on screen for positive degrees). UVs span the
// whole texture, (0, 0) at the quad's bottom left.
#include <cstdint>
#include <vector>

#include "engine/core/EnumNames.h"
#include "engine/math/Matrix4x4.h"
#include "engine/render/Draw.h"
#include "engine/render/Renderer.h"

namespace engine {

class ParticleSystem;

// Billboard faces the camera (the view's right and up); HorizontalBillboard
// lies in the world XZ plane facing up; VerticalBillboard faces the camera
// but stays upright (world Y).
enum class ParticleSystemRenderMode { Billboard = 0, HorizontalBillboard = 2, VerticalBillboard = 3 };
VELOR_ENUM_NAMES(ParticleSystemRenderMode, "ParticleSystemRenderMode",
                 {"Billboard", ParticleSystemRenderMode::Billboard},
                 {"HorizontalBillboard", ParticleSystemRenderMode::HorizontalBillboard},
                 {"VerticalBillboard", ParticleSystemRenderMode::VerticalBillboard})

// Drawing order within the system. None draws in emission order (the
// youngest last, so on top), as YoungestInFront does; Distance draws the
// farthest from the camera first.
enum class ParticleSystemSortMode { None = 0, Distance = 1, OldestInFront = 2, YoungestInFront = 3 };
VELOR_ENUM_NAMES(ParticleSystemSortMode, "ParticleSystemSortMode", {"None", ParticleSystemSortMode::None},
                 {"Distance", ParticleSystemSortMode::Distance},
                 {"OldestInFront", ParticleSystemSortMode::OldestInFront},
                 {"YoungestInFront", ParticleSystemSortMode::YoungestInFront})

class ParticleSystemRenderer : public Renderer {
public:
    static constexpr std::string_view kTypeName = "ParticleSystemRenderer";

    // Starts with the default particle material ("Sprites/Default" shader).
    ParticleSystemRenderer();

    ParticleSystemRenderMode renderMode() const { return renderMode_; }
    void set_renderMode(ParticleSystemRenderMode mode) { renderMode_ = mode; }
    ParticleSystemSortMode sortMode() const { return sortMode_; }
    void set_sortMode(ParticleSystemSortMode mode) { sortMode_ = mode; }

    // World box around every particle's quad; an empty box at the object's
    // position without particles.
    Bounds bounds() const override;
    void Render(const render::ViewState& view) override;

    // The quads in world space (4 vertices, 2 triangles per particle) as
    // Render draws them for a camera with this view matrix and position.
    void BuildGeometry(const Matrix4x4& view, const Vector3& cameraPosition, std::vector<render::MeshVertex>& vertices,
                       std::vector<std::uint32_t>& indices) const;

    // Data fields: documents, Instantiate and scripts (engine/core/FieldTable.h).
    template <typename Fields>
    static void DeclareFields(Fields& f) {
        Renderer::DeclareFields(f);
        f.Add("renderMode", &ParticleSystemRenderer::renderMode_, &ParticleSystemRenderer::set_renderMode);
        f.Add("sortMode", &ParticleSystemRenderer::sortMode_, &ParticleSystemRenderer::set_sortMode);
    }
    // The per-runtime material new particle renderers start with.
    static Material* DefaultMaterial();

private:
    ParticleSystemRenderMode renderMode_ = ParticleSystemRenderMode::Billboard;
    ParticleSystemSortMode sortMode_ = ParticleSystemSortMode::None;
    mutable std::vector<std::uint32_t> order_;
    std::vector<render::MeshVertex> vertices_;
    std::vector<std::uint32_t> indices_;
};

}  // namespace engine
