#pragma once
// A Selectable that calls onClick: on a left click released on it (the event
// system's click rules) and on submit, while active and interactable.
// Submit also shows Pressed for one fadeDuration (unscaled time), then the
// current state again.
#include "engine/ui/Selectable.h"
#include "engine/ui/events/UIEvent.h"

namespace engine {

class Button : public Selectable, public IPointerClickHandler, public ISubmitHandler {
public:
    UIEvent<>& onClick() { return onClick_; }

    void OnPointerClick(PointerEventData& eventData) override;
    void OnSubmit(BaseEventData& eventData) override;
    void Update() override;

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        Selectable::DeclareFields(f);
        f.Add("onClick", &Button::onClick_);
    }

private:
    void Press();

    UIEvent<> onClick_;
    float submitPressEnds_ = -1.0f;  // unscaled time the submit's pressed look ends; < 0: none
};

}  // namespace engine
