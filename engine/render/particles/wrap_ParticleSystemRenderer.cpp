/*
 * Lets Lua scripts use the particle renderer; its properties come from DeclareFields, so a field
 * added there needs no line here.
 */
#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"
#include "engine/render/particles/ParticleSystemRenderer.h"

VELOR_LUA_BINDINGS(ParticleSystemRenderer) {
    using namespace engine::lua;
    using engine::ParticleSystemRenderer;
    using Mode = engine::ParticleSystemRenderMode;
    using Sort = engine::ParticleSystemSortMode;

    Enum<Mode>();
    Enum<Sort>();

    Class<ParticleSystemRenderer>("ParticleSystemRenderer")
        .Base<engine::Renderer>()
        .Fields();
}
