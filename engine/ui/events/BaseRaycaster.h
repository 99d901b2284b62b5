#pragma once
// A raycaster finds what lies under a pointer for the event system. It is a
// Behaviour: while enabled it is in the runtime's list that
// EventSystem::RaycastAll asks, each adding its hits; the event system
// sorts them all (EventSystem::RaycastComparer) and the front one is what
// the pointer is over.
//
// A subclass (the canvas's graphic raycaster, 2D and 3D physics raycasters)
// only fills results: it appends one RaycastResult per hit with its
// gameObject, module = this, and the sort keys it knows (distance from its
// camera, depth, sortingLayer, sortingOrder, index), and names the camera
// its hits are seen through (null: screen-space overlay, in front of every
// camera). A subclass overriding OnEnable or OnDisable calls the base's.
#include <climits>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/ui/events/RaycastResult.h"

namespace engine {

class Camera;
class PointerEventData;

class BaseRaycaster : public Behaviour {
public:
    virtual void Raycast(const PointerEventData& eventData, std::vector<RaycastResult>& resultAppendList) = 0;
    virtual Camera* eventCamera() const = 0;
    // Between raycasters of the same camera depth (or both without a
    // camera), higher first.
    virtual int sortOrderPriority() const { return INT_MIN; }
    virtual int renderOrderPriority() const { return INT_MIN; }
    // The outermost raycaster on this object and its parents: hits of two
    // raycasters are compared by depth only under the same root.
    virtual BaseRaycaster* rootRaycaster() const;

    void OnEnable() override;
    void OnDisable() override;

    // The enabled raycasters of the current runtime, in the order enabled.
    static const std::vector<BaseRaycaster*>& GetRaycasters();
};

}  // namespace engine
