#pragma once
// Clips the graphics below its object to the shape of the Graphic on its
// own object (an Image's sprite, alpha and all), through the target's
// stencil: they draw only where the mask's graphic drew, and a pointer
// outside the mask's rect hits none of them.
//
// What a caller may rely on:
// - The mask works while it and the Graphic on its object are enabled
//   (MaskEnabled); without a Graphic it masks nothing and says so once in
//   the log. showMaskGraphic false keeps the shape but draws none of the
//   graphic's colour.
// - Masks nest up to StencilUse::kMaxDepth deep (the stencil's bits); a
//   mask deeper than that logs a warning once and masks nothing more (what
//   is below it stays clipped by the masks above).
// - Graphics after the masked subtree (siblings, later objects) are not
//   clipped: the canvas clears the mask's bit again after its last child.
// - A nested canvas under a mask is masked like any child, also one with
//   overrideSorting that draws at its own time: it writes the shapes of the
//   masks above it again around its own graphics.
// - A target without a stencil plane (a render texture made with a depth
//   below 24 bits) is not masked.
// - Enabling, disabling, toggling showMaskGraphic or moving graphics in or
//   out of the subtree takes effect at the next canvas update; the meshes
//   stay, only the canvas's batches are remade.
#include "engine/core/Component.h"
#include "engine/ui/ICanvasRaycastFilter.h"

namespace engine {

class Graphic;
class RectTransform;

class Mask : public Behaviour, public ICanvasRaycastFilter {
public:
    bool showMaskGraphic() const { return showMaskGraphic_; }
    void set_showMaskGraphic(bool v) { showMaskGraphic_ = v; }

    RectTransform* rectTransform() const;
    // The first Graphic on the mask's object, or null.
    Graphic* graphic() const;
    // Enabled, with an enabled graphic.
    bool MaskEnabled() const;
    // True while the mask is not enabled; else whether the point falls
    // inside the rect and the graphic's own hook accepts it (so an Image
    // that tests its alpha filters by shape).
    bool IsRaycastLocationValid(Vector2 screenPoint, Camera* eventCamera) override;

    void Awake() override;

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        f.Add("showMaskGraphic", &Mask::showMaskGraphic_, &Mask::set_showMaskGraphic);
    }

private:
    friend class CanvasModule;

    bool showMaskGraphic_ = true;
    // Kept by the canvas module: each problem is logged once.
    bool warnedNoGraphic_ = false;
    bool warnedTooDeep_ = false;
};

}  // namespace engine
