/*
 * Builds a small event system on one object and gives it rectangles to hit in place of a canvas.
 * Pointer input reaches the raycaster, which reports the active rectangles of its group, and the
 * handlers then write their calls to the Journal. The Journal outlives a single test, so it is
 * cleared both before and after.
 */
#include "EventTestSupport.h"

#include "engine/core/FieldTable.h"
#include "engine/core/Transform.h"

namespace engine {

VELOR_COMPONENT(HitRect)
VELOR_COMPONENT(HitRectRaycaster)

void HitRectRaycaster::Raycast(const PointerEventData& eventData, std::vector<RaycastResult>& results) {
    ++raycasts;
    for (HitRect* hit : GameObject::FindObjectsOfType<HitRect>()) {
        if (!hit->isActiveAndEnabled() || hit->group != group || !hit->rect.Contains(eventData.position())) continue;
        RaycastResult r;
        r.gameObject = hit->gameObject();
        r.module = this;
        r.depth = hit->depth;
        // Counts results already in the list too, so the index stays unique when several
        // raycasters fill it.
        r.index = static_cast<float>(results.size());
        r.screenPosition = eventData.position();
        results.push_back(r);
    }
}

void Logging::Log(EventTriggerType kind, BaseEventData& data) {
    Journal::Add(gameObject()->name() + "." + std::string(EventMethodName(kind)));
    if (also) also(kind, data);
}

void EventSystemTest::SetUp() {
    RuntimeTest::SetUp();
    Journal::Clear();
    systemObject = GameObject::Create("EventSystem");
    system = systemObject->AddComponent<EventSystem>();
    module = systemObject->AddComponent<StandaloneInputModule>();
    raycaster = systemObject->AddComponent<HitRectRaycaster>();
    Step();
}

void EventSystemTest::TearDown() {
    Journal::Clear();
    RuntimeTest::TearDown();
}

GameObject* EventSystemTest::Box(const std::string& name, Rect rect, GameObject* parent, int depth) {
    GameObject* go = GameObject::Create(name);
    int level = 0;
    if (parent != nullptr) {
        go->transform()->SetParent(parent->transform());
        level = parent->GetComponent<HitRect>() ? parent->GetComponent<HitRect>()->depth + 1 : 0;
    }
    auto* hit = go->AddComponent<HitRect>();
    hit->rect = rect;
    // A negative depth means the nesting level: a box inside one of depth 0 gets 1.
    hit->depth = depth >= 0 ? depth : level;
    return go;
}

}  // namespace engine
