// Tweens of UI targets: a RectTransform's anchored position, size and pivot;
// a graphic's colour and alpha, a canvas group's alpha, a slider's value.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "TweenTestSupport.h"
#include "engine/core/Object.h"
#include "engine/lua/LuaState.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "support/LuaScripts.h"

namespace engine::tweentest {
namespace {

// Each helper creates new objects on every call, so the cases of a table never share a target and
// always start from the same values.
class TweenUiTest : public TweenFixture {
protected:
    // A 400 x 300 panel and, anchored to its bottom-left corner, a 100 x 50
    // box at (10, 20), z 5.
    RectTransform* Box() {
        // CreateWithTransform gives the object a RectTransform as its transform, which is what
        // makes the cast valid.
        auto* panel = static_cast<RectTransform*>(GameObject::CreateWithTransform<RectTransform>("Panel")->transform());
        panel->set_sizeDelta({400, 300});
        auto* box = static_cast<RectTransform*>(GameObject::CreateWithTransform<RectTransform>("Box")->transform());
        box->SetParent(panel, false);
        // Both anchors are on the same point, so the size delta is the full size of the box and
        // does not depend on the panel's.
        box->set_anchorMin({0, 0});
        box->set_anchorMax({0, 0});
        box->set_sizeDelta({100, 50});
        box->set_anchoredPosition3D({10, 20, 5});
        return box;
    }
    // A component on a fresh UI object.
    template <typename C>
    C* Ui(const char* name = "Ui") {
        return GameObject::CreateWithTransform<RectTransform>(name)->AddComponent<C>();
    }
    // A slider over 0..10 at 0.
    Slider* MakeSlider() {
        auto* s = Ui<Slider>("Slider");
        // Widened before use, so a tween to 7 stays inside the range and only the case that aims
        // at 30 meets the clamp.
        s->set_maxValue(10);
        s->set_value(0);
        return s;
    }
};

// Lets colours share one result type with alphas and slider values, which are lists of a single
// number.
std::vector<float> Channels(const Color& c) { return {c.r, c.g, c.b, c.a}; }

// Pads with z = 0 so that two-axis properties fit the Vector3 fields and ExpectNear.
Vector3 Flat(const Vector2& v) { return {v.x, v.y, 0}; }

// Every mid value is the midpoint of its row: AnchorPos goes from (10, 20) to (30, -20) and passes
// (20, 0). The single-axis rows also show that the other axis stays where it was.
TEST_F(TweenUiTest, RectTransformTweensMoveTheirValueAtStartMidAndEnd) {
    struct Case {
        const char* name;
        std::function<Tween(RectTransform*)> make;
        std::function<Vector3(const RectTransform&)> read;
        Vector3 start, mid, end;
    };
    const auto anchored = [](const RectTransform& r) { return Flat(r.anchoredPosition()); };
    const Case cases[] = {
        {"AnchorPos", [](RectTransform* r) { return Tween::AnchorPos(r, {30, -20}, 1); }, anchored,
         {10, 20, 0}, {20, 0, 0}, {30, -20, 0}},
        {"AnchorPosX", [](RectTransform* r) { return Tween::AnchorPosX(r, 30, 1); }, anchored,
         {10, 20, 0}, {20, 20, 0}, {30, 20, 0}},
        {"AnchorPosY", [](RectTransform* r) { return Tween::AnchorPosY(r, -20, 1); }, anchored,
         {10, 20, 0}, {10, 0, 0}, {10, -20, 0}},
        {"AnchorPos3D", [](RectTransform* r) { return Tween::AnchorPos3D(r, {30, -20, 15}, 1); },
         [](const RectTransform& r) { return r.anchoredPosition3D(); }, {10, 20, 5}, {20, 0, 10}, {30, -20, 15}},
        {"SizeDelta", [](RectTransform* r) { return Tween::SizeDelta(r, {200, 150}, 1); },
         [](const RectTransform& r) { return Flat(r.sizeDelta()); }, {100, 50, 0}, {150, 100, 0}, {200, 150, 0}},
        {"Pivot", [](RectTransform* r) { return Tween::Pivot(r, {0, 1}, 1); },
         [](const RectTransform& r) { return Flat(r.pivot()); }, {0.5f, 0.5f, 0}, {0.25f, 0.75f, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RectTransform* box = Box();
        int completed = 0;
        Tween tw = c.make(box).SetEase(Ease::Linear).OnComplete([&] { ++completed; });
        EXPECT_TRUE(Tweens::IsTweeningTarget(box)) << "the RectTransform is the target";
        // Read before any frame has run: making the tween must not move the value yet.
        ExpectNear(c.read(*box), c.start);
        Frame(0.5);
        ExpectNear(c.read(*box), c.mid);
        Frame(0.5);
        ExpectNear(c.read(*box), c.end);
        EXPECT_EQ(completed, 1);
        EXPECT_FALSE(tw.IsActive());
    }
    // Warnings are counted as well as errors, so a shortcut that works but complains would also
    // fail.
    EXPECT_EQ(log().ErrorCount() + log().Count(LogType::Warning), 0) << log().Dump();
}

TEST_F(TweenUiTest, TheSettersPlaceTheRectAndAxesShareIt) {
    RectTransform* box = Box();
    // Two axis tweens at once: each writes its axis, keeping the other's.
    Tween::AnchorPosX(box, 30, 1).SetEase(Ease::Linear);
    // Half as long as the x tween, so after 0.5 s y is already at its end while x is half way at
    // 20. In the second half x must move on without disturbing y.
    Tween::AnchorPosY(box, -20, 0.5f).SetEase(Ease::Linear);
    Frame(0.5);
    ExpectNear(Flat(box->anchoredPosition()), {20, -20, 0});
    Frame(0.5);
    ExpectNear(Flat(box->anchoredPosition()), {30, -20, 0});
    // The local position follows through the placement: the panel's
    // bottom-left corner is at (-200, -150).
    ExpectNear(box->localPosition(), {-170, -170, 5});

    // From(): from the given size back to the one it has.
    Tween::SizeDelta(box, {300, 250}, 1).SetEase(Ease::Linear).From();
    // From writes the given size within the call. The way back then passes ((300 + 100)/2, (250 +
    // 50)/2) = (200, 150).
    ExpectNear(Flat(box->sizeDelta()), {300, 250, 0});
    Frame(0.5);
    ExpectNear(Flat(box->sizeDelta()), {200, 150, 0});
    // The rect has to follow the size delta; as the anchors coincide, its width equals the delta's
    // x.
    EXPECT_NEAR(box->rect().width, 200, 1e-4f);
    Frame(0.5);
    ExpectNear(Flat(box->sizeDelta()), {100, 50, 0});
}

// The mid colours are channel by channel averages: Image Color goes from (0.2, 0.4, 0.6, 1) to (1,
// 0, 0, 0) and passes (0.6, 0.2, 0.3, 0.5). The slider's 3.5 snaps to 4, and on the way to 30 it
// would be at 15 but holds at 10.
TEST_F(TweenUiTest, GraphicGroupAndSliderTweensMoveTheirValueAtMidAndEnd) {
    const Color start(0.2f, 0.4f, 0.6f, 1.0f);
    const auto colour = [](Component* c) { return Channels(static_cast<Graphic*>(c)->color()); };
    // Gives the graphic a colour whose channels all differ, so a fade that mixed them up or reset
    // them would show.
    const auto tinted = [&](Graphic* g) {
        g->set_color(start);
        return g;
    };
    struct Case {
        const char* name;
        // Component is the common base that lets graphics, groups and sliders stand in one table.
        // The tween and read functions of a row cast back to the type its own make returns.
        std::function<Component*()> make;
        std::function<Tween(Component*)> tween;
        std::function<std::vector<float>(Component*)> read;
        std::vector<float> mid, end;
    };
    const Case cases[] = {
        {"Image Color", [&] { return tinted(Ui<Image>()); },
         [](Component* c) { return Tween::Color(static_cast<Graphic*>(c), Color(1, 0, 0, 0), 1); }, colour,
         {0.6f, 0.2f, 0.3f, 0.5f}, {1, 0, 0, 0}},
        // Fades keep red, green and blue.
        {"Image Fade", [&] { return tinted(Ui<Image>()); },
         [](Component* c) { return Tween::Fade(static_cast<Graphic*>(c), 0, 1); }, colour,
         {0.2f, 0.4f, 0.6f, 0.5f}, {0.2f, 0.4f, 0.6f, 0}},
        {"RawImage Fade", [&] { return tinted(Ui<RawImage>()); },
         [](Component* c) { return Tween::Fade(static_cast<Graphic*>(c), 0.5f, 1); }, colour,
         {0.2f, 0.4f, 0.6f, 0.75f}, {0.2f, 0.4f, 0.6f, 0.5f}},
        {"Text Color", [&] { return tinted(Ui<Text>()); },
         [](Component* c) { return Tween::Color(static_cast<Graphic*>(c), Color(0.2f, 0.4f, 0.6f, 0), 1); }, colour,
         {0.2f, 0.4f, 0.6f, 0.5f}, {0.2f, 0.4f, 0.6f, 0}},
        {"CanvasGroup Fade", [&] { return Ui<CanvasGroup>(); },
         [](Component* c) { return Tween::Fade(static_cast<CanvasGroup*>(c), 0.2f, 1); },
         [](Component* c) { return std::vector<float>{static_cast<CanvasGroup*>(c)->alpha()}; }, {0.6f}, {0.2f}},
        {"Slider Value", [&] { return MakeSlider(); },
         [](Component* c) { return Tween::Value(static_cast<Slider*>(c), 7, 1); },
         [](Component* c) { return std::vector<float>{static_cast<Slider*>(c)->value()}; }, {3.5f}, {7}},
        {"Slider Value snapping", [&] { return MakeSlider(); },
         [](Component* c) { return Tween::Value(static_cast<Slider*>(c), 7, 1, true); },
         [](Component* c) { return std::vector<float>{static_cast<Slider*>(c)->value()}; }, {4}, {7}},
        // Past the range: the slider's clamp holds at every step.
        {"Slider Value past its range", [&] { return MakeSlider(); },
         [](Component* c) { return Tween::Value(static_cast<Slider*>(c), 30, 1); },
         [](Component* c) { return std::vector<float>{static_cast<Slider*>(c)->value()}; }, {10}, {10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Component* target = c.make();
        int completed = 0;
        Tween tw = c.tween(target).SetEase(Ease::Linear).OnComplete([&] { ++completed; });
        EXPECT_TRUE(Tweens::IsTweeningTarget(target)) << "the component is the target";
        Frame(0.5);
        const std::vector<float> mid = c.read(target);
        // Stops here on a mismatch, as the loop below indexes both lists with one counter.
        ASSERT_EQ(mid.size(), c.mid.size());
        for (std::size_t i = 0; i < mid.size(); ++i) EXPECT_NEAR(mid[i], c.mid[i], 1e-4f) << "channel " << i;
        Frame(0.5);
        // Compared exactly, unlike the middle: the last step has to land on the end value itself
        // and not merely near it.
        EXPECT_EQ(c.read(target), c.end);
        EXPECT_EQ(completed, 1);
        EXPECT_FALSE(tw.IsActive());
    }
    EXPECT_EQ(log().ErrorCount() + log().Count(LogType::Warning), 0) << log().Dump();
}

TEST_F(TweenUiTest, ASliderTweenNotifiesEachChangeOnce) {
    Slider* slider = MakeSlider();
    std::vector<float> heard;
    // Added after MakeSlider has set range and value, so only the changes made by the tween are
    // heard.
    slider->onValueChanged().AddListener([&](float v) { heard.push_back(v); });
    // Quarters of 0 -> 3 are 0.75, 1.5, 2.25 and 3; snapped, 1, 2, 2 and 3:
    // the repeated 2 is no change.
    Tween::Value(slider, 3, 1, true).SetEase(Ease::Linear);
    for (int i = 0; i < 4; ++i) Frame(0.25);
    EXPECT_EQ(heard, (std::vector<float>{1, 2, 3}));
}

// Each case runs a quarter of its tween, destroys the target in one of two ways, and then expects
// exactly one OnKill, no OnComplete and nothing left in the module.
TEST_F(TweenUiTest, ATweenOnADestroyedTargetIsKilledWithoutTouchingIt) {
    // Each makes a tween and answers it with what is then destroyed: the
    // target, or the object that holds it.
    struct Case {
        const char* name;
        std::function<std::pair<Tween, Object*>()> make;
        bool immediate;
    };
    const auto boxMove = [&] {
        RectTransform* box = Box();
        return std::pair<Tween, Object*>{Tween::AnchorPos(box, {30, -20}, 1), box->gameObject()};
    };
    const auto imageFade = [&](bool wholeObject) {
        auto* image = Ui<Image>("Faded");
        // Destroying the image alone leaves its game object alive, so the tween has to watch the
        // component itself and not just the object that holds it.
        Object* doomed = wholeObject ? static_cast<Object*>(image->gameObject()) : image;
        return std::pair<Tween, Object*>{Tween::Fade(image, 0, 1), doomed};
    };
    const Case cases[] = {
        {"RectTransform, Destroy", boxMove, false},
        {"RectTransform, DestroyImmediate", boxMove, true},
        {"Image, Destroy the image", [&] { return imageFade(false); }, false},
        {"Image, DestroyImmediate the image", [&] { return imageFade(false); }, true},
        {"Image, DestroyImmediate its object", [&] { return imageFade(true); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto [made, doomed] = c.make();
        int killed = 0, completed = 0;
        Tween tw = made.OnKill([&] { ++killed; }).OnComplete([&] { ++completed; });
        Frame(0.25);
        if (c.immediate) Object::DestroyImmediate(doomed);
        else Object::Destroy(doomed);
        // Two frames, because Destroy removes the target only at the end of the first; the tween
        // is killed in the one after.
        Frame(0.25);
        Frame(0.25);
        EXPECT_FALSE(tw.IsActive());
        EXPECT_EQ(killed, 1);
        EXPECT_EQ(completed, 0);
        EXPECT_EQ(tweens().HeldCount(), 0u);
    }
    // A null target does not throw. The call answers a dead handle and logs a warning that names
    // the method.
    EXPECT_EQ(Tween::AnchorPos(nullptr, {1, 1}, 1).IsActive(), false);
    // The cast picks the Graphic overload, since Fade also takes other pointer types and a bare
    // nullptr would not choose between them.
    EXPECT_FALSE(Tween::Fade(static_cast<Graphic*>(nullptr), 0, 1).IsActive());
    EXPECT_FALSE(Tween::Value(nullptr, 1, 1).IsActive());
    for (const char* warning : {"Tween.AnchorPos: the target is null", "Tween.Fade: the target is null",
                                "Tween.Value: the target is null"})
        EXPECT_TRUE(log().Contains(LogType::Warning, warning)) << warning << "\n" << log().Dump();
    // Only errors are counted here, because the null targets above are meant to leave warnings.
    EXPECT_EQ(log().ErrorCount(), 0) << log().Dump();
}

// Derives from the Lua fixture and not from TweenFixture, so it has to raise the frame limit
// itself. Otherwise a step of 0.5 s could be cut short and the half-way values would not be
// reached.
class LuaTweenUiTest : public RuntimeLuaTest {
protected:
    void SetUp() override {
        RuntimeLuaTest::SetUp();
        Time::set_maximumDeltaTime(10);
    }
};

TEST_F(LuaTweenUiTest, ScriptsTweenARectTransform) {
    // The box is stored in a global at the end because the script that reads it is a separate
    // call, which does not see the first one's locals.
    Script(R"lua(
        local rt = GameObject("Box", RectTransform).transform
        rt.anchoredPosition3D = Vector3(10, 20, 5)
        Tween.AnchorPos(rt, Vector2(30, -20), 1):SetEase(Ease.Linear)
        Tween.SizeDelta(rt, Vector2(200, 150), 1):SetEase(Ease.Linear)   -- from (100, 100)
        Tween.Pivot(rt, Vector2(0, 1), 1):SetEase(Ease.Linear)
        Tween.AnchorPos3D(GameObject("Deep", RectTransform).transform, Vector3(0, 0, 8), 1)
            :SetEase(Ease.Linear):SetId("deep")
        Tween.AnchorPosX(GameObject("X", RectTransform).transform, 4, 1):SetEase(Ease.Linear):SetId("x")
        Tween.AnchorPosY(GameObject("Y", RectTransform).transform, 4, 1):SetEase(Ease.Linear):SetId("y")
        box = rt
    )lua");
    rt().StepFrame(0.5);
    // Only the box's values are read back. The tweens on the other three objects are looked up by
    // id to see that they were made and are still running.
    Script(R"lua(
        result = string.format("%s %s %s %s", tostring(box.anchoredPosition), tostring(box.sizeDelta),
                               tostring(box.pivot), tostring(box.localPosition.z))
        assert(Tween.IsTweening("deep") and Tween.IsTweening("x") and Tween.IsTweening("y"))
    )lua");
    // All values are half way: the size from (100, 100) to (200, 150) gives (150, 125), and the
    // pivot goes from its default centre to (0.25, 0.75). The depth stays 5, as AnchorPos leaves z
    // alone.
    EXPECT_EQ(Global("result"), "(20.00, 0.00) (150.00, 125.00) (0.25, 0.75) 5.0");
    EXPECT_EQ(log().ErrorCount(), 0) << log().Dump();
}

// Color and Fade pick their overload by the target's class.
TEST_F(LuaTweenUiTest, ScriptsTweenGraphicsGroupsAndSlidersWithChainedOptions) {
    Script(R"lua(
        local function ui(name, class) return GameObject(name, RectTransform):AddComponent(class) end
        image, raw, text = ui("Image", Image), ui("Raw", RawImage), ui("Text", Text)
        group, slider = ui("Group", CanvasGroup), ui("Slider", Slider)
        sprite = GameObject("Sprite"):AddComponent(SpriteRenderer)
        slider.maxValue = 10
        done = 0
        Tween.Fade(image, 0, 1):SetEase(Ease.Linear):SetDelay(0.5):SetId("fade")
            :OnComplete(function() done = done + 1 end)
        Tween.Color(raw, Color(0, 0, 1, 1), 1):SetEase(Ease.Linear)
        Tween.Fade(text, 0, 1):SetEase(Ease.Linear):SetLoops(2, LoopType.Yoyo)
        Tween.Fade(group, 0, 0.5):SetEase(Ease.Linear):From(0.5)
        Tween.Fade(sprite, 0, 1):SetEase(Ease.Linear)
        Tween.Value(slider, 5, 1, true):SetEase(Ease.Linear)
    )lua");
    rt().StepFrame(0.5);
    Script(R"lua(
        result = string.format("%.2f %.2f %.2f %.2f %.2f %.2f", image.color.a, raw.color.r, text.color.a,
                               group.alpha, sprite.color.a, slider.value)
    )lua");
    // The image is still at 1 because its delay has only just ended. The group went from 0.5 to 0
    // in its half second and is done. The slider's 2.5 snaps to 3.
    EXPECT_EQ(Global("result"), "1.00 0.50 0.50 0.00 0.50 3.00");
    // Brings the clock to 2 s. The image's fade ended at 1.5 s, after 0.5 s of delay and 1 s of
    // play, and the text's second yoyo loop ends right now, back at 1.
    for (int i = 0; i < 3; ++i) rt().StepFrame(0.5);
    Script(R"lua(
        result = string.format("%.2f %.2f %d %s", image.color.a, text.color.a, done, tostring(Tween.IsTweening("fade")))
    )lua");
    // The id is no longer found because the completed fade was killed, and its callback ran once.
    EXPECT_EQ(Global("result"), "0.00 1.00 1 false");
    EXPECT_EQ(log().ErrorCount() + log().Count(LogType::Warning), 0) << log().Dump();
}

}  // namespace
}  // namespace engine::tweentest
