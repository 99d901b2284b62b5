#pragma once
// Rebuilds of the layout: the controllers of a tree set its RectTransforms
// from the sizes its elements ask for (engine/ui/LayoutInterfaces.h).
//
// Changes mark the layout they concern (a child added, removed, moved or
// (de)activated, a size or a property of a layout component changed); the
// marked layouts are rebuilt once a frame, in the UI step before any camera
// draws and before the canvases rebuild. A rebuild runs, over its root's
// subtree: CalculateLayoutInputHorizontal bottom-up, SetLayoutHorizontal
// top-down (self controllers of an object before its groups), then the
// same for vertical. Only active and enabled components take part, and a
// subtree without layout components is not entered.
namespace engine {

class RectTransform;

class LayoutRebuilder {
public:
    // Rebuilds the layout of `layoutRoot` and its subtree now.
    static void ForceRebuildLayoutImmediate(RectTransform* layoutRoot);
    // Marks the layout `rect` belongs to for the next rebuild: the top of
    // the unbroken chain of layout groups above it, or `rect` itself when it
    // has a layout controller of its own; nothing when no layout concerns
    // it. Marks made while a layout rebuilds are dropped: that rebuild sets
    // what they would.
    static void MarkLayoutForRebuild(RectTransform* rect);

    // The UI step's rebuild of the marked layouts, roots nearest the top first.
    static void RebuildMarked();
};

}  // namespace engine
