#pragma once
// The shader programs every runtime has:
//   "VKShader/Color"        _MainTex x _Color x vertex colour; blend from
//                           _BlendSrc/_BlendDst (SrcAlpha/OneMinusSrcAlpha
//                           by default); no culling, no depth write; 3000.
//   "Unlit/Texture"         _MainTex, opaque, depth test and write; 2000.
//   "Unlit/Transparent"     _MainTex, alpha blend, no depth write; 3000.
//   "Sprites/Default"       _MainTex x vertex colour x _Color, alpha blend; 3000.
//   "UI/Default"            as Sprites/Default, plus the stencil from
//                           _Stencil/_StencilComp/_StencilOp/_StencilReadMask/
//                           _StencilWriteMask, _ColorMask, and with the keyword
//                           "UI_CLIP_RECT" a clip rect `_ClipRect` (x, y = min,
//                           z, w = max corner, in target pixels, y up; pixels
//                           whose centre is outside are discarded); 3000.
//   "Hidden/Internal-Colored" vertex colour x _Color; blend from
//                           _SrcBlend/_DstBlend, cull from _Cull, depth write
//                           from _ZWrite, depth test from _ZTest; 2000.
//   "Hidden/BlitCopy"       _MainTex copied as it is (Graphics.Blit).
//   "Hidden/DrawTexture"    _MainTex x vertex colour x _Color, alpha blend,
//                           no depth (Graphics.DrawTexture).
// Every pass alpha-tests against `_Cutoff` once a material sets it.
#include <string_view>

namespace engine {
class Material;
}

namespace engine::render {

// Called once by the program registry on first use.
void RegisterBuiltinShaders();

// A material over a built-in shader, made once per runtime under its name
// (the default materials renderers start with).
Material* BuiltinMaterial(std::string_view materialName, std::string_view shaderName);

}  // namespace engine::render
