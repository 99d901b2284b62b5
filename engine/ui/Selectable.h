#pragma once
// Base of the controls (Button, Toggle, Slider, Scrollbar): a Behaviour that
// can be selected by the event system, shows its state through its target
// graphic and finds its neighbours for keyboard and pad navigation.
//
// What a caller may rely on:
// - The state is Disabled when not IsInteractable (interactable off, or a
//   live CanvasGroup above that is not interactable), else Pressed while the
//   left button is held on it, else Selected while it is the event system's
//   selected object, else Highlighted while the pointer is over it, else
//   Normal.
// - transition ColorTint cross-fades targetGraphic's tint to the state's
//   colour times colorMultiplier over fadeDuration on unscaled time;
//   SpriteSwap sets the target Image's overrideSprite to the state's sprite
//   (none for Normal, or when the state has none). A change made while
//   enabling (or disabling) is instant.
// - Navigation mode Automatic picks, in the asked direction, the
//   interactable selectable whose centre is most nearly along it and near
//   (the dot of direction and offset over the squared offset); Horizontal
//   and Vertical allow only their axis; Explicit uses selectOn*.
// - allSelectablesArray holds the enabled selectables in the order enabled.
#include <vector>

#include "engine/assets/Sprite.h"
#include "engine/core/Component.h"
#include "engine/core/EnumNames.h"
#include "engine/core/FieldTable.h"
#include "engine/core/Module.h"
#include "engine/math/Color.h"
#include "engine/math/Vector3.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/events/EventInterfaces.h"

namespace engine {

class Image;
class RectTransform;
class Selectable;

struct ColorBlock {
    Color normalColor = Color::white();
    Color highlightedColor = Color(0.96f, 0.96f, 0.96f, 1.0f);
    Color pressedColor = Color(0.784f, 0.784f, 0.784f, 1.0f);
    Color selectedColor = Color(0.96f, 0.96f, 0.96f, 1.0f);
    Color disabledColor = Color(0.784f, 0.784f, 0.784f, 0.5f);
    float colorMultiplier = 1.0f;
    float fadeDuration = 0.1f;

    static ColorBlock defaultColorBlock() { return {}; }
    bool operator==(const ColorBlock&) const = default;
    static void DeclareFields(FieldTable<ColorBlock>& f);
};

struct SpriteState {
    Ref<Sprite> highlightedSprite;
    Ref<Sprite> pressedSprite;
    Ref<Sprite> selectedSprite;
    Ref<Sprite> disabledSprite;
    static void DeclareFields(FieldTable<SpriteState>& f);
};

struct Navigation {
    enum class Mode { None = 0, Horizontal = 1, Vertical = 2, Automatic = 3, Explicit = 4 };
    friend VELOR_ENUM_NAMES(Mode, "Navigation.Mode", {"None", Mode::None}, {"Horizontal", Mode::Horizontal},
                            {"Vertical", Mode::Vertical}, {"Automatic", Mode::Automatic},
                            {"Explicit", Mode::Explicit})

    Mode mode = Mode::Automatic;
    Handle<Selectable> selectOnUp;
    Handle<Selectable> selectOnDown;
    Handle<Selectable> selectOnLeft;
    Handle<Selectable> selectOnRight;

    static Navigation defaultNavigation() { return {}; }
    static void DeclareFields(FieldTable<Navigation>& f);
};

// The enabled selectables of a runtime.
class SelectableModule final : public Module {
public:
    std::vector<Selectable*> selectables;
};

class Selectable : public Behaviour,
                   public IMoveHandler,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public ISelectHandler,
                   public IDeselectHandler {
public:
    enum class Transition { None = 0, ColorTint = 1, SpriteSwap = 2 };
    friend VELOR_ENUM_NAMES(Transition, "Selectable.Transition", {"None", Transition::None},
                            {"ColorTint", Transition::ColorTint}, {"SpriteSwap", Transition::SpriteSwap})
    enum class SelectionState { Normal = 0, Highlighted = 1, Pressed = 2, Selected = 3, Disabled = 4 };
    friend VELOR_ENUM_NAMES(SelectionState, "Selectable.SelectionState", {"Normal", SelectionState::Normal},
                            {"Highlighted", SelectionState::Highlighted}, {"Pressed", SelectionState::Pressed},
                            {"Selected", SelectionState::Selected}, {"Disabled", SelectionState::Disabled})

    bool interactable() const { return interactable_; }
    void set_interactable(bool v);
    Graphic* targetGraphic() const { return targetGraphic_.get(); }
    void set_targetGraphic(Handle<Graphic> g);
    // The target graphic when it is an Image.
    Image* image() const;
    Transition transition() const { return transition_; }
    void set_transition(Transition t);
    const ColorBlock& colors() const { return colors_; }
    void set_colors(const ColorBlock& c);
    const SpriteState& spriteState() const { return spriteState_; }
    void set_spriteState(const SpriteState& s);
    const Navigation& navigation() const { return navigation_; }
    void set_navigation(const Navigation& n) { navigation_ = n; }

    // interactable and the canvas groups above allow it.
    virtual bool IsInteractable() const;
    SelectionState currentSelectionState() const;
    bool isPointerInside() const { return isPointerInside_; }
    bool isPointerDown() const { return isPointerDown_; }
    bool hasSelection() const { return hasSelection_; }

    // Makes this the event system's selected object.
    virtual void Select();
    // The neighbour in a world direction (Automatic), or null.
    Selectable* FindSelectable(Vector3 dir) const;
    virtual Selectable* FindSelectableOnLeft() const;
    virtual Selectable* FindSelectableOnRight() const;
    virtual Selectable* FindSelectableOnUp() const;
    virtual Selectable* FindSelectableOnDown() const;

    static std::vector<Selectable*> allSelectablesArray();
    static int allSelectableCount();

    void OnMove(AxisEventData& eventData) override;
    void OnPointerDown(PointerEventData& eventData) override;
    void OnPointerUp(PointerEventData& eventData) override;
    void OnPointerEnter(PointerEventData& eventData) override;
    void OnPointerExit(PointerEventData& eventData) override;
    void OnSelect(BaseEventData& eventData) override;
    void OnDeselect(BaseEventData& eventData) override;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnCanvasGroupChanged() override;
    void OnTransformParentChanged() override;

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        f.Add("navigation", &Selectable::navigation_, &Selectable::set_navigation);
        f.Add("transition", &Selectable::transition_, &Selectable::set_transition);
        f.Add("colors", &Selectable::colors_, &Selectable::set_colors);
        f.Add("spriteState", &Selectable::spriteState_, &Selectable::set_spriteState);
        f.Add("interactable", &Selectable::interactable_, &Selectable::set_interactable);
        f.Add("targetGraphic", &Selectable::targetGraphic_, &Selectable::set_targetGraphic);
    }

protected:
    // Shows `state` through the transition; instant skips the fade.
    virtual void DoStateTransition(SelectionState state, bool instant);
    void EvaluateAndTransitionToSelectionState();
    // Forgets pointer and selection and shows Normal at once.
    virtual void InstantClearState();
    RectTransform* selectableRect() const;

private:
    void UpdateGroupsAllowInteraction();

    Navigation navigation_;
    Transition transition_ = Transition::ColorTint;
    ColorBlock colors_;
    SpriteState spriteState_;
    bool interactable_ = true;
    Handle<Graphic> targetGraphic_;

    bool groupsAllowInteraction_ = true;
    bool isPointerInside_ = false;
    bool isPointerDown_ = false;
    bool hasSelection_ = false;
};

}  // namespace engine
