/*
 * Answers an object's min, preferred and flexible sizes by polling its layout elements. The named
 * getters each pass one element getter to GetLayoutProperty with a default of 0, and the axis
 * versions choose between them, taking any axis but 0 as vertical.
 */
#include "engine/ui/LayoutUtility.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "engine/ui/LayoutInterfaces.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/detail/LayoutParts.h"

namespace engine {

float LayoutUtility::GetLayoutProperty(const RectTransform* rect,
                                       const std::function<float(const ILayoutElement&)>& property, float defaultValue,
                                       const ILayoutElement** source) {
    if (source) *source = nullptr;
    // A null rect gives 0 even when defaultValue is something else.
    if (!rect) return 0;
    std::vector<ILayoutElement*> elements;
    detail::ActiveParts(rect->gameObject(), elements);
    float value = defaultValue;
    int priority = INT_MIN;
    for (const ILayoutElement* e : elements) {
        const int p = e->layoutPriority();
        if (p < priority) continue;
        const float v = property(*e);
        // Skipped before priority is raised, so a silent element does not shut out those of lower
        // priority.
        if (v < 0) continue;  // no opinion
        // With 50 at priority 0, then -1 and 30 at priority 1, the result is 30: the higher
        // priority wins though its value is smaller. On a full tie the earlier element stays the
        // source.
        if (p > priority || v > value) {
            value = v;
            priority = p;
            if (source) *source = e;
        }
    }
    return value;
}

float LayoutUtility::GetMinWidth(const RectTransform* rect) {
    return GetLayoutProperty(rect, [](const ILayoutElement& e) { return e.minWidth(); }, 0);
}
float LayoutUtility::GetPreferredWidth(const RectTransform* rect) {
    // The two sizes may come from different elements, so a min of 80 with a preferred of 50 gives
    // 80.
    return std::max(GetMinWidth(rect),
                    GetLayoutProperty(rect, [](const ILayoutElement& e) { return e.preferredWidth(); }, 0));
}
float LayoutUtility::GetFlexibleWidth(const RectTransform* rect) {
    return GetLayoutProperty(rect, [](const ILayoutElement& e) { return e.flexibleWidth(); }, 0);
}
float LayoutUtility::GetMinHeight(const RectTransform* rect) {
    return GetLayoutProperty(rect, [](const ILayoutElement& e) { return e.minHeight(); }, 0);
}
float LayoutUtility::GetPreferredHeight(const RectTransform* rect) {
    return std::max(GetMinHeight(rect),
                    GetLayoutProperty(rect, [](const ILayoutElement& e) { return e.preferredHeight(); }, 0));
}
float LayoutUtility::GetFlexibleHeight(const RectTransform* rect) {
    return GetLayoutProperty(rect, [](const ILayoutElement& e) { return e.flexibleHeight(); }, 0);
}

float LayoutUtility::GetMinSize(const RectTransform* rect, int axis) {
    return axis == 0 ? GetMinWidth(rect) : GetMinHeight(rect);
}
float LayoutUtility::GetPreferredSize(const RectTransform* rect, int axis) {
    return axis == 0 ? GetPreferredWidth(rect) : GetPreferredHeight(rect);
}
float LayoutUtility::GetFlexibleSize(const RectTransform* rect, int axis) {
    return axis == 0 ? GetFlexibleWidth(rect) : GetFlexibleHeight(rect);
}

}  // namespace engine
