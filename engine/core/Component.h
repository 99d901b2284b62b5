#pragma once
// Components and behaviours: the parts of a scene object, and the lifecycle
// the runtime drives them through.
//
// Lifecycle, as the runtime calls it:
//   Awake       once, when the component is added to an active object, or when
//               its object first becomes active
//   OnEnable    each time it becomes enabled and active in the hierarchy
//   Start       once, before the first Update it takes part in
//   FixedUpdate / Update / LateUpdate   each frame while enabled and active
//   OnGUI       several times a frame while enabled and active (after Start),
//               once per GUI event (engine/ui/imgui)
//   OnDisable   each time it stops being enabled and active
//   OnDestroy   once, when destroyed (only if Awake ran)
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/ComponentType.h"
#include "engine/core/EnumNames.h"
#include "engine/core/Object.h"

namespace engine {

class GameObject;
class Transform;
class Coroutine;
class Routine;
class Runtime;

enum class SendMessageOptions { RequireReceiver = 0, DontRequireReceiver = 1 };
VELOR_ENUM_NAMES(SendMessageOptions, "SendMessageOptions", {"RequireReceiver", SendMessageOptions::RequireReceiver},
                 {"DontRequireReceiver", SendMessageOptions::DontRequireReceiver})

class Component : public Object {
public:
    std::string_view GetTypeName() const override { return type_ ? std::string_view(type_->name) : "Component"; }
    const ComponentType& type() const { return *type_; }

    GameObject* gameObject() const { return gameObject_; }
    Transform* transform() const;
    const std::string& tag() const;
    bool CompareTag(std::string_view tag) const;

    template <typename T>
    T* GetComponent() const;
    template <typename T>
    std::vector<T*> GetComponents() const;
    template <typename T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <typename T>
    T* GetComponentInParent(bool includeInactive = false) const;

    void SendMessage(std::string_view method, const Variant& arg = {},
                     SendMessageOptions options = SendMessageOptions::RequireReceiver) const;
    void SendMessageUpwards(std::string_view method, const Variant& arg = {},
                            SendMessageOptions options = SendMessageOptions::RequireReceiver) const;
    void BroadcastMessage(std::string_view method, const Variant& arg = {},
                          SendMessageOptions options = SendMessageOptions::RequireReceiver) const;

    // Answers a named message; false when this component has no such method.
    // Scripted components override this to look in their script table.
    virtual bool ReceiveMessage(std::string_view method, const Variant& arg);

    // Whether the component is enabled by itself (always true for components
    // that cannot be switched off).
    virtual bool enabledSelf() const { return true; }
    // Enabled, awake and its object active in the hierarchy.
    bool isActiveAndEnabled() const { return live_; }

    // The phases this instance takes part in; starts as its type's phases.
    // Scripted components narrow it before they are first enabled.
    std::uint32_t phases() const { return phases_; }
    void set_phases(std::uint32_t phases);

    // Lifecycle methods. Overrides must stay public: the phase lists are
    // built from which of them a type overrides.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void FixedUpdate() {}
    virtual void OnGUI() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationFocus(bool /*focused*/) {}
    virtual void OnApplicationQuit() {}

    // Hierarchy notifications, called on every awake component of the
    // object concerned (Guarded, like the lifecycle methods), for every kind
    // of transform. SetParent calls OnBeforeTransformParentChanged and
    // OnTransformParentChanged on the moved object only (not on the objects
    // below it, so a move costs a loop over one object's components);
    // OnTransformChildrenChanged reaches the parent whose list of children
    // changed: a child added (SetParent, Instantiate or a document under it),
    // removed (SetParent, destroyed) or moved to another sibling index.
    virtual void OnBeforeTransformParentChanged() {}
    virtual void OnTransformParentChanged() {}
    virtual void OnTransformChildrenChanged() {}
    // The object's RectTransform changed its rect or its place in its
    // parent (once per change; engine/ui/RectTransform.h).
    virtual void OnRectTransformDimensionsChange() {}
    // A CanvasGroup on the object or a parent changed or was switched on or
    // off (engine/ui/CanvasGroup.h).
    virtual void OnCanvasGroupChanged() {}

protected:
    Component() = default;

    // Instantiate copies data from the original: the default copies nothing.
    virtual void CopyFrom(const Component& /*original*/) {}

    // Re-evaluates whether the component should be live (enabled and active)
    // and calls OnEnable / OnDisable on a change.
    void RefreshLive();

private:
    friend class GameObject;
    friend class Runtime;
    template <typename T>
    friend std::uint32_t PhasesOf();

    GameObject* gameObject_ = nullptr;
    const ComponentType* type_ = nullptr;
    std::uint32_t phases_ = 0;
    std::int32_t phaseIndex_[kPhaseListCount] = {-1, -1, -1, -1, -1, -1, -1};
    bool awoken_ = false;
    bool live_ = false;  // OnEnable delivered, OnDisable not yet
    bool started_ = false;
    bool startQueued_ = false;
    bool destroying_ = false;
};

// A component that can be switched on and off, and that runs routines and
// scheduled calls.
class Behaviour : public Component {
public:
    bool enabled() const { return enabled_; }
    void set_enabled(bool enabled);
    bool enabledSelf() const override { return enabled_; }

    // Routines. Started routines run at once up to their first wait.
    Coroutine* StartCoroutine(Routine routine);
    void StopCoroutine(Coroutine* routine);
    void StopAllCoroutines();

    // Calls a named method later (scaled time), optionally repeating.
    void Invoke(std::string_view method, float time);
    void InvokeRepeating(std::string_view method, float time, float repeatRate);
    void CancelInvoke();
    void CancelInvoke(std::string_view method);
    bool IsInvoking() const;
    bool IsInvoking(std::string_view method) const;

private:
    friend class Runtime;
    friend class GameObject;
    bool enabled_ = true;
    int routineCount_ = 0;  // started routines not yet ended
    int invokeCount_ = 0;   // scheduled calls not yet ended
};

using MonoBehaviour = Behaviour;

namespace detail {
template <typename T, typename Sig, typename M>
constexpr bool Overrides(M) {
    return !std::is_same_v<M, Sig>;
}
// The class that declares the parameterless member picked from `&T::Update`,
// which may be an overload set (a component with an Update(float) of its
// own next to the per-frame Update()).
template <typename X>
X* DeclaringClassOf(void (X::*)());
}  // namespace detail

template <typename T>
std::uint32_t PhasesOf() {
    std::uint32_t p = 0;
    if constexpr (std::is_base_of_v<Component, T>) {
        using C = Component;
        if (!std::is_same_v<decltype(detail::DeclaringClassOf(&T::Update)), C*>) p |= kPhaseUpdate;
        if (detail::Overrides<T, void (C::*)()>(&T::LateUpdate)) p |= kPhaseLateUpdate;
        if (detail::Overrides<T, void (C::*)()>(&T::FixedUpdate)) p |= kPhaseFixedUpdate;
        if (detail::Overrides<T, void (C::*)(bool)>(&T::OnApplicationPause)) p |= kPhaseApplicationPause;
        if (detail::Overrides<T, void (C::*)(bool)>(&T::OnApplicationFocus)) p |= kPhaseApplicationFocus;
        if (detail::Overrides<T, void (C::*)()>(&T::OnApplicationQuit)) p |= kPhaseApplicationQuit;
        if (detail::Overrides<T, void (C::*)()>(&T::OnGUI)) p |= kPhaseOnGUI;
        if (detail::Overrides<T, void (C::*)()>(&T::Start)) p |= kPhaseStart;
    }
    return p;
}

// Whether T answers names in a ReceiveMessage of its own (then its type
// answers by name whatever its message table holds). A ReceiveMessage
// that cannot be named from here counts as its own.
template <typename T>
bool ReceivesByName() {
    if constexpr (!std::is_base_of_v<Component, T>) {
        return false;
    } else if constexpr (requires { &T::ReceiveMessage; }) {
        return detail::Overrides<T, bool (Component::*)(std::string_view, const Variant&)>(&T::ReceiveMessage);
    } else {
        return true;
    }
}

}  // namespace engine
