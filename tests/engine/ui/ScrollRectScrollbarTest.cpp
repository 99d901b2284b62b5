// ScrollRect with its scrollbars: the bars follow the content, the content
// follows the bars, and the bars hide (and give their room to the view)
// when the content fits.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/ObjectDocument.h"
#include "engine/core/GameObject.h"
#include <lua.hpp>

#include "engine/lua/Binder.h"
#include "engine/lua/LuaState.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Scrollbar.h"
#include "events/EventTestSupport.h"
#include "support/DocumentBuilder.h"
#include "support/LuaScripts.h"

namespace engine {
namespace {

using Visibility = ScrollRect::ScrollbarVisibility;

RectTransform* MakeRect(const std::string& name, Transform* parent) {
    GameObject* go = GameObject::CreateWithTransform<RectTransform>(name);
    auto* rt = static_cast<RectTransform*>(go->transform());
    if (parent) rt->SetParent(parent, false);
    return rt;
}

// A 100 x 100 scroll rect at screen (100, 100)..(200, 200); its viewport
// fills it; the content, 300 x 400, is pinned by its top-left corner to the
// viewport's. A horizontal bar 10 high along the bottom, a vertical one 10
// wide along the right.
class ScrollbarsOfAScrollRect : public EventSystemTest {
protected:
    void SetUp() override {
        // The base set-up has to come first, since the next line already uses the event system.
        EventSystemTest::SetUp();
        // With no threshold the first pointer movement begins a drag, so the tests can work out
        // exactly how far the content moves.
        system->set_pixelDragThreshold(0);
        root = MakeRect("Scroll", nullptr);
        // A bottom-left pivot makes the anchored position the rect's lower-left corner, which puts
        // it at (100, 100) on the screen.
        root->set_pivot({0, 0});
        root->set_sizeDelta({100, 100});
        root->set_anchoredPosition({100, 100});
        // Gives the pointer events an area to hit. It is set by hand to the same screen area as
        // the rect, so a change to the size or position above needs the same change here.
        root->gameObject()->AddComponent<HitRect>()->rect = {100, 100, 100, 100};
        viewport = MakeRect("Viewport", root);
        viewport->set_anchorMin({0, 0});
        viewport->set_anchorMax({1, 1});
        viewport->set_pivot({0, 1});
        // With stretched anchors a zero size delta means exactly as large as the parent.
        viewport->set_sizeDelta({0, 0});
        content = MakeRect("Content", viewport);
        content->set_anchorMin({0, 1});
        content->set_anchorMax({0, 1});
        // Anchor and pivot are both top-left, so the anchored position reads as the scroll offset:
        // x runs from 0 to -200 at the right edge, y from 0 to 300 at the bottom edge.
        content->set_pivot({0, 1});
        content->set_sizeDelta({300, 400});
        hbar = MakeBar("Horizontal", {1, 0}, {0, 10}, Scrollbar::Direction::LeftToRight);
        vbar = MakeBar("Vertical", {1, 1}, {10, 0}, Scrollbar::Direction::BottomToTop);
        // Only the horizontal bar is recorded. The listener holds `this`, and the vector belongs
        // to the fixture.
        hbar->onValueChanged().AddListener([this](float v) { hvalues.push_back(v); });
        scroll = root->gameObject()->AddComponent<ScrollRect>();
        scroll->set_viewport(viewport);
        scroll->set_content(content);
        scroll->set_horizontalScrollbar(hbar);
        scroll->set_verticalScrollbar(vbar);
        // One frame lets the scroll rect write the first sizes and values into the bars before a
        // test reads them.
        Step();
    }
    // A bar along the bottom (anchorMax (1, 0)) or the right (anchorMin
    // (1, 0)), `size` thick.
    Scrollbar* MakeBar(const std::string& name, Vector2 anchorMax, Vector2 size, Scrollbar::Direction direction) {
        RectTransform* rt = MakeRect(name, root);
        // Only the vertical bar passes (1, 1), so its two anchors share x = 1 and it runs up the
        // right side. For (1, 0) the lower anchor is (0, 0) and the bar spans the bottom.
        rt->set_anchorMin({anchorMax.x == 1 && anchorMax.y == 1 ? 1.0f : 0.0f, 0});
        rt->set_anchorMax(anchorMax);
        // The pivot in the bottom-right corner makes both bars grow inwards from the edges they
        // lie on.
        rt->set_pivot({1, 0});
        rt->set_sizeDelta(size);
        RectTransform* handle = MakeRect(name + "Handle", rt);
        handle->set_sizeDelta({0, 0});
        auto* bar = rt->gameObject()->AddComponent<Scrollbar>();
        bar->set_direction(direction);
        bar->set_handleRect(handle);
        return bar;
    }
    // Presses, then moves once per frame, so that the frames see separate movements. The first
    // movement only begins the drag, so the content travels (frames - 1) * step. The last position
    // is kept for Release, which must follow to end the drag.
    void Drag(Vector2 from, Vector2 step, int frames) {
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
    void Release() {
        Mouse(Kind::Up, last.x, last.y);
        Step();
    }

    RectTransform* root = nullptr;
    RectTransform* viewport = nullptr;
    RectTransform* content = nullptr;
    Scrollbar* hbar = nullptr;
    Scrollbar* vbar = nullptr;
    ScrollRect* scroll = nullptr;
    std::vector<float> hvalues;
    Vector2 last;
};

TEST_F(ScrollbarsOfAScrollRect, BarsShowTheShareAndThePosition) {
    // A bar's size is the view's length over the content's: 100 / 300 across and 100 / 400 down.
    EXPECT_NEAR(hbar->size(), 1.0f / 3.0f, 1e-5f);
    EXPECT_NEAR(vbar->size(), 0.25f, 1e-5f);
    EXPECT_FLOAT_EQ(hbar->value(), 0.0f) << "at the left edge";
    EXPECT_FLOAT_EQ(vbar->value(), 1.0f) << "at the top edge";

    struct Case {
        Vector2 contentSize;
        float hsize, vsize;
    };
    // The share is capped at 1, so a content of 50 x 20 does not give 2 and 5. For 1000 x 250 the
    // shares are 100 / 1000 and 100 / 250.
    const Case cases[] = {
        {{100, 100}, 1, 1},
        {{50, 20}, 1, 1},  // smaller than the view: it fills the view
        {{1000, 250}, 0.1f, 0.4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.contentSize.x << " x " << c.contentSize.y);
        content->set_sizeDelta(c.contentSize);
        Step();
        EXPECT_NEAR(hbar->size(), c.hsize, 1e-5f);
        EXPECT_NEAR(vbar->size(), c.vsize, 1e-5f);
    }
}

TEST_F(ScrollbarsOfAScrollRect, DraggingTheContentMovesTheBars) {
    Drag({150, 150}, {-10, 5}, 11);  // the first move begins the drag: 100 left, 50 up
    EXPECT_NEAR(content->anchoredPosition().x, -100, 1e-3f);
    // The content hides 200 across, and 100 of it has been scrolled: 100 / 200.
    EXPECT_NEAR(hbar->value(), 0.5f, 1e-4f);
    // The vertical value counts up from the bottom: 50 of the 300 hidden units have passed, which
    // leaves 250.
    EXPECT_NEAR(vbar->value(), 250.0f / 300.0f, 1e-4f);
    EXPECT_FALSE(hvalues.empty()) << "the bar's listeners hear the content's moves";
    EXPECT_NEAR(hvalues.back(), 0.5f, 1e-4f);
    Release();
}

TEST_F(ScrollbarsOfAScrollRect, SettingABarMovesTheContentWithoutFeedback) {
    hbar->set_value(0.25f);
    // A quarter of the 200 hidden units is 50.
    EXPECT_NEAR(content->anchoredPosition().x, -50, 1e-3f) << "at once, before the step";
    vbar->set_value(0.0f);
    EXPECT_NEAR(content->anchoredPosition().y, 300, 1e-3f) << "the bottom edge";
    // In these frames the scroll rect writes its position back to the bars. If that write moved
    // the content in turn, the offset or the value would drift.
    Step(3);
    EXPECT_NEAR(content->anchoredPosition().x, -50, 1e-3f);
    EXPECT_FLOAT_EQ(hbar->value(), 0.25f);

    // A stepped bar snaps what the scroll rect writes; the snapped value
    // must not come back and move the content.
    vbar->set_numberOfSteps(3);
    // The position is 1 - 60 / 300 = 0.8. A bar with three steps can hold 0, 0.5 or 1, so it shows
    // 1.
    content->set_anchoredPosition({-50, 60});  // vertical position 0.8
    Step();
    EXPECT_FLOAT_EQ(vbar->value(), 1.0f);
    Step(2);
    // Had the snapped 1 been applied to the content, y would have gone to 0, the top edge.
    EXPECT_NEAR(content->anchoredPosition().y, 60, 1e-3f);
}

TEST_F(ScrollbarsOfAScrollRect, AutoHideHidesABarWhileTheContentFits) {
    scroll->set_horizontalScrollbarVisibility(Visibility::AutoHide);
    scroll->set_verticalScrollbarVisibility(Visibility::AutoHide);
    // 80 fits into the view's 100 while 400 does not, so only the vertical bar has something to
    // scroll.
    content->set_sizeDelta({80, 400});
    Step();
    EXPECT_FALSE(hbar->gameObject()->activeSelf());
    EXPECT_TRUE(vbar->gameObject()->activeSelf());
    EXPECT_EQ(viewport->rect().size(), Vector2(100, 100)) << "AutoHide leaves the view alone";
    content->set_sizeDelta({300, 40});
    Step();
    EXPECT_TRUE(hbar->gameObject()->activeSelf());
    EXPECT_FALSE(vbar->gameObject()->activeSelf());
    // No Step follows: the setter itself has to show the bar, although the content, 40 high, still
    // fits.
    scroll->set_verticalScrollbarVisibility(Visibility::Permanent);
    EXPECT_TRUE(vbar->gameObject()->activeSelf()) << "a permanent bar shows again";
}

TEST_F(ScrollbarsOfAScrollRect, ExpandViewportGivesTheHiddenBarsRoomToTheView) {
    scroll->set_horizontalScrollbarVisibility(Visibility::AutoHideAndExpandViewport);
    scroll->set_verticalScrollbarVisibility(Visibility::AutoHideAndExpandViewport);
    // A shown bar takes its thickness plus the spacing from the view: 10 + 2 = 12, hence the 88 in
    // the table.
    scroll->set_horizontalScrollbarSpacing(2);
    scroll->set_verticalScrollbarSpacing(2);
    struct Case {
        const char* what;
        Vector2 contentSize;
        bool stretchWidth;
        bool hshown, vshown;
        Vector2 view;
    };
    // The two bars depend on each other. A content 95 wide fits into 100, but not into the 88 left
    // beside a vertical bar, so "tall and wide enough" needs both; "wide" is the same case the
    // other way round, with 95 high. A content 80 wide or high still fits into 88, so one bar is
    // enough. In the last case the width follows the view and shrinks to 88 with it, so it does
    // not call for a horizontal bar.
    const Case cases[] = {
        {"fits", {95, 50}, false, false, false, {100, 100}},
        {"tall", {80, 400}, false, false, true, {88, 100}},
        {"tall and wide enough to need both once the vertical bar shows", {95, 400}, false, true, true, {88, 88}},
        {"wide", {300, 95}, false, true, true, {88, 88}},
        {"wide only", {300, 80}, false, true, false, {100, 88}},
        {"tall, as wide as the view", {0, 400}, true, false, true, {88, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With the anchors stretched across, the size delta's x is added to the view's width, so
        // the 0 in the last case means exactly as wide as the view.
        content->set_anchorMax({c.stretchWidth ? 1.0f : 0.0f, 1});
        content->set_sizeDelta(c.contentSize);
        Step();
        EXPECT_EQ(hbar->gameObject()->activeSelf(), c.hshown);
        EXPECT_EQ(vbar->gameObject()->activeSelf(), c.vshown);
        EXPECT_NEAR(viewport->rect().width, c.view.x, 1e-4f);
        EXPECT_NEAR(viewport->rect().height, c.view.y, 1e-4f);
        if (c.vshown) {
            // The bar must measure against the view after it has shrunk: in the "wide" case 88 /
            // 95, not 100 / 95. The max keeps the share at 1 or below.
            EXPECT_NEAR(vbar->size(), c.view.y / std::max(c.view.y, content->rect().height), 1e-4f);
        }
    }
    // The view keeps its top-left corner: the content stays at the top.
    EXPECT_NEAR(viewport->offsetMax().y, 0, 1e-4f);
    // The 12 units are taken from the right and the bottom, where the bars lie, so the left and
    // top offsets stay 0.
    EXPECT_NEAR(viewport->offsetMin().x, 0, 1e-4f);
}

TEST_F(ScrollbarsOfAScrollRect, LoadsFromADocumentAndScriptsSetThem) {
    // The objects refer to each other by id: the scroll rect on object 1 names its content, 2, and
    // its vertical bar, 3, which appear only later as its children. The horizontal settings are
    // left out to check their defaults.
    const Json doc = DocumentOf({ObjectDraft("List")
                                     .Id(1)
                                     .With("RectTransform", {{"sizeDelta", {100, 100}}})
                                     .With("ScrollRect", {{"content", RefTo(2)},
                                                          {"verticalScrollbar", RefTo(3)},
                                                          {"verticalScrollbarVisibility", "AutoHide"},
                                                          {"verticalScrollbarSpacing", -3}})
                                     .Child(ObjectDraft("Items").Id(2).With("RectTransform",
                                                                             {{"sizeDelta", {100, 500}}}))
                                     .Child(ObjectDraft("Bar").Id(3).With("RectTransform").With(
                                         "Scrollbar", {{"direction", "BottomToTop"}}))});
    auto roots = ObjectDocument::Load(doc, nullptr, nullptr, DocumentOptions{"list.prefab", {}});
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(log().ErrorCount(), 0);
    auto* s = roots[0]->GetComponent<ScrollRect>();
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->verticalScrollbar(), nullptr);
    EXPECT_EQ(s->verticalScrollbar()->gameObject()->name(), "Bar");
    EXPECT_EQ(s->verticalScrollbarVisibility(), Visibility::AutoHide);
    EXPECT_EQ(s->horizontalScrollbarVisibility(), Visibility::Permanent);
    EXPECT_FLOAT_EQ(s->verticalScrollbarSpacing(), -3);
    Step();
    // No viewport is given, so the scroll rect's own 100 high rect is the view: 100 / 500.
    EXPECT_NEAR(s->verticalScrollbar()->size(), 0.2f, 1e-5f);
    s->verticalScrollbar()->set_value(0.0f);
    EXPECT_NEAR(s->verticalNormalizedPosition(), 0.0f, 1e-4f) << "the loaded bar drives the content";

    // A copy drives its own content from its own bar.
    GameObject* copy = GameObject::Instantiate(roots[0]);
    auto* cs = copy->GetComponent<ScrollRect>();
    // References inside the copied tree must point to the copied bar. If the copy kept the first
    // bar, moving one would scroll both lists.
    ASSERT_NE(cs->verticalScrollbar(), s->verticalScrollbar());
    Step();
    cs->verticalScrollbar()->set_value(1.0f);
    EXPECT_NEAR(cs->verticalNormalizedPosition(), 1.0f, 1e-4f);
    // The first list stays at the bottom, where its own bar put it, while the copy has gone to the
    // top.
    EXPECT_NEAR(s->verticalNormalizedPosition(), 0.0f, 1e-4f);

    LuaState lua;
    // The script works on the fixture's scroll rect, not on the loaded list, so the sizes are
    // again those of SetUp: the bar shows 100 / 300, between 0.33 and 0.34.
    lua::Push(lua.raw(), scroll);
    lua_setglobal(lua.raw(), "scroll");
    luatest::Script(lua, R"(
        local bar = scroll.horizontalScrollbar
        assert(bar ~= nil and bar.size > 0.33 and bar.size < 0.34, bar.size)
        scroll.horizontalScrollbarVisibility = ScrollRect.ScrollbarVisibility.AutoHideAndExpandViewport
        scroll.horizontalScrollbarSpacing = 4
        assert(scroll.horizontalScrollbarSpacing == 4)
        scroll.verticalScrollbar = nil
        assert(scroll.verticalScrollbar == nil)
    )");
    EXPECT_EQ(scroll->verticalScrollbar(), nullptr);
    // While linked, a value of 0 would have sent the content to the bottom. Assigning nil in the
    // script must therefore also detach the scroll rect from the bar's changes, not just clear the
    // reference.
    vbar->set_value(0.0f);
    EXPECT_NEAR(scroll->verticalNormalizedPosition(), 1.0f, 1e-4f) << "an unlinked bar no longer drives it";
}

}  // namespace
}  // namespace engine
