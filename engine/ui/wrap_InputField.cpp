/*
 * Binds the text input component to Lua. Scripts see a single InputField class, although part of
 * its members are declared in InputFieldEditor.
 */
#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "engine/ui/events/wrap_UIEvent.h"

VELOR_LUA_BINDINGS(InputField) {
    using namespace engine::lua;
    using F = engine::InputField;
    using E = engine::InputFieldEditor;
    // Caret and selection positions can be assigned, while focus, multiLine and the drawn range
    // are read-only. The unary plus turns each onValidateInput lambda into a plain function
    // pointer, which works because neither captures anything. The setter takes the callback by
    // value and moves it into the field, replacing the previous one.
    Class<F>("InputField")
        .Base<engine::Behaviour>()
        .Fields()
        .Property("isFocused", &F::isFocused)
        .Property("multiLine", &E::multiLine)
        .Property("drawStart", &F::drawStart)
        .Property("drawEnd", &F::drawEnd)
        .Property("caretPosition", &E::caretPosition, &E::set_caretPosition)
        .Property("selectionAnchorPosition", &E::selectionAnchorPosition, &E::set_selectionAnchorPosition)
        .Property("selectionFocusPosition", &E::selectionFocusPosition, &E::set_selectionFocusPosition)
        .Property("onValidateInput", +[](const F& f) { return f.onValidateInput; },
                  +[](F& f, E::ValidateInput fn) { f.onValidateInput = std::move(fn); })
        .Method("ActivateInputField", &F::ActivateInputField)
        .Method("DeactivateInputField", &F::DeactivateInputField)
        .Method("MoveTextStart", &E::MoveTextStart)
        .Method("MoveTextEnd", &E::MoveTextEnd)
        .Method("ForceLabelUpdate", &F::ForceLabelUpdate)
        .Method("SetTextWithoutNotify", &E::SetTextWithoutNotify);
    Enum<E::ContentType>();
    Enum<E::LineType>();
    Enum<E::CharacterValidation>();
    Enum<E::InputType>();
}
