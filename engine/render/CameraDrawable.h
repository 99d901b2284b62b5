#pragma once
// Something a camera draws among its renderers that is not a Renderer
// component: a canvas drawn with a camera or in the world. While added, every
// camera whose culling mask holds its object's layer asks it DrawsFor; the
// ones that answer true are culled by bounds and sorted with the renderers
// (the transparent queue: sorting layer, order, then distance, back to
// front), and drawn with the camera's view.
#include "engine/math/Bounds.h"

namespace engine {

class Camera;
class Component;

namespace render {

struct ViewState;

class CameraDrawable {
public:
    virtual ~CameraDrawable() = default;
    // The component it belongs to: its object's layer is culled, and
    // nothing draws once it is gone or not live.
    virtual Component* drawableOwner() = 0;
    virtual bool DrawsFor(const Camera& camera) const = 0;
    virtual Bounds drawableBounds() const = 0;
    virtual int drawableSortingLayerID() const = 0;
    virtual int drawableSortingOrder() const = 0;
    virtual int drawableQueue() const { return 3000; }
    virtual void DrawForCamera(const Camera& camera, const ViewState& view) = 0;
};

// Adding twice adds once; removing one not added does nothing.
void AddCameraDrawable(CameraDrawable* drawable);
void RemoveCameraDrawable(CameraDrawable* drawable);

}  // namespace render
}  // namespace engine
