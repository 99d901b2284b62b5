#pragma once
// Settings shared by the UI below an object: an alpha that multiplies the
// colour of every graphic at and below it (nested groups multiply;
// ignoreParentGroups starts afresh from this group), whether the controls
// there are interactable, and whether they block raycasts.
//
// A change calls OnCanvasGroupChanged on every awake component at and below
// the group's object (controls refresh their state from it); the canvases
// read the alpha when they next draw.
#include "engine/core/Component.h"
#include "engine/ui/ICanvasRaycastFilter.h"

namespace engine {

class Transform;

class CanvasGroup : public Behaviour, public ICanvasRaycastFilter {
public:
    // Clamped to 0..1.
    float alpha() const { return alpha_; }
    void set_alpha(float a);
    bool interactable() const { return interactable_; }
    void set_interactable(bool v);
    bool blocksRaycasts() const { return blocksRaycasts_; }
    void set_blocksRaycasts(bool v);
    bool ignoreParentGroups() const { return ignoreParentGroups_; }
    void set_ignoreParentGroups(bool v);

    // blocksRaycasts.
    bool IsRaycastLocationValid(Vector2 screenPoint, Camera* eventCamera) override;

    // The product of the live groups' alphas on `t` and its parents, up to
    // and including the first group that ignores its parents.
    static float GetInheritedAlpha(const Transform* t);
    // False when a live group on `t` or a parent (up to the first that
    // ignores its parents) is not interactable.
    static bool GroupsAllowInteraction(const Transform* t);

    void OnEnable() override;
    void OnDisable() override;

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        f.Add("alpha", &CanvasGroup::alpha_, &CanvasGroup::set_alpha);
        f.Add("interactable", &CanvasGroup::interactable_, &CanvasGroup::set_interactable);
        f.Add("blocksRaycasts", &CanvasGroup::blocksRaycasts_, &CanvasGroup::set_blocksRaycasts);
        f.Add("ignoreParentGroups", &CanvasGroup::ignoreParentGroups_, &CanvasGroup::set_ignoreParentGroups);
    }

private:
    void Changed();

    float alpha_ = 1.0f;
    bool interactable_ = true;
    bool blocksRaycasts_ = true;
    bool ignoreParentGroups_ = false;
};

}  // namespace engine
