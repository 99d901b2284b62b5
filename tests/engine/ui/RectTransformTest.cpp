/*
 * Checks how a RectTransform turns anchors, pivot, size delta and anchored position into a rect
 * and a local position, and how those hold up when parents resize and objects are re-parented,
 * copied or given a RectTransform in place of their Transform. The fixture builds small
 * hierarchies, often under a 200 x 100 parent whose centred pivot puts its corner at (-100, -50),
 * and expected numbers are worked out from there. Many tests read, change an ancestor and read
 * again, so a stale cached value shows up as a wrong number. Notifications are collected in a
 * static journal, which has to be cleared after set-up.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/RectTransform.h"
#include "support/Recorder.h"
#include "support/RuntimeTest.h"

using namespace engine;

namespace {

class RectTransformTest : public RuntimeTest {
protected:
    // A root UI object: its rect is sizeDelta around its pivot.
    RectTransform* Root(Vector2 size, Vector2 pivot = {0.5f, 0.5f}) {
        // CreateWithTransform makes the object with a RectTransform from the start, which is what
        // makes the static_cast valid.
        auto* r = static_cast<RectTransform*>(GameObject::CreateWithTransform<RectTransform>("Root")->transform());
        r->set_sizeDelta(size);
        r->set_pivot(pivot);
        return r;
    }
    RectTransform* Child(RectTransform* parent, const std::string& name = "Child") {
        auto* c = static_cast<RectTransform*>(GameObject::CreateWithTransform<RectTransform>(name)->transform());
        // Passing false keeps the local values, so the child starts centred in its parent at the
        // default 100 x 100 rather than holding its world pose. A null parent is accepted and
        // leaves the child a root.
        c->SetParent(parent, false);
        return c;
    }
};

// The tolerance of 1e-3 is absolute, which leaves room for float error in world positions of
// several hundred units.
void ExpectNear(const Vector3& a, const Vector3& b, const std::string& what = {}) {
    EXPECT_NEAR(a.x, b.x, 1e-3f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-3f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-3f) << what;
}
void ExpectNear(const Vector2& a, const Vector2& b, const std::string& what = {}) {
    EXPECT_NEAR(a.x, b.x, 1e-3f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-3f) << what;
}
void ExpectRect(const Rect& a, const Rect& b, const std::string& what = {}) {
    EXPECT_NEAR(a.x, b.x, 1e-3f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-3f) << what;
    EXPECT_NEAR(a.width, b.width, 1e-3f) << what;
    EXPECT_NEAR(a.height, b.height, 1e-3f) << what;
}

// The rect of `c` in its parent's space, from its corners.
Rect RectInParent(const RectTransform* c) {
    // Corner 0 is the bottom-left and corner 2 the top-right. Adding the local position is enough
    // only while the child has no rotation and a scale of 1, since neither is applied here.
    Vector3 corners[4];
    c->GetLocalCorners(corners);
    const Vector3 lo = c->localPosition() + corners[0];
    const Vector3 hi = c->localPosition() + corners[2];
    return Rect::MinMaxRect(lo.x, lo.y, hi.x, hi.y);
}

// ---- placement -------------------------------------------------------------------

TEST_F(RectTransformTest, RectAndLocalPositionFollowAnchorsPivotSizeAndPosition) {
    // Each row gives the inputs, then the rect relative to the child's pivot and the pivot's place
    // in the parent. For the margins row, 200 - 20 by 100 - 10 is 180 x 90, and the top-left pivot
    // makes the rect start at (0, -90). The anchors' top-left (-100, 50) plus (10, -5) gives the
    // local position (-90, 45).
    struct Case {
        const char* name;
        Vector2 parentPivot;
        Vector2 anchorMin, anchorMax, pivot, sizeDelta, anchoredPosition;
        Rect rect;
        Vector2 localPosition;
    };
    // The parent is 200 x 100; with a centred pivot its rect is (-100, -50)..(100, 50).
    const Case cases[] = {
        {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 100}, {0, 0}, {-50, -50, 100, 100}, {0, 0}},
        {"bottom-left corner", {0.5f, 0.5f}, {0, 0}, {0, 0}, {0, 0}, {20, 10}, {5, 5}, {0, 0, 20, 10}, {-95, -45}},
        {"top-right corner", {0.5f, 0.5f}, {1, 1}, {1, 1}, {1, 1}, {30, 40}, {-5, -5}, {-30, -40, 30, 40}, {95, 45}},
        {"full stretch", {0.5f, 0.5f}, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {-100, -50, 200, 100}, {0, 0}},
        {"stretch with margins, top-left pivot", {0.5f, 0.5f}, {0, 0}, {1, 1}, {0, 1}, {-20, -10}, {10, -5},
         {0, -90, 180, 90}, {-90, 45}},
        {"horizontal stretch", {0.5f, 0.5f}, {0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {-40, 20}, {0, 3},
         {-80, -10, 160, 20}, {0, 3}},
        {"parent pivot bottom-left", {0, 0}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {10, 10}, {1, 2},
         {-5, -5, 10, 10}, {101, 52}},
        {"parent pivot bottom-left, right half", {0, 0}, {0.5f, 0}, {1, 1}, {0, 0}, {0, 0}, {0, 0}, {0, 0, 100, 100},
         {100, 0}},
    };
    for (const Case& k : cases) {
        // Each case gets a parent of its own, because the parent's pivot is part of the case: with
        // pivot (0, 0) its rect runs from (0, 0) to (200, 100), and a centred anchor is at (100,
        // 50).
        RectTransform* parent = Root({200, 100}, k.parentPivot);
        RectTransform* c = Child(parent);
        c->set_anchorMin(k.anchorMin);
        c->set_anchorMax(k.anchorMax);
        c->set_pivot(k.pivot);
        c->set_sizeDelta(k.sizeDelta);
        c->set_anchoredPosition(k.anchoredPosition);
        ExpectRect(c->rect(), k.rect, k.name);
        ExpectNear(Vector2(c->localPosition().x, c->localPosition().y), k.localPosition, k.name);
        ExpectNear(c->anchoredPosition(), k.anchoredPosition, std::string(k.name) + ": kept as set");

        // The same object set up in another order ends the same.
        RectTransform* d = Child(parent, "Other");
        // The anchored position goes in first here, while the anchors are still the default ones.
        // The later setters must keep it and move the local position instead, or the two children
        // would end up apart.
        d->set_anchoredPosition(k.anchoredPosition);
        d->set_sizeDelta(k.sizeDelta);
        d->set_pivot(k.pivot);
        d->set_anchorMax(k.anchorMax);
        d->set_anchorMin(k.anchorMin);
        ExpectRect(d->rect(), k.rect, std::string(k.name) + " (reordered)");
        ExpectNear(d->localPosition(), c->localPosition(), std::string(k.name) + " (reordered)");
    }
}

TEST_F(RectTransformTest, ARootHasARectOfSizeDeltaAroundItsPivot) {
    RectTransform* r = Root({300, 200}, {0.25f, 1});
    // A pivot of (0.25, 1) leaves a quarter of the 300 width to its left and the whole 200 height
    // below it.
    ExpectRect(r->rect(), {-75, -200, 300, 200});
    r->set_anchoredPosition({7, 8});
    ExpectNear(r->localPosition(), {7, 8, 0}, "a root's anchoredPosition is its local position");

    // Under a parent that is no RectTransform, the same.
    Transform* plain = GameObject::Create("Plain")->transform();
    // The far-off position would show in the child's local position if the plain parent were
    // wrongly taken into account.
    plain->set_localPosition({1000, 0, 0});
    RectTransform* c = Child(r);
    c->SetParent(plain, false);
    EXPECT_EQ(c->parentRectTransform(), nullptr);
    // With no parent rect to measure from, the default sizeDelta alone gives the size.
    ExpectRect(c->rect(), {-50, -50, 100, 100});
    c->set_anchoredPosition({3, 4});
    ExpectNear(c->localPosition(), {3, 4, 0});
}

TEST_F(RectTransformTest, StretchedChildrenFollowAParentResizeOnTheNextRead) {
    RectTransform* panel = Root({200, 100});
    RectTransform* fill = Child(panel, "Fill");  // stretched with a 10 margin all round
    fill->set_anchorMin({0, 0});
    fill->set_anchorMax({1, 1});
    // On stretched anchors the offsets are margins: positive at the minimum corner and negative at
    // the maximum corner both point inwards.
    fill->set_offsetMin({10, 10});
    fill->set_offsetMax({-10, -10});
    RectTransform* badge = Child(fill, "Badge");  // pinned 5 inside the fill's top-right corner
    badge->set_anchorMin({1, 1});
    badge->set_anchorMax({1, 1});
    badge->set_pivot({1, 1});
    badge->set_sizeDelta({20, 20});
    badge->set_anchoredPosition({-5, -5});
    RectTransform* corner = Child(panel, "Corner");  // bottom-left, stays put
    corner->set_anchorMin({0, 0});
    corner->set_anchorMax({0, 0});
    corner->set_anchoredPosition({30, 30});
    // The fill reaches to (90, 40), and 5 inside that is (85, 35). This read also fills any cached
    // pose before the resize below.
    ExpectNear(badge->position(), {85, 35, 0});
    ExpectNear(corner->localPosition(), {-70, -20, 0});

    // Only the grandparent of the badge is touched, so the change has to pass through the fill:
    // its top-right becomes (190, 140) and the badge lands at (185, 135).
    panel->set_sizeDelta({400, 300});
    ExpectRect(fill->rect(), {-190, -140, 380, 280});
    ExpectNear(badge->localPosition(), {185, 135, 0});
    ExpectNear(badge->position(), {185, 135, 0}, "through the world matrix");
    ExpectNear(badge->TransformPoint({-10, -10, 0}), {175, 125, 0});
    // The corner child keeps its distance of 30 from the panel's corner, which has moved from
    // (-100, -50) to (-200, -150).
    ExpectNear(corner->localPosition(), {-170, -120, 0});
    ExpectNear(corner->anchoredPosition(), {30, 30}, "kept");
    ExpectNear(fill->offsetMin(), {10, 10});
    ExpectNear(fill->offsetMax(), {-10, -10});

    // A read of the world pose before the resize leaves no stale cache.
    (void)badge->localToWorldMatrix();
    // Moving the pivot to the corner makes the panel's rect run from (0, 0) to (400, 300). The
    // fill's centre is then (200, 150), and the badge at (185, 135) from it ends at (385, 285).
    panel->set_pivot({0, 0});
    ExpectNear(badge->position(), {385, 285, 0});
}

// Each offset is set with the other left as it is, so both the size and the anchored position have
// to be recomputed. In the third case, offsets (-25, -10) and (35, 50) make a sizeDelta of 60 x
// 60, and the pivot (0.2, 0.7) puts the anchored position at (-25 + 12, -10 + 42) = (-13, 32).
TEST_F(RectTransformTest, OffsetsRoundTrip) {
    struct Case {
        Vector2 anchorMin, anchorMax, pivot;
        Vector2 offsetMin, offsetMax;
    };
    const Case cases[] = {
        {{0, 0}, {1, 1}, {0.5f, 0.5f}, {10, 20}, {-30, -40}},
        {{0, 0}, {1, 1}, {0, 1}, {-5, 0}, {5, 0}},
        {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.2f, 0.7f}, {-25, -10}, {35, 50}},
        {{0, 1}, {1, 1}, {1, 0}, {0, -60}, {0, 0}},
    };
    RectTransform* parent = Root({200, 100});
    for (const Case& k : cases) {
        RectTransform* c = Child(parent);
        c->set_anchorMin(k.anchorMin);
        c->set_anchorMax(k.anchorMax);
        c->set_pivot(k.pivot);
        c->set_offsetMin(k.offsetMin);
        c->set_offsetMax(k.offsetMax);
        ExpectNear(c->offsetMin(), k.offsetMin, "offsetMin");
        ExpectNear(c->offsetMax(), k.offsetMax, "offsetMax kept when offsetMin is set again");
        // Writing the same minimum again must change nothing, which fails if the setter moves the
        // rect instead of resizing it from that corner.
        c->set_offsetMin(k.offsetMin);
        ExpectNear(c->offsetMax(), k.offsetMax);
        // The offsets are the rect's corners measured from the anchor corners.
        const Rect p = parent->rect();
        // Checks the geometry independently of the offset getters, which could agree with their
        // setters and still both be wrong.
        const Rect in = RectInParent(c);
        ExpectNear(in.min(), Vector2(p.x + p.width * k.anchorMin.x, p.y + p.height * k.anchorMin.y) + k.offsetMin);
        ExpectNear(in.max(), Vector2(p.x + p.width * k.anchorMax.x, p.y + p.height * k.anchorMax.y) + k.offsetMax);
    }
}

TEST_F(RectTransformTest, WorldCornersUnderARotatedScaledParent) {
    RectTransform* parent = Root({200, 100});
    parent->set_localPosition({10, 20, 5});
    // A quarter turn about z sends (x, y) to (-y, x). Scaling by 2 and adding the position (10,
    // 20, 5) gives the formula used for the expected world corners.
    parent->set_localEulerAngles({0, 0, 90});
    parent->set_localScale({2, 2, 2});
    RectTransform* c = Child(parent);
    c->set_anchorMin({0, 0});
    c->set_anchorMax({0, 0});
    c->set_pivot({0, 0});
    c->set_sizeDelta({20, 10});
    c->set_anchoredPosition({0, 0});  // at the parent's bottom-left corner (-100, -50)

    Vector3 local[4];
    // Local corners go bottom-left, top-left, top-right, bottom-right and are unaffected by the
    // parent's turn and scale.
    c->GetLocalCorners(local);
    ExpectNear(local[0], {0, 0, 0});
    ExpectNear(local[1], {0, 10, 0});
    ExpectNear(local[2], {20, 10, 0});
    ExpectNear(local[3], {20, 0, 0});

    // World: (x, y) in the parent goes to (10 - 2y, 20 + 2x, 5).
    auto world = [](float x, float y) { return Vector3(10 - 2 * y, 20 + 2 * x, 5); };
    Vector3 corners[4];
    c->GetWorldCorners(corners);
    // For the bottom-left corner the formula gives (10 + 100, 20 - 200, 5) = (110, -180, 5). The
    // corners keep their local names even though the rotation puts them elsewhere on screen.
    ExpectNear(corners[0], world(-100, -50), "bottom-left");
    ExpectNear(corners[1], world(-100, -40), "top-left");
    ExpectNear(corners[2], world(-80, -40), "top-right");
    ExpectNear(corners[3], world(-80, -50), "bottom-right");
}

// Tries each edge with three pivots, since the resulting rect must depend on the inset and size
// alone. For the right edge the rect starts at 100 - 10 - 30 = 60; for the top edge, at 50 - 5 -
// 15 = 30.
TEST_F(RectTransformTest, SizingHelpers) {
    RectTransform* parent = Root({200, 100});
    struct Case {
        const char* name;
        RectTransform::Edge edge;
        float inset, size;
        Rect inParent;  // parent rect is (-100, -50)..(100, 50)
    };
    const Case cases[] = {
        {"left", RectTransform::Edge::Left, 10, 30, {-90, -10, 30, 20}},
        {"right", RectTransform::Edge::Right, 10, 30, {60, -10, 30, 20}},
        {"top", RectTransform::Edge::Top, 5, 15, {-10, 30, 20, 15}},
        {"bottom", RectTransform::Edge::Bottom, 0, 25, {-10, -50, 20, 25}},
    };
    for (const Case& k : cases) {
        for (Vector2 pivot : {Vector2(0.5f, 0.5f), Vector2(0, 1), Vector2(1, 0)}) {
            RectTransform* c = Child(parent);
            c->set_pivot(pivot);
            c->set_sizeDelta({20, 20});
            // Cancels the pivot's shift so that each child starts at (-10, -10)..(10, 10). The
            // axis that the call does not touch must still have those values afterwards.
            c->set_anchoredPosition({(0.5f - pivot.x) * -20, (0.5f - pivot.y) * -20});  // centred in the parent
            c->SetInsetAndSizeFromParentEdge(k.edge, k.inset, k.size);
            ExpectRect(RectInParent(c), k.inParent, k.name);
        }
    }

    // With stretched anchors the size counts the parent's share.
    RectTransform* c = Child(parent);
    // The anchors take half of the parent on both axes, 100 wide and 50 high. A width of 150
    // therefore needs a sizeDelta of 50, and a height of 10 needs -40.
    c->set_anchorMin({0, 0.25f});
    c->set_anchorMax({0.5f, 0.75f});
    c->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, 150);
    c->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, 10);
    EXPECT_FLOAT_EQ(c->rect().width, 150);
    EXPECT_FLOAT_EQ(c->rect().height, 10);
    ExpectNear(c->sizeDelta(), {50, -40});
    // The anchors' half of 400 is 200, and the unchanged sizeDelta of 50 makes 250.
    parent->set_sizeDelta({400, 100});
    EXPECT_FLOAT_EQ(c->rect().width, 250) << "sizeDelta stays; the anchors' share grows";
}

TEST_F(RectTransformTest, LocalPositionWritesSetTheAnchoredPosition) {
    RectTransform* parent = Root({200, 100});
    RectTransform* c = Child(parent);
    c->set_anchorMin({0, 0});
    c->set_anchorMax({0, 0});
    // The anchor is the parent's corner (-100, -50), so (-80, -30) is (20, 20) away from it.
    c->set_localPosition({-80, -30, 4});
    ExpectNear(c->anchoredPosition(), {20, 20});
    EXPECT_FLOAT_EQ(c->anchoredPosition3D().z, 4);
    // The parent sits at the origin with no rotation, so the world origin is also local zero,
    // which is (100, 50) from the anchor corner.
    c->set_position({0, 0, 0});
    ExpectNear(c->anchoredPosition(), {100, 50});
    c->Translate({1, 2, 0}, Space::World);
    ExpectNear(c->anchoredPosition(), {101, 52});
    c->set_anchoredPosition3D({5, 6, 7});
    ExpectNear(c->localPosition(), {-95, -44, 7});

    // Re-parenting: keeping the world pose sets anchoredPosition from it;
    // keeping the local values keeps anchoredPosition in the new parent.
    RectTransform* other = Root({50, 50});
    other->set_localPosition({500, 0, 0});
    const Vector3 world = c->position();
    // The new parent's bottom-left corner is at (500 - 25, -25) in the world. Subtracting it from
    // the kept world position gives the expected anchored position.
    c->SetParent(other, true);
    ExpectNear(c->position(), world);
    ExpectNear(c->anchoredPosition(), Vector2(world.x - 500 + 25, world.y + 25));
    c->set_anchoredPosition({1, 1});
    // The anchored (1, 1) is now measured from (-100, -50) again, which gives (-99, -49). The z of
    // 7 comes through both moves.
    c->SetParent(parent, false);
    ExpectNear(c->anchoredPosition(), {1, 1});
    ExpectNear(c->localPosition(), {-99, -49, 7});
}

// ---- change notifications -------------------------------------------------------

class DimensionsJournal : public Behaviour {
public:
    // Puts the object's name in each line, so the journal shows both who was told and in which
    // order.
    void OnRectTransformDimensionsChange() override { Journal::Add(gameObject()->name() + ".dimensions"); }
};

TEST_F(RectTransformTest, DimensionChangesNotifyTheObjectsWhoseRectOrPlaceChanged) {
    RectTransform* panel = Root({200, 100});
    panel->gameObject()->AddComponent<DimensionsJournal>();
    RectTransform* fill = Child(panel, "Fill");
    fill->set_anchorMin({0, 0});
    fill->set_anchorMax({1, 1});
    fill->gameObject()->AddComponent<DimensionsJournal>();
    RectTransform* pinned = Child(panel, "Pinned");  // centred: a resize leaves it be
    pinned->gameObject()->AddComponent<DimensionsJournal>();
    RectTransform* corner = Child(panel, "Corner");
    corner->set_anchorMin({0, 0});
    corner->set_anchorMax({0, 0});
    corner->gameObject()->AddComponent<DimensionsJournal>();
    // Adding children and setting anchors may already have written lines, so they are dropped
    // before the change under test.
    Journal::Clear();

    // The fill is resized with the panel. The corner child keeps its size, but its anchor moves
    // from x -100 to -150, and that change of place counts too.
    panel->set_sizeDelta({300, 100});
    EXPECT_EQ(Journal::lines(), (std::vector<std::string>{"Fill.dimensions", "Corner.dimensions", "Root.dimensions"}))
        << "children first, once each; the centred child neither moved nor resized";
    Journal::Clear();
    panel->set_sizeDelta({300, 100});
    EXPECT_TRUE(Journal::lines().empty()) << "no change, no call";
    // A write to the local position changes the anchored position, so it notifies even though the
    // size stays the same.
    pinned->set_localPosition({1, 0, 0});
    // This changes both size and place, as the offset was (-50, -50) before, yet it must give a
    // single line.
    corner->set_offsetMin({5, 5});
    EXPECT_EQ(Journal::lines(), (std::vector<std::string>{"Pinned.dimensions", "Corner.dimensions"}));
}

// ---- the swap ----------------------------------------------------------------------

TEST_F(RectTransformTest, AddingARectTransformReplacesTheTransformInPlace) {
    GameObject* parent = GameObject::Create("Parent");
    GameObject* before = GameObject::Create("Before");
    GameObject* go = GameObject::Create("Go");
    GameObject* after = GameObject::Create("After");
    for (GameObject* g : {before, go, after}) g->transform()->SetParent(parent->transform(), false);
    GameObject* kid = GameObject::Create("Kid");
    kid->transform()->SetParent(go->transform(), false);
    kid->transform()->set_localPosition({1, 2, 3});
    Transform* old = go->transform();
    old->set_localPosition({4, 5, 6});
    old->set_localEulerAngles({0, 0, 30});
    old->set_localScale({2, 2, 2});
    // Cleared so that the swap can be seen to copy this flag too, not raise it by writing the
    // pose.
    old->set_hasChanged(false);
    const Vector3 kidWorld = kid->transform()->position();
    // Handles of both the exact and the base type are taken, as each must report the old object as
    // gone after the swap.
    Handle<Transform> oldHandle(old);
    Handle<Component> oldComponent(old);
    // Added before the swap, this component shows below that existing components find the new
    // transform through their object.
    go->AddComponent<Recorder>();

    RectTransform* rt = go->AddComponent<RectTransform>();
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(go->transform(), rt);
    EXPECT_TRUE(oldHandle.IsNull()) << "the old Transform is destroyed";
    EXPECT_TRUE(oldComponent.IsNull());
    // The replacement takes the old transform's slot at the front of the list; appending it would
    // put it behind the Recorder.
    EXPECT_EQ(go->components().front(), rt);
    EXPECT_EQ(go->components().size(), 2u);
    EXPECT_EQ(rt->parent(), parent->transform());
    EXPECT_EQ(rt->GetSiblingIndex(), 1);
    EXPECT_EQ(parent->transform()->GetChild(1), rt);
    ASSERT_EQ(rt->childCount(), 1);
    EXPECT_EQ(kid->transform()->parent(), rt);
    ExpectNear(rt->localPosition(), {4, 5, 6});
    ExpectNear(rt->localEulerAngles(), {0, 0, 30});
    ExpectNear(rt->localScale(), {2, 2, 2});
    EXPECT_FALSE(rt->hasChanged());
    ExpectNear(kid->transform()->position(), kidWorld);
    ExpectNear(rt->anchoredPosition(), {4, 5}, "the local pose gives the anchored position");
    EXPECT_EQ(go->scene(), parent->scene());
    EXPECT_EQ(go->GetComponent<Transform>(), rt);
    EXPECT_EQ(go->GetComponent("Transform"), rt);
    EXPECT_EQ(go->GetComponent("RectTransform"), rt);
    EXPECT_EQ(go->GetComponent<Recorder>()->transform(), rt);
    EXPECT_EQ(log().ErrorCount(), 0);

    // Moving the root still moves the kid: the subtree's caches are right.
    parent->transform()->set_position({100, 0, 0});
    ExpectNear(kid->transform()->position(), kidWorld + Vector3(100, 0, 0));

    // One transform, and it stays.
    EXPECT_EQ(go->AddComponent<RectTransform>(), nullptr);
    EXPECT_EQ(go->AddComponent<Transform>(), nullptr);
    EXPECT_EQ(log().Count(LogType::Error), 2);
    EXPECT_TRUE(log().Contains(LogType::Error, "exactly one Transform"));
    // Both ways of destroying the transform are refused with an error each, which brings the count
    // from 2 to 4. The step lets a frame pass before checking that the transform is still there.
    Object::Destroy(rt);
    Object::DestroyImmediate(rt);
    Step();
    EXPECT_EQ(go->transform(), rt);
    EXPECT_EQ(log().Count(LogType::Error), 4);
}

TEST_F(RectTransformTest, ChildrenThatAreRectTransformsMeasureFromTheNewRect) {
    GameObject* panel = GameObject::Create("Panel");
    // Starts as a root and is then put under a plain object, so its anchors have nothing to act on
    // until the panel gets a rect.
    RectTransform* c = Child(nullptr);
    c->SetParent(panel->transform(), false);
    c->set_anchorMin({0, 0});
    c->set_anchorMax({0, 0});
    c->set_anchoredPosition({10, 10});
    ExpectNear(c->localPosition(), {10, 10, 0}, "no parent rect yet");

    auto* rt = panel->AddComponent<RectTransform>();
    // The panel's bottom-left corner becomes (-100, -50), and the child's unchanged (10, 10) from
    // there is (-90, -40).
    rt->set_sizeDelta({200, 100});
    EXPECT_EQ(c->parentRectTransform(), rt);
    ExpectNear(c->localPosition(), {-90, -40, 0});
}

TEST_F(RectTransformTest, AnInactiveObjectSwapsAndWakesWithItsObject) {
    GameObject* go = GameObject::Create("Go");
    // The swap happens while the object is inactive, so the new component must not count as active
    // until its object does.
    go->SetActive(false);
    auto* rt = go->AddComponent<RectTransform>();
    EXPECT_FALSE(rt->isActiveAndEnabled());
    go->SetActive(true);
    EXPECT_TRUE(rt->isActiveAndEnabled());
}

// ---- copies ---------------------------------------------------------------------

TEST_F(RectTransformTest, InstantiateKeepsTheKindAndTheData) {
    RectTransform* item = Root({40, 30}, {0, 1});
    item->set_anchorMin({0, 1});
    item->set_anchorMax({0, 1});
    item->set_anchoredPosition({5, -5});
    item->set_localScale({1, 2, 1});
    RectTransform* label = Child(item, "Label");
    label->set_anchorMin({0, 0});
    label->set_anchorMax({1, 1});
    label->set_sizeDelta({-4, -4});

    RectTransform* list = Root({300, 200});
    // With false the copy keeps its anchored values, not its place in the world.
    GameObject* copy = GameObject::Instantiate(item->gameObject(), list, false);
    auto* c = dynamic_cast<RectTransform*>(copy->transform());
    ASSERT_NE(c, nullptr);
    // Checks the exact type, so a copy made as a plain Transform or as some other derived kind
    // fails.
    EXPECT_EQ(&c->type(), &TypeOf<RectTransform>());
    ExpectNear(c->anchorMin(), {0, 1});
    ExpectNear(c->anchorMax(), {0, 1});
    ExpectNear(c->pivot(), {0, 1});
    ExpectNear(c->sizeDelta(), {40, 30});
    ExpectNear(c->anchoredPosition(), {5, -5});
    ExpectNear(c->localScale(), {1, 2, 1});
    // The list's top-left corner is (-150, 100), and (5, -5) from there is (-145, 95).
    ExpectNear(c->localPosition(), {-145, 95, 0}, "placed by its anchors in the new parent");
    auto* l = dynamic_cast<RectTransform*>(c->GetChild(0));
    ASSERT_NE(l, nullptr);
    // The label takes its size from the copied item: 40 - 4 by 30 - 4 is 36 x 26, around a centred
    // pivot.
    ExpectRect(l->rect(), {-18, -13, 36, 26});
    EXPECT_EQ(l->parentRectTransform(), c);

    // Kept in world space, the copy lands where the original is.
    GameObject* there = GameObject::Instantiate(item->gameObject(), list, true);
    // The copy has a parent where the original has none, so its anchored position must differ from
    // the original's for the two world positions to match.
    ExpectNear(there->transform()->position(), item->position());
}

}  // namespace
