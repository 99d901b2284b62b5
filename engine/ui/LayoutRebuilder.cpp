/*
 * Collects the layouts that changed in a queue on the UIModule and rebuilds them together.
 * MarkLayoutForRebuild climbs from a changed rect to the root of its layout and queues that root
 * once; RebuildMarked takes the queue, orders it by depth and runs Rebuild on the roots still
 * alive. ForceRebuildLayoutImmediate runs Rebuild at once and leaves the queue alone. Both go
 * through Rebuilding, whose flag on the UIModule turns MarkLayoutForRebuild into a no-op
 * meanwhile.
 */
#include "engine/ui/LayoutRebuilder.h"

#include <algorithm>
#include <vector>

#include "engine/core/Runtime.h"
#include "engine/ui/LayoutInterfaces.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIModule.h"
#include "engine/ui/detail/LayoutParts.h"

namespace engine {

namespace {

// Null answers false, which is what ends the climb in MarkLayoutForRebuild when a parent is
// missing.
bool HasLayoutGroup(const RectTransform* rect) {
    return rect && detail::HasActivePart<ILayoutGroup>(rect->gameObject());
}

int Depth(const Transform* t) {
    int depth = 0;
    for (const Transform* p = t->parent(); p; p = p->parent()) ++depth;
    return depth;
}

// Handles, not pointers: a component's handler may destroy things while the
// layout runs.
template <typename I>
std::vector<Handle<Component>> PartsOf(const RectTransform* rect) {
    std::vector<I*> parts;
    detail::ActiveParts(rect->gameObject(), parts);
    std::vector<Handle<Component>> out;
    out.reserve(parts.size());
    // The layout interfaces do not derive from Component, so this casts across to the other base
    // of the same object.
    for (I* p : parts) out.emplace_back(dynamic_cast<Component*>(p));
    return out;
}

enum class Which { All, SelfControllers, Others };

template <typename I, typename F>
void Each(const std::vector<Handle<Component>>& parts, F&& call, Which which) {
    for (const auto& h : parts) {
        Component* c = h.get();
        // Tested per call, not once up front: an earlier part's call may have destroyed this one.
        if (!c) continue;
        const bool self = dynamic_cast<ILayoutSelfController*>(c) != nullptr;
        if (which != Which::All && self != (which == Which::SelfControllers)) continue;
        Runtime::Guard(c, [&] { call(*dynamic_cast<I*>(c)); });
    }
}

// Sizes bottom-up: an element's sizes may depend on its children's. A
// subtree whose top has no element and no group is its own layout.
template <typename F>
void CalculateInputs(RectTransform* rect, F& calculate) {
    if (!rect) return;
    // Gathered before the children run but called after them, so an element that a child's call
    // adds here waits for the next pass.
    const auto elements = PartsOf<ILayoutElement>(rect);
    if (elements.empty() && !HasLayoutGroup(rect)) return;
    Handle<RectTransform> self(rect);
    // The handle is tested before rect is touched, and the size is read again each round, because
    // a child's call may change the list.
    for (std::size_t i = 0; self && i < rect->children().size(); ++i)
        CalculateInputs(dynamic_cast<RectTransform*>(rect->children()[i]), calculate);
    Each<ILayoutElement>(elements, calculate, Which::All);
}

// Placement top-down: children are laid out in the rect their parent set.
// An object's self controllers size it before its groups place its children.
template <typename F>
void Control(RectTransform* rect, F& control) {
    if (!rect) return;
    const auto controllers = PartsOf<ILayoutController>(rect);
    // An object without a controller ends the descent, so controllers further down need a root of
    // their own.
    if (controllers.empty()) return;
    Each<ILayoutController>(controllers, control, Which::SelfControllers);
    Each<ILayoutController>(controllers, control, Which::Others);
    Handle<RectTransform> self(rect);
    for (std::size_t i = 0; self && i < rect->children().size(); ++i)
        Control(dynamic_cast<RectTransform*>(rect->children()[i]), control);
}

void Rebuild(RectTransform* root) {
    auto horizontalInput = [](ILayoutElement& e) { e.CalculateLayoutInputHorizontal(); };
    auto horizontal = [](ILayoutController& c) { c.SetLayoutHorizontal(); };
    auto verticalInput = [](ILayoutElement& e) { e.CalculateLayoutInputVertical(); };
    auto vertical = [](ILayoutController& c) { c.SetLayoutVertical(); };
    // Any of the passes can destroy the root. The vertical sizes are read only after the
    // horizontal placement, since they may depend on the widths it set.
    Handle<RectTransform> alive(root);
    CalculateInputs(root, horizontalInput);
    if (alive) Control(root, horizontal);
    if (alive) CalculateInputs(root, verticalInput);
    if (alive) Control(root, vertical);
}

// Runs `body` with marks dropped, also when it is nested or throws.
template <typename F>
void Rebuilding(UIModule& ui, F&& body) {
    struct Scope {
        UIModule& ui;
        bool was;
        // Puts back the earlier value, not false: a forced rebuild called from inside
        // RebuildMarked must leave marks dropped for the outer one.
        ~Scope() { ui.rebuildingLayout = was; }
    } scope{ui, ui.rebuildingLayout};
    ui.rebuildingLayout = true;
    body();
}

}  // namespace

void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform* layoutRoot) {
    UIModule* ui = UIModule::Find();
    if (!layoutRoot || !ui) return;
    Rebuilding(*ui, [&] { Rebuild(layoutRoot); });
}

void LayoutRebuilder::MarkLayoutForRebuild(RectTransform* rect) {
    UIModule* ui = UIModule::Find();
    if (!rect || !ui || ui->rebuildingLayout || rect->gameObject()->destroying()) return;
    RectTransform* root = rect;
    while (HasLayoutGroup(root->parentRectTransform())) root = root->parentRectTransform();
    // If the climb moved, the root has a group by construction; if not, the rect needs a
    // controller of its own or there is nothing to rebuild.
    if (root == rect && !detail::HasActivePart<ILayoutController>(rect->gameObject())) return;
    for (const auto& h : ui->layoutQueue)
        if (h.get() == root) return;
    ui->layoutQueue.emplace_back(root);
}

void LayoutRebuilder::RebuildMarked() {
    UIModule* ui = UIModule::Find();
    if (!ui || ui->layoutQueue.empty()) return;
    std::vector<Handle<RectTransform>> queue;
    // The swap leaves the module's queue empty and the loop below on a list that no handler can
    // reach.
    queue.swap(ui->layoutQueue);
    // Must come before Depth, which would follow a null pointer.
    std::erase_if(queue, [](const Handle<RectTransform>& h) { return h.IsNull(); });
    std::vector<std::pair<int, Handle<RectTransform>>> roots;
    roots.reserve(queue.size());
    for (const auto& h : queue) roots.emplace_back(Depth(h.get()), h);
    // A shallower root may resize a deeper one, so it goes first; roots of equal depth keep the
    // order they were marked in.
    std::stable_sort(roots.begin(), roots.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Rebuilding(*ui, [&] {
        for (const auto& [depth, h] : roots)
            if (RectTransform* r = h.get()) Rebuild(r);
    });
}

}  // namespace engine
