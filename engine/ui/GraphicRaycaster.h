#pragma once
// The raycaster of a canvas: hits the graphics of the canvas on its object
// whose rect holds the pointer, seen through the canvas's event camera.
//
// What a caller may rely on:
// - A graphic is hit when it was drawn in the last canvas update
//   (depth >= 0), is a raycastTarget, its rect holds the point and
//   Graphic::Raycast accepts it (canvas groups that block raycasts, masks,
//   the graphic's own IsRaycastLocationValid). Hits are appended front-most
//   first (highest depth first).
// - The event camera is the canvas's worldCamera for camera and world
//   canvases, null for overlay canvases (which then sort before every
//   camera). Overlay canvases give sortOrderPriority = sortingOrder and
//   renderOrderPriority = their root's renderOrder, so a later overlay
//   canvas wins over an earlier one.
// - ignoreReversedGraphics skips graphics whose front faces away from the
//   camera (for overlay, away from the screen).
#include <vector>

#include "engine/core/EnumNames.h"
#include "engine/ui/events/BaseRaycaster.h"

namespace engine {

class Canvas;
class Graphic;

class GraphicRaycaster : public BaseRaycaster {
public:
    // Only None: nothing but graphics stops the pointer.
    enum class BlockingObjects { None = 0 };
    friend VELOR_ENUM_NAMES(BlockingObjects, "GraphicRaycaster.BlockingObjects", {"None", BlockingObjects::None})

    bool ignoreReversedGraphics() const { return ignoreReversedGraphics_; }
    void set_ignoreReversedGraphics(bool v) { ignoreReversedGraphics_ = v; }
    BlockingObjects blockingObjects() const { return blockingObjects_; }
    void set_blockingObjects(BlockingObjects v) { blockingObjects_ = v; }

    // The enabled Canvas on this object, or null.
    Canvas* canvas() const;

    void Raycast(const PointerEventData& eventData, std::vector<RaycastResult>& resultAppendList) override;
    Camera* eventCamera() const override;
    int sortOrderPriority() const override;
    int renderOrderPriority() const override;

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        f.Add("ignoreReversedGraphics", &GraphicRaycaster::ignoreReversedGraphics_,
              &GraphicRaycaster::set_ignoreReversedGraphics);
        f.Add("blockingObjects", &GraphicRaycaster::blockingObjects_, &GraphicRaycaster::set_blockingObjects);
    }

private:
    bool ignoreReversedGraphics_ = true;
    BlockingObjects blockingObjects_ = BlockingObjects::None;
    // Reused between raycasts so a frame allocates nothing.
    std::vector<Graphic*> hits_;
};

}  // namespace engine
