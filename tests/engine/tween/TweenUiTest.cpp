// Tweens of UI targets: a RectTransform's anchored position, size and pivot.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "TweenTestSupport.h"
#include "engine/core/Object.h"
#include "engine/lua/LuaState.h"
#include "engine/ui/RectTransform.h"
#include "support/LuaScripts.h"

namespace engine::tweentest {
namespace {

class TweenUiTest : public TweenFixture {
protected:
    // A 400 x 300 panel and, anchored to its bottom-left corner, a 100 x 50
    // box at (10, 20), z 5.
    RectTransform* Box() {
        auto* panel = static_cast<RectTransform*>(GameObject::CreateWithTransform<RectTransform>("Panel")->transform());
        panel->set_sizeDelta({400, 300});
        auto* box = static_cast<RectTransform*>(GameObject::CreateWithTransform<RectTransform>("Box")->transform());
        box->SetParent(panel, false);
        box->set_anchorMin({0, 0});
        box->set_anchorMax({0, 0});
        box->set_sizeDelta({100, 50});
        box->set_anchoredPosition3D({10, 20, 5});
        return box;
    }
};

Vector3 Flat(const Vector2& v) { return {v.x, v.y, 0}; }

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
        ExpectNear(c.read(*box), c.start);
        Frame(0.5);
        ExpectNear(c.read(*box), c.mid);
        Frame(0.5);
        ExpectNear(c.read(*box), c.end);
        EXPECT_EQ(completed, 1);
        EXPECT_FALSE(tw.IsActive());
    }
    EXPECT_EQ(log().ErrorCount() + log().Count(LogType::Warning), 0) << log().Dump();
}

TEST_F(TweenUiTest, TheSettersPlaceTheRectAndAxesShareIt) {
    RectTransform* box = Box();
    // Two axis tweens at once: each writes its axis, keeping the other's.
    Tween::AnchorPosX(box, 30, 1).SetEase(Ease::Linear);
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
    ExpectNear(Flat(box->sizeDelta()), {300, 250, 0});
    Frame(0.5);
    ExpectNear(Flat(box->sizeDelta()), {200, 150, 0});
    EXPECT_NEAR(box->rect().width, 200, 1e-4f);
    Frame(0.5);
    ExpectNear(Flat(box->sizeDelta()), {100, 50, 0});
}

TEST_F(TweenUiTest, ATweenOnADestroyedRectTransformIsKilledWithoutTouchingIt) {
    const struct {
        const char* name;
        bool immediate;
    } cases[] = {{"Destroy", false}, {"DestroyImmediate", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RectTransform* box = Box();
        int killed = 0, completed = 0;
        Tween tw = Tween::AnchorPos(box, {30, -20}, 1).OnKill([&] { ++killed; }).OnComplete([&] { ++completed; });
        Frame(0.25);
        GameObject* go = box->gameObject();
        if (c.immediate) Object::DestroyImmediate(go);
        else Object::Destroy(go);
        Frame(0.25);
        Frame(0.25);
        EXPECT_FALSE(tw.IsActive());
        EXPECT_EQ(killed, 1);
        EXPECT_EQ(completed, 0);
        EXPECT_EQ(tweens().HeldCount(), 0u);
    }
    EXPECT_EQ(Tween::AnchorPos(nullptr, {1, 1}, 1).IsActive(), false);
    EXPECT_TRUE(log().Contains(LogType::Warning, "Tween.AnchorPos: the target is null")) << log().Dump();
    EXPECT_EQ(log().ErrorCount(), 0) << log().Dump();
}

class LuaTweenUiTest : public RuntimeLuaTest {
protected:
    void SetUp() override {
        RuntimeLuaTest::SetUp();
        Time::set_maximumDeltaTime(10);
    }
};

TEST_F(LuaTweenUiTest, ScriptsTweenARectTransform) {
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
    Script(R"lua(
        result = string.format("%s %s %s %s", tostring(box.anchoredPosition), tostring(box.sizeDelta),
                               tostring(box.pivot), tostring(box.localPosition.z))
        assert(Tween.IsTweening("deep") and Tween.IsTweening("x") and Tween.IsTweening("y"))
    )lua");
    EXPECT_EQ(Global("result"), "(20.00, 0.00) (150.00, 125.00) (0.25, 0.75) 5.0");
    EXPECT_EQ(log().ErrorCount(), 0) << log().Dump();
}

}  // namespace
}  // namespace engine::tweentest
