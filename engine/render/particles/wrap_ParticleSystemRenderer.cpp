#include "engine/lua/Binder.h"
#include "engine/render/particles/ParticleSystemRenderer.h"

VELOR_LUA_BINDINGS(ParticleSystemRenderer) {
    using namespace engine::lua;
    using engine::ParticleSystemRenderer;
    using Mode = engine::ParticleSystemRenderMode;
    using Sort = engine::ParticleSystemSortMode;

    Enum<Mode>("ParticleSystemRenderMode", {{"Billboard", Mode::Billboard},
                                            {"HorizontalBillboard", Mode::HorizontalBillboard},
                                            {"VerticalBillboard", Mode::VerticalBillboard}});
    Enum<Sort>("ParticleSystemSortMode", {{"None", Sort::None},
                                          {"Distance", Sort::Distance},
                                          {"OldestInFront", Sort::OldestInFront},
                                          {"YoungestInFront", Sort::YoungestInFront}});

    Class<ParticleSystemRenderer>("ParticleSystemRenderer")
        .Base<engine::Renderer>()
        .Property("renderMode", &ParticleSystemRenderer::renderMode, &ParticleSystemRenderer::set_renderMode)
        .Property("sortMode", &ParticleSystemRenderer::sortMode, &ParticleSystemRenderer::set_sortMode);
}
