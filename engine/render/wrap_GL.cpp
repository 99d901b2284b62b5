/*
 * Exposes the immediate-mode GL class to Lua. All entries are static, so scripts call them on the
 * class and there is no object to create.
 */
#include "engine/lua/Binder.h"
#include "engine/render/GL.h"

namespace engine {
namespace {

// A single pointer to GL::LoadPixelMatrix can't stand for both the four-value call and the empty
// one, so each form gets a function with one fixed signature.
void LoadPixelMatrixRect(float l, float r, float b, float t) { GL::LoadPixelMatrix(l, r, b, t); }
void LoadPixelMatrix() { GL::LoadPixelMatrix(); }

}  // namespace
}  // namespace engine

VELOR_LUA_BINDINGS(GL) {
    using namespace engine::lua;
    using engine::GL;

    // StaticProperty takes a getter, not a value, which is why the primitive constants are wrapped
    // in lambdas. Clear's last argument may be left out and is then 1.
    Class<GL>("GL")
        .StaticProperty("LINES", [] { return GL::LINES; })
        .StaticProperty("TRIANGLES", [] { return GL::TRIANGLES; })
        .StaticProperty("TRIANGLE_STRIP", [] { return GL::TRIANGLE_STRIP; })
        .StaticProperty("QUADS", [] { return GL::QUADS; })
        .StaticProperty("modelview", &GL::modelview, &GL::set_modelview)
        .StaticProperty("invertCulling", &GL::invertCulling, &GL::set_invertCulling)
        .Static("GetProjection", &GL::projection)
        .Static("PushMatrix", &GL::PushMatrix)
        .Static("PopMatrix", &GL::PopMatrix)
        .Static("LoadOrtho", &GL::LoadOrtho)
        .Static("LoadPixelMatrix", &engine::LoadPixelMatrixRect)
        .Static("LoadPixelMatrix", &engine::LoadPixelMatrix)
        .Static("LoadIdentity", &GL::LoadIdentity)
        .Static("LoadProjectionMatrix", &GL::LoadProjectionMatrix)
        .Static("MultMatrix", &GL::MultMatrix)
        .Static("Viewport", &GL::Viewport)
        .Static("Begin", &GL::Begin)
        .Static("End", &GL::End)
        .Static("TexCoord2", &GL::TexCoord2)
        .Static("TexCoord", &GL::TexCoord)
        .Static("Color", &GL::Color)
        .Static("Vertex3", &GL::Vertex3)
        .Static("Vertex", &GL::Vertex)
        .Static("Clear", &GL::Clear, Defaults(1.0f));
}
