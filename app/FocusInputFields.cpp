/*
 * Looks up the input field once at start and clears its text at each selection; without a field,
 * selecting does nothing.
 */
#include "app/FocusInputFields.h"

#include "engine/core/FieldTable.h"
#include "engine/core/GameObject.h"
#include "engine/ui/InputField.h"

VELOR_COMPONENT(FocusInputFields)

void FocusInputFields::Start() { inputField = gameObject()->GetComponent<engine::InputField>(); }

void FocusInputFields::OnSelect(engine::BaseEventData&) {
    if (engine::InputField* field = inputField.get()) field->set_text("");
}
