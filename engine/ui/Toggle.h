#pragma once
// A Selectable with an on/off value. A left click or submit flips isOn
// (while active and interactable); a change calls onValueChanged(isOn)
// once and shows the checkmark `graphic` (toggleTransition Fade: its alpha
// cross-fades over 0.1 s of unscaled time; None: set at once).
//
// In a ToggleGroup: turning a toggle on turns the group's other toggles
// off; with allowSwitchOff false a click does not turn off the group's
// last toggle that is on (setting isOn from code may).
#include "engine/core/EnumNames.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/events/UIEvent.h"

namespace engine {

class ToggleGroup;

class Toggle : public Selectable, public IPointerClickHandler, public ISubmitHandler {
public:
    enum class ToggleTransition { None = 0, Fade = 1 };
    friend VELOR_ENUM_NAMES(ToggleTransition, "Toggle.ToggleTransition", {"None", ToggleTransition::None},
                            {"Fade", ToggleTransition::Fade})

    bool isOn() const { return isOn_; }
    void set_isOn(bool v) { Set(v, true); }
    void SetIsOnWithoutNotify(bool v) { Set(v, false); }
    ToggleGroup* group() const { return group_.get(); }
    void set_group(Handle<ToggleGroup> g);
    Graphic* graphic() const { return graphic_.get(); }
    void set_graphic(Handle<Graphic> g);
    ToggleTransition toggleTransition() const { return toggleTransition_; }
    void set_toggleTransition(ToggleTransition t) { toggleTransition_ = t; }
    UIEvent<bool>& onValueChanged() { return onValueChanged_; }

    void OnPointerClick(PointerEventData& eventData) override;
    void OnSubmit(BaseEventData& eventData) override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        Selectable::DeclareFields(f);
        f.Add("toggleTransition", &Toggle::toggleTransition_, &Toggle::set_toggleTransition);
        f.Add("graphic", &Toggle::graphic_, &Toggle::set_graphic);
        f.Add("group", &Toggle::group_, &Toggle::set_group);
        f.Add("isOn", &Toggle::isOn_, &Toggle::set_isOn);
        f.Add("onValueChanged", &Toggle::onValueChanged_);
    }

private:
    friend class ToggleGroup;
    void Set(bool value, bool notify);
    void InternalToggle();
    void PlayEffect(bool instant);
    // Joins or leaves a group's list without changing the group field.
    void JoinGroup(ToggleGroup* g);

    bool isOn_ = false;
    ToggleTransition toggleTransition_ = ToggleTransition::Fade;
    Handle<Graphic> graphic_;
    Handle<ToggleGroup> group_;
    Handle<ToggleGroup> joined_;  // the group whose list holds this toggle
    UIEvent<bool> onValueChanged_;
};

class ToggleGroup : public Behaviour {
public:
    bool allowSwitchOff() const { return allowSwitchOff_; }
    void set_allowSwitchOff(bool v) { allowSwitchOff_ = v; }

    // Turns every other toggle of the group off (notifying them, or not).
    void NotifyToggleOn(Toggle* toggle, bool sendCallback = true);
    void RegisterToggle(Toggle* toggle);
    void UnregisterToggle(Toggle* toggle);
    bool AnyTogglesOn() const;
    // The group's active toggles that are on, in the order they joined.
    std::vector<Toggle*> ActiveToggles() const;
    Toggle* GetFirstActiveToggle() const;
    void SetAllTogglesOff(bool sendCallback = true);
    // With allowSwitchOff false and none on, turns the first toggle on.
    void EnsureValidState();

    void Start() override;
    void OnEnable() override;

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        f.Add("allowSwitchOff", &ToggleGroup::allowSwitchOff_, &ToggleGroup::set_allowSwitchOff);
    }

private:
    bool allowSwitchOff_ = false;
    std::vector<Handle<Toggle>> toggles_;
};

}  // namespace engine
