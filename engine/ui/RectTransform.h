#pragma once
// The transform of UI objects: a rectangle placed in its parent's rectangle
// by anchors, a pivot, a size delta and an anchored position.
//
// In the parent's local space (x right, y up), with P the parent's rect (an
// empty rect at the origin for a root, or under a parent that is no
// RectTransform):
//   anchor corners  aMin = P.min + anchorMin * P.size,  aMax = P.min + anchorMax * P.size
//   size            (aMax - aMin) + sizeDelta
//   localPosition   lerp(aMin, aMax, pivot) + anchoredPosition   (x and y; z is free)
//   rect            (-pivot * size, size): the object's own rectangle around its pivot
// So a root has a rect of sizeDelta around its pivot.
//
// What a caller may rely on:
// - Placement is eager: a change of the fields, of the parent's rect or of
//   the parent updates rect and localPosition at once, down the subtree.
//   Every read (rect, corners, localPosition, position, TransformPoint, the
//   world matrices) is current, and Transform's reads cost what they cost
//   for any other object.
// - anchoredPosition is kept as set: a parent's resize moves the children
//   that its anchors tie to it. Writing the position through Transform
//   (localPosition, position, Translate, SetParent keeping the world pose)
//   sets anchoredPosition to match. SetParent(p, false) and Instantiate under
//   a parent keep anchoredPosition, anchors, pivot and sizeDelta.
// - Setting anchors or the pivot keeps anchoredPosition and sizeDelta.
// - Each change that alters the rect or the place in the parent calls
//   OnRectTransformDimensionsChange once on the object's awake components,
//   after the subtree below is placed. A change of size, and the object's
//   activation, also mark the layout it is in for a rebuild.
//
// Adding a RectTransform to an object replaces its Transform in place
// (GameObject::AddComponent); GameObject::CreateWithTransform<RectTransform>
// makes a UI object without that step.
#include <string_view>

#include "engine/core/EnumNames.h"
#include "engine/core/Transform.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace engine {

class RectTransform : public Transform {
public:
    static constexpr std::string_view kTypeName = "RectTransform";

    enum class Axis { Horizontal = 0, Vertical = 1 };
    enum class Edge { Left = 0, Right = 1, Top = 2, Bottom = 3 };
    friend VELOR_ENUM_NAMES(Axis, "RectTransform.Axis", {"Horizontal", Axis::Horizontal}, {"Vertical", Axis::Vertical})
    friend VELOR_ENUM_NAMES(Edge, "RectTransform.Edge", {"Left", Edge::Left}, {"Right", Edge::Right},
                            {"Top", Edge::Top}, {"Bottom", Edge::Bottom})

    RectTransform();

    const Vector2& anchorMin() const { return anchorMin_; }
    void set_anchorMin(const Vector2& v);
    const Vector2& anchorMax() const { return anchorMax_; }
    void set_anchorMax(const Vector2& v);
    const Vector2& pivot() const { return pivot_; }
    void set_pivot(const Vector2& v);
    const Vector2& sizeDelta() const { return sizeDelta_; }
    void set_sizeDelta(const Vector2& v);
    const Vector2& anchoredPosition() const { return anchoredPosition_; }
    void set_anchoredPosition(const Vector2& v);
    Vector3 anchoredPosition3D() const { return {anchoredPosition_.x, anchoredPosition_.y, localPosition().z}; }
    void set_anchoredPosition3D(const Vector3& v);
    // The lower-left and upper-right corners of the rect relative to the
    // anchor corners; setting one keeps the other in place.
    Vector2 offsetMin() const;
    void set_offsetMin(const Vector2& v);
    Vector2 offsetMax() const;
    void set_offsetMax(const Vector2& v);

    // The rectangle in local space, relative to the pivot.
    const Rect& rect() const { return rect_; }
    // The rect's corners at z 0: bottom-left, top-left, top-right,
    // bottom-right; local, or through the world matrix.
    void GetLocalCorners(Vector3 (&corners)[4]) const;
    void GetWorldCorners(Vector3 (&corners)[4]) const;

    // Sets sizeDelta so the rect is `size` long on the axis with the anchors
    // as they are.
    void SetSizeWithCurrentAnchors(Axis axis, float size);
    // Anchors the rect to one edge of the parent, `inset` from it, `size`
    // long across it; the other axis is left alone.
    void SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size);
    // Sets the anchors, the anchored position and sizeDelta at once: one
    // placement and at most one notification (layout groups place their
    // children with it).
    void SetAnchorsAndPlacement(const Vector2& anchorMin, const Vector2& anchorMax, const Vector2& anchoredPosition,
                                const Vector2& sizeDelta);
    // Recomputes the placement of this subtree (it is never stale; this is
    // for callers that want to be sure) and notifies every object in it.
    void ForceUpdateRectTransforms();

    // The parent when it is a RectTransform, else null.
    RectTransform* parentRectTransform() const { return parentRect_; }

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        f.Add("anchorMin", &RectTransform::anchorMin_, &RectTransform::set_anchorMin);
        f.Add("anchorMax", &RectTransform::anchorMax_, &RectTransform::set_anchorMax);
        f.Add("anchoredPosition", &RectTransform::anchoredPosition_, &RectTransform::set_anchoredPosition);
        f.Add("sizeDelta", &RectTransform::sizeDelta_, &RectTransform::set_sizeDelta);
        f.Add("pivot", &RectTransform::pivot_, &RectTransform::set_pivot);
    }

    void CopyFrom(const Component& original) override;
    // An object (de)activated, or its rect resized, changes the layout it
    // is in (engine/ui/LayoutRebuilder.h).
    void OnEnable() override;
    void OnDisable() override;

protected:
    void OnLocalPositionWritten() override;
    void OnAttached() override;
    void OnTookOver() override;

private:
    // Recomputes rect and local position from the fields and the parent's
    // rect; places the children when the rect changed (all of them with
    // `force`) and notifies the object when anything changed (always with
    // `force`).
    void Place(bool force = false);
    Rect ParentRect() const;
    // The point of the parent rect that anchoredPosition is measured from.
    Vector2 AnchorReference() const;

    Vector2 anchorMin_{0.5f, 0.5f};
    Vector2 anchorMax_{0.5f, 0.5f};
    Vector2 anchoredPosition_{0, 0};
    Vector2 sizeDelta_{100, 100};
    Vector2 pivot_{0.5f, 0.5f};
    Rect rect_{-50, -50, 100, 100};
    RectTransform* parentRect_ = nullptr;
};

}  // namespace engine
