// Selectable states and transitions and Button clicks, through a real
// canvas, the graphic raycaster and scripted pointers.
#include <gtest/gtest.h>

#include <functional>

#include "ControlsTestSupport.h"
#include "engine/assets/ObjectDocument.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/Texture.h"
#include "engine/core/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "support/DocumentBuilder.h"
#include "support/LuaScripts.h"

namespace engine::controlstest {

// Reached by name from a button's persistent call.
class Counter : public Behaviour {
public:
    int count = 0;
    // The string is what a document's onClick entry gives as its method, so renaming it here
    // breaks the document test below.
    static void DeclareMessages(MessageTable& t) { t.Add("Count", &Counter::Count); }
    void Count() { ++count; }
};
// The document test names this type as "controlstest.Counter", which works only for a registered
// component.
VELOR_COMPONENT(Counter)

namespace {

using State = Selectable::SelectionState;

// Holds one button, covering x 10 to 60 and y 10 to 40, and a plain image beside it, covering x
// 100 to 140 over the same height. The pointer positions in the tests are picked from these
// ranges.
class Buttons : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        // Tests that loop over cases call SetUp again on the same fixture object, where the member
        // initialiser does not run a second time.
        clicks = 0;
        button = MakeButton("Play", {10, 10, 50, 30});
        other = MakeGraphic(canvas, "Other", {100, 10, 40, 30});
        Step();
    }
    // The image is there before the Button is added, so the button can take it as its target
    // graphic. All buttons made here add to the same click counter.
    Button* MakeButton(const std::string& name, const Rect& r) {
        Image* img = MakeGraphic(canvas, name, r);
        auto* b = img->gameObject()->AddComponent<Button>();
        b->onClick().AddListener([this] { ++clicks; });
        return b;
    }
    Button* button = nullptr;
    Image* other = nullptr;
    int clicks = 0;
};

TEST_F(Buttons, TakesItsOwnImageAsTarget) { EXPECT_EQ(button->targetGraphic(), button->GetComponent<Image>()); }

// A click needs press and release on the same interactable button with the left mouse button. Each
// case breaks at most one of these conditions.
TEST_F(Buttons, WhenAClickCallsOnClick) {
    struct Case {
        const char* name;
        std::function<void()> setup;
        Vector2 down, up;
        int button;
        int clicks;
    };
    // The setup lambdas capture this and not the pointers, because SetUp replaces button and
    // canvas for each case and the lambdas must reach the new ones.
    const std::vector<Case> cases = {
        {"pressed and released on it", nullptr, {20, 20}, {30, 25}, 0, 1},
        {"released on another object", nullptr, {20, 20}, {110, 20}, 0, 0},
        {"released on empty screen", nullptr, {20, 20}, {150, 100}, 0, 0},
        {"pressed elsewhere, released on it", nullptr, {110, 20}, {20, 20}, 0, 0},
        {"the right button", nullptr, {20, 20}, {20, 20}, 1, 0},
        {"not interactable", [this] { button->set_interactable(false); }, {20, 20}, {20, 20}, 0, 0},
        {"a canvas group above not interactable",
         [this] { canvas->gameObject()->AddComponent<CanvasGroup>()->set_interactable(false); },
         {20, 20}, {20, 20}, 0, 0},
        {"disabled", [this] { button->set_enabled(false); }, {20, 20}, {20, 20}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();  // a fresh runtime per case
        SetUp();
        if (c.setup) c.setup();
        Step();
        Mouse(Kind::Down, c.down.x, c.down.y, c.button);
        Step();
        // The move gets a frame of its own, so the pointer is already at the release point when
        // the button goes up.
        Mouse(Kind::Move, c.up.x, c.up.y, c.button);
        Step();
        Mouse(Kind::Up, c.up.x, c.up.y, c.button);
        Step(2);
        EXPECT_EQ(clicks, c.clicks);
    }
}

TEST_F(Buttons, StatesFollowThePointerAndTheSelection) {
    EXPECT_EQ(button->currentSelectionState(), State::Normal);
    Mouse(Kind::Move, 20, 20);
    Step();
    EXPECT_EQ(button->currentSelectionState(), State::Highlighted);
    Mouse(Kind::Down, 20, 20);
    Step();
    EXPECT_EQ(button->currentSelectionState(), State::Pressed);
    EXPECT_EQ(system->currentSelectedGameObject(), button->gameObject());
    Mouse(Kind::Up, 20, 20);
    // Release and departure fall in the same frame. The press has made the button the selected
    // object, so with the pointer gone it rests at Selected and not at Normal.
    Mouse(Kind::Move, 150, 100);
    Step();
    EXPECT_EQ(button->currentSelectionState(), State::Selected);
    system->SetSelectedGameObject(nullptr);
    // No Step in between: the state is expected to follow a change of selection or interactability
    // at once, here and below.
    EXPECT_EQ(button->currentSelectionState(), State::Normal);
    button->set_interactable(false);
    EXPECT_EQ(button->currentSelectionState(), State::Disabled);
    auto* group = canvas->gameObject()->AddComponent<CanvasGroup>();
    button->set_interactable(true);
    group->set_interactable(false);
    // The button's own flag is true again, so it is the group above alone that holds it back.
    EXPECT_FALSE(button->IsInteractable());
    EXPECT_EQ(button->currentSelectionState(), State::Disabled);
    group->set_interactable(true);
    EXPECT_EQ(button->currentSelectionState(), State::Normal);
}

TEST_F(Buttons, ColourTintFadesToThePressedColourAndBack) {
    ColorBlock colors;
    // With a white highlight, passing through the highlighted state does not darken the image, so
    // the red channel starts its fall from 1.
    colors.highlightedColor = Color::white();
    colors.pressedColor = Color(0.5f, 0.5f, 0.5f, 1.0f);
    colors.fadeDuration = 0.2f;
    button->set_colors(colors);
    Graphic* target = button->targetGraphic();
    Mouse(Kind::Down, 20, 20);
    Step();
    // One frame into a 0.2 second fade the value must still lie above the target of 0.5.
    const float started = target->canvasRendererColor().r;
    EXPECT_GT(started, 0.5f) << "fades, not set at once";
    rt().StepSeconds(0.1);
    const float midway = target->canvasRendererColor().r;
    EXPECT_LT(midway, started);
    EXPECT_GT(midway, 0.5f);
    // With the 0.1 seconds before it this makes at least 0.25, past the 0.2 second fade, so the
    // colour must have arrived.
    rt().StepSeconds(0.15);
    EXPECT_NEAR(target->canvasRendererColor().r, 0.5f, 1e-4f);

    Mouse(Kind::Up, 20, 20);
    Mouse(Kind::Move, 150, 100);
    Step();
    // The press left the button selected. Clearing that sends it to the normal colour and not the
    // selected one.
    system->SetSelectedGameObject(nullptr);
    rt().StepSeconds(0.25);
    EXPECT_NEAR(target->canvasRendererColor().r, 1.0f, 1e-4f);

    // colorMultiplier scales the state's colour; disabling is the disabled colour.
    colors.colorMultiplier = 0.5f;
    // White here leaves the multiplier as the only thing that darkens: 1 * 0.5 = 0.5.
    colors.disabledColor = Color(1, 1, 1, 1);
    button->set_colors(colors);
    button->set_interactable(false);
    rt().StepSeconds(0.25);
    EXPECT_NEAR(target->canvasRendererColor().g, 0.5f, 1e-4f);
}

TEST_F(Buttons, SpriteSwapShowsTheStateSprite) {
    auto* tex = Asset::Create<Texture2D>(4, 4, TextureFormat::RGBA32, false);
    Ref<Sprite> normal = Sprite::Create(tex, Rect(0, 0, 4, 4), {0.5f, 0.5f});
    Ref<Sprite> pressed = Sprite::Create(tex, Rect(0, 0, 2, 2), {0.5f, 0.5f});
    Ref<Sprite> disabled = Sprite::Create(tex, Rect(2, 2, 2, 2), {0.5f, 0.5f});
    Image* img = button->image();
    img->set_sprite(normal);
    SpriteState sprites;
    // The highlighted and selected sprites stay unset, which lets the test check the fallback to
    // the image's own sprite.
    sprites.pressedSprite = pressed;
    sprites.disabledSprite = disabled;
    button->set_spriteState(sprites);
    button->set_transition(Selectable::Transition::SpriteSwap);

    Mouse(Kind::Move, 20, 20);
    Step();
    EXPECT_EQ(img->overrideSprite(), normal.get()) << "no highlighted sprite: the image's own";
    Mouse(Kind::Down, 20, 20);
    Step();
    EXPECT_EQ(img->overrideSprite(), pressed.get());
    Mouse(Kind::Up, 20, 20);
    Step();
    button->set_interactable(false);
    EXPECT_EQ(img->overrideSprite(), disabled.get());
    button->set_interactable(true);
    // The pointer still rests on the button, and none of the states it can return to has a sprite,
    // so the override falls back to normal.
    EXPECT_EQ(img->overrideSprite(), normal.get());
}

TEST_F(Buttons, SubmitClicksTheSelectedButton) {
    button->Select();
    // No pointer takes part: the key reaches the button only because it is the selected object.
    Tap(KeyCode::Return);
    EXPECT_EQ(clicks, 1);
}

TEST_F(Buttons, AutomaticNavigationFindsTheNeighbourInThatDirection) {
    // The centres are button (35, 25), right (120, 25) and up (35, 90), so each neighbour lies
    // straight along one axis.
    Button* right = MakeButton("Right", {100, 15, 40, 20});
    Button* up = MakeButton("Up", {10, 80, 50, 20});
    Step();
    EXPECT_EQ(button->FindSelectableOnRight(), right);
    EXPECT_EQ(button->FindSelectableOnUp(), up);
    EXPECT_EQ(button->FindSelectableOnLeft(), nullptr);
    EXPECT_EQ(right->FindSelectableOnLeft(), button);
    // The fixture's button and the two made here. Other is a bare Image and does not count, though
    // it lies under Right.
    EXPECT_EQ(Selectable::allSelectableCount(), 3);

    Navigation horizontal;
    horizontal.mode = Navigation::Mode::Horizontal;
    button->set_navigation(horizontal);
    // Horizontal mode gives up the vertical directions even though Up is still there.
    EXPECT_EQ(button->FindSelectableOnUp(), nullptr);
    EXPECT_EQ(button->FindSelectableOnRight(), right);
    Navigation explicitNav;
    explicitNav.mode = Navigation::Mode::Explicit;
    explicitNav.selectOnUp = right;
    button->set_navigation(explicitNav);
    EXPECT_EQ(button->FindSelectableOnUp(), right);
    // In explicit mode an unset side yields null. The layout is not searched, or Right would be
    // found here.
    EXPECT_EQ(button->FindSelectableOnRight(), nullptr);

    up->set_interactable(false);
    // A default Navigation brings back the automatic search that found Up earlier. Right is level
    // with the button, so it cannot step in for the skipped one.
    button->set_navigation(Navigation{});
    EXPECT_EQ(button->FindSelectableOnUp(), nullptr) << "not interactable: skipped";
}

class LuaButtons : public Buttons {
protected:
    void SetUp() override {
        Buttons::SetUp();
        lua = std::make_unique<LuaState>();
    }
    void TearDown() override {
        // The script's listener hangs on a button of the runtime, so the Lua state goes first,
        // while those objects still exist, in reverse order of SetUp.
        lua.reset();
        Buttons::TearDown();
    }
    std::unique_ptr<LuaState> lua;
};

TEST_F(LuaButtons, AScriptListensToAClick) {
    // The script leaves its results in Lua globals as strings, which the test reads back after the
    // click. The transition is read as the text of its enum number.
    luatest::Script(*lua, R"(
        local button = GameObject.Find("Play"):GetComponent(Button)
        clicked = 0
        button.onClick:AddListener(function() clicked = clicked + 1; seen = tostring(clicked) end)
        transition = tostring(button.transition)
    )");
    Mouse(Kind::Down, 20, 20);
    Step();
    Mouse(Kind::Up, 20, 20);
    Step();
    EXPECT_EQ(lua->GetGlobal("seen").AsString().value_or(""), "1");
    EXPECT_EQ(lua->GetGlobal("transition").AsString().value_or(""), "1") << "ColorTint";
}

TEST_F(Buttons, AButtonTemplateFromADocumentCallsAComponentMethod) {
    // RefTo(2) in the onClick entry points at the Counter, which is given the id 2 in its own With
    // call. Change one and the other must follow.
    Json doc = DocumentOf({ObjectDraft("Menu")
                               .With("RectTransform", {{"anchorMin", {0, 0}}, {"anchorMax", {0, 0}},
                                                       {"pivot", {0, 0}}, {"sizeDelta", {60, 40}}})
                               .With("Image")
                               .With("Button",
                                     {{"transition", "None"},
                                      {"colors", {{"fadeDuration", 0.5}}},
                                      {"onClick", Json::array({{{"target", RefTo(2)}, {"method", "Count"}}})}})
                               .With("controlstest.Counter", Json::object(), 2)});
    auto roots = ObjectDocument::Load(doc, nullptr, nullptr, DocumentOptions{"Assets/Test/menu.prefab", {}});
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(log().ErrorCount(), 0) << log().Dump();
    // Only under the canvas can the raycaster reach it. Passing false keeps the local layout, so
    // the menu covers x 0 to 60 and y 0 to 40 from the canvas corner. It overlaps the Play button
    // there but is the later sibling, so a press at (30, 30) lands on the menu.
    roots[0]->transform()->SetParent(canvas->transform(), false);
    auto* b = roots[0]->GetComponent<Button>();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->transition(), Selectable::Transition::None);
    EXPECT_FLOAT_EQ(b->colors().fadeDuration, 0.5f);
    EXPECT_EQ(b->colors().pressedColor, ColorBlock{}.pressedColor) << "members left out keep their defaults";
    Step();
    Mouse(Kind::Down, 150, 110);  // Other first, so the press below is fresh
    Step();
    Mouse(Kind::Up, 150, 110);
    Step();
    Mouse(Kind::Down, 30, 30);
    Step();
    Mouse(Kind::Up, 30, 30);
    Step();
    // The count can only come from the persistent call in the document, as this test adds no
    // listener to the loaded button.
    EXPECT_EQ(roots[0]->GetComponent<Counter>()->count, 1);
}

}  // namespace
}  // namespace engine::controlstest
