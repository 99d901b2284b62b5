#pragma once
// Whole-target copies and textured rectangles, drawn through render::Draw.
#include "engine/assets/Material.h"
#include "engine/assets/Texture.h"
#include "engine/math/Rect.h"
#include "engine/render/RenderTexture.h"

namespace engine {

class Texture2D;

class Graphics {
public:
    // Draws `source` over the whole of `dest` (null: the screen) with the
    // material (null: a plain copy) as its `_MainTex`; pass -1 draws every
    // pass. The active target is the same afterwards as before.
    static void Blit(Texture* source, RenderTexture* dest);
    static void Blit(Texture* source, RenderTexture* dest, Material* material, int pass = -1);
    // A rectangle in the current GL matrices (the active target's pixels,
    // y up, until a GL matrix is loaded), uv 0..1 across it; the material
    // defaults to a plain alpha-blended one and gets `texture` as `_MainTex`.
    static void DrawTexture(const Rect& screenRect, Texture* texture, Material* material = nullptr, int pass = -1);
    // As above with the part `sourceRect` (uv units) of the texture.
    static void DrawTexture(const Rect& screenRect, Texture* texture, const Rect& sourceRect,
                            Material* material = nullptr, int pass = -1);

    // RenderTexture::set_active under another name.
    static void SetRenderTarget(RenderTexture* target) { RenderTexture::set_active(target); }
    static RenderTexture* activeRenderTarget() { return RenderTexture::active(); }
};

namespace render {

// Copies the rectangle `source` (pixels of the active target, y up; clipped
// to it) into `texture` at destX, destY. Pixels that would land outside the
// texture are left out with an error. False (with an error) when the
// texture is not readable or nothing of `source` lies in the target.
bool ReadPixels(Texture2D& texture, const Rect& source, int destX, int destY);

}  // namespace render
}  // namespace engine
