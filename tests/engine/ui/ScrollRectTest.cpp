// ScrollRect driven by scripted pointers through the event system, on the
// manual clock.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/assets/ObjectDocument.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include <lua.hpp>

#include "engine/lua/Binder.h"
#include "engine/lua/LuaState.h"
#include "engine/time/Time.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/HorizontalOrVerticalLayoutGroup.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "events/EventTestSupport.h"
#include "support/DocumentBuilder.h"
#include "support/LuaScripts.h"

namespace engine {
namespace {

using Movement = ScrollRect::MovementType;

// A 100 x 100 view at screen (100, 100)..(200, 200) holding a content of
// 300 x 400 pinned by its top-left corner to the view's top-left corner.
// In the view's space the view is (0, 0)..(100, 100) and the content starts
// at x 0..300, y -300..100: at the left and top edges.
class ScrollRectTest : public EventSystemTest {
protected:
    void SetUp() override {
        // The base set-up comes first because the next line needs the event system.
        EventSystemTest::SetUp();
        // Without a threshold the first movement begins a drag, which the expected offsets below
        // rely on.
        system->set_pixelDragThreshold(0);
        view = GameObject::CreateWithTransform<RectTransform>("View");
        viewRect = static_cast<RectTransform*>(view->transform());
        viewRect->set_pivot({0, 0});
        viewRect->set_sizeDelta({100, 100});
        viewRect->set_anchoredPosition({100, 100});
        auto* hit = view->AddComponent<HitRect>();
        // The area that pointer events hit. It repeats the view's screen rect by hand, so the two
        // have to be changed together.
        hit->rect = {100, 100, 100, 100};
        GameObject* c = GameObject::CreateWithTransform<RectTransform>("Content");
        content = static_cast<RectTransform*>(c->transform());
        content->SetParent(viewRect, false);
        content->set_anchorMin({0, 1});
        content->set_anchorMax({0, 1});
        // With anchor and pivot both top-left, the anchored position is the scroll offset itself:
        // x goes from 0 at the left edge to -200 at the right, y from 0 at the top to 300 at the
        // bottom.
        content->set_pivot({0, 1});
        content->set_sizeDelta({300, 400});
        content->set_anchoredPosition({0, 0});
        scroll = view->AddComponent<ScrollRect>();
        // No viewport is set, so the view is the scroll rect's own transform.
        scroll->set_content(content);
        // One frame passes before the tests act, so that they begin from a settled state.
        Step();
    }

    Vector2 At() const { return content->anchoredPosition(); }
    // Press at `from`, then move by `step` each frame for `frames` frames
    // (the drag begins with the first movement and the content follows from
    // there).
    void DragBy(Vector2 from, Vector2 step, int frames) {
        // The press gets a frame of its own, and so does each movement. As the first movement only
        // begins the drag, the content moves (frames - 1) * step: four steps of (-10, 5) give
        // (-30, 15). The button stays down until Release.
        Mouse(Kind::Down, from.x, from.y);
        Step();
        Vector2 p = from;
        for (int i = 0; i < frames; ++i) {
            p += step;
            Mouse(Kind::Move, p.x, p.y);
            Step();
        }
        last = p;
    }
    // One frame of wheel steps, pushed as the window reports them.
    void Wheel(Vector2 steps) {
        // The step goes straight into the input state and is taken up by the Step that follows. It
        // reaches the scroll rect only if the pointer is already over the view, so a test has to
        // move it there first.
        engine::Input::state().Push(engine::ScrollEvent{steps});
        Step();
    }
    void Release() {
        // Lets go where the last drag stopped, so the release adds no movement of its own.
        Mouse(Kind::Up, last.x, last.y);
        Step();
    }

    GameObject* view = nullptr;
    RectTransform* viewRect = nullptr;
    RectTransform* content = nullptr;
    ScrollRect* scroll = nullptr;
    Vector2 last;
};

void ExpectNear(Vector2 a, Vector2 b, float tol, const std::string& what = {}) {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
}

TEST_F(ScrollRectTest, ContentFollowsThePointerFromWhereTheDragBegan) {
    // The first movement begins the drag: the content follows from there.
    DragBy({150, 150}, {-10, 5}, 4);
    ExpectNear(At(), {-30, 15}, 1e-3f);
    EXPECT_TRUE(scroll->dragging());
    Release();
    EXPECT_FALSE(scroll->dragging());

    // One axis only: the other stays put.
    scroll->set_vertical(false);
    const Vector2 before = At();
    DragBy({150, 150}, {-10, 10}, 3);
    // Three movements scroll two steps, 20 units. The exact figure also requires the new press to
    // end the glide left from the first drag, since any drift would add to it.
    EXPECT_NEAR(At().x, before.x - 20, 1e-3f);
    EXPECT_NEAR(At().y, before.y, 1e-3f);
    Release();
}

// Dragging 50 right past the left edge.
TEST_F(ScrollRectTest, EdgesByMovementType) {
    struct Case {
        Movement type;
        float x;  // where the content's left edge is held
    };
    // Elastic content gives way less the further it is pulled. Pulled 50 past the edge of a view
    // 100 wide, it is held at (1 - 1 / 1.275) * 100, about 21.6.
    const float rubber = (1 - 1 / (50 * 0.55f / 100 + 1)) * 100;
    for (Case c : {Case{Movement::Unrestricted, 50}, Case{Movement::Elastic, rubber}, Case{Movement::Clamped, 0}}) {
        SCOPED_TRACE(static_cast<int>(c.type));
        content->set_anchoredPosition({0, 0});
        scroll->set_movementType(c.type);
        // Six movements of 10, less the one that begins the drag, pull 50 to the right from the
        // left edge.
        DragBy({150, 150}, {10, 0}, 6);
        EXPECT_NEAR(At().x, c.x, 1e-3f);
        Release();
        // Gives the glide or the spring of this case time to run down before the next one puts the
        // content back.
        Step(60);
    }
}

TEST_F(ScrollRectTest, ClampedNeverPassesTheEdgeEvenAfterAFlick) {
    scroll->set_movementType(Movement::Clamped);
    content->set_anchoredPosition({-150, 0});
    // The drag itself ends at -150 + 2 * 30 = -90, still short of the edge, so it is the glide
    // after the release that has to be stopped at 0.
    DragBy({150, 150}, {30, 0}, 3);  // a fast flick towards the left edge
    Release();
    for (int i = 0; i < 120; ++i) {
        // Checked in each frame, because a brief overshoot that is then corrected would not show
        // at the end.
        ASSERT_LE(At().x, 1e-4f) << "frame " << i;
        Step();
    }
    EXPECT_NEAR(At().x, 0, 1e-4f);
    // Reaching the edge must also clear the velocity. Otherwise the content would keep pushing
    // against the clamp.
    EXPECT_EQ(scroll->velocity().x, 0);
}

TEST_F(ScrollRectTest, InertiaDecaysByTheDecelerationRateAndStops) {
    // Far more content than the flick can cross, started near the middle, so neither edge slows or
    // stops the glide being measured.
    content->set_sizeDelta({20000, 400});
    content->set_anchoredPosition({-10000, 0});
    // The pointer travels from x 190 to 110 and so stays inside the view.
    DragBy({190, 150}, {-8, 0}, 10);
    Release();
    // Taken after the release frame, so it already includes that frame's step; the prediction
    // below starts from here.
    const float v0 = scroll->velocity().x;
    ASSERT_LT(v0, -100) << "a flick leaves a velocity";

    // Ten frames later: decayed by pow(rate, dt) each frame, and moved by
    // each frame's velocity.
    const float dt = Time::unscaledDeltaTime();
    float expectedV = v0;
    float expectedX = At().x;
    // The order within a frame matters: the velocity decays first and the content then moves by
    // the reduced velocity. Moving first would put the expected position further along.
    for (int i = 0; i < 10; ++i) {
        expectedV *= std::pow(0.135f, dt);
        expectedX += expectedV * dt;
    }
    Step(10);
    // Ten decays by pow(0.135, dt) multiply to a single pow(0.135, 10 * dt), so no loop is needed
    // for the velocity.
    EXPECT_NEAR(scroll->velocity().x, v0 * std::pow(0.135f, 10 * dt), 1e-2f);
    EXPECT_NEAR(At().x, expectedX, 0.05f);

    // It stops (below 1 unit/s) and stays.
    Step(600);
    EXPECT_EQ(scroll->velocity().x, 0);
    const float rest = At().x;
    Step(5);
    // Compared exactly: once the velocity has been set to 0 the content must not creep at all.
    EXPECT_EQ(At().x, rest);

    // Without inertia a release leaves it where it is.
    scroll->set_inertia(false);
    // The same flick as before, so the only difference is that inertia is off.
    DragBy({190, 150}, {-8, 0}, 10);
    Release();
    const float released = At().x;
    Step(5);
    EXPECT_EQ(At().x, released);
    EXPECT_EQ(scroll->velocity().x, 0);
}

TEST_F(ScrollRectTest, ElasticContentReturnsToTheEdgeSmoothly) {
    DragBy({150, 150}, {10, 0}, 6);
    // The pointer stays down at the stretched position. Once the measured velocity has faded, the
    // release starts the spring nearly from rest; a velocity still pointing outwards could carry
    // the content further out first and break the monotone check.
    Step(60);  // held still: the measured velocity fades
    Release();
    const float start = At().x;
    // The content should be held at about 21.6 here; the loose bound only makes sure there is a
    // real distance to return.
    ASSERT_GT(start, 10);
    float prev = start;
    const float dt = Time::unscaledDeltaTime();
    float atElasticity = 0;
    for (float t = dt; t < 0.5f; t += dt) {
        Step();
        ASSERT_LE(At().x, prev + 1e-3f) << "monotone, at " << t;
        ASSERT_GE(At().x, -1e-3f) << "no overshoot, at " << t;
        prev = At().x;
        // Picks the frame nearest to 0.1 s, the default elasticity, since frame times need not
        // land on it exactly.
        if (std::fabs(t - 0.1f) < dt / 2) atElasticity = At().x;
    }
    EXPECT_LT(atElasticity, start * 0.6f) << "most of the way after elasticity seconds";
    // After half a second less than 2 percent of the stretch may be left, under half a unit here.
    EXPECT_LT(At().x, start * 0.02f);
}

TEST_F(ScrollRectTest, WheelMovesByScrollDeltaTimesSensitivity) {
    // Puts the content in the middle of its vertical range before clamping is switched on.
    scroll->set_verticalNormalizedPosition(0.5f);
    scroll->set_movementType(Movement::Clamped);
    scroll->set_scrollSensitivity(20);
    // The wheel goes to what lies under the pointer, so the pointer has to be over the view before
    // the first step.
    Mouse(Kind::Move, 150, 150);
    Step();
    struct Case {
        bool horizontal, vertical;
        Vector2 wheel, moved;
    };
    // One wheel step moves 20 units. The y axis is turned round, so wheel down (-1) raises the
    // content's y by 20. The last two cases show that this happens before one axis stands in for
    // the other: with only the horizontal axis on, a wheel y of -1 gives x +20, while a wheel x of
    // 1 reaches y as +20 without a change of sign.
    const Case cases[] = {
        {true, true, {0, -1}, {0, 20}},    // wheel down: what lies below comes up
        {true, true, {0, 1}, {0, -20}},
        {true, true, {1, 0}, {20, 0}},
        {false, true, {1, 0}, {0, 20}},    // one axis takes the larger wheel axis
        {true, false, {0, -1}, {20, 0}},
    };
    for (const Case& c : cases) {
        // Each case starts 100 from the horizontal edges and 150 from the vertical ones, so
        // clamping cannot shorten a step of 20.
        content->set_anchoredPosition({-100, 150});
        scroll->set_horizontal(c.horizontal);
        scroll->set_vertical(c.vertical);
        Wheel(c.wheel);
        ExpectNear(At() - Vector2{-100, 150}, c.moved, 1e-3f, "wheel " + std::to_string(c.wheel.x) + "," +
                                                            std::to_string(c.wheel.y));
    }

    // Clamped stops the wheel at the edge.
    scroll->set_horizontal(true);
    scroll->set_vertical(true);
    content->set_anchoredPosition({-195, 0});
    // A full step would lead to -215. The right edge is at 100 - 300 = -200, so only 5 units are
    // left to move.
    Wheel({-1, 0});
    EXPECT_NEAR(At().x, -200, 1e-3f);
}

TEST_F(ScrollRectTest, NormalizedPositionRoundTrip) {
    ExpectNear(scroll->normalizedPosition(), {0, 1}, 1e-4f, "left and top edges");
    struct Case {
        Vector2 normalized, anchored;
    };
    // Hidden lengths: 200 across, 300 down.
    for (Case c : {Case{{0, 0}, {0, 300}}, Case{{1, 1}, {-200, 0}}, Case{{0.25f, 0.5f}, {-50, 150}}}) {
        // The horizontal value counts from the left edge, the vertical one from the bottom: x =
        // -200 * h and y = 300 * (1 - v). So (0.25, 0.5) becomes (-50, 150), and reading it back
        // must give the same pair.
        scroll->set_normalizedPosition(c.normalized);
        ExpectNear(At(), c.anchored, 1e-3f);
        ExpectNear(scroll->normalizedPosition(), c.normalized, 1e-4f);
    }
    scroll->set_horizontalNormalizedPosition(0.5f);
    EXPECT_NEAR(At().x, -100, 1e-3f);

    // Content no larger than the view reads 0 on that axis.
    content->set_anchoredPosition({0, 0});
    // 80 across is less than the view's 100, so nothing is hidden on that axis and a share of the
    // hidden length would have no meaning.
    content->set_sizeDelta({80, 400});
    EXPECT_EQ(scroll->horizontalNormalizedPosition(), 0);
}

TEST_F(ScrollRectTest, BoundsFollowALayoutMarkedThisFrame) {
    // Twelve items of 50 in a fitted vertical layout make the content 600
    // tall once the layout is rebuilt.
    auto* group = content->gameObject()->AddComponent<VerticalLayoutGroup>();
    // The group sets the items' heights from their preferred 50 and, without forced expansion,
    // does not stretch them, so the total is exactly 12 * 50.
    group->set_childControlHeight(true);
    group->set_childForceExpandHeight(false);
    content->gameObject()->AddComponent<ContentSizeFitter>()->set_verticalFit(
        ContentSizeFitter::FitMode::PreferredSize);
    for (int i = 0; i < 12; ++i) {
        GameObject* item = GameObject::CreateWithTransform<RectTransform>("Item" + std::to_string(i));
        item->transform()->SetParent(content, false);
        item->AddComponent<LayoutElement>()->set_preferredHeight(50);
    }
    // Not rebuilt yet: setting the position rebuilds first.
    scroll->set_verticalNormalizedPosition(0);
    EXPECT_NEAR(content->rect().height, 600, 1e-3f);
    // 600 - 100 = 500. With the old height of 400 the bottom would have been taken to be at 300,
    // so this catches a position worked out from bounds that are out of date.
    EXPECT_NEAR(At().y, 500, 1e-3f);
}

TEST_F(ScrollRectTest, OnValueChangedReportsTheNormalizedPositionWhenTheContentMoves) {
    std::vector<Vector2> values;
    scroll->onValueChanged.AddListener([&](Vector2 v) { values.push_back(v); });
    // Idle frames must not raise the event, even though the scroll rect runs its step in them.
    Step(3);
    EXPECT_TRUE(values.empty()) << "nothing moved";
    DragBy({150, 150}, {-10, 0}, 3);
    ASSERT_EQ(values.size(), 2u) << "the first movement only begins the drag";
    // Two steps of 10 have scrolled 20 of the 200 hidden units; vertically the content is still at
    // the top, which reads 1.
    ExpectNear(values.back(), {20.0f / 200, 1}, 1e-4f);
    Release();
    // Long enough for the glide to end, so that the next three frames show whether a resting
    // content still reports changes.
    Step(600);
    const size_t settled = values.size();
    Step(3);
    EXPECT_EQ(values.size(), settled);
}

// A scroll rect that reads the velocity after the base step, as a settle
// detector does.
class VelocityProbe : public ScrollRect {
public:
    static constexpr std::string_view kTypeName = "VelocityProbe";
    std::vector<Vector2> seen;
    void LateUpdate() override {
        // The base step has to run first: it updates the velocity, and reading before it would
        // record the previous frame's value.
        ScrollRect::LateUpdate();
        seen.push_back(velocity());
    }
};

TEST_F(ScrollRectTest, ASubclassSeesTheVelocityOfThisFrameStep) {
    // Both components sit on the same view and would share the same content. With the fixture's
    // scroll rect left on, each would move it and spoil the other's velocity.
    scroll->set_enabled(false);
    auto* probe = view->AddComponent<VelocityProbe>();
    content->set_sizeDelta({20000, 400});
    content->set_anchoredPosition({-10000, 0});
    probe->set_content(content);
    DragBy({190, 150}, {-8, 0}, 10);
    Release();
    ASSERT_GE(probe->seen.size(), 2u);
    // The last entry is from the release frame, the first one in which the content glides freely.
    const Vector2 atRelease = probe->seen.back();
    ASSERT_LT(atRelease.x, -100);
    Step();
    const float dt = Time::unscaledDeltaTime();
    EXPECT_NEAR(probe->seen.back().x, atRelease.x * std::pow(0.135f, dt), 1e-3f) << "decayed before it is read";
    // Nothing may change the velocity after the base LateUpdate, or the recorded value would
    // differ from the one read after the frame.
    EXPECT_EQ(probe->seen.back(), probe->velocity());
}

// An item that handles its own drags and passes them to the scroll rect.
class ForwardingItem : public Drags {
public:
    ScrollRect* target = nullptr;
    void OnBeginDrag(PointerEventData& d) override {
        Drags::OnBeginDrag(d);
        // The item's own handler logs the call first, then the same event data is passed on. The
        // target has to be set before the first drag, since it is used without a check.
        target->OnBeginDrag(d);
    }
    void OnDrag(PointerEventData& d) override {
        Drags::OnDrag(d);
        target->OnDrag(d);
    }
    void OnEndDrag(PointerEventData& d) override {
        Drags::OnEndDrag(d);
        target->OnEndDrag(d);
    }
};

TEST_F(ScrollRectTest, DragsForwardedByAnItemMoveTheContent) {
    // The item covers the whole view and takes the pointer in its place, so the scroll rect hears
    // of the drag only through the forwarded calls.
    GameObject* item = Box("Item", {100, 100, 100, 100}, nullptr, 5);
    item->transform()->SetParent(content, true);
    auto* forward = item->AddComponent<ForwardingItem>();
    forward->target = scroll;
    DragBy({150, 150}, {-10, 0}, 3);
    Release();
    // Three movements give three OnDrag calls, because the one that begins the drag is also
    // delivered as a drag. At that point the pointer has not moved from the scroll rect's starting
    // point, so only two of them shift the content.
    EXPECT_EQ(Events(), (Lines{"Item.OnInitializePotentialDrag", "Item.OnBeginDrag", "Item.OnDrag", "Item.OnDrag",
                               "Item.OnDrag", "Item.OnEndDrag"}));
    // The two steps give -20 and the glide goes on to the left, so the bound is one-sided, with
    // one unit of slack.
    EXPECT_LT(At().x, -19) << "the scroll rect moved the content (and glides on)";
}

TEST_F(ScrollRectTest, OtherButtonsAndADisabledRectDoNotDrag) {
    // The last argument selects a button other than the default one; a move of 30 with it held
    // must leave the content alone.
    Mouse(Kind::Down, 150, 150, 1);
    Step();
    Mouse(Kind::Move, 120, 150, 1);
    Step();
    Mouse(Kind::Up, 120, 150, 1);
    Step();
    ExpectNear(At(), {0, 0}, 1e-4f);

    // Of the two movements one begins the drag and the other scrolls the content to -10.
    DragBy({150, 150}, {-10, 0}, 2);
    scroll->set_enabled(false);  // mid-drag
    Mouse(Kind::Move, 100, 150);
    Step();
    scroll->set_enabled(true);
    Mouse(Kind::Move, 90, 150);
    Step();
    // The button is still down and the pointer moves on after the rect is enabled again, but
    // disabling has ended the drag and no new press has begun one. The tight tolerance also rules
    // out a glide left over from before.
    EXPECT_NEAR(At().x, -10, 1e-4f) << "the rest of that drag is lost";
    Release();
}

TEST_F(ScrollRectTest, LoadsFromADocument) {
    // Vertical scrolling and inertia are left out of the document on purpose, so the checks below
    // see their defaults.
    const Json doc = DocumentOf({ObjectDraft("List")
                                     .Id(1)
                                     .With("RectTransform", {{"sizeDelta", {100, 100}}})
                                     .With("ScrollRect", {{"content", RefTo(2)},
                                                          {"horizontal", false},
                                                          {"movementType", "Clamped"},
                                                          {"elasticity", 0.3},
                                                          {"decelerationRate", 0.5},
                                                          {"scrollSensitivity", 4}})
                                     .Child(ObjectDraft("Items").Id(2).With(
                                         "RectTransform", {{"sizeDelta", {100, 500}}}))});
    auto roots = ObjectDocument::Load(doc, nullptr, nullptr, DocumentOptions{"list.prefab", {}});
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(log().ErrorCount(), 0);
    auto* s = roots[0]->GetComponent<ScrollRect>();
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->content(), nullptr);
    EXPECT_EQ(s->content()->gameObject()->name(), "Items");
    EXPECT_FALSE(s->horizontal());
    EXPECT_TRUE(s->vertical());
    EXPECT_EQ(s->movementType(), Movement::Clamped);
    EXPECT_FLOAT_EQ(s->elasticity(), 0.3f);
    EXPECT_FLOAT_EQ(s->decelerationRate(), 0.5f);
    EXPECT_FLOAT_EQ(s->scrollSensitivity(), 4);
    EXPECT_TRUE(s->inertia());
    // With default anchors and pivot the 500 high content is centred on the 100 high view. Of the
    // 400 hidden units 200 lie below, and 200 / 400 = 0.5.
    EXPECT_NEAR(s->verticalNormalizedPosition(), 0.5f, 1e-4f) << "a centred content is half way";
}

class LuaScrollRect : public ScrollRectTest {
protected:
    void SetUp() override {
        ScrollRectTest::SetUp();
        lua = std::make_unique<LuaState>();
        // Scripts reach the fixture's scroll rect through this global, so what they do to it can
        // be checked from C++ afterwards.
        lua::Push(lua->raw(), scroll);
        lua_setglobal(lua->raw(), "scroll");
    }
    void TearDown() override {
        // The Lua state goes before the base tear-down, while the scroll rect that its global and
        // its listeners refer to still exists.
        lua.reset();
        ScrollRectTest::TearDown();
    }
    void Script(const std::string& code) { luatest::Script(*lua, code); }
    std::string Fail(const std::string& code) { return luatest::Fail(*lua, code); }
    std::unique_ptr<LuaState> lua;
};

TEST_F(LuaScrollRect, ScriptsDriveDragsAndReadTheState) {
    // The script calls the drag handlers itself, without the event system. The drag begins at
    // (150, 150) and one OnDrag to (120, 160) follows, so here the whole difference of (-30, 10)
    // reaches the content. StopMovement must then clear the velocity that was assigned just before
    // it.
    Script(R"(
        changes = 0
        scroll.onValueChanged:AddListener(function(v) changes = changes + 1; last = v end)
        assert(scroll.movementType == ScrollRect.MovementType.Elastic)
        assert(math.abs(scroll.elasticity - 0.1) < 1e-6 and scroll.inertia)
        assert(scroll.viewRect:GetInstanceID() == scroll.transform:GetInstanceID())
        local data = PointerEventData(EventSystem.current)
        data.position = Vector2(150, 150)
        scroll:OnBeginDrag(data)
        data.position = Vector2(120, 160)
        scroll:OnDrag(data)
        assert(scroll.dragging)
        scroll:OnEndDrag(data)
        scroll.velocity = Vector2(-500, 0)
        scroll:StopMovement()
    )");
    ExpectNear(At(), {-30, 10}, 1e-3f);
    EXPECT_EQ(scroll->velocity(), Vector2{});
    // The listener is called during the frame's step and not from OnDrag, so a frame has to pass
    // before the count is checked. Begin, drag and end together make one change, at 30 / 200 =
    // 0.15.
    Step();
    Script(R"(
        assert(changes == 1, changes)
        assert(math.abs(last.x - 0.15) < 1e-4, last.x)
        scroll.movementType = ScrollRect.MovementType.Clamped
        scroll.normalizedPosition = Vector2(1, 0)
        assert(math.abs(scroll.horizontalNormalizedPosition - 1) < 1e-4)
    )");
    // The position (1, 0) is the right and bottom edge, which the setter applies at once, without
    // another frame.
    ExpectNear(At(), {-200, 300}, 1e-3f);
    // Passing nil must end in a Lua error that names the expected argument, before the handler
    // could use the missing event data.
    EXPECT_NE(Fail("scroll:OnDrag(nil)").find("pointer event data expected"), std::string::npos);
}

}  // namespace
}  // namespace engine
