#pragma once
// The skeleton runtime's unlit sprite shader, "Skeleton/Skeleton":
// _MainTex x vertex colour x _Color, blended by _SrcBlend/_DstBlend
// (numbered as raster::BlendFactor; SrcAlpha/OneMinusSrcAlpha by default,
// One/OneMinusSrcAlpha for premultiplied pictures), no culling, no depth
// write, with the stencil test from _Stencil/_StencilComp/_StencilOp/
// _StencilReadMask/_StencilWriteMask (_StencilComp 8, always, by default:
// the comparison masked skeletons set). Queue 3000.
#include "engine/assets/Material.h"
#include "engine/assets/Shader.h"

namespace engine {

class SkeletonShader {
public:
    static constexpr const char* kName = "Skeleton/Skeleton";
    // The shader (registered on first use).
    static Shader* Get();
    // A new material of it drawing `texture`.
    static Material* NewMaterial(Texture* texture, std::string name = {});
    // Premultiplied-alpha blending on or off.
    static void SetPremultipliedAlpha(Material& material, bool on);
};

}  // namespace engine
