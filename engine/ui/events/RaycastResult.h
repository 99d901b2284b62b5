#pragma once
// One hit of a raycaster: what was hit, by which raycaster, and the keys the
// event system sorts hits by to find the front one (EventSystem::RaycastAll).
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace engine {

class BaseRaycaster;

struct RaycastResult {
    Handle<GameObject> gameObject;
    Handle<BaseRaycaster> module;
    float distance = 0.0f;     // from the event camera, nearer first
    float index = 0.0f;        // the hit's place in its raycaster's list
    int depth = 0;             // draw depth inside one root raycaster, higher first
    int sortingLayer = 0;      // a sorting layer id (engine/render/SortingLayer.h)
    int sortingOrder = 0;      // higher first
    Vector3 worldPosition;
    Vector3 worldNormal;
    Vector2 screenPosition;

    // A hit whose object and raycaster are both alive.
    bool isValid() const { return !module.IsNull() && !gameObject.IsNull(); }
    void Clear() { *this = RaycastResult{}; }
    std::string ToString() const;
};

}  // namespace engine
