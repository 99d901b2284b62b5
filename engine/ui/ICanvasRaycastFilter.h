#pragma once
// A component that can veto a pointer hit on the graphics at and below its
// object: Graphic::Raycast asks every live filter on the graphic's object
// and its parents up to the root canvas (Graphic itself, CanvasGroup, masks).
#include "engine/math/Vector2.h"

namespace engine {

class Camera;

class ICanvasRaycastFilter {
public:
    virtual ~ICanvasRaycastFilter() = default;
    // screenPoint in screen pixels (y up); eventCamera null for overlay.
    virtual bool IsRaycastLocationValid(Vector2 screenPoint, Camera* eventCamera) = 0;
};

}  // namespace engine
