#pragma once
// Helpers shared by the layout components (engine/ui only).
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/ui/RectTransform.h"

namespace engine::detail {

// The object's active and enabled components that implement I, in
// component order.
template <typename I>
void ActiveParts(const GameObject* go, std::vector<I*>& out) {
    out.clear();
    for (Component* c : go->components())
        if (c->isActiveAndEnabled())
            if (auto* part = dynamic_cast<I*>(c)) out.push_back(part);
}

template <typename I>
bool HasActivePart(const GameObject* go) {
    for (Component* c : go->components())
        if (c->isActiveAndEnabled() && dynamic_cast<I*>(c)) return true;
    return false;
}

// A layout component works on a RectTransform: an object that has a plain
// Transform gets one when the component wakes.
inline RectTransform* RequireRectTransform(Component& c) {
    if (auto* rt = dynamic_cast<RectTransform*>(c.transform())) return rt;
    return c.gameObject()->AddComponent<RectTransform>();
}

}  // namespace engine::detail
