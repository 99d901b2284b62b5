#pragma once
// The layout sizes of a RectTransform, gathered from its ILayoutElements.
//
// Each size is read from the object's active and enabled ILayoutElement
// components: the highest layoutPriority that has a value (>= 0) answers,
// the largest value among equal priorities; 0 when none has one. A
// preferred size is never below the min size. Axis 0 is horizontal, 1
// vertical.
#include <functional>

namespace engine {

class ILayoutElement;
class RectTransform;

class LayoutUtility {
public:
    static float GetMinSize(const RectTransform* rect, int axis);
    static float GetPreferredSize(const RectTransform* rect, int axis);
    static float GetFlexibleSize(const RectTransform* rect, int axis);
    static float GetMinWidth(const RectTransform* rect);
    static float GetPreferredWidth(const RectTransform* rect);
    static float GetFlexibleWidth(const RectTransform* rect);
    static float GetMinHeight(const RectTransform* rect);
    static float GetPreferredHeight(const RectTransform* rect);
    static float GetFlexibleHeight(const RectTransform* rect);

    // The rule above for any property; `source` is the element that
    // answered (null: the default did).
    static float GetLayoutProperty(const RectTransform* rect,
                                   const std::function<float(const ILayoutElement&)>& property, float defaultValue,
                                   const ILayoutElement** source = nullptr);
};

}  // namespace engine
