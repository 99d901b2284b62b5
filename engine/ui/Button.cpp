/*
 * Turns left clicks and submits into onClick calls; a submit also holds the Pressed look until
 * Update sees its end time pass.
 */
#include "engine/ui/Button.h"

#include "engine/core/FieldTable.h"
#include "engine/time/Time.h"
#include "engine/ui/events/EventData.h"

namespace engine {

VELOR_COMPONENT(Button)

void Button::Press() {
    if (!isActiveAndEnabled() || !IsInteractable()) return;
    onClick_.Invoke();
}

void Button::OnPointerClick(PointerEventData& eventData) {
    if (eventData.button() != InputButton::Left) return;
    Press();
}

void Button::OnSubmit(BaseEventData&) {
    Press();
    // Asked again after Press: an onClick handler may have disabled the button or made it
    // non-interactable.
    if (!isActiveAndEnabled() || !IsInteractable()) return;
    DoStateTransition(SelectionState::Pressed, false);
    submitPressEnds_ = Time::unscaledTime() + colors().fadeDuration;
}

void Button::Update() {
    if (submitPressEnds_ < 0.0f || Time::unscaledTime() < submitPressEnds_) return;
    submitPressEnds_ = -1.0f;
    EvaluateAndTransitionToSelectionState();
}

}  // namespace engine
