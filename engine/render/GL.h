#pragma once
// Immediate-mode drawing into the active target (RenderTexture::active(), or
// the screen): matrices, then Begin / vertices / End with the material
// chosen by Material::SetPass. Everything goes through render::Draw.
//
// Lines are drawn as quads one pixel wide in window space; strips and quads
// triangulate as raster::TriangulateStrip / TriangulateQuads do.
#include "engine/assets/Material.h"
#include "engine/math/Color.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector3.h"

namespace engine {

class GL {
public:
    // The usual primitive numbers.
    static constexpr int LINES = 1;
    static constexpr int TRIANGLES = 4;
    static constexpr int TRIANGLE_STRIP = 5;
    static constexpr int QUADS = 7;

    // Saves and restores both matrices (and whether one was loaded).
    static void PushMatrix();
    static void PopMatrix();  // logs an error when nothing was pushed
    // Projection 0..1 on both axes (y up), model-view identity.
    static void LoadOrtho();
    // Projection in pixels of the active target, y up from the bottom row.
    static void LoadPixelMatrix();
    // bottom > top gives a top-down y (0 at the top row): the mirror turns
    // the winding round, which the draws account for.
    static void LoadPixelMatrix(float left, float right, float bottom, float top);
    static void LoadIdentity();  // model-view only
    static void LoadProjectionMatrix(const Matrix4x4& projection);
    static void MultMatrix(const Matrix4x4& m);  // model-view = model-view * m
    static Matrix4x4 modelview();
    static void set_modelview(const Matrix4x4& m);
    static Matrix4x4 projection();
    // Whether a matrix was loaded since the runtime started (Graphics falls
    // back to the pixel matrix until then).
    static bool matrixLoaded();
    // Flips culling for the following draws, on top of the projection's own mirror.
    static bool invertCulling();
    static void set_invertCulling(bool invert);

    // Pixels of the active target; applies while that target stays active.
    static void Viewport(const Rect& pixelRect);

    static void Begin(int mode);  // an unknown mode logs an error; End then draws nothing
    static void TexCoord2(float x, float y);
    static void TexCoord(const Vector3& uv);
    static void Color(const engine::Color& c);
    static void Vertex3(float x, float y, float z);
    static void Vertex(const Vector3& v);
    static void End();

    // Clears colour and/or depth (and the stencil with the depth) of the
    // active target, inside the viewport when one is set.
    static void Clear(bool clearDepth, bool clearColor, const engine::Color& color, float depth = 1.0f);

    // The material (and pass) the following Begin/End draw with.
    static bool SetPass(const Material& material, int pass);
};

}  // namespace engine
