#pragma once
// The one draw path: every renderer, GL, Graphics, text and particles hand
// their triangles to render::Draw with a material; the material's shader
// program does the rest.
#include <cstdint>
#include <optional>
#include <span>

#include "engine/assets/Material.h"
#include "engine/math/Color.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/render/ScreenTarget.h"
#include "engine/render/raster/Target.h"

namespace engine::render {

// Object space.
struct MeshVertex {
    Vector3 position;
    Vector3 normal;
    Vector2 uv;
    Vector2 uv2;
    Color color = Color::white();
};

struct ViewState {
    Matrix4x4 view = Matrix4x4::identity();        // world -> camera
    Matrix4x4 projection = Matrix4x4::identity();  // camera -> clip (OpenGL style)
    raster::Target* target = nullptr;              // null: the current target (RenderTexture::active() or the screen)
    std::optional<Rect> viewport;                  // pixels; empty = whole target
    std::optional<Rect> scissor;
    Vector3 cameraPosition;                        // world
    bool invertCulling = false;                    // set when the projection mirrors y (top-down pixel matrix)
};

// Draws triangles (3 indices each) with the material's shader: for each pass
// (or only `pass` when >= 0) runs the program's vertex stage on every vertex
// (default: clip = projection * view * model * position), sets the fixed
// state from the shader pass and material (blend, cull, depth, stencil,
// alpha test), binds textures (with their _ST scale/offset) and rasterises.
// A shader without a registered program draws as "Sprites/Default"; a pass
// number beyond the program's passes draws nothing. Index errors throw
// ArgumentError before anything is drawn.
void Draw(std::span<const MeshVertex> vertices, std::span<const std::uint32_t> indices, const Matrix4x4& model,
          const Material& material, const ViewState& view, int pass = -1);

}  // namespace engine::render
