#pragma once
// A Selectable bar whose handle shows a value (0..1) and a size (the
// handle's share of the track, 0..1). The track is the handle's parent rect.
//
// What a caller may rely on:
// - value is clamped to 0..1 and, with numberOfSteps > 1, snapped to that
//   many steps; a change calls onValueChanged(value) once.
// - Dragging the handle moves it with the pointer, keeping where it was
//   grabbed. A left press on the track beside the handle pages the value
//   toward the pointer by size (or one step), and keeps paging while the
//   button is held (after 0.5 s, every 0.1 s of unscaled time) until the
//   handle is under the pointer.
// - Move events along the bar's axis step the value by 1 / numberOfSteps
//   (0.1 without steps) in the direction of the move; across its axis, or
//   with a neighbour set up in that direction, they navigate.
#include "engine/core/EnumNames.h"
#include "engine/math/Vector2.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/events/UIEvent.h"

namespace engine {

class Camera;

class Scrollbar : public Selectable,
                  public IBeginDragHandler,
                  public IDragHandler,
                  public IInitializePotentialDragHandler {
public:
    enum class Direction { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };
    friend VELOR_ENUM_NAMES(Direction, "Scrollbar.Direction", {"LeftToRight", Direction::LeftToRight},
                            {"RightToLeft", Direction::RightToLeft}, {"BottomToTop", Direction::BottomToTop},
                            {"TopToBottom", Direction::TopToBottom})

    RectTransform* handleRect() const { return handleRect_.get(); }
    void set_handleRect(Handle<RectTransform> r);
    Direction direction() const { return direction_; }
    void set_direction(Direction d);
    float value() const;
    void set_value(float v) { Set(v, true); }
    void SetValueWithoutNotify(float v) { Set(v, false); }
    float size() const { return size_; }
    void set_size(float s);
    int numberOfSteps() const { return numberOfSteps_; }
    void set_numberOfSteps(int n);
    UIEvent<float>& onValueChanged() { return onValueChanged_; }

    void OnPointerDown(PointerEventData& eventData) override;
    void OnPointerUp(PointerEventData& eventData) override;
    void OnBeginDrag(PointerEventData& eventData) override;
    void OnDrag(PointerEventData& eventData) override;
    void OnInitializePotentialDrag(PointerEventData& eventData) override;
    void OnMove(AxisEventData& eventData) override;
    Selectable* FindSelectableOnLeft() const override;
    Selectable* FindSelectableOnRight() const override;
    Selectable* FindSelectableOnUp() const override;
    Selectable* FindSelectableOnDown() const override;
    void Update() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnRectTransformDimensionsChange() override;

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        Selectable::DeclareFields(f);
        f.Add("handleRect", &Scrollbar::handleRect_, &Scrollbar::set_handleRect);
        f.Add("direction", &Scrollbar::direction_, &Scrollbar::set_direction);
        f.Add("value", &Scrollbar::value_, &Scrollbar::set_value);
        f.Add("size", &Scrollbar::size_, &Scrollbar::set_size);
        f.Add("numberOfSteps", &Scrollbar::numberOfSteps_, &Scrollbar::set_numberOfSteps);
        f.Add("onValueChanged", &Scrollbar::onValueChanged_);
    }

private:
    int axis() const { return direction_ == Direction::LeftToRight || direction_ == Direction::RightToLeft ? 0 : 1; }
    bool reverseValue() const { return direction_ == Direction::RightToLeft || direction_ == Direction::TopToBottom; }
    float Snap(float v) const;
    float keyStep() const { return numberOfSteps_ > 0 ? 1.0f / static_cast<float>(numberOfSteps_) : 0.1f; }
    void Set(float v, bool notify);
    void UpdateVisuals();
    RectTransform* track() const;
    bool MayDrag(const PointerEventData& eventData) const;
    // One page toward the held pointer; false once the handle is under it.
    bool PageTowardPointer();

    Handle<RectTransform> handleRect_;
    Direction direction_ = Direction::LeftToRight;
    float value_ = 0.0f;
    float size_ = 0.2f;
    int numberOfSteps_ = 0;
    UIEvent<float> onValueChanged_;

    Vector2 grabOffset_;
    bool paging_ = false;
    float nextPage_ = 0.0f;  // unscaled time of the next repeat
    Vector2 pagePointer_;
    Camera* pageCamera_ = nullptr;
};

}  // namespace engine
