/*
 * Checks how screen points are converted onto a rect's plane and back, and how a rect's layout is
 * mirrored or has its axes swapped. The first test works without a camera, where a screen point is
 * taken directly as a canvas position; the second repeats the idea through an orthographic and a
 * perspective camera. The flip test changes one rect in three successive calls, so its later
 * expectations build on the earlier results. The Lua test runs the same functions from a script
 * and compares the globals that the script leaves behind.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"
#include "support/LuaScripts.h"
#include "support/RuntimeTest.h"

using namespace engine;

namespace {

using U = RectTransformUtility;

class RectTransformUtilityTest : public RuntimeTest {
protected:
    // A 40 x 20 rect centred on (100, 50).
    RectTransform* Button() {
        // The rect has no parent, so its anchored position is its place on the canvas: it covers x
        // 80..120 and y 40..60.
        auto* r = static_cast<RectTransform*>(GameObject::CreateWithTransform<RectTransform>("Button")->transform());
        r->set_sizeDelta({40, 20});
        r->set_anchoredPosition({100, 50});
        return r;
    }
};

TEST_F(RectTransformUtilityTest, OverlayScreenPointsAreCanvasUnits) {
    RectTransform* b = Button();
    struct Case {
        Vector2 screen;
        bool inside;
        Vector2 local;
    };
    // The third case is the min corner (80, 40) and counts as inside; x = 120 and y = 60 lie on
    // the max edges and count as outside.
    const Case cases[] = {
        {{100, 50}, true, {0, 0}},     {{110, 55}, true, {10, 5}},   {{80, 40}, true, {-20, -10}},
        {{120, 50}, false, {20, 0}},   {{100, 60}, false, {0, 10}},  {{79, 50}, false, {-21, 0}},
    };
    for (const Case& k : cases) {
        Vector2 local;
        // The conversion succeeds for the outside cases too: it needs only a hit on the rect's
        // plane, not on the rect itself.
        EXPECT_TRUE(U::ScreenPointToLocalPointInRectangle(b, k.screen, nullptr, local));
        EXPECT_NEAR(local.x, k.local.x, 1e-4f);
        EXPECT_NEAR(local.y, k.local.y, 1e-4f);
        EXPECT_EQ(U::RectangleContainsScreenPoint(b, k.screen, nullptr), k.inside)
            << k.screen.x << ", " << k.screen.y << " (min edges in, max edges out)";
    }

    // Turned and pushed back, the rect's plane is still reached straight along z.
    b->set_localEulerAngles({0, 0, 90});
    // The z of 300 must come back in the world point, which shows that the result lies on the
    // rect's plane and not at z = 0.
    b->set_localPosition({100, 50, 300});
    Vector3 world;
    ASSERT_TRUE(U::ScreenPointToWorldPointInRectangle(b, {100, 60}, nullptr, world));
    EXPECT_NEAR(world.z, 300, 1e-3f);
    // After the quarter turn the rect covers x 90..110 and y 30..70. Unturned, (100, 65) would be
    // outside and (115, 50) inside, so these two checks fail if the rotation is ignored.
    EXPECT_TRUE(U::RectangleContainsScreenPoint(b, {100, 65}, nullptr)) << "20 tall across, 40 along y now";
    EXPECT_FALSE(U::RectangleContainsScreenPoint(b, {115, 50}, nullptr));
    // Edge-on, no point of the screen meets it.
    b->set_localEulerAngles({0, 90, 0});
    // A turn of 90 degrees about y leaves the plane parallel to the z direction of the cast, so
    // there is no single intersection to return.
    EXPECT_FALSE(U::ScreenPointToWorldPointInRectangle(b, {100, 50}, nullptr, world));
    EXPECT_FALSE(U::RectangleContainsScreenPoint(nullptr, {0, 0}));
    // With no camera, x and y pass through unchanged and z is dropped.
    EXPECT_EQ(U::WorldToScreenPoint(nullptr, {3, 4, 5}), Vector2(3, 4));
}

TEST_F(RectTransformUtilityTest, ACameraMapsScreenPointsOntoTheRectsPlane) {
    for (bool orthographic : {true, false}) {
        GameObject* eye = GameObject::Create("Eye");
        eye->transform()->set_position({0, 0, -10});
        Camera* cam = eye->AddComponent<Camera>();
        cam->set_orthographic(orthographic);
        auto* r = static_cast<RectTransform*>(GameObject::CreateWithTransform<RectTransform>("Panel")->transform());
        r->set_sizeDelta({4, 2});
        // The tilt makes depth vary across the panel, so the way back works only if the cast meets
        // the tilted plane; a fixed depth would give a wrong local x.
        r->set_localEulerAngles({0, 30, 0});
        r->set_localPosition({1, 0, 2});
        const std::string what = orthographic ? "orthographic" : "perspective";

        // A point of the rect, to the screen and back.
        const Vector3 onRect = r->TransformPoint({1.5f, 0.5f, 0});
        const Vector2 screen = U::WorldToScreenPoint(cam, onRect);
        Vector2 local;
        ASSERT_TRUE(U::ScreenPointToLocalPointInRectangle(r, screen, cam, local)) << what;
        EXPECT_NEAR(local.x, 1.5f, 1e-2f) << what;
        EXPECT_NEAR(local.y, 0.5f, 1e-2f) << what;
        EXPECT_TRUE(U::RectangleContainsScreenPoint(r, screen, cam)) << what;
        // The panel is 4 wide about its centre, so local x 2.5 lies half a unit past the right
        // edge at 2, though still on the plane.
        EXPECT_FALSE(U::RectangleContainsScreenPoint(r, U::WorldToScreenPoint(cam, r->TransformPoint({2.5f, 0, 0})),
                                                     cam))
            << what;

        // Behind the camera, the plane is out of sight.
        r->set_localPosition({0, 0, -20});
        // The camera at z = -10 sees the panel at z = 2, so it looks along +z; at z = -20 the
        // panel is behind it, and the cast from the same screen point must fail.
        r->set_localEulerAngles({0, 0, 0});
        Vector3 world;
        EXPECT_FALSE(U::ScreenPointToWorldPointInRectangle(r, screen, cam, world)) << what;
        Object::DestroyImmediate(eye);
        Object::DestroyImmediate(r->gameObject());
    }
}

TEST_F(RectTransformUtilityTest, FlippingMirrorsTheLayout) {
    auto* parent = static_cast<RectTransform*>(GameObject::CreateWithTransform<RectTransform>("P")->transform());
    parent->set_sizeDelta({200, 100});
    auto* r = static_cast<RectTransform*>(GameObject::CreateWithTransform<RectTransform>("R")->transform());
    r->SetParent(parent, false);
    r->set_anchorMin({0, 0});
    r->set_anchorMax({0.25f, 1});
    r->set_pivot({0.2f, 0.5f});
    r->set_sizeDelta({-10, 0});
    // The width is 0.25 * 200 - 10 = 40. The pivot lies at -100 + 0.2 * 50 + 15 = -75, so the rect
    // spans x -83..-43 in the parent.
    r->set_anchoredPosition({15, 3});
    auto* kid = static_cast<RectTransform*>(GameObject::CreateWithTransform<RectTransform>("K")->transform());
    kid->SetParent(r, false);
    kid->set_anchorMin({0, 0});
    kid->set_anchorMax({0, 0});
    kid->set_anchoredPosition({4, 0});
    Vector3 before[4];
    r->GetWorldCorners(before);

    U::FlipLayoutOnAxis(r, 0, false, true);
    Vector3 after[4];
    r->GetWorldCorners(after);
    // The parent is centred on the origin, so mirroring negates x: -83..-43 becomes 43..83. Corner
    // 0 holds the left and bottom edges, corner 2 the right one.
    EXPECT_NEAR(after[0].x, -before[2].x, 1e-4f) << "the left edge lands where the mirrored right edge was";
    EXPECT_NEAR(after[2].x, -before[0].x, 1e-4f);
    EXPECT_NEAR(after[0].y, before[0].y, 1e-4f) << "the other axis stays";
    EXPECT_EQ(r->anchorMin(), Vector2(0.75f, 0));
    EXPECT_EQ(r->anchorMax(), Vector2(1, 1));
    EXPECT_NEAR(r->pivot().x, 0.8f, 1e-6f);
    EXPECT_EQ(kid->anchorMin(), Vector2(1, 0)) << "recursive: the child mirrors in its parent";
    EXPECT_EQ(kid->anchoredPosition(), Vector2(-4, 0));

    U::FlipLayoutOnAxis(r, 1, true, false);
    EXPECT_NEAR(r->pivot().y, 0.5f, 1e-6f);
    // Flipping y without keepPositioning would have turned the 3 into -3. The pivot cannot show
    // the flip here, because 1 - 0.5 is 0.5 again.
    EXPECT_EQ(r->anchoredPosition(), Vector2(-15, 3)) << "keepPositioning: only the pivot";

    // Swaps x and y in the values left by the two flips above: position (-15, 3) becomes (3, -15)
    // and size delta (-10, 0) becomes (0, -10).
    U::FlipLayoutAxes(r, false, false);
    EXPECT_EQ(r->anchorMin(), Vector2(0, 0.75f));
    EXPECT_EQ(r->anchoredPosition(), Vector2(3, -15));
    EXPECT_EQ(r->sizeDelta(), Vector2(0, -10));
}

class RectTransformUtilityLuaTest : public RuntimeLuaTest {};

TEST_F(RectTransformUtilityLuaTest, ScriptsGetOutParametersAsExtraResults) {
    // The results go into globals because the checks below read them by name; the script's locals
    // would be gone. Each conversion returns its success flag first and the converted point
    // second. Screen points are given both as Vector2 and as Vector3, and the z of 7 does not
    // reach the world point.
    Script(R"(
        local go = GameObject("Button", RectTransform)
        local rt = go.transform
        rt.sizeDelta = Vector2(40, 20)
        rt.anchoredPosition = Vector2(100, 50)
        local ok, p = RectTransformUtility.ScreenPointToLocalPointInRectangle(rt, Vector2(110, 55), nil)
        first = tostring(ok) .. " " .. tostring(p)
        local ok2, w = RectTransformUtility.ScreenPointToWorldPointInRectangle(rt, Vector3(90, 45, 7), nil)
        second = tostring(ok2) .. " " .. tostring(w)
        inside = tostring(RectTransformUtility.RectangleContainsScreenPoint(rt, Vector2(100, 50)))
            .. " " .. tostring(RectTransformUtility.RectangleContainsScreenPoint(rt, Vector3(200, 50, 0), nil))
        screen = tostring(RectTransformUtility.WorldToScreenPoint(nil, Vector3(1, 2, 3)))
        RectTransformUtility.FlipLayoutOnAxis(rt, 0, false, false)
        flipped = tostring(rt.anchoredPosition)
    )");
    EXPECT_EQ(Global("first"), "true (10.00, 5.00)");
    EXPECT_EQ(Global("second"), "true (90.00, 45.00, 0.00)");
    EXPECT_EQ(Global("inside"), "true false");
    EXPECT_EQ(Global("screen"), "(1.00, 2.00)");
    EXPECT_EQ(Global("flipped"), "(-100.00, 50.00)");
}

}  // namespace
