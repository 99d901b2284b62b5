#pragma once
// Clips the graphics below its object to its rect: they draw only inside
// it (the "UI/Default" clip rect, in window pixels), and a pointer outside
// it hits none of them. Nested masks clip to the intersection. The rect is
// taken in its canvas's plane as the box round its corners, so a rotated
// mask clips to that box.
#include "engine/core/Component.h"
#include "engine/math/Rect.h"
#include "engine/ui/ICanvasRaycastFilter.h"

namespace engine {

class RectTransform;

class RectMask2D : public Behaviour, public ICanvasRaycastFilter {
public:
    RectTransform* rectTransform() const;
    // True while disabled; else whether the point falls inside the rect.
    bool IsRaycastLocationValid(Vector2 screenPoint, Camera* eventCamera) override;

    void Awake() override;
};

}  // namespace engine
