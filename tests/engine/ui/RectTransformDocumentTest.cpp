// RectTransforms in object documents, templates and scripts.
#include <gtest/gtest.h>

#include <string>

#include "engine/assets/ObjectDocument.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/RectTransform.h"
#include "support/DocumentBuilder.h"
#include "support/LuaScripts.h"
#include "support/RuntimeTest.h"

using namespace engine;

namespace {

// The name "ui.prefab" in the options comes back as the prefix of load errors, which the bad-field
// test matches in full, so the two must change together.
class RectTransformDocumentTest : public RuntimeTest {
protected:
    DocumentOptions options{"ui.prefab", {}};
};

// Each axis may differ by 1e-4, since anchored values come out of float arithmetic.
void ExpectNear(const Vector2& a, const Vector2& b, const std::string& what = {}) {
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
}

// A panel of 400 x 300 anchored to its parent's bottom-left corner, with a
// stretched body and a button pinned to the body's bottom-right corner.
Json Panel() {
    // The three RectTransforms list their fields in different orders. The button's own position
    // supplies only z -1, because its x and y of 0 give way to the place worked out from the
    // anchors. Plain has no RectTransform, which lets the load test check that such a child keeps
    // a Transform.
    return DocumentOf({ObjectDraft("Panel")
                           .With("RectTransform", {{"sizeDelta", {400, 300}},
                                                   {"pivot", {0, 0}},
                                                   {"anchorMin", {0, 0}},
                                                   {"anchorMax", {0, 0}}})
                           .Child(ObjectDraft("Body")
                                      .With("RectTransform", {{"anchorMin", {0, 0}},
                                                              {"anchorMax", {1, 1}},
                                                              {"sizeDelta", {-20, -20}},
                                                              {"anchoredPosition", {0, 0}}})
                                      .Child(ObjectDraft("Button")
                                                 .Position({0, 0, -1})
                                                 .Scale({2, 2, 1})
                                                 .With("RectTransform", {{"anchorMin", {1, 0}},
                                                                         {"anchorMax", {1, 0}},
                                                                         {"pivot", {1, 0}},
                                                                         {"sizeDelta", {80, 30}},
                                                                         {"anchoredPosition", {-5, 5}}}))
                                      .Child(ObjectDraft("Plain").Position({1, 2, 3})))});
}

TEST_F(RectTransformDocumentTest, ADocumentGivesObjectsRectTransforms) {
    auto roots = ObjectDocument::Load(Panel(), nullptr, nullptr, options);
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(log().ErrorCount(), 0);
    // The cast is itself the check: it gives null if the loader left a plain Transform on the
    // object.
    auto* panel = dynamic_cast<RectTransform*>(roots[0]->transform());
    ASSERT_NE(panel, nullptr);
    auto* body = dynamic_cast<RectTransform*>(panel->Find("Body"));
    auto* button = dynamic_cast<RectTransform*>(panel->Find("Body/Button"));
    ASSERT_NE(body, nullptr);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->gameObject()->components().size(), 1u) << "made with its RectTransform: nothing added";
    Transform* plain = panel->Find("Body/Plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(dynamic_cast<RectTransform*>(plain), nullptr) << "objects without one keep a Transform";
    EXPECT_FLOAT_EQ(plain->localPosition().z, 3);

    // Fields apply whatever their order in the document.
    EXPECT_EQ(panel->rect(), Rect(0, 0, 400, 300));
    // 400 x 300 less 20 on each axis is 380 x 280, and the centred default pivot puts the rect's
    // minimum at minus half of that. The pivot sits in the middle of the panel's rect, hence the
    // local position (200, 150).
    EXPECT_EQ(body->rect(), Rect(-190, -140, 380, 280));
    EXPECT_EQ(body->localPosition(), Vector3(200, 150, 0));
    ExpectNear(button->anchoredPosition(), {-5, 5});
    // The body's bottom-right corner is (190, -140) in its own space, and the anchored position
    // (-5, 5) moves the button's pivot to (185, -135).
    EXPECT_EQ(button->localPosition(), Vector3(185, -135, -1)) << "z and scale come from \"transform\"";
    EXPECT_EQ(button->localScale(), Vector3(2, 2, 1));
    // Adding the body's (200, 150) gives (385, 15). The button's scale of 2 works around its
    // pivot, so it does not shift this point.
    EXPECT_EQ(button->position(), Vector3(385, 15, -1));
}

TEST_F(RectTransformDocumentTest, DocumentsWithoutRectTransformsLoadAsBefore) {
    Json doc = DocumentOf({ObjectDraft("Root").Position({1, 2, 3}).With("Transform").Child(ObjectDraft("Kid"))});
    auto roots = ObjectDocument::Load(doc, nullptr, nullptr, options);
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(log().ErrorCount(), 0);
    // Comparing the type descriptors by address demands exactly a Transform; a dynamic_cast would
    // let a RectTransform through as well.
    EXPECT_EQ(&roots[0]->transform()->type(), &TypeOf<Transform>());
    EXPECT_EQ(roots[0]->transform()->localPosition(), Vector3(1, 2, 3));
    // The explicit "Transform" entry must fill in the one the object already has, not add a
    // second.
    EXPECT_EQ(roots[0]->components().size(), 1u);
    EXPECT_EQ(roots[0]->transform()->childCount(), 1);
}

TEST_F(RectTransformDocumentTest, BadRectTransformFieldsAreReportedAndTheRestLoads) {
    // One value of the wrong type, one good field and one unknown name, so that a failure on
    // either side of the good field would show if it stopped the load.
    Json doc = DocumentOf({ObjectDraft("Root").With("RectTransform", {{"sizeDelta", "wide"}, {"pivot", {0, 1}},
                                                                      {"anchorMid", {0, 0}}})});
    auto roots = ObjectDocument::Load(doc, nullptr, nullptr, options);
    ASSERT_EQ(roots.size(), 1u);
    auto* rt = dynamic_cast<RectTransform*>(roots[0]->transform());
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(log().ErrorCount(), 2);
    EXPECT_TRUE(log().Contains(LogType::Error, "ui.prefab: object 'Root' component 'RectTransform' field 'sizeDelta'"));
    EXPECT_TRUE(log().Contains(LogType::Error, "no field 'anchorMid'"));
    // The rejected value leaves the default size of 100 x 100 in place, while the pivot is still
    // applied.
    ExpectNear(rt->sizeDelta(), {100, 100});
    ExpectNear(rt->pivot(), {0, 1});
}

TEST_F(RectTransformDocumentTest, TemplatesInstantiateWithTheirRectTransforms) {
    Ref<GameObjectTemplate> tpl(GameObjectTemplate::FromDocument(Panel(), "Panel", options));
    ASSERT_TRUE(tpl);
    // The static_cast relies on CreateWithTransform having made the object with this kind of
    // transform.
    auto* holder = static_cast<RectTransform*>(GameObject::CreateWithTransform<RectTransform>("Screen")->transform());
    holder->set_sizeDelta({800, 600});
    GameObject* copy = tpl->Instantiate(holder);
    ASSERT_NE(copy, nullptr);
    auto* button = dynamic_cast<RectTransform*>(copy->transform()->Find("Body/Button"));
    ASSERT_NE(button, nullptr);
    ExpectNear(button->sizeDelta(), {80, 30});
    // The button is measured from the body, so the panel's new parent does not change its local
    // position.
    EXPECT_EQ(button->localPosition(), Vector3(185, -135, -1));
    // The 800 x 600 holder has a centred pivot, so its bottom-left corner is (-400, -300). The
    // panel's anchors and pivot both sit there with no offset.
    EXPECT_EQ(copy->transform()->localPosition(), Vector3(-400, -300, 0))
        << "placed by its anchors in the new parent";
}

// ---- scripts ----------------------------------------------------------------------

class RectTransformLuaTest : public RuntimeLuaTest {};

TEST_F(RectTransformLuaTest, ScriptsReadAndWriteTheProperties) {
    // Results are assigned without "local" so that they become globals, which Global can read once
    // the script has finished.
    Script(R"(
        local root = GameObject("Root", RectTransform)
        local rt = root.transform
        assert(rt == root:GetComponent(RectTransform) and rt == root:GetComponent(Transform))
        rt.sizeDelta = Vector2(200, 100)
        local go = GameObject("Child", RectTransform)
        local c = go:GetComponent(RectTransform)
        c:SetParent(rt, false)
        c.anchorMin = Vector2(0, 0)
        c.anchorMax = Vector2(1, 1)
        c.offsetMin = Vector2(10, 10)
        c.offsetMax = Vector2(-10, -20)
        local r = c.rect
        size = string.format("%g %g %g %g", r.x, r.y, r.width, r.height)
        offsets = tostring(c.offsetMin) .. " " .. tostring(c.offsetMax)
        c.pivot = Vector2(0, 1)
        local corners = c:GetWorldCorners()
        corner = #corners .. " " .. tostring(corners[2]) .. " " .. tostring(corners[4])
        local lc = c:GetLocalCorners()
        localCorner = tostring(lc[1])
        c:SetInsetAndSizeFromParentEdge(RectTransform.Edge.Top, 5, 20)
        c:SetSizeWithCurrentAnchors(RectTransform.Axis.Horizontal, 50)
        edge = tostring(c.anchoredPosition) .. " " .. tostring(c.sizeDelta) .. " " .. RectTransform.Edge.Bottom
        c.anchoredPosition3D = Vector3(1, 2, 3)
        z = tostring(c.localPosition.z)
        c.localPosition = Vector3(0, 0, 0)
        anchored = tostring(c.anchoredPosition)
        c:ForceUpdateRectTransforms()
    )");
    // The offsets leave 200 - 10 - 10 = 180 by 100 - 10 - 20 = 70, centred on the default pivot.
    EXPECT_EQ(Global("size"), "-90 -35 180 70");
    EXPECT_EQ(Global("offsets"), "(10.00, 10.00) (-10.00, -20.00)");
    // Lua counts from 1, so entry 2 is the top-left corner and entry 4 the bottom-right. Changing
    // the pivot to (0, 1) keeps the anchored position (0, -5) but measures it from the parent's
    // top-left (-100, 50), which gives (-100, 45); the other corner is 180 right and 70 down.
    EXPECT_EQ(Global("corner"), "4 (-100.00, 45.00, 0.00) (80.00, -25.00, 0.00)");
    EXPECT_EQ(Global("localCorner"), "(0.00, -70.00, 0.00)");
    // With the pivot on the top edge, an inset of 5 is an anchored y of -5. The horizontal anchors
    // still span the parent's 200, so a width of 50 needs a sizeDelta of 50 - 200 = -150.
    EXPECT_EQ(Global("edge"), "(0.00, -5.00) (-150.00, 20.00) 3");
    EXPECT_EQ(Global("z"), "3.0");
    // The anchors and pivot now refer to the parent's top-left (-100, 50), so a local position of
    // zero lies (100, -50) from it.
    EXPECT_EQ(Global("anchored"), "(100.00, -50.00)");
}

TEST_F(RectTransformLuaTest, AddingOneFromAScriptKillsTheOldTransform) {
    // The script keeps the old transform in a variable across the swap, and pcall catches the
    // error from using it so that the later lines still run.
    Script(R"(
        go = GameObject("Go")
        old = go.transform
        old.localPosition = Vector3(4, 5, 6)
        rt = go:AddComponent(RectTransform)
        replaced = tostring(IsNull(old) and not IsNull(rt) and go.transform == rt)
        pos = tostring(rt.anchoredPosition3D)
        local ok, err = pcall(function() return old.position end)
        message = err
        again = tostring(go:AddComponent(RectTransform))
    )");
    EXPECT_EQ(Global("replaced"), "true");
    // The object has no parent, so the old local position carries over unchanged as the anchored
    // position.
    EXPECT_EQ(Global("pos"), "(4.00, 5.00, 6.00)");
    EXPECT_NE(Global("message").find("has been destroyed"), std::string::npos) << Global("message");
    EXPECT_EQ(Global("again"), "nil");
    EXPECT_TRUE(log().Contains(LogType::Error, "exactly one Transform"));
}

}  // namespace
