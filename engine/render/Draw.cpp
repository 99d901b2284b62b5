/*
 * Runs a material's shader passes over an indexed triangle mesh. Target, matrices and time are
 * gathered once into a context that the stages of every pass share. Each pass then turns the
 * vertices into clip space, resolves its fixed state, makes a fragment program and hands these to
 * the rasteriser.
 */
#include "engine/render/Draw.h"

#include <vector>

#include "engine/core/Runtime.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/ShaderProgram.h"
#include "engine/render/raster/Rasterizer.h"

namespace engine::render {

void Draw(std::span<const MeshVertex> vertices, std::span<const std::uint32_t> indices, const Matrix4x4& model,
          const Material& material, const ViewState& view, int pass) {
    const ShaderProgram& program = ProgramFor(material.shader());
    const int passCount = static_cast<int>(program.passes.size());
    // A negative pass gets through this test; returning here leaves the texture unmarked as
    // changed.
    if (pass >= passCount || indices.size() < 3) return;
    raster::Target& target = view.target ? *view.target : CurrentTarget();
    RenderTexture* owner = RenderTexture::OwnerOf(&target);

    Runtime* rt = Runtime::Current();
    const Matrix4x4 modelView = view.view * model;
    const DrawContext context{material,
                              program,
                              view,
                              target,
                              model,
                              modelView,
                              view.projection * modelView,
                              rt ? static_cast<float>(rt->time().time) : 0.0f};

    // Reused between draws: most draws are small and frequent.
    thread_local std::vector<raster::Vertex> clip;
    // With three passes, -1 runs 0 to 2 and 1 runs only 1.
    const int first = pass >= 0 ? pass : 0;
    const int last = pass >= 0 ? pass : passCount - 1;
    for (int p = first; p <= last; ++p) {
        const ShaderPass& sp = program.passes[static_cast<std::size_t>(p)];
        // Each pass overwrites every element, so nothing stale survives from an earlier draw. A
        // stage must not call Draw itself: on the same thread it would overwrite this buffer.
        clip.resize(vertices.size());
        for (std::size_t i = 0; i < vertices.size(); ++i)
            clip[i] = sp.vertex ? sp.vertex(vertices[i], context) : DefaultVertex(vertices[i], context);
        raster::DrawState state = ResolvePassState(sp.state, context);
        // Opaque render textures keep their alpha at one.
        if (owner && owner->format() == RenderTextureFormat::RGB24)
            state.colorMask = static_cast<std::uint8_t>(state.colorMask & ~raster::kWriteA);
        const std::unique_ptr<raster::FragmentProgram> fragment =
            sp.fragment ? sp.fragment(context) : DefaultFragment(context);
        // Skips this pass only; later ones still run.
        if (!fragment) continue;
        raster::DrawTriangles(target, state, clip, indices, *fragment);
    }
    // Once per draw, after the last pass has written.
    if (owner) owner->MarkChanged();
}

}  // namespace engine::render
