#pragma once
// The interfaces the layout system talks to. A component takes part in
// layout by deriving from them beside its component base:
//
//   class Image : public Graphic, public ILayoutElement { ... };
//
// The layout system finds them among an object's components (a dynamic
// cast), so they need no registration.
//
// Rebuild order (LayoutRebuilder): CalculateLayoutInputHorizontal on the
// elements bottom-up, SetLayoutHorizontal on the controllers top-down, then
// the same for vertical. So an element's horizontal sizes may depend on its
// children's, and its vertical sizes on its own width (text wrapping).
namespace engine {

// Sizes an object asks of the layout group it is in. A negative size
// (-1) means "no opinion": another element of the same object, or the
// default, answers.
class ILayoutElement {
public:
    virtual ~ILayoutElement() = default;
    // Called before the sizes of that axis are read, children first.
    virtual void CalculateLayoutInputHorizontal() = 0;
    virtual void CalculateLayoutInputVertical() = 0;
    virtual float minWidth() const = 0;
    virtual float preferredWidth() const = 0;
    virtual float flexibleWidth() const = 0;
    virtual float minHeight() const = 0;
    virtual float preferredHeight() const = 0;
    virtual float flexibleHeight() const = 0;
    // Among several elements of one object, the highest priority with an
    // opinion on a size answers it (LayoutUtility).
    virtual int layoutPriority() const = 0;
};

// Sets RectTransforms' sizes and places: its own (a self controller) or
// its children's (a group). Parents before children.
class ILayoutController {
public:
    virtual ~ILayoutController() = default;
    virtual void SetLayoutHorizontal() = 0;
    virtual void SetLayoutVertical() = 0;
};

// Lays out the children of its object.
class ILayoutGroup : public ILayoutController {};

// Sizes its own object (ContentSizeFitter).
class ILayoutSelfController : public ILayoutController {};

// An object whose ignoreLayout is true is left out by its parent's group.
class ILayoutIgnorer {
public:
    virtual ~ILayoutIgnorer() = default;
    virtual bool ignoreLayout() const = 0;
};

}  // namespace engine
