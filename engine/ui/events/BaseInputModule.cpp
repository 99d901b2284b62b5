/*
 * Gives input modules their shared pointer and navigation helpers, and tells the event system on
 * the same object when a module is enabled or disabled. The enter and exit walk finds the common
 * root of the old and new objects, sends exits below it on the old side, then enters below it on
 * the new side. Handlers run in the middle of that walk and may destroy objects, so it holds
 * handles and looks them up again after each call.
 */
#include "engine/ui/events/BaseInputModule.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/events/EventSystem.h"
#include "engine/ui/events/ExecuteEvents.h"

namespace engine {

EventSystem* BaseInputModule::eventSystem() const { return GetComponent<EventSystem>(); }

void BaseInputModule::OnEnable() {
    if (EventSystem* system = eventSystem()) system->UpdateModules();
}

void BaseInputModule::OnDisable() {
    if (EventSystem* system = eventSystem()) system->UpdateModules();
}

RaycastResult BaseInputModule::FindFirstRaycast(const std::vector<RaycastResult>& candidates) {
    for (const RaycastResult& r : candidates)
        if (!r.gameObject.IsNull()) return r;
    return {};
}

MoveDirection BaseInputModule::DetermineMoveDirection(float x, float y, float deadZone) {
    if (Vector2(x, y).sqrMagnitude() < deadZone * deadZone) return MoveDirection::None;
    if (std::abs(x) > std::abs(y)) return x > 0 ? MoveDirection::Right : MoveDirection::Left;
    return y > 0 ? MoveDirection::Up : MoveDirection::Down;
}

// Walks up from a and tests each step against b's whole chain, so the first match is the nearest.
// If a is a child of b the result is b, and if both are the same object it is that object.
GameObject* BaseInputModule::FindCommonRoot(GameObject* a, GameObject* b) {
    if (a == nullptr || b == nullptr) return nullptr;
    for (Transform* ta = a->transform(); ta != nullptr; ta = ta->parent())
        for (Transform* tb = b->transform(); tb != nullptr; tb = tb->parent())
            if (ta == tb) return ta->gameObject();
    return nullptr;
}

namespace {
// The object and its parents, as handles: handlers may destroy or move them.
std::vector<Handle<GameObject>> ChainUpTo(GameObject* from, GameObject* stop) {
    std::vector<Handle<GameObject>> chain;
    // stop itself is left out; a null stop takes the chain up to the top, and a null from gives an
    // empty chain.
    for (Transform* t = from ? from->transform() : nullptr; t != nullptr; t = t->parent()) {
        if (t->gameObject() == stop) break;
        chain.emplace_back(t->gameObject());
    }
    return chain;
}

void Forget(std::vector<Handle<GameObject>>& hovered, GameObject* go) {
    std::erase_if(hovered, [go](const Handle<GameObject>& h) { return h.get() == go || h.IsNull(); });
}
}  // namespace

// Moving from a child to its parent makes the parent the common root: the child gets an exit, and
// the parent gets no second enter because its chain up to itself is empty.
void BaseInputModule::HandlePointerExitAndEnter(PointerEventData& eventData, GameObject* newEnterTarget) {
    Handle<GameObject> target(newEnterTarget);
    auto& hovered = eventData.hoveredList();
    // If the entered object was destroyed, pointerEnter() is null while its parents may still be
    // in hovered. They get their exit here, and any that are also above the new target are entered
    // again below.
    if (newEnterTarget == nullptr || eventData.pointerEnter() == nullptr) {
        // Leaving everything (or coming from nowhere): exit whatever is hovered.
        const std::vector<Handle<GameObject>> all = hovered;
        // Cleared before the handlers run, so one that reads the hovered list finds it empty; the
        // loop uses the copy.
        hovered.clear();
        for (const Handle<GameObject>& h : all)
            if (GameObject* go = h.get()) ExecuteEvents::Execute(go, eventData, EventTriggerType::PointerExit);
        if (target.IsNull()) {
            eventData.set_pointerEnter(nullptr);
            return;
        }
    }
    if (eventData.pointerEnter() == target.get()) return;

    GameObject* commonRoot = FindCommonRoot(eventData.pointerEnter(), target.get());
    Handle<GameObject> root(commonRoot);
    if (GameObject* old = eventData.pointerEnter()) {
        for (const Handle<GameObject>& h : ChainUpTo(old, commonRoot)) {
            GameObject* go = h.get();
            if (go == nullptr) continue;
            ExecuteEvents::Execute(go, eventData, EventTriggerType::PointerExit);
            Forget(hovered, go);
        }
    }
    eventData.set_pointerEnter(target.get());
    if (target.IsNull()) return;  // destroyed by an exit handler
    // A root destroyed by an exit handler leaves the whole new chain to enter.
    for (const Handle<GameObject>& h : ChainUpTo(target.get(), root.get())) {
        GameObject* go = h.get();
        if (go == nullptr) continue;
        ExecuteEvents::Execute(go, eventData, EventTriggerType::PointerEnter);
        hovered.emplace_back(go);
    }
}

// The same object is handed out at each call, so a handler that keeps it sees it reset later. A
// new one is made only when the event system differs, as the data's event system is set at
// construction.
BaseEventData& BaseInputModule::GetBaseEventData() {
    EventSystem* system = eventSystem();
    if (!baseEventData_ || baseEventData_->eventSystem() != system)
        baseEventData_ = std::make_shared<BaseEventData>(system);
    baseEventData_->Reset();
    return *baseEventData_;
}

AxisEventData& BaseInputModule::GetAxisEventData(float x, float y, float moveDeadZone) {
    EventSystem* system = eventSystem();
    if (!axisEventData_ || axisEventData_->eventSystem() != system)
        axisEventData_ = std::make_shared<AxisEventData>(system);
    axisEventData_->Reset();
    axisEventData_->set_moveVector({x, y});
    // moveVector keeps the raw input even when the dead zone makes the direction None.
    axisEventData_->set_moveDir(DetermineMoveDirection(x, y, moveDeadZone));
    return *axisEventData_;
}

}  // namespace engine
