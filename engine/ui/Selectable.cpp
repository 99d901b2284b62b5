/*
 * Tracks whether a control is hovered, pressed, selected or blocked, shows the resulting state on
 * its target graphic, and finds the neighbour that a move event should select. Event handlers and
 * setters change a flag or setting and then re-evaluate, which picks one state and applies it as a
 * tint or sprite. Enabled controls register in a list held by a runtime module, and directional
 * search walks that list. OnEnable and OnDisable keep the list and the flags in step, so overrides
 * must call the base versions.
 */
#include "engine/ui/Selectable.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/events/EventData.h"
#include "engine/ui/events/EventSystem.h"

namespace engine {

VELOR_MODULE(SelectableModule, 430);
VELOR_COMPONENT(Selectable)

void ColorBlock::DeclareFields(FieldTable<ColorBlock>& f) {
    f.Add("normalColor", &ColorBlock::normalColor);
    f.Add("highlightedColor", &ColorBlock::highlightedColor);
    f.Add("pressedColor", &ColorBlock::pressedColor);
    f.Add("selectedColor", &ColorBlock::selectedColor);
    f.Add("disabledColor", &ColorBlock::disabledColor);
    f.Add("colorMultiplier", &ColorBlock::colorMultiplier);
    f.Add("fadeDuration", &ColorBlock::fadeDuration);
}

void SpriteState::DeclareFields(FieldTable<SpriteState>& f) {
    f.Add("highlightedSprite", &SpriteState::highlightedSprite);
    f.Add("pressedSprite", &SpriteState::pressedSprite);
    f.Add("selectedSprite", &SpriteState::selectedSprite);
    f.Add("disabledSprite", &SpriteState::disabledSprite);
}

void Navigation::DeclareFields(FieldTable<Navigation>& f) {
    f.Add("mode", &Navigation::mode);
    f.Add("selectOnUp", &Navigation::selectOnUp);
    f.Add("selectOnDown", &Navigation::selectOnDown);
    f.Add("selectOnLeft", &Navigation::selectOnLeft);
    f.Add("selectOnRight", &Navigation::selectOnRight);
}

namespace {
// One list per runtime module, holding plain pointers it does not own. OnEnable adds to it and
// OnDisable removes, so its order is the order of enabling.
std::vector<Selectable*>& Selectables() { return Runtime::Get().module<SelectableModule>().selectables; }
}  // namespace

// Returns a copy, so a caller can enable or disable controls while walking the result.
std::vector<Selectable*> Selectable::allSelectablesArray() { return Selectables(); }
int Selectable::allSelectableCount() { return static_cast<int>(Selectables().size()); }

void Selectable::set_interactable(bool v) {
    if (interactable_ == v) return;
    interactable_ = v;
    // A control that can no longer be used gives up the selection, but only if it holds it. This
    // happens before the evaluation below, and interactable_ is already false by then, so the
    // state comes out as Disabled.
    if (!v)
        if (EventSystem* es = EventSystem::current(); es && es->currentSelectedGameObject() == gameObject())
            es->SetSelectedGameObject(nullptr);
    EvaluateAndTransitionToSelectionState();
}

void Selectable::set_targetGraphic(Handle<Graphic> g) {
    targetGraphic_ = g;
    EvaluateAndTransitionToSelectionState();
}

Image* Selectable::image() const { return dynamic_cast<Image*>(targetGraphic_.get()); }

void Selectable::set_transition(Transition t) {
    transition_ = t;
    EvaluateAndTransitionToSelectionState();
}

void Selectable::set_colors(const ColorBlock& c) {
    colors_ = c;
    EvaluateAndTransitionToSelectionState();
}

void Selectable::set_spriteState(const SpriteState& s) {
    spriteState_ = s;
    EvaluateAndTransitionToSelectionState();
}

// Both the control's own flag and the cached answer from its canvas groups must allow interaction.
bool Selectable::IsInteractable() const { return groupsAllowInteraction_ && interactable_; }

// The first match wins, so several flags may be set at once. A selected control under the pointer
// shows Selected, pressing it shows Pressed, and blocking it shows Disabled whatever else is set.
Selectable::SelectionState Selectable::currentSelectionState() const {
    if (!IsInteractable()) return SelectionState::Disabled;
    if (isPointerDown_) return SelectionState::Pressed;
    if (hasSelection_) return SelectionState::Selected;
    if (isPointerInside_) return SelectionState::Highlighted;
    return SelectionState::Normal;
}

// Refreshes the cached group answer when a group or the parent changes, and starts a transition
// only if the answer differs.
void Selectable::UpdateGroupsAllowInteraction() {
    const bool allow = CanvasGroup::GroupsAllowInteraction(transform());
    if (allow == groupsAllowInteraction_) return;
    groupsAllowInteraction_ = allow;
    EvaluateAndTransitionToSelectionState();
}

void Selectable::Awake() {
    // A graphic that was already assigned is kept; otherwise one on the same object is used. With
    // neither, DoStateTransition has nothing to draw on and returns.
    if (!targetGraphic_) targetGraphic_ = gameObject()->GetComponent<Graphic>();
}

void Selectable::OnEnable() {
    auto& list = Selectables();
    // The search keeps a control from being listed twice.
    if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
    // Must come before currentSelectionState below, which reads this flag.
    groupsAllowInteraction_ = CanvasGroup::GroupsAllowInteraction(transform());
    // OnDisable cleared hasSelection_, yet the event system may already have this object selected,
    // so the flag is restored from there.
    if (EventSystem* es = EventSystem::current(); es && es->currentSelectedGameObject() == gameObject())
        hasSelection_ = true;
    isPointerDown_ = false;
    // Applied instantly, so a control appears in its state rather than fading into it.
    DoStateTransition(currentSelectionState(), true);
}

void Selectable::OnDisable() {
    auto& list = Selectables();
    // Once removed, the control can no longer be returned by FindSelectable, which dereferences
    // each pointer in the list.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    InstantClearState();
}

void Selectable::OnCanvasGroupChanged() { UpdateGroupsAllowInteraction(); }
void Selectable::OnTransformParentChanged() { UpdateGroupsAllowInteraction(); }

void Selectable::InstantClearState() {
    isPointerInside_ = false;
    isPointerDown_ = false;
    hasSelection_ = false;
    // Calls DoStateTransition directly with Normal, because the evaluating path does nothing for
    // an inactive control and could also choose Disabled.
    DoStateTransition(SelectionState::Normal, true);
}

void Selectable::EvaluateAndTransitionToSelectionState() {
    // Flags and settings changed while inactive are still stored; OnEnable draws the state when
    // the control comes back.
    if (!isActiveAndEnabled()) return;
    DoStateTransition(currentSelectionState(), false);
}

void Selectable::DoStateTransition(SelectionState state, bool instant) {
    if (!targetGraphic_) return;
    switch (transition_) {
        case Transition::None: break;
        case Transition::ColorTint: {
            Color c = colors_.normalColor;
            switch (state) {
                case SelectionState::Normal: c = colors_.normalColor; break;
                case SelectionState::Highlighted: c = colors_.highlightedColor; break;
                case SelectionState::Pressed: c = colors_.pressedColor; break;
                case SelectionState::Selected: c = colors_.selectedColor; break;
                case SelectionState::Disabled: c = colors_.disabledColor; break;
            }
            // The multiplier scales the state's colour, and a duration of zero makes the change
            // immediate.
            targetGraphic_->CrossFadeColor(c * colors_.colorMultiplier, instant ? 0.0f : colors_.fadeDuration, true,
                                           true);
            break;
        }
        case Transition::SpriteSwap: {
            // Sprite swapping needs the target graphic to be an Image; with another kind nothing
            // happens. The instant flag plays no part here, since a swap has no fade.
            Image* img = image();
            if (!img) break;
            Ref<Sprite> s;
            switch (state) {
                // Normal leaves s empty, so the override set by an earlier state is replaced with
                // none.
                case SelectionState::Normal: break;
                case SelectionState::Highlighted: s = spriteState_.highlightedSprite; break;
                case SelectionState::Pressed: s = spriteState_.pressedSprite; break;
                case SelectionState::Selected: s = spriteState_.selectedSprite; break;
                case SelectionState::Disabled: s = spriteState_.disabledSprite; break;
            }
            img->set_overrideSprite(s);
            break;
        }
    }
}

void Selectable::Select() {
    EventSystem* es = EventSystem::current();
    // Does nothing while the event system is in the middle of a selection change, so a selection
    // handler calling this does not nest another one.
    if (!es || es->alreadySelecting()) return;
    es->SetSelectedGameObject(gameObject());
}

RectTransform* Selectable::selectableRect() const { return dynamic_cast<RectTransform*>(transform()); }

namespace {
// The world point on the edge of the rect in a local direction.
Vector3 EdgePoint(const RectTransform* rt, Vector3 localDir) {
    if (!rt) return Vector3();
    const Rect r = rt->rect();
    Vector2 p = r.center();
    // Scales the direction until it meets the nearer pair of sides. For a 100 by 40 rect and
    // direction (0.6, 0.8), ax is 83.3 and ay is 25, so t is 25 and the point lies (15, 20) from
    // the centre. A zero component gets a huge distance instead of a division by zero, and a zero
    // direction yields the centre.
    if (localDir.x != 0.0f || localDir.y != 0.0f) {
        const float ax = localDir.x == 0.0f ? 1e30f : (r.width * 0.5f) / std::abs(localDir.x);
        const float ay = localDir.y == 0.0f ? 1e30f : (r.height * 0.5f) / std::abs(localDir.y);
        const float t = std::min(ax, ay);
        p = p + Vector2(localDir.x, localDir.y) * t;
    }
    return rt->TransformPoint(Vector3(p.x, p.y, 0.0f));
}
// Uses the middle of the rect, converted from local to world space, so the pivot's place does not
// skew the comparison between controls. Plain transforms fall back to their position.
Vector3 Centre(const Transform* t) {
    if (auto* rt = dynamic_cast<const RectTransform*>(t)) {
        const Vector2 c = rt->rect().center();
        return rt->TransformPoint(Vector3(c.x, c.y, 0.0f));
    }
    return t->position();
}
}  // namespace

Selectable* Selectable::FindSelectable(Vector3 dir) const {
    dir = dir.normalized();
    // dir is in world space while the rect is local, so the control's rotation is undone before
    // looking for the edge point.
    const Vector3 localDir = Quaternion::Inverse(transform()->rotation()) * dir;
    const Vector3 from = EdgePoint(selectableRect(), localDir);
    float best = 0.0f;
    Selectable* bestPick = nullptr;
    for (Selectable* s : Selectables()) {
        // Skips itself, controls that cannot be used, and those that opted out of navigation.
        if (s == this || !s->IsInteractable() || s->navigation_.mode == Navigation::Mode::None) continue;
        const Vector3 offset = Centre(s->transform()) - from;
        const float dot = Vector3::Dot(dir, offset);
        // Drops whatever lies behind or exactly sideways. It also drops a zero offset, which would
        // divide by zero below.
        if (dot <= 0.0f) continue;
        // This equals the cosine of the angle divided by the distance, so near and well aligned
        // controls score high. Going right, an offset of (100, 0) scores 100 / 10000 = 0.01 and
        // beats (60, 60) with 60 / 7200 = 0.0083. On a tie the earlier entry in the list stays.
        const float score = dot / offset.sqrMagnitude();
        if (score > best) {
            best = score;
            bestPick = s;
        }
    }
    return bestPick;
}

namespace {
// Automatic searches in all four directions, while Horizontal and Vertical each search along one
// axis. None ends up false for both; Explicit is handled by the callers beforehand.
bool Allows(Navigation::Mode mode, bool horizontal) {
    if (mode == Navigation::Mode::Automatic) return true;
    return horizontal ? mode == Navigation::Mode::Horizontal : mode == Navigation::Mode::Vertical;
}
}  // namespace

Selectable* Selectable::FindSelectableOnLeft() const {
    // Explicit mode returns the assigned neighbour as it is, possibly null, and never falls back
    // to searching.
    if (navigation_.mode == Navigation::Mode::Explicit) return navigation_.selectOnLeft.get();
    // The direction is turned by the control's rotation, so a rotated control searches toward its
    // own left, not the world's.
    return Allows(navigation_.mode, true) ? FindSelectable(transform()->rotation() * Vector3::left()) : nullptr;
}
Selectable* Selectable::FindSelectableOnRight() const {
    if (navigation_.mode == Navigation::Mode::Explicit) return navigation_.selectOnRight.get();
    return Allows(navigation_.mode, true) ? FindSelectable(transform()->rotation() * Vector3::right()) : nullptr;
}
Selectable* Selectable::FindSelectableOnUp() const {
    if (navigation_.mode == Navigation::Mode::Explicit) return navigation_.selectOnUp.get();
    return Allows(navigation_.mode, false) ? FindSelectable(transform()->rotation() * Vector3::up()) : nullptr;
}
Selectable* Selectable::FindSelectableOnDown() const {
    if (navigation_.mode == Navigation::Mode::Explicit) return navigation_.selectOnDown.get();
    return Allows(navigation_.mode, false) ? FindSelectable(transform()->rotation() * Vector3::down()) : nullptr;
}

// The finders are virtual, so a subclass can redirect or withhold a neighbour without overriding
// this method.
void Selectable::OnMove(AxisEventData& eventData) {
    Selectable* next = nullptr;
    switch (eventData.moveDir()) {
        case MoveDirection::Left: next = FindSelectableOnLeft(); break;
        case MoveDirection::Right: next = FindSelectableOnRight(); break;
        case MoveDirection::Up: next = FindSelectableOnUp(); break;
        case MoveDirection::Down: next = FindSelectableOnDown(); break;
        case MoveDirection::None: break;
    }
    // An Explicit neighbour may be disabled, so it is checked here. The event is marked used only
    // when the selection really moves.
    if (next && next->isActiveAndEnabled()) {
        eventData.Use();
        eventData.set_selectedObject(next->gameObject());
    }
}

void Selectable::OnPointerDown(PointerEventData& eventData) {
    if (eventData.button() != InputButton::Left) return;
    // Selection comes first, so the evaluation at the end sees both flags and settles on Pressed.
    // Mode None keeps a click from selecting the control, though it still shows as pressed.
    if (IsInteractable() && navigation_.mode != Navigation::Mode::None)
        if (EventSystem* es = EventSystem::current()) es->SetSelectedGameObject(gameObject(), &eventData);
    isPointerDown_ = true;
    EvaluateAndTransitionToSelectionState();
}

void Selectable::OnPointerUp(PointerEventData& eventData) {
    if (eventData.button() != InputButton::Left) return;
    // With the press gone, the evaluation falls back to Selected, Highlighted or Normal, depending
    // on the flags that remain.
    isPointerDown_ = false;
    EvaluateAndTransitionToSelectionState();
}

void Selectable::OnPointerEnter(PointerEventData&) {
    // Recorded even while another state outranks it, so Highlighted can show as soon as the press
    // or selection ends.
    isPointerInside_ = true;
    EvaluateAndTransitionToSelectionState();
}

void Selectable::OnPointerExit(PointerEventData&) {
    isPointerInside_ = false;
    EvaluateAndTransitionToSelectionState();
}

void Selectable::OnSelect(BaseEventData&) {
    // Follows the event system's notifications; OnEnable covers the case where the object was
    // selected beforehand.
    hasSelection_ = true;
    EvaluateAndTransitionToSelectionState();
}

void Selectable::OnDeselect(BaseEventData&) {
    // A control still under the pointer goes to Highlighted rather than Normal, since
    // isPointerInside_ is untouched.
    hasSelection_ = false;
    EvaluateAndTransitionToSelectionState();
}

}  // namespace engine
