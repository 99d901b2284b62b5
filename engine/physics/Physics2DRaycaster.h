#pragma once
// The event system's raycaster for 2D colliders: on a camera's object, it
// hits the colliders under the pointer, each in the plane of its
// transform's z, nearest the camera first (for the default camera, looking
// along +z, smaller z first). Colliders whose layer is in both eventMask and
// the camera's cullingMask are hit; triggers too while
// Physics2D.queriesHitTriggers. A hit's sortingLayer and sortingOrder come
// from a Renderer (a SpriteRenderer) on the collider's object, so the event
// system puts the sprite drawn on top first.
#include <vector>

#include "engine/ui/events/BaseRaycaster.h"

namespace engine {

class Physics2DRaycaster : public BaseRaycaster {
public:
    int eventMask() const { return eventMask_; }
    void set_eventMask(int mask) { eventMask_ = mask; }
    // The mask actually used: eventMask and the camera's cullingMask.
    int finalEventMask() const;

    void Raycast(const PointerEventData& eventData, std::vector<RaycastResult>& resultAppendList) override;
    // The Camera on this object (null when there is none or it is off).
    Camera* eventCamera() const override;
    int sortOrderPriority() const override;
    int renderOrderPriority() const override;

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        f.Add("eventMask", &Physics2DRaycaster::eventMask_, &Physics2DRaycaster::set_eventMask);
    }

private:
    int eventMask_ = -1;
};

}  // namespace engine
