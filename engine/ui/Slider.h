#pragma once
// A Selectable holding a value between minValue and maxValue, shown by a
// fill rect and a handle rect whose anchors it drives along its direction.
//
// What a caller may rely on:
// - value is clamped to minValue..maxValue (and rounded with
//   wholeNumbers); a change calls onValueChanged(value) once, except
//   through SetValueWithoutNotify.
// - A left press on the track moves the handle under the pointer; a press
//   on the handle keeps where it was grabbed, and a drag follows the
//   pointer keeping that offset. The track is the handle's parent rect
//   (else the fill's parent).
// - Move events along the slider's axis step the value by a tenth of the
//   range (1 with wholeNumbers); across its axis they navigate.
#include "engine/core/EnumNames.h"
#include "engine/math/Vector2.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/events/UIEvent.h"

namespace engine {

class Camera;

class Slider : public Selectable, public IDragHandler, public IInitializePotentialDragHandler {
public:
    enum class Direction { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };
    friend VELOR_ENUM_NAMES(Direction, "Slider.Direction", {"LeftToRight", Direction::LeftToRight},
                            {"RightToLeft", Direction::RightToLeft}, {"BottomToTop", Direction::BottomToTop},
                            {"TopToBottom", Direction::TopToBottom})

    RectTransform* fillRect() const { return fillRect_.get(); }
    void set_fillRect(Handle<RectTransform> r);
    RectTransform* handleRect() const { return handleRect_.get(); }
    void set_handleRect(Handle<RectTransform> r);
    Direction direction() const { return direction_; }
    void set_direction(Direction d);
    float minValue() const { return minValue_; }
    void set_minValue(float v);
    float maxValue() const { return maxValue_; }
    void set_maxValue(float v);
    bool wholeNumbers() const { return wholeNumbers_; }
    void set_wholeNumbers(bool v);
    float value() const;
    void set_value(float v) { Set(v, true); }
    void SetValueWithoutNotify(float v) { Set(v, false); }
    // value as 0..1 of the range (0 when the range is empty).
    float normalizedValue() const;
    void set_normalizedValue(float v);
    UIEvent<float>& onValueChanged() { return onValueChanged_; }

    void OnPointerDown(PointerEventData& eventData) override;
    void OnDrag(PointerEventData& eventData) override;
    void OnInitializePotentialDrag(PointerEventData& eventData) override;
    void OnMove(AxisEventData& eventData) override;
    Selectable* FindSelectableOnLeft() const override;
    Selectable* FindSelectableOnRight() const override;
    Selectable* FindSelectableOnUp() const override;
    Selectable* FindSelectableOnDown() const override;

    void OnEnable() override;
    void OnRectTransformDimensionsChange() override;

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        Selectable::DeclareFields(f);
        f.Add("fillRect", &Slider::fillRect_, &Slider::set_fillRect);
        f.Add("handleRect", &Slider::handleRect_, &Slider::set_handleRect);
        f.Add("direction", &Slider::direction_, &Slider::set_direction);
        f.Add("minValue", &Slider::minValue_, &Slider::set_minValue);
        f.Add("maxValue", &Slider::maxValue_, &Slider::set_maxValue);
        f.Add("wholeNumbers", &Slider::wholeNumbers_, &Slider::set_wholeNumbers);
        f.Add("value", &Slider::value_, &Slider::set_value);
        f.Add("onValueChanged", &Slider::onValueChanged_);
    }

private:
    int axis() const { return direction_ == Direction::LeftToRight || direction_ == Direction::RightToLeft ? 0 : 1; }
    bool reverseValue() const { return direction_ == Direction::RightToLeft || direction_ == Direction::TopToBottom; }
    float ClampValue(float v) const;
    float stepSize() const;
    void Set(float v, bool notify);
    void UpdateVisuals();
    RectTransform* track() const;
    bool MayDrag(const PointerEventData& eventData) const;
    void UpdateDrag(const PointerEventData& eventData, Camera* cam);

    Handle<RectTransform> fillRect_;
    Handle<RectTransform> handleRect_;
    Direction direction_ = Direction::LeftToRight;
    float minValue_ = 0.0f;
    float maxValue_ = 1.0f;
    bool wholeNumbers_ = false;
    float value_ = 0.0f;
    UIEvent<float> onValueChanged_;
    Vector2 grabOffset_;
};

}  // namespace engine
