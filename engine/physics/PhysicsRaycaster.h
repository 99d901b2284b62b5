#pragma once
// The event system's raycaster for 3D colliders: on a camera's object, it
// casts the ray from that camera through the pointer and reports the
// colliders hit, nearest first, so pointer events reach objects with
// colliders.
//
// - Only colliders on layers in eventMask and in the camera's cullingMask
//   are hit (finalEventMask); triggers count as Physics.queriesHitTriggers
//   says. The ray runs from the near plane to the far plane.
// - maxRayIntersections: at most that many hits per pointer (the nearest);
//   0 reports every hit.
// - Each result carries the distance along the ray, the world point and the
//   surface normal.
#include "engine/ui/events/BaseRaycaster.h"

namespace engine {

class PhysicsRaycaster : public BaseRaycaster {
public:
    Camera* eventCamera() const override;
    void Raycast(const PointerEventData& eventData, std::vector<RaycastResult>& resultAppendList) override;

    int eventMask() const { return eventMask_; }
    void set_eventMask(int v) { eventMask_ = v; }
    int finalEventMask() const;
    int maxRayIntersections() const { return maxRayIntersections_; }
    void set_maxRayIntersections(int v) { maxRayIntersections_ = v < 0 ? 0 : v; }

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        f.Add("eventMask", &PhysicsRaycaster::eventMask_, &PhysicsRaycaster::set_eventMask);
        f.Add("maxRayIntersections", &PhysicsRaycaster::maxRayIntersections_,
              &PhysicsRaycaster::set_maxRayIntersections);
    }

private:
    int eventMask_ = -1;
    int maxRayIntersections_ = 0;
};

}  // namespace engine
