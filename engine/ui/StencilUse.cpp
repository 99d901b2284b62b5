/*
 * Translates a draw's masking role and level into the stencil and colour-mask properties of its
 * material.
 */
#include "engine/ui/StencilUse.h"

#include "engine/assets/Material.h"
#include "engine/render/raster/DrawState.h"

namespace engine {

namespace {

// Bits 0..level-1.
int LowBits(int level) { return (1 << level) - 1; }

}  // namespace

void StencilUse::ApplyTo(Material& m) const {
    using raster::CompareFunc;
    using raster::StencilOp;
    // Leaves before the shift below, which would be negative at level 0.
    if (role == Role::None) return;
    const int n = level;
    const int bit = 1 << (n - 1);
    int readMask = LowBits(n), writeMask = 0, colorMask = raster::kWriteAll;
    StencilOp op = StencilOp::Keep;
    switch (role) {
        case Role::Masked:
            break;
        case Role::Mask:
        case Role::HiddenMask:
            // Tests only the enclosing levels, since its own bit is not set yet. At level 3 it
            // reads mask 3 and writes mask 4.
            readMask = LowBits(n - 1);
            writeMask = bit;
            op = StencilOp::Replace;
            if (role == Role::HiddenMask) colorMask = 0;
            // Fully transparent pixels of the mask's graphic mask nothing; a
            // cutoff the material sets itself stays.
            if (!m.HasProperty("_Cutoff")) m.SetFloat("_Cutoff", 0.5f / 255.0f);
            break;
        case Role::Unmask:
            // The read mask still includes its own bit, so only pixels where this mask was written
            // get cleared.
            writeMask = bit;
            op = StencilOp::Zero;
            colorMask = 0;
            break;
        case Role::None:
            return;
    }
    // One reference serves both purposes: at level 3 it is 7, compared under the read mask, while
    // Replace stores just bit 4 through the write mask.
    m.SetInt("_Stencil", LowBits(n));
    m.SetInt("_StencilComp", static_cast<int>(CompareFunc::Equal));
    m.SetInt("_StencilOp", static_cast<int>(op));
    m.SetInt("_StencilReadMask", readMask);
    m.SetInt("_StencilWriteMask", writeMask);
    m.SetInt("_ColorMask", colorMask);
}

}  // namespace engine
