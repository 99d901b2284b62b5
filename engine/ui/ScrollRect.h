#pragma once
// A scrolling view: drags and the wheel move `content` inside `viewport`
// (its own rect when none), with inertia after a release and edges that
// stop the content (Clamped), pull it back (Elastic) or let it go
// (Unrestricted).
//
// Geometry: the content's bounds are its rect's corners in the viewport's
// local space (layouts marked for rebuild are rebuilt first). Content
// smaller than the view on an axis counts as the view's size there, placed
// around the content's pivot, so it rests where its pivot puts it. The
// content moves through its anchoredPosition (SetContentAnchoredPosition),
// so it should be a child of the viewport without a scale of its own.
//
// Dragging (left button or a finger): the content follows the pointer,
// measured in the viewport's local space from where the drag began; beyond
// an edge, Elastic gives way by (1 - 1 / (|over| * 0.55 / viewSize + 1)) *
// viewSize and Clamped stops at the edge.
//
// The step (LateUpdate, on unscaled time, so a paused game still scrolls):
// - while dragging with inertia, velocity follows the content's movement per
//   second: velocity = lerp(velocity, moved / dt, dt * 10);
// - after the release, Elastic content past an edge returns to it with a
//   critically damped spring over `elasticity` seconds (three times that
//   right after a wheel step); inside the edges velocity decays by
//   pow(decelerationRate, dt) per step and stops below 1 unit/s; without
//   inertia it stops at once;
// - Clamped content is kept inside the edges, and stops on an axis where it
//   meets one;
// - onValueChanged(normalizedPosition) is raised when the content moved or
//   the bounds changed.
// Subclasses may override LateUpdate, call this one and then read velocity.
//
// The wheel: a step of scrollDelta moves the content by scrollDelta *
// scrollSensitivity, y negated, so a wheel turned up (y > 0) brings what lies
// above into view. A view that scrolls on one axis only takes the larger
// wheel axis for it.
//
// Normalized positions run 0..1 per axis: 0 shows the left / bottom edge of
// the content, 1 the right / top.
//
// Scrollbars (horizontalScrollbar, verticalScrollbar) show the position two
// ways: whenever the step sees the content move or the bounds change, a
// bar's size becomes the view's share of the content (less any elastic
// overshoot, clamped 0..1) and its value the normalized position on its
// axis; a bar's own value change (a drag, a page, a key) sets the
// normalized position. The scroll rect's writes to its bars do not come
// back to it. Visibility, per bar:
// - Permanent: the bar is left as it is;
// - AutoHide: the bar's object is active only while the content is larger
//   than the view on the bar's axis;
// - AutoHideAndExpandViewport: as AutoHide, and the viewport (a child of
//   the scroll rect) is stretched over the scroll rect's rect on the other
//   axis but for the space of the shown bar: a vertical bar's width plus
//   verticalScrollbarSpacing at the right, a horizontal bar's height plus
//   horizontalScrollbarSpacing at the bottom. A bar shown narrows the view
//   and may make the other one needed; the step settles both.
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/EnumNames.h"
#include "engine/core/Object.h"
#include "engine/math/Vector2.h"
#include "engine/ui/events/EventInterfaces.h"
#include "engine/ui/events/UIEvent.h"

namespace engine {

class RectTransform;
class Scrollbar;

class ScrollRect : public Behaviour,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
public:
    static constexpr std::string_view kTypeName = "ScrollRect";

    enum class MovementType { Unrestricted = 0, Elastic = 1, Clamped = 2 };
    friend VELOR_ENUM_NAMES(MovementType, "ScrollRect.MovementType", {"Unrestricted", MovementType::Unrestricted},
                            {"Elastic", MovementType::Elastic}, {"Clamped", MovementType::Clamped})
    enum class ScrollbarVisibility { Permanent = 0, AutoHide = 1, AutoHideAndExpandViewport = 2 };
    friend VELOR_ENUM_NAMES(ScrollbarVisibility, "ScrollRect.ScrollbarVisibility",
                            {"Permanent", ScrollbarVisibility::Permanent}, {"AutoHide", ScrollbarVisibility::AutoHide},
                            {"AutoHideAndExpandViewport", ScrollbarVisibility::AutoHideAndExpandViewport})

    RectTransform* content() const { return content_.get(); }
    void set_content(RectTransform* v);
    RectTransform* viewport() const { return viewport_.get(); }
    void set_viewport(RectTransform* v);
    // The viewport, or this object's own rect.
    RectTransform* viewRect() const;

    bool horizontal() const { return horizontal_; }
    void set_horizontal(bool v) { horizontal_ = v; }
    bool vertical() const { return vertical_; }
    void set_vertical(bool v) { vertical_ = v; }
    MovementType movementType() const { return movementType_; }
    void set_movementType(MovementType v) { movementType_ = v; }
    float elasticity() const { return elasticity_; }
    void set_elasticity(float v) { elasticity_ = v; }
    bool inertia() const { return inertia_; }
    void set_inertia(bool v) { inertia_ = v; }
    float decelerationRate() const { return decelerationRate_; }
    void set_decelerationRate(float v) { decelerationRate_ = v; }
    float scrollSensitivity() const { return scrollSensitivity_; }
    void set_scrollSensitivity(float v) { scrollSensitivity_ = v; }

    // Units per second of the content, in its parent's space.
    Vector2 velocity() const { return velocity_; }
    void set_velocity(Vector2 v) { velocity_ = v; }

    Vector2 normalizedPosition() const { return {horizontalNormalizedPosition(), verticalNormalizedPosition()}; }
    void set_normalizedPosition(Vector2 v);
    // Content no wider than the view reads 0, or 1 when it sits left of the
    // view's left edge.
    float horizontalNormalizedPosition() const { return NormalizedPosition(0); }
    void set_horizontalNormalizedPosition(float v) { SetNormalizedPosition(v, 0); }
    float verticalNormalizedPosition() const { return NormalizedPosition(1); }
    void set_verticalNormalizedPosition(float v) { SetNormalizedPosition(v, 1); }

    Scrollbar* horizontalScrollbar() const { return horizontalScrollbar_.get(); }
    void set_horizontalScrollbar(Scrollbar* v) { SetScrollbar(0, v); }
    Scrollbar* verticalScrollbar() const { return verticalScrollbar_.get(); }
    void set_verticalScrollbar(Scrollbar* v) { SetScrollbar(1, v); }
    ScrollbarVisibility horizontalScrollbarVisibility() const { return horizontalScrollbarVisibility_; }
    void set_horizontalScrollbarVisibility(ScrollbarVisibility v) { SetVisibility(0, v); }
    ScrollbarVisibility verticalScrollbarVisibility() const { return verticalScrollbarVisibility_; }
    void set_verticalScrollbarVisibility(ScrollbarVisibility v) { SetVisibility(1, v); }
    float horizontalScrollbarSpacing() const { return horizontalScrollbarSpacing_; }
    void set_horizontalScrollbarSpacing(float v) { horizontalScrollbarSpacing_ = v; }
    float verticalScrollbarSpacing() const { return verticalScrollbarSpacing_; }
    void set_verticalScrollbarSpacing(float v) { verticalScrollbarSpacing_ = v; }

    UIEvent<Vector2> onValueChanged;

    // Stops the glide (the velocity); the elastic return still runs.
    void StopMovement() { velocity_ = {}; }

    // The handlers; other components may call them with their own pointer
    // data to pass drags on (an item that handles the press itself).
    void OnInitializePotentialDrag(PointerEventData& eventData) override;
    void OnBeginDrag(PointerEventData& eventData) override;
    void OnDrag(PointerEventData& eventData) override;
    void OnEndDrag(PointerEventData& eventData) override;
    void OnScroll(PointerEventData& eventData) override;

    bool dragging() const { return dragging_; }

    void LateUpdate() override;
    void OnEnable() override;
    void OnDisable() override;

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        f.Add("content", &ScrollRect::content_, &ScrollRect::set_content, &ScrollRect::content);
        f.Add("viewport", &ScrollRect::viewport_, &ScrollRect::set_viewport, &ScrollRect::viewport);
        f.Add("horizontal", &ScrollRect::horizontal_, &ScrollRect::set_horizontal);
        f.Add("vertical", &ScrollRect::vertical_, &ScrollRect::set_vertical);
        f.Add("movementType", &ScrollRect::movementType_, &ScrollRect::set_movementType);
        f.Add("elasticity", &ScrollRect::elasticity_, &ScrollRect::set_elasticity);
        f.Add("inertia", &ScrollRect::inertia_, &ScrollRect::set_inertia);
        f.Add("decelerationRate", &ScrollRect::decelerationRate_, &ScrollRect::set_decelerationRate);
        f.Add("scrollSensitivity", &ScrollRect::scrollSensitivity_, &ScrollRect::set_scrollSensitivity);
        f.Add("horizontalScrollbar", &ScrollRect::horizontalScrollbar_, &ScrollRect::set_horizontalScrollbar,
              &ScrollRect::horizontalScrollbar);
        f.Add("verticalScrollbar", &ScrollRect::verticalScrollbar_, &ScrollRect::set_verticalScrollbar,
              &ScrollRect::verticalScrollbar);
        f.Add("horizontalScrollbarVisibility", &ScrollRect::horizontalScrollbarVisibility_,
              &ScrollRect::set_horizontalScrollbarVisibility);
        f.Add("verticalScrollbarVisibility", &ScrollRect::verticalScrollbarVisibility_,
              &ScrollRect::set_verticalScrollbarVisibility);
        f.Add("horizontalScrollbarSpacing", &ScrollRect::horizontalScrollbarSpacing_,
              &ScrollRect::set_horizontalScrollbarSpacing);
        f.Add("verticalScrollbarSpacing", &ScrollRect::verticalScrollbarSpacing_,
              &ScrollRect::set_verticalScrollbarSpacing);
        f.Add("onValueChanged", &ScrollRect::onValueChanged);
    }

protected:
    // Every move of the content goes through here.
    virtual void SetContentAnchoredPosition(Vector2 position);
    // Whether the rect scrolls: enabled, active and with a content.
    bool IsActive() const;

private:
    struct Box {
        Vector2 min, max;
        Vector2 size() const { return max - min; }
        bool operator==(const Box&) const = default;
    };

    void UpdateBounds();
    Box ContentBounds() const;
    Box ViewBounds() const;
    Box AdjustedContentBounds(const Box& view) const;
    float NormalizedPosition(int axis) const;
    // How far the content, moved by `delta`, must go back to sit within the
    // edges (zero for Unrestricted).
    Vector2 CalculateOffset(Vector2 delta) const;
    void SetNormalizedPosition(float value, int axis);
    void UpdatePrevData();
    static void EnsureLayoutHasRebuilt();
    static float RubberDelta(float overStretching, float viewSize);
    // axis 0: the horizontal bar, 1: the vertical one.
    Scrollbar* BarOf(int axis) const;
    ScrollbarVisibility VisibilityOf(int axis) const {
        return axis == 0 ? horizontalScrollbarVisibility_ : verticalScrollbarVisibility_;
    }
    void SetScrollbar(int axis, Scrollbar* bar);
    void SetVisibility(int axis, ScrollbarVisibility v);
    void ListenToBars();
    void StopListening();
    void OnScrollbarValue(int axis, float value);
    // Shows or hides the AutoHide bars and fits the expanding viewport.
    void UpdateScrollbarVisibility();
    // The bars' size and value from the bounds.
    void UpdateScrollbars();

    Handle<RectTransform> content_;
    Handle<RectTransform> viewport_;
    bool horizontal_ = true;
    bool vertical_ = true;
    MovementType movementType_ = MovementType::Elastic;
    float elasticity_ = 0.1f;
    bool inertia_ = true;
    float decelerationRate_ = 0.135f;
    float scrollSensitivity_ = 1.0f;
    Handle<Scrollbar> horizontalScrollbar_;
    Handle<Scrollbar> verticalScrollbar_;
    ScrollbarVisibility horizontalScrollbarVisibility_ = ScrollbarVisibility::Permanent;
    ScrollbarVisibility verticalScrollbarVisibility_ = ScrollbarVisibility::Permanent;
    float horizontalScrollbarSpacing_ = 0.0f;
    float verticalScrollbarSpacing_ = 0.0f;

    // The bars listened to (cleared by OnDisable) and their tokens.
    Handle<Scrollbar> listened_[2];
    EventToken listenTokens_[2]{};
    bool updatingBars_ = false;
    Vector2 velocity_;
    bool dragging_ = false;
    bool scrolling_ = false;
    Vector2 pointerStartLocalCursor_;
    Vector2 contentStartPosition_;
    Box viewBounds_, contentBounds_;
    Box prevViewBounds_, prevContentBounds_;
    Vector2 prevPosition_;
};

}  // namespace engine
