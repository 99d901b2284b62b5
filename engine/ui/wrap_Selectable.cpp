/*
 * Registers the interactive controls with Lua in four binding blocks: Selectable with its helper
 * types and Button, then Toggle with ToggleGroup, Slider and Scrollbar. Button, Toggle, Slider and
 * Scrollbar name Selectable as their base, so its members are bound once and not repeated for
 * them. ToggleGroup derives from Behaviour instead. Within a block, a class comes before the
 * enumerations nested in it and before classes that build on it.
 */
#include "engine/assets/Sprite.h"
#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/Scrollbar.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/events/wrap_UIEvent.h"

VELOR_LUA_BINDINGS(Selectable) {
    using namespace engine::lua;
    namespace e = engine;
    using S = e::Selectable;

    // Bound as a value type with an empty constructor, so a script can build a block itself or
    // start from defaultColorBlock. The properties are bound straight to data members, not to
    // getter and setter pairs.
    Class<e::ColorBlock>("ColorBlock")
        .ValueType()
        .Constructor<>()
        .Property("normalColor", &e::ColorBlock::normalColor)
        .Property("highlightedColor", &e::ColorBlock::highlightedColor)
        .Property("pressedColor", &e::ColorBlock::pressedColor)
        .Property("selectedColor", &e::ColorBlock::selectedColor)
        .Property("disabledColor", &e::ColorBlock::disabledColor)
        .Property("colorMultiplier", &e::ColorBlock::colorMultiplier)
        .Property("fadeDuration", &e::ColorBlock::fadeDuration)
        .StaticProperty("defaultColorBlock", &e::ColorBlock::defaultColorBlock);

    Class<e::SpriteState>("SpriteState")
        .ValueType()
        .Constructor<>()
        .Property("highlightedSprite", &e::SpriteState::highlightedSprite)
        .Property("pressedSprite", &e::SpriteState::pressedSprite)
        .Property("selectedSprite", &e::SpriteState::selectedSprite)
        .Property("disabledSprite", &e::SpriteState::disabledSprite);

    // The same value type pattern as ColorBlock, with defaultNavigation as the ready-made starting
    // point.
    Class<e::Navigation>("Navigation")
        .ValueType()
        .Constructor<>()
        .Property("mode", &e::Navigation::mode)
        .Property("selectOnUp", &e::Navigation::selectOnUp)
        .Property("selectOnDown", &e::Navigation::selectOnDown)
        .Property("selectOnLeft", &e::Navigation::selectOnLeft)
        .Property("selectOnRight", &e::Navigation::selectOnRight)
        .StaticProperty("defaultNavigation", &e::Navigation::defaultNavigation);
    // Mode is nested in Navigation, so it has to follow that class and not Selectable.
    Enum<e::Navigation::Mode>();

    // The properties here are given a getter without a setter. The two static ones belong to the
    // class table and need no instance.
    Class<S>("Selectable")
        .Base<e::Behaviour>()
        .Fields()
        .Property("image", &S::image)
        .Property("currentSelectionState", &S::currentSelectionState)
        .StaticProperty("allSelectablesArray", &S::allSelectablesArray)
        .StaticProperty("allSelectableCount", &S::allSelectableCount)
        .Method("IsInteractable", &S::IsInteractable)
        .Method("Select", &S::Select)
        .Method("FindSelectable", &S::FindSelectable)
        .Method("FindSelectableOnLeft", &S::FindSelectableOnLeft)
        .Method("FindSelectableOnRight", &S::FindSelectableOnRight)
        .Method("FindSelectableOnUp", &S::FindSelectableOnUp)
        .Method("FindSelectableOnDown", &S::FindSelectableOnDown);
    Enum<S::Transition>();
    Enum<S::SelectionState>();

    // Button adds no methods of its own here; beyond its fields, a script works with what
    // Selectable provides. It must stay below the Selectable registration that it names as base.
    Class<e::Button>("Button").Base<S>().Fields();
}

VELOR_LUA_BINDINGS(Toggle) {
    using namespace engine::lua;
    namespace e = engine;
    using T = e::Toggle;
    using G = e::ToggleGroup;

    Class<T>("Toggle").Base<e::Selectable>().Fields().Method("SetIsOnWithoutNotify", &T::SetIsOnWithoutNotify);
    Enum<T::ToggleTransition>();

    // Where Defaults(true) is given, a script may leave out the last argument and the call runs
    // with true; passing false has to be explicit.
    Class<G>("ToggleGroup")
        .Base<e::Behaviour>()
        .Fields()
        .Method("NotifyToggleOn", &G::NotifyToggleOn, Defaults(true))
        .Method("RegisterToggle", &G::RegisterToggle)
        .Method("UnregisterToggle", &G::UnregisterToggle)
        .Method("AnyTogglesOn", &G::AnyTogglesOn)
        .Method("ActiveToggles", &G::ActiveToggles)
        .Method("GetFirstActiveToggle", &G::GetFirstActiveToggle)
        .Method("SetAllTogglesOff", &G::SetAllTogglesOff, Defaults(true))
        .Method("EnsureValidState", &G::EnsureValidState);
}

VELOR_LUA_BINDINGS(Slider) {
    using namespace engine::lua;
    namespace e = engine;
    using S = e::Slider;
    // normalizedValue has a setter, so scripts can move the slider through it as well as through
    // SetValueWithoutNotify.
    Class<S>("Slider")
        .Base<e::Selectable>()
        .Fields()
        .Property("normalizedValue", &S::normalizedValue, &S::set_normalizedValue)
        .Method("SetValueWithoutNotify", &S::SetValueWithoutNotify);
    Enum<S::Direction>();
}

VELOR_LUA_BINDINGS(Scrollbar) {
    using namespace engine::lua;
    namespace e = engine;
    using S = e::Scrollbar;
    Class<S>("Scrollbar").Base<e::Selectable>().Fields().Method("SetValueWithoutNotify", &S::SetValueWithoutNotify);
    // This Direction is Scrollbar's own type, separate from the one registered for Slider, and
    // each goes with its own class.
    Enum<S::Direction>();
}
