/*
 * Keeps a toggle's value, its graphic and its group in step. Clicks, submits and the isOn setters
 * end in Toggle::Set, which stores the value, has the group turn the other toggles off, starts the
 * fade and raises the event last. group_ is the group a toggle wants, while joined_ is the one
 * whose list holds it; the two differ while the toggle is disabled. The group works on its list of
 * handles and calls back into the toggles' setters.
 */
#include "engine/ui/Toggle.h"

#include <algorithm>

#include "engine/core/FieldTable.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/events/EventData.h"

namespace engine {

VELOR_COMPONENT(Toggle)
VELOR_COMPONENT(ToggleGroup)

namespace {
constexpr float kFadeSeconds = 0.1f;
}

// While disabled only the field changes, and OnEnable joins later. A toggle that is already on
// turns the new group's others off, with callbacks.
void Toggle::set_group(Handle<ToggleGroup> g) {
    group_ = g;
    if (!isActiveAndEnabled()) return;
    JoinGroup(group_.get());
    if (isOn_ && group_) group_->NotifyToggleOn(this);
}

// Leaves the old list before entering the new one, so a toggle is never in two groups' lists.
void Toggle::JoinGroup(ToggleGroup* g) {
    if (joined_.get() == g) return;
    if (ToggleGroup* old = joined_.get()) old->UnregisterToggle(this);
    joined_ = g;
    if (g) g->RegisterToggle(this);
}

void Toggle::set_graphic(Handle<Graphic> g) {
    graphic_ = g;
    PlayEffect(true);
}

// With A on, turning B on stores B's value, then the group sets A off. A's listeners therefore
// hear false, with B already on, before B's hear true.
void Toggle::Set(bool value, bool notify) {
    if (isOn_ == value) return;
    isOn_ = value;
    if (ToggleGroup* g = joined_.get(); g && isOn_ && isActiveAndEnabled()) g->NotifyToggleOn(this, notify);
    PlayEffect(toggleTransition_ == ToggleTransition::None);
    if (notify) onValueChanged_.Invoke(isOn_);
}

void Toggle::PlayEffect(bool instant) {
    Graphic* g = graphic_.get();
    if (!g) return;
    g->CrossFadeAlpha(isOn_ ? 1.0f : 0.0f, instant ? 0.0f : kFadeSeconds, true);
}

// This toggle is on and enabled here, so ActiveToggles counts it: a size of 1 means it is alone,
// and with 2 the click may turn it off.
void Toggle::InternalToggle() {
    if (!isActiveAndEnabled() || !IsInteractable()) return;
    // The group's last toggle that is on stays on unless the group allows none.
    if (isOn_ && joined_ && !joined_->allowSwitchOff() && joined_->ActiveToggles().size() <= 1) return;
    set_isOn(!isOn_);
}

void Toggle::OnPointerClick(PointerEventData& eventData) {
    if (eventData.button() != InputButton::Left) return;
    InternalToggle();
}

void Toggle::OnSubmit(BaseEventData&) { InternalToggle(); }

void Toggle::OnEnable() {
    Selectable::OnEnable();
    JoinGroup(group_.get());
    PlayEffect(true);
}

// If A and B are both on and have joined, A's Start turns B off without a callback and B's Start
// then does nothing, so the first to start wins.
void Toggle::Start() {
    if (isOn_ && joined_) joined_->NotifyToggleOn(this, false);
}

// group_ is kept, so OnEnable joins the same group again, but at the end of its list.
void Toggle::OnDisable() {
    JoinGroup(nullptr);
    Selectable::OnDisable();
}

void ToggleGroup::RegisterToggle(Toggle* toggle) {
    for (const auto& t : toggles_)
        if (t.get() == toggle) return;
    toggles_.emplace_back(toggle);
}

void ToggleGroup::UnregisterToggle(Toggle* toggle) {
    std::erase_if(toggles_, [toggle](const Handle<Toggle>& t) { return t.get() == toggle || !t; });
}

void ToggleGroup::NotifyToggleOn(Toggle* toggle, bool sendCallback) {
    // A copy: a listener may move toggles between groups.
    const std::vector<Handle<Toggle>> toggles = toggles_;
    // This does not recurse: Set calls the group only for a toggle that turned on.
    for (const auto& h : toggles) {
        Toggle* t = h.get();
        if (!t || t == toggle) continue;
        if (sendCallback) t->set_isOn(false);
        else t->SetIsOnWithoutNotify(false);
    }
}

bool ToggleGroup::AnyTogglesOn() const {
    return std::any_of(toggles_.begin(), toggles_.end(), [](const Handle<Toggle>& t) { return t && t->isOn(); });
}

std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
    std::vector<Toggle*> out;
    for (const auto& h : toggles_)
        if (Toggle* t = h.get(); t && t->isOn() && t->isActiveAndEnabled()) out.push_back(t);
    return out;
}

Toggle* ToggleGroup::GetFirstActiveToggle() const {
    const std::vector<Toggle*> on = ActiveToggles();
    return on.empty() ? nullptr : on.front();
}

void ToggleGroup::SetAllTogglesOff(bool sendCallback) {
    const bool old = allowSwitchOff_;
    // While this is true, a listener that reaches EnsureValidState does not turn a toggle back on.
    allowSwitchOff_ = true;
    const std::vector<Handle<Toggle>> toggles = toggles_;
    for (const auto& h : toggles) {
        Toggle* t = h.get();
        if (!t) continue;
        if (sendCallback) t->set_isOn(false);
        else t->SetIsOnWithoutNotify(false);
    }
    allowSwitchOff_ = old;
}

// Sees only the toggles that have joined so far; an empty list is left alone.
void ToggleGroup::EnsureValidState() {
    if (allowSwitchOff_ || AnyTogglesOn() || toggles_.empty()) return;
    if (Toggle* first = toggles_.front().get()) first->set_isOn(true);
}

void ToggleGroup::Start() { EnsureValidState(); }
void ToggleGroup::OnEnable() { EnsureValidState(); }

}  // namespace engine
