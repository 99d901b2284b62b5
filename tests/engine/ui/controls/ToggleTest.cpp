// Toggles and toggle groups through a real canvas, the graphic raycaster
// and scripted pointers.
#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "engine/ui/Toggle.h"

namespace engine::controlstest {
namespace {

using Values = std::vector<std::string>;

// Every toggle reports to the one changes list under its own name, so a test can check both which
// toggles changed and in what order. Toggles are told apart on screen by their index alone.
class Toggles : public ControlsFixture {
protected:
    // Toggle i sits at x 10 + 40 i, 30 wide; its checkmark is a child image.
    Toggle* MakeToggle(const std::string& name, int i, ToggleGroup* group = nullptr, bool on = false) {
        Image* box = MakeGraphic(canvas, name, {10.0f + 40.0f * static_cast<float>(i), 10, 30, 30});
        Image* check = MakeGraphic(box, name + "Check", {5, 5, 20, 20});
        // The checkmark covers the middle of the box, where ClickToggle aims, so it is kept out of
        // the raycast and the box itself is hit.
        check->set_raycastTarget(false);
        auto* t = box->gameObject()->AddComponent<Toggle>();
        // With no transition the checkmark's alpha changes at once, and tests can read it right
        // after a click.
        t->set_toggleTransition(Toggle::ToggleTransition::None);
        t->set_graphic(check);
        t->SetIsOnWithoutNotify(on);
        t->set_group(group);
        // Added after the initial state and the group are set, so neither shows up in changes.
        t->onValueChanged().AddListener([this, name](bool v) { changes.push_back(name + (v ? " on" : " off")); });
        return t;
    }
    // Aims at the middle of the box: toggle 1 spans x 50..80 and is clicked at 65.
    void ClickToggle(int i) { ClickAt(25.0f + 40.0f * static_cast<float>(i), 25); }
    ToggleGroup* MakeGroup(bool allowSwitchOff) {
        auto* g = GameObject::Create("Group")->AddComponent<ToggleGroup>();
        g->set_allowSwitchOff(allowSwitchOff);
        return g;
    }
    Values changes;
};

TEST_F(Toggles, AClickFlipsItAndShowsTheCheckmark) {
    Toggle* t = MakeToggle("Sound", 0);
    Step();
    // The checkmark is hidden through its renderer's alpha, not by disabling it.
    EXPECT_FLOAT_EQ(t->graphic()->canvasRendererColor().a, 0.0f);
    ClickToggle(0);
    EXPECT_TRUE(t->isOn());
    EXPECT_FLOAT_EQ(t->graphic()->canvasRendererColor().a, 1.0f);
    ClickToggle(0);
    EXPECT_FALSE(t->isOn());
    EXPECT_EQ(changes, (Values{"Sound on", "Sound off"}));

    t->SetIsOnWithoutNotify(true);
    EXPECT_EQ(changes.size(), 2u);
    // The toggle is on at this point, so a click that got through would show as off.
    t->set_interactable(false);
    ClickToggle(0);
    EXPECT_TRUE(t->isOn()) << "not interactable";
}

TEST_F(Toggles, FadeTransitionFadesTheCheckmark) {
    Toggle* t = MakeToggle("Sound", 0);
    t->set_toggleTransition(Toggle::ToggleTransition::Fade);
    Step();
    ClickToggle(0);
    // The click's release was only one frame ago, so the fade has begun but not ended.
    const float a = t->graphic()->canvasRendererColor().a;
    EXPECT_GT(a, 0.0f);
    EXPECT_LT(a, 1.0f) << "still fading";
    // Long enough for the rest of the fade to finish.
    rt().StepSeconds(0.2);
    EXPECT_FLOAT_EQ(t->graphic()->canvasRendererColor().a, 1.0f);
}

TEST_F(Toggles, TurningOneOnInAGroupTurnsTheOthersOff) {
    ToggleGroup* group = MakeGroup(false);
    Toggle* a = MakeToggle("A", 0, group, true);
    Toggle* b = MakeToggle("B", 1, group);
    Toggle* c = MakeToggle("C", 2, group);
    Step();
    ClickToggle(1);
    EXPECT_FALSE(a->isOn());
    EXPECT_TRUE(b->isOn());
    EXPECT_FALSE(c->isOn());
    // The toggle that was on reports first, so a listener to the new one finds the group already
    // settled.
    EXPECT_EQ(changes, (Values{"A off", "B on"}));
    EXPECT_EQ(group->GetFirstActiveToggle(), b);
    EXPECT_EQ(group->ActiveToggles(), (std::vector<Toggle*>{b}));
    EXPECT_TRUE(group->AnyTogglesOn());
}

TEST_F(Toggles, AllowSwitchOffDecidesWhetherTheLastOneCanBeClickedOff) {
    for (bool allow : {false, true}) {
        SCOPED_TRACE(allow ? "allowSwitchOff" : "no switch off");
        TearDown();  // a fresh runtime per case
        SetUp();
        ToggleGroup* group = MakeGroup(allow);
        Toggle* a = MakeToggle("A", 0, group, true);
        MakeToggle("B", 1, group);
        Step();
        ClickToggle(0);
        // Without switch-off the click on the only active toggle is refused altogether: it stays
        // on and reports nothing, not even an off followed by an on.
        EXPECT_EQ(a->isOn(), !allow);
        EXPECT_EQ(group->AnyTogglesOn(), !allow);
        EXPECT_EQ(changes, allow ? Values{"A off"} : Values{});
    }
}

TEST_F(Toggles, SetAllTogglesOffAndEnsureValidState) {
    ToggleGroup* group = MakeGroup(false);
    Toggle* a = MakeToggle("A", 0, group);
    MakeToggle("B", 1, group, true);
    Step();
    // Works even though the group forbids switching off, and must leave that setting as it was.
    group->SetAllTogglesOff();
    EXPECT_FALSE(group->AnyTogglesOn());
    EXPECT_FALSE(group->allowSwitchOff()) << "restored";
    EXPECT_EQ(changes, (Values{"B off"}));
    // With none on, a group that forbids this turns on its first toggle, A, and not B, which was
    // on before.
    group->EnsureValidState();
    EXPECT_TRUE(a->isOn());
    EXPECT_EQ(group->GetFirstActiveToggle(), a);
}

TEST_F(Toggles, SubmitFlipsTheSelectedToggle) {
    Toggle* t = MakeToggle("Sound", 0);
    Step();
    t->Select();
    // The key goes to the selected toggle through the event system, with no pointer involved.
    Tap(KeyCode::Return);
    EXPECT_TRUE(t->isOn());
}

}  // namespace
}  // namespace engine::controlstest
