#pragma once
// How one canvas draw takes part in stencil masking (Mask), as the canvas
// module decides it while walking the hierarchy.
//
// Level n (1..kMaxDepth) owns stencil bit n - 1. A mask at level n writes
// its bit where its graphic lands inside the masks above it (their bits all
// set) and where the graphic's drawn alpha is not zero, so a sprite's
// transparent parts mask nothing; a graphic inside n masks draws only where
// bits 0..n-1 are all set; after the masked subtree the mask's graphic is
// drawn once more to clear its bit again, so what follows draws unclipped.
// Every draw of a mask's graphic is tested against the levels above it, so
// the writes and the clears balance and the stencil ends each canvas as it
// started.
#include <cstdint>

namespace engine {

class Material;

struct StencilUse {
    // Eight stencil bits: eight levels of nested masks.
    static constexpr int kMaxDepth = 8;

    enum class Role : std::uint8_t {
        None,        // outside every mask: the material as it is
        Masked,      // inside `level` masks
        Mask,        // a mask's graphic writing its bit, visible
        HiddenMask,  // the same, writing no colour (showMaskGraphic false)
        Unmask,      // a mask's graphic clearing its bit, writing no colour
    };

    Role role = Role::None;
    std::uint8_t level = 0;  // Masked: masks around; the mask roles: the mask's own level

    static StencilUse Masked(int level) {
        return level > 0 ? StencilUse{Role::Masked, static_cast<std::uint8_t>(level)} : StencilUse{};
    }
    static StencilUse Mask(int level, bool showGraphic) {
        return {showGraphic ? Role::Mask : Role::HiddenMask, static_cast<std::uint8_t>(level)};
    }
    static StencilUse Unmask(int level) { return {Role::Unmask, static_cast<std::uint8_t>(level)}; }

    // Sets the "UI/Default" stencil and colour-mask properties (and, for a
    // mask's write, an alpha cutoff when the material has none) for this
    // use; None leaves the material alone.
    void ApplyTo(Material& material) const;

    bool operator==(const StencilUse&) const = default;
};

}  // namespace engine
