/*
 * Registers the CameraSnapshot component for Lua as a Behaviour. Scripts read renderTexture as a
 * raw pointer through a getter with no setter, so they can snap and resize through the methods but
 * cannot assign another texture through this property.
 */
#include "engine/lua/Binder.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"
#include "native/CameraSnapshot.h"

namespace {
// Read-only: the component owns its texture.
engine::RenderTexture* RenderTextureOf(const CameraSnapshot& c) { return c.renderTexture.get(); }
}  // namespace

VELOR_LUA_BINDINGS(CameraSnapshot) {
    using namespace engine::lua;
    Class<CameraSnapshot>("CameraSnapshot")
        .Base<engine::Behaviour>()
        .Fields()
        .Property("renderTexture", &RenderTextureOf)
        .Method("Snap", &CameraSnapshot::Snap)
        .Method("SetRenderTextureSize", &CameraSnapshot::SetRenderTextureSize)
        .Method("SetRenderTextureSizeFollowScreen", &CameraSnapshot::SetRenderTextureSizeFollowScreen);
}
