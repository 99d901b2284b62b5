/*
 * Picks one input module each frame and lets it process input, keeps the selected object, and
 * gathers raycast hits in front-to-back order. Enabled systems share a list in the runtime's
 * EventSystemModule; the front one is current and the others return early from Update. Enabling a
 * system puts it in that list and re-reads its input modules, which Update then ticks, chooses
 * among and runs. Selection changes go out through ExecuteEvents under a flag that refuses nested
 * changes.
 */
#include "engine/ui/events/EventSystem.h"

#include <algorithm>

#include "engine/core/FieldTable.h"
#include "engine/core/Runtime.h"
#include "engine/log/Debug.h"
#include "engine/render/Camera.h"
#include "engine/render/SortingLayer.h"
#include "engine/ui/events/BaseInputModule.h"
#include "engine/ui/events/BaseRaycaster.h"
#include "engine/ui/events/EventSystemModule.h"
#include "engine/ui/events/ExecuteEvents.h"

namespace engine {

// Above input (100) and rendering (300): it reads pointers and cameras.
VELOR_MODULE(EventSystemModule, 350);
VELOR_COMPONENT(EventSystem)

namespace {
std::vector<EventSystem*>& Systems() { return Runtime::Get().module<EventSystemModule>().systems; }
}  // namespace

// Gives null when there is no runtime, no module or no enabled system, so callers must check the
// result.
EventSystem* EventSystem::current() {
    Runtime* rt = Runtime::Current();
    if (rt == nullptr) return nullptr;
    auto* module = rt->findModule<EventSystemModule>();
    return module == nullptr || module->systems.empty() ? nullptr : module->systems.front();
}

void EventSystem::set_current(EventSystem* system) {
    auto& list = Systems();
    auto it = std::find(list.begin(), list.end(), system);
    // Rotating moves the one entry to the front and keeps the order of the rest: [A, B, C] with C
    // made current becomes [C, A, B].
    if (it != list.end()) std::rotate(list.begin(), it, it + 1);
}

void EventSystem::OnEnable() {
    auto& list = Systems();
    // The search keeps a system from being listed twice; a new one goes to the back, so it does
    // not displace the current one.
    if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
    UpdateModules();
}

void EventSystem::OnDisable() {
    if (BaseInputModule* module = currentModule_.get()) {
        // The module is deactivated while this system is still listed and still names it as its
        // current module; both links are cut afterwards.
        Runtime::Guard(module, [&] { module->DeactivateModule(); });
    }
    currentModule_ = nullptr;
    auto& list = Systems();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// The order of the components decides priority, since Update takes the first module that fits.
void EventSystem::UpdateModules() {
    modules_.clear();
    for (BaseInputModule* m : gameObject()->GetComponents<BaseInputModule>())
        if (m->isActiveAndEnabled()) modules_.emplace_back(m);
}

void EventSystem::ChangeEventModule(BaseInputModule* module) {
    if (currentModule_.get() == module) return;
    if (BaseInputModule* old = currentModule_.get()) Runtime::Guard(old, [&] { old->DeactivateModule(); });
    // Set between the two calls, so the new module already is the current one when its
    // ActivateModule runs. A null module just leaves the system without one.
    currentModule_ = module;
    if (module != nullptr) Runtime::Guard(module, [&] { module->ActivateModule(); });
}

void EventSystem::Update() {
    if (current() != this) return;
    // Modules may enable, disable or destroy one another: walk handles.
    const std::vector<Handle<BaseInputModule>> modules = modules_;
    // Every enabled module is ticked, not only the current one, so an idle module can notice input
    // before it is asked whether it should activate.
    for (const auto& h : modules)
        if (BaseInputModule* m = h.get(); m && m->isActiveAndEnabled()) Runtime::Guard(m, [&] { m->UpdateModule(); });

    BaseInputModule* chosen = nullptr;
    for (const auto& h : modules)
        if (BaseInputModule* m = h.get(); m && m->isActiveAndEnabled() && m->IsModuleSupported() &&
                                          m->ShouldActivateModule()) {
            chosen = m;
            break;
        }
    // No module asks to be active: keep the one there is, or take the first
    // supported one.
    if (chosen == nullptr) {
        BaseInputModule* kept = currentModule_.get();
        if (kept != nullptr && kept->isActiveAndEnabled()) chosen = kept;
    }
    if (chosen == nullptr)
        for (const auto& h : modules)
            if (BaseInputModule* m = h.get(); m && m->isActiveAndEnabled() && m->IsModuleSupported()) {
                chosen = m;
                break;
            }
    ChangeEventModule(chosen);
    // Read again from the handle rather than from `chosen`, because activation may have destroyed
    // the module or switched it.
    if (BaseInputModule* m = currentModule_.get()) Runtime::Guard(m, [&] { m->Process(); });
}

void EventSystem::SetSelectedGameObject(GameObject* go, BaseEventData* data) {
    // Tested before the comparison below, so a nested call is refused even when it names the
    // object already selected.
    if (selecting_) {
        Debug::LogError("Attempting to select " + DescribeObject(go) + " while already selecting an object.", this);
        return;
    }
    if (go == currentSelected_.get()) return;
    if (data == nullptr) {
        // The shared event data is made on first use and reused after a Reset.
        if (!selectionData_ || selectionData_->eventSystem() != this)
            selectionData_ = std::make_shared<BaseEventData>(this);
        selectionData_->Reset();
        data = selectionData_.get();
    }
    // Lowers the flag on every way out of the function, including an exception; a flag left up
    // would block all later selections.
    struct Selecting {
        bool& flag;
        explicit Selecting(bool& f) : flag(f) { flag = true; }
        ~Selecting() { flag = false; }
    } selecting(selecting_);
    // A deselect handler may destroy `go`. The handle then reads null, and the selection ends up
    // empty instead of dangling.
    Handle<GameObject> next(go);
    ExecuteEvents::Execute(currentSelected_.get(), *data, EventTriggerType::Deselect);
    // Changed between the two events: deselect handlers still see the old object as selected,
    // select handlers see the new one.
    currentSelected_ = next;
    ExecuteEvents::Execute(currentSelected_.get(), *data, EventTriggerType::Select);
}

bool EventSystem::IsPointerOverGameObject(int pointerId) const {
    BaseInputModule* module = currentModule_.get();
    return module != nullptr && module->IsPointerOverGameObject(pointerId);
}

void EventSystem::RaycastAll(const PointerEventData& eventData, std::vector<RaycastResult>& raycastResults) const {
    raycastResults.clear();
    // A raycaster may disable itself or another one while it casts.
    const std::vector<BaseRaycaster*> raycasters = BaseRaycaster::GetRaycasters();
    for (BaseRaycaster* r : raycasters) {
        Handle<BaseRaycaster> alive(r);
        if (alive.IsNull() || !r->isActiveAndEnabled()) continue;
        Runtime::Guard(r, [&] { r->Raycast(eventData, raycastResults); });
    }
    // The stable sort leaves hits that compare equal in the order the raycasters added them.
    std::stable_sort(raycastResults.begin(), raycastResults.end(), &EventSystem::RaycastComparer);
}

bool EventSystem::RaycastComparer(const RaycastResult& a, const RaycastResult& b) {
    BaseRaycaster* ma = a.module.get();
    BaseRaycaster* mb = b.module.get();
    // Hits of the same raycaster, or with a raycaster that is gone, skip the camera and priority
    // steps and are ordered by the hit's own values.
    if (ma != mb && ma != nullptr && mb != nullptr) {
        Camera* ca = ma->eventCamera();
        Camera* cb = mb->eventCamera();
        if ((ca == nullptr) != (cb == nullptr)) return ca == nullptr;  // overlay before every camera
        if (ca != nullptr && cb != nullptr && ca->depth() != cb->depth()) return ca->depth() > cb->depth();
        if (ma->sortOrderPriority() != mb->sortOrderPriority())
            return ma->sortOrderPriority() > mb->sortOrderPriority();
        if (ma->renderOrderPriority() != mb->renderOrderPriority())
            return ma->renderOrderPriority() > mb->renderOrderPriority();
    }
    if (a.sortingLayer != b.sortingLayer) {
        // Layer IDs only name a layer; the looked-up value gives its place. Different IDs with
        // equal values fall through to the next key.
        const int la = SortingLayer::GetLayerValueFromID(a.sortingLayer);
        const int lb = SortingLayer::GetLayerValueFromID(b.sortingLayer);
        if (la != lb) return la > lb;
    }
    if (a.sortingOrder != b.sortingOrder) return a.sortingOrder > b.sortingOrder;
    if (a.depth != b.depth) {
        // Depths are compared only under one root raycaster; otherwise a depth of 5 against 2 says
        // nothing here and distance decides.
        const bool sameRoot =
            ma == mb || (ma != nullptr && mb != nullptr && ma->rootRaycaster() == mb->rootRaycaster());
        if (sameRoot) return a.depth > b.depth;
    }
    if (a.distance != b.distance) return a.distance < b.distance;
    return a.index < b.index;
}

}  // namespace engine
