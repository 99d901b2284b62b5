#pragma once
// Helpers for the render-layer tests: small render textures, pixel-space
// quads through render::Draw, and reading pixels back.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/assets/Material.h"
#include "engine/assets/Shader.h"
#include "engine/core/Errors.h"
#include "engine/math/Color32.h"
#include "engine/render/Draw.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/raster/DrawState.h"

namespace render_test {

using namespace engine;

inline Material* MakeMaterial(const std::string& shader) {
    Shader* s = Shader::Find(shader);
    EXPECT_NE(s, nullptr) << shader;
    return Asset::Create<Material>(s, shader + " material");
}

// A counter-clockwise quad in pixels of `target`, depth given as object z
// under an Ortho(.., -1, 100) pixel projection.
inline void DrawPixelQuad(raster::Target& target, const Material& m, float x0, float y0, float x1, float y1,
                          float z = 0.0f, int pass = -1) {
    render::MeshVertex v[4];
    v[0].position = {x0, y0, z};
    v[1].position = {x1, y0, z};
    v[2].position = {x1, y1, z};
    v[3].position = {x0, y1, z};
    v[0].uv = {0, 0};
    v[1].uv = {1, 0};
    v[2].uv = {1, 1};
    v[3].uv = {0, 1};
    const std::uint32_t idx[] = {0, 1, 2, 0, 2, 3};
    render::ViewState view;
    view.target = &target;
    view.projection =
        Matrix4x4::Ortho(0, static_cast<float>(target.width()), 0, static_cast<float>(target.height()), -1, 100);
    render::Draw(v, idx, Matrix4x4::identity(), m, view, pass);
}

inline void DrawFullQuad(raster::Target& target, const Material& m, float z = 0.0f, int pass = -1) {
    DrawPixelQuad(target, m, 0, 0, static_cast<float>(target.width()), static_cast<float>(target.height()), z, pass);
}

// Row by row from the top, one character per pixel: '.' for transparent
// black, else the key's letter for the first matching colour.
inline std::string Picture(const raster::Target& t, const std::vector<std::pair<char, Color32>>& key) {
    std::string out;
    for (int y = t.height() - 1; y >= 0; --y) {
        for (int x = 0; x < t.width(); ++x) {
            const Color32 c = t.GetPixel(x, y);
            char ch = '?';
            if (c == Color32(0, 0, 0, 0)) ch = '.';
            for (const auto& [k, v] : key)
                if (c == v) {
                    ch = k;
                    break;
                }
            out += ch;
        }
        if (y > 0) out += '\n';
    }
    return out;
}

inline const Color32 kRed{255, 0, 0, 255};
inline const Color32 kGreen{0, 255, 0, 255};
inline const Color32 kBlue{0, 0, 255, 255};
inline const Color32 kWhite{255, 255, 255, 255};
inline const Color32 kBlack{0, 0, 0, 255};

inline const std::vector<std::pair<char, Color32>> kKey = {
    {'R', kRed}, {'G', kGreen}, {'B', kBlue}, {'W', kWhite}, {'K', kBlack}};

}  // namespace render_test
