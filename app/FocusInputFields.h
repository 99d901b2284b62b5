#pragma once
// Empties the input field on its own object whenever the event system
// selects that object (a field that starts blank each time it is tapped).
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/events/EventInterfaces.h"

namespace engine {
class InputField;
}

class FocusInputFields : public engine::Behaviour, public engine::ISelectHandler {
public:
    // The input field on the same object, looked up when the component starts.
    engine::Handle<engine::InputField> inputField;

    void Start() override;
    void OnSelect(engine::BaseEventData& eventData) override;
};
