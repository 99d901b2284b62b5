/*
 * Keeps the current runtime's list of enabled raycasters, which lives in EventSystemModule, and
 * finds the outermost raycaster above an object. The list holds plain pointers, so a raycaster has
 * to leave it through OnDisable before it is deleted.
 */
#include "engine/ui/events/BaseRaycaster.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/ui/events/EventSystemModule.h"

namespace engine {

namespace {
std::vector<BaseRaycaster*>& Raycasters() { return Runtime::Get().module<EventSystemModule>().raycasters; }
}  // namespace

BaseRaycaster* BaseRaycaster::rootRaycaster() const {
    BaseRaycaster* root = const_cast<BaseRaycaster*>(this);
    for (Transform* t = transform()->parent(); t != nullptr; t = t->parent())
        if (auto* r = t->gameObject()->GetComponent<BaseRaycaster>()) root = r;
    return root;
}

void BaseRaycaster::OnEnable() {
    auto& list = Raycasters();
    if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}

void BaseRaycaster::OnDisable() {
    auto& list = Raycasters();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// This is the live list: enabling or disabling a raycaster while walking it can invalidate
// iterators.
const std::vector<BaseRaycaster*>& BaseRaycaster::GetRaycasters() { return Raycasters(); }

}  // namespace engine
