/*
 * Passes changes to a group down the hierarchy and answers what the groups above a transform add
 * up to. A setter that really changes a value, and enabling or disabling, notify the components at
 * and below the group. The static queries store nothing: they walk from a transform up through its
 * parents and read the live groups at the time of the call.
 */
#include "engine/ui/CanvasGroup.h"

#include <vector>

#include "engine/core/FieldTable.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/math/Mathf.h"
#include "engine/ui/CanvasModule.h"

namespace engine {

VELOR_COMPONENT(CanvasGroup)

namespace {

// Live groups on `go`, in component order.
template <typename F>
void ForLiveGroups(const GameObject* go, F&& f) {
    CanvasModule* module = CanvasModule::Find();
    for (Component* c : go->components()) {
        const bool isGroup =
            module ? (module->KindOf(c) & CanvasModule::kGroup) != 0 : dynamic_cast<CanvasGroup*>(c) != nullptr;
        if (isGroup && c->isActiveAndEnabled()) f(*static_cast<CanvasGroup*>(c));
    }
}

void NotifySubtree(Transform* t) {
    // A handler may destroy this object, so it is held by handle and checked before its children
    // are read.
    Handle<Transform> alive(t);
    t->gameObject()->NotifyComponents(&Component::OnCanvasGroupChanged);
    if (!alive) return;
    // A copy: a handler may move objects around.
    std::vector<Handle<Transform>> children(t->children().begin(), t->children().end());
    for (auto& child : children)
        if (Transform* c = child.get()) NotifySubtree(c);
}

}  // namespace

void CanvasGroup::set_alpha(float a) {
    a = Mathf::Clamp01(a);
    if (a == alpha_) return;
    alpha_ = a;
    Changed();
}

void CanvasGroup::set_interactable(bool v) {
    if (v == interactable_) return;
    interactable_ = v;
    Changed();
}

void CanvasGroup::set_blocksRaycasts(bool v) {
    if (v == blocksRaycasts_) return;
    blocksRaycasts_ = v;
    Changed();
}

void CanvasGroup::set_ignoreParentGroups(bool v) {
    if (v == ignoreParentGroups_) return;
    ignoreParentGroups_ = v;
    Changed();
}

void CanvasGroup::Changed() {
    // Documents set fields before the object wakes: nothing listens yet.
    if (gameObject() && isActiveAndEnabled()) NotifySubtree(transform());
}

bool CanvasGroup::IsRaycastLocationValid(Vector2, Camera*) { return blocksRaycasts_; }

float CanvasGroup::GetInheritedAlpha(const Transform* t) {
    float alpha = 1.0f;
    for (; t; t = t->parent()) {
        bool stop = false;
        ForLiveGroups(t->gameObject(), [&](const CanvasGroup& g) {
            // ForLiveGroups cannot be left early, so the flag makes later groups on the same
            // object count for nothing. With alpha 0.5 here and 0.8 on the parent the result is
            // 0.4; if the group here ignores its parents, it is 0.5.
            if (stop) return;
            alpha *= g.alpha();
            if (g.ignoreParentGroups()) stop = true;
        });
        if (stop) break;
    }
    return alpha;
}

bool CanvasGroup::GroupsAllowInteraction(const Transform* t) {
    for (; t; t = t->parent()) {
        bool stop = false, allow = true;
        ForLiveGroups(t->gameObject(), [&](const CanvasGroup& g) {
            if (stop) return;
            if (!g.interactable()) allow = false;
            if (g.ignoreParentGroups()) stop = true;
        });
        // Tested before stop: a group that ignores its parents still blocks interaction when it is
        // itself not interactable.
        if (!allow) return false;
        if (stop) break;
    }
    return true;
}

void CanvasGroup::OnEnable() { NotifySubtree(transform()); }

void CanvasGroup::OnDisable() { NotifySubtree(transform()); }

}  // namespace engine
