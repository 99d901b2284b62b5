/*
 * Checks where layout groups put their children and which sizes they report, by building small
 * object trees and comparing world rects with hand-computed ones. The tests hang items under a
 * container whose top-left corner is the world origin, then step a frame or force a rebuild before
 * checking a placement, because changing a setting moves nothing by itself. Table-driven tests
 * make a fresh container for each case and destroy it afterwards. Later tests cover when a rebuild
 * happens, how size requests combine, and layouts built from documents and Lua.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/assets/ObjectDocument.h"
#include "engine/core/GameObject.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/HorizontalOrVerticalLayoutGroup.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/LayoutUtility.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIModule.h"
#include "support/DocumentBuilder.h"
#include "support/LuaScripts.h"
#include "support/RuntimeTest.h"

using namespace engine;

namespace {

RectTransform* RectOf(GameObject* go) { return static_cast<RectTransform*>(go->transform()); }

class LayoutTest : public RuntimeTest {
protected:
    // A container of `size` at the world origin whose pivot is its top-left
    // corner: a child's rect in world space reads from the top-left, y down
    // being negative.
    RectTransform* Container(Vector2 size = {200, 100}) {
        // With no parent the pivot stays at the origin, and a pivot of (0, 1) makes the default
        // box span x 0..200 and y -100..0. A child flush with the bottom therefore has a rect
        // whose y is -100.
        RectTransform* r = RectOf(GameObject::CreateWithTransform<RectTransform>("Container"));
        r->set_sizeDelta(size);
        r->set_pivot({0, 1});
        return r;
    }
    RectTransform* Item(RectTransform* parent, const std::string& name, Vector2 sizeDelta = {100, 100}) {
        RectTransform* r = RectOf(GameObject::CreateWithTransform<RectTransform>(name));
        r->SetParent(parent, false);
        r->set_sizeDelta(sizeDelta);
        return r;
    }
};

// The rect from the world corners.
Rect WorldRect(const RectTransform* r) {
    // Corner 0 is the lower-left and corner 2 the upper-right, which is enough for a rect as long
    // as nothing is rotated or mirrored. World corners include scale, so a 20 wide child scaled by
    // 2 reads as 40 wide.
    Vector3 c[4];
    r->GetWorldCorners(c);
    return Rect::MinMaxRect(c[0].x, c[0].y, c[2].x, c[2].y);
}

void ExpectRect(const Rect& a, const Rect& b, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, 1e-3f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-3f) << what;
    EXPECT_NEAR(a.width, b.width, 1e-3f) << what;
    EXPECT_NEAR(a.height, b.height, 1e-3f) << what;
}

// ---- rows and columns -------------------------------------------------------------

struct ChildSpec {
    Vector2 sizeDelta{100, 100};
    Vector3 scale{1, 1, 1};
    bool element = false;  // with a LayoutElement of these sizes
    // -1 means unset, which leaves the size to other layout components on the object, so a case
    // names just the sizes it cares about.
    float minWidth = -1, preferredWidth = -1, flexibleWidth = -1;
    float minHeight = -1, preferredHeight = -1, flexibleHeight = -1;
};

// One group setup and the rects it must produce. Cases use designated initializers, which C++
// requires in declaration order, so reordering fields here breaks the table below. The defaults
// describe a row that controls and expands both axes.
struct LineCase {
    const char* name;
    bool vertical = false;
    RectOffset padding{};
    float spacing = 0;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool controlWidth = true, controlHeight = true;
    bool expandWidth = true, expandHeight = true;
    bool scaleWidth = false;
    bool reverse = false;
    std::vector<ChildSpec> children;
    // Indexed by child and not by position along the line, so it needs one rect per child; in the
    // reversed column child 0 is listed first though it sits below child 1.
    std::vector<Rect> expected;  // in the 200 x 100 container, from its top-left
};

// Row arithmetic, with padding given as left, right, top, bottom. Expanding: 200 - 20 padding - 10
// spacing leaves 170, so two children get 85 each and start at 10 and 105. Centred: 40 + 60 leaves
// 100 spare, half of it in front, so the first starts at 50. Lower right: 30 + 5 + 50 is 85, so
// the line starts at 115. Short of space: min totals 100 and preferred 300, so 200 is halfway and
// each gets 50 + 0.5 * 100 = 100.
TEST_F(LayoutTest, RowsAndColumnsPlaceTheirChildren) {
    // Column arithmetic. With 10 on top, the first child covers 10..30 down and, after 4 of
    // spacing, the second 34..64, so their y values are -30 and -64; the width is 200 - 10 = 190.
    // Reversed, the 30 high second child takes the top and the first ends at 30 + 20 = 50 down.
    // Expanding, (100 - 10) / 2 gives each child a height of 45.
    const LineCase cases[] = {
        {.name = "expanding row with padding and spacing",
         .padding = {10, 10, 5, 5},
         .spacing = 10,
         .children = {{}, {}},
         .expected = {{10, -95, 85, 90}, {105, -95, 85, 90}}},
        {.name = "preferred sizes, centred",
         .alignment = TextAnchor::MiddleCenter,
         .expandWidth = false,
         .expandHeight = false,
         .children = {{.element = true, .preferredWidth = 40, .preferredHeight = 20},
                      {.element = true, .preferredWidth = 60, .preferredHeight = 30}},
         .expected = {{50, -60, 40, 20}, {90, -65, 60, 30}}},
        {.name = "sizes kept, aligned lower right",
         .spacing = 5,
         .alignment = TextAnchor::LowerRight,
         .controlWidth = false,
         .controlHeight = false,
         .expandWidth = false,
         .expandHeight = false,
         .children = {{.sizeDelta = {30, 10}}, {.sizeDelta = {50, 20}}},
         .expected = {{115, -100, 30, 10}, {150, -100, 50, 20}}},
        {.name = "short of the preferred total: halfway between min and preferred",
         .controlHeight = false,
         .expandWidth = false,
         .children = {{.element = true, .minWidth = 50, .preferredWidth = 150},
                      {.element = true, .minWidth = 50, .preferredWidth = 150}},
         .expected = {{0, -100, 100, 100}, {100, -100, 100, 100}}},
        {.name = "spare space shared by flexible size",
         .controlHeight = false,
         .expandWidth = false,
         .children = {{.element = true, .flexibleWidth = 1}, {.element = true, .flexibleWidth = 3}},
         .expected = {{0, -100, 50, 100}, {50, -100, 150, 100}}},
        {.name = "scaled children take their scaled width",
         .controlWidth = false,
         .controlHeight = false,
         .expandWidth = false,
         .expandHeight = false,
         .scaleWidth = true,
         .children = {{.sizeDelta = {20, 10}, .scale = {2, 1, 1}}, {.sizeDelta = {30, 10}}},
         .expected = {{0, -10, 40, 10}, {40, -10, 30, 10}}},
        {.name = "column with padding and spacing",
         .vertical = true,
         .padding = {5, 5, 10, 0},
         .spacing = 4,
         .expandHeight = false,
         .children = {{.element = true, .preferredHeight = 20}, {.element = true, .preferredHeight = 30}},
         .expected = {{5, -30, 190, 20}, {5, -64, 190, 30}}},
        {.name = "column in reverse",
         .vertical = true,
         .controlWidth = false,
         .controlHeight = false,
         .expandWidth = false,
         .expandHeight = false,
         .reverse = true,
         .children = {{.sizeDelta = {20, 20}}, {.sizeDelta = {20, 30}}},
         .expected = {{0, -50, 20, 20}, {0, -30, 20, 30}}},
        {.name = "column, expanding both ways",
         .vertical = true,
         .spacing = 10,
         .children = {{}, {}},
         .expected = {{0, -45, 200, 45}, {0, -100, 200, 45}}},
    };
    for (const LineCase& k : cases) {
        RectTransform* box = Container();
        HorizontalOrVerticalLayoutGroup* g = k.vertical
                                                 ? static_cast<HorizontalOrVerticalLayoutGroup*>(
                                                       box->gameObject()->AddComponent<VerticalLayoutGroup>())
                                                 : box->gameObject()->AddComponent<HorizontalLayoutGroup>();
        g->set_padding(k.padding);
        g->set_spacing(k.spacing);
        g->set_childAlignment(k.alignment);
        g->set_childControlWidth(k.controlWidth);
        g->set_childControlHeight(k.controlHeight);
        g->set_childForceExpandWidth(k.expandWidth);
        g->set_childForceExpandHeight(k.expandHeight);
        g->set_childScaleWidth(k.scaleWidth);
        g->set_reverseArrangement(k.reverse);
        std::vector<RectTransform*> kids;
        for (const ChildSpec& c : k.children) {
            RectTransform* kid = Item(box, "Kid" + std::to_string(kids.size()), c.sizeDelta);
            kid->set_localScale(c.scale);
            if (c.element) {
                auto* e = kid->gameObject()->AddComponent<LayoutElement>();
                e->set_minWidth(c.minWidth);
                e->set_preferredWidth(c.preferredWidth);
                e->set_flexibleWidth(c.flexibleWidth);
                e->set_minHeight(c.minHeight);
                e->set_preferredHeight(c.preferredHeight);
                e->set_flexibleHeight(c.flexibleHeight);
            }
            kids.push_back(kid);
        }
        Step();
        for (std::size_t i = 0; i < kids.size(); ++i)
            ExpectRect(WorldRect(kids[i]), k.expected[i], std::string(k.name) + ", child " + std::to_string(i));
        Object::DestroyImmediate(box->gameObject());
    }
}

// Follows one row through the changes that alter who takes part. The children differ in width, so
// the x of a neighbour tells which ones were counted: D at 20 means only A precedes it, at 50 A
// and Hidden do, and at 90 Free does too.
TEST_F(LayoutTest, InactiveAndIgnoredChildrenAreLeftOut) {
    RectTransform* box = Container();
    auto* row = box->gameObject()->AddComponent<HorizontalLayoutGroup>();
    row->set_childControlWidth(false);
    row->set_childForceExpandWidth(false);
    RectTransform* a = Item(box, "A", {20, 10});
    RectTransform* hidden = Item(box, "Hidden", {30, 10});
    RectTransform* free = Item(box, "Free", {40, 10});
    RectTransform* d = Item(box, "D", {50, 10});
    hidden->gameObject()->SetActive(false);
    free->gameObject()->AddComponent<LayoutElement>()->set_ignoreLayout(true);
    free->set_anchoredPosition({7, 7});
    Step();
    EXPECT_EQ(WorldRect(a).x, 0);
    EXPECT_EQ(WorldRect(d).x, 20) << "right after A";
    EXPECT_EQ(free->anchoredPosition(), Vector2(7, 7)) << "an ignoring child stays where it is put";
    EXPECT_EQ(free->sizeDelta(), Vector2(40, 10));

    // Activation and the flag are changes the row follows on the next frame.
    hidden->gameObject()->SetActive(true);
    Step();
    EXPECT_EQ(WorldRect(hidden).x, 20);
    EXPECT_EQ(WorldRect(d).x, 50);
    free->GetComponent<LayoutElement>()->set_ignoreLayout(false);
    Step();
    EXPECT_EQ(WorldRect(free).x, 50);
    EXPECT_EQ(WorldRect(d).x, 90);
    // So are a reorder and a removal.
    d->SetSiblingIndex(0);
    Step();
    EXPECT_EQ(WorldRect(d).x, 0);
    EXPECT_EQ(WorldRect(a).x, 50);
    Object::DestroyImmediate(d->gameObject());
    Step();
    EXPECT_EQ(WorldRect(a).x, 0);
    // And a disabled group lets its children be.
    row->set_enabled(false);
    // Adding Late gives the row a reason to lay out again, so the hand-set position survives only
    // if the disabled group really stays idle.
    a->set_anchoredPosition({3, -3});
    Item(box, "Late", {10, 10});
    Step();
    EXPECT_EQ(a->anchoredPosition(), Vector2(3, -3));
}

// ---- grids ----------------------------------------------------------------------------

TEST_F(LayoutTest, GridsFillCellsFromTheirStartCorner) {
    using G = GridLayoutGroup;
    struct Case {
        const char* name;
        G::Constraint constraint;
        // Used by the fixed constraints. The flexible cases pass 2 as well, and the first one
        // still fills four columns, which shows that the count is ignored there.
        int count;
        G::Corner corner;
        G::Axis axis;
        TextAnchor alignment;
        std::vector<Vector2> cells;  // each child's cell: column, row from the top-left
        // A flexible grid asks for less width than it fills: five children report 3 * 40 + 2 * 10
        // = 140, three columns, although the 200 wide box holds four. Two fixed columns give 2 *
        // 40 + 10 = 90 across and, with five children in three rows, 3 * 30 + 2 * 5 = 100 down.
        Vector2 preferred;           // the grid's own preferred size
    };
    // Cells of 40 x 30, 10 x 5 apart, in 200 x 100: 4 columns and 3 rows fit.
    const Case cases[] = {
        {"flexible rows from the top-left", G::Constraint::Flexible, 2, G::Corner::UpperLeft, G::Axis::Horizontal,
         TextAnchor::UpperLeft, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}}, {140, 65}},
        {"two columns from the bottom-right, centred", G::Constraint::FixedColumnCount, 2, G::Corner::LowerRight,
         G::Axis::Horizontal, TextAnchor::MiddleCenter, {{1, 2}, {0, 2}, {1, 1}, {0, 1}, {1, 0}}, {90, 100}},
        {"two rows filled as columns from the top-right", G::Constraint::FixedRowCount, 2, G::Corner::UpperRight,
         G::Axis::Vertical, TextAnchor::UpperLeft, {{2, 0}, {2, 1}, {1, 0}, {1, 1}, {0, 0}}, {140, 65}},
        {"flexible columns from the bottom-left", G::Constraint::Flexible, 2, G::Corner::LowerLeft,
         G::Axis::Vertical, TextAnchor::UpperLeft, {{0, 2}, {0, 1}, {0, 0}, {1, 2}, {1, 1}}, {140, 65}},
    };
    for (const Case& k : cases) {
        RectTransform* box = Container();
        auto* grid = box->gameObject()->AddComponent<GridLayoutGroup>();
        grid->set_cellSize({40, 30});
        grid->set_spacing({10, 5});
        grid->set_constraint(k.constraint);
        grid->set_constraintCount(k.count);
        grid->set_startCorner(k.corner);
        grid->set_startAxis(k.axis);
        grid->set_childAlignment(k.alignment);
        std::vector<RectTransform*> kids;
        // Five children leave the last line of the grid incomplete, and 7 x 7 differs from the
        // cell, so a 40 x 30 result shows that the grid sets the size.
        for (int i = 0; i < 5; ++i) kids.push_back(Item(box, "Cell" + std::to_string(i), {7, 7}));
        Step();
        // The centred grid is 90 x 100: 55 in from the left.
        const float left = k.alignment == TextAnchor::MiddleCenter ? 55.0f : 0.0f;
        for (std::size_t i = 0; i < kids.size(); ++i) {
            const Vector2 cell = k.cells[i];
            // A step is the cell plus its spacing, 50 across and 35 down, and the extra 30 leads
            // from a cell's top to its bottom edge. Cell (1, 2) of the centred grid lands at x 55
            // + 50 = 105 and y -70 - 30 = -100.
            ExpectRect(WorldRect(kids[i]), {left + cell.x * 50, -cell.y * 35 - 30, 40, 30},
                       std::string(k.name) + ", child " + std::to_string(i));
        }
        EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredWidth(box), k.preferred.x) << k.name;
        EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredHeight(box), k.preferred.y) << k.name;
        Object::DestroyImmediate(box->gameObject());
    }
}

// Covers two ways a column count could drop to zero: the setter raises 0 to 1, and a box narrower
// than one cell still gets one column, so each child has its own row.
TEST_F(LayoutTest, AGridCountsAtLeastOneColumn) {
    RectTransform* box = Container({10, 10});
    auto* grid = box->gameObject()->AddComponent<GridLayoutGroup>();
    grid->set_constraintCount(0);
    EXPECT_EQ(grid->constraintCount(), 1);
    RectTransform* a = Item(box, "A");
    RectTransform* b = Item(box, "B");
    Step();
    ExpectRect(WorldRect(a), {0, -100, 100, 100}, "a cell wider than the box still holds one child");
    ExpectRect(WorldRect(b), {0, -200, 100, 100}, "the next row");
}

// ---- sizes ------------------------------------------------------------------------

TEST_F(LayoutTest, LayoutSizesComeFromTheHighestPriorityThatHasOne) {
    RectTransform* box = Container();
    auto* column = box->gameObject()->AddComponent<VerticalLayoutGroup>();  // priority 0
    // Left 1, right 2, top 3, bottom 4: they give a min width of 1 + 2 = 3 and, with the child's
    // 50, a preferred height of 50 + 3 + 4 = 57.
    column->set_padding({1, 2, 3, 4});
    Item(box, "Kid")->gameObject()->AddComponent<LayoutElement>()->set_preferredHeight(50);
    LayoutRebuilder::ForceRebuildLayoutImmediate(box);
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredHeight(box), 57) << "the group: child and padding";
    EXPECT_FLOAT_EQ(LayoutUtility::GetMinWidth(box), 3);

    auto* over = box->gameObject()->AddComponent<LayoutElement>();  // priority 1
    over->set_preferredHeight(20);
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredHeight(box), 20) << "a higher priority wins, even smaller";
    EXPECT_FLOAT_EQ(LayoutUtility::GetMinWidth(box), 3) << "unset (-1) leaves the size to the others";
    over->set_minHeight(30);
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredHeight(box), 30) << "preferred is never below min";
    // Has the same priority as the first element, since neither has changed it. Between equals the
    // larger request wins, 45 against 20, and it also exceeds the min of 30.
    auto* twin = box->gameObject()->AddComponent<LayoutElement>();
    twin->set_preferredHeight(45);
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredHeight(box), 45) << "equal priorities: the larger";
    twin->set_layoutPriority(-5);
    over->set_layoutPriority(-5);
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredHeight(box), 57) << "below the group's priority";
    column->set_enabled(false);
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredHeight(box), 45) << "disabled elements have no say";
    EXPECT_FLOAT_EQ(LayoutUtility::GetFlexibleSize(box, 1), 0);
}

// Nested groups under a fitter: a list whose content grows with its items.
TEST_F(LayoutTest, AFittedContentGrowsWithNestedGroups) {
    RectTransform* viewport = Container({200, 100});
    RectTransform* content = Item(viewport, "Content");
    // The anchors span the viewport's top edge, so with a sizeDelta of 0 the content is as wide as
    // the viewport and follows it. The pivot at the top-left lets the fitted height grow downwards
    // while the top stays put.
    content->set_anchorMin({0, 1});
    content->set_anchorMax({1, 1});
    content->set_pivot({0, 1});
    content->set_sizeDelta({0, 0});
    auto* list = content->gameObject()->AddComponent<VerticalLayoutGroup>();
    list->set_spacing(5);
    list->set_childForceExpandHeight(false);
    auto* fitter = content->gameObject()->AddComponent<ContentSizeFitter>();
    // Ties the two components together: the group reports 30 + 5 + 30 = 65 as its preferred
    // height, and the fitter writes that into the content's own rect.
    fitter->set_verticalFit(ContentSizeFitter::FitMode::PreferredSize);
    auto addRow = [&](const std::string& name, float height) {
        RectTransform* row = Item(content, name);
        row->gameObject()->AddComponent<LayoutElement>()->set_preferredHeight(height);
        return row;
    };
    addRow("A", 30);
    addRow("B", 30);
    Step();
    EXPECT_FLOAT_EQ(content->rect().height, 65);

    // A row whose height is its own row of icons: sizes go up from the icons.
    RectTransform* icons = Item(content, "Icons");
    auto* iconRow = icons->gameObject()->AddComponent<HorizontalLayoutGroup>();
    iconRow->set_padding({0, 0, 2, 2});
    iconRow->set_childForceExpandWidth(false);
    for (float h : {40.0f, 44.0f}) {
        RectTransform* icon = Item(icons, "Icon");
        auto* e = icon->gameObject()->AddComponent<LayoutElement>();
        e->set_preferredWidth(30);
        e->set_preferredHeight(h);
    }
    Step();
    EXPECT_FLOAT_EQ(icons->rect().height, 48);
    EXPECT_FLOAT_EQ(content->rect().height, 30 + 5 + 30 + 5 + 48);
    EXPECT_FLOAT_EQ(icons->rect().width, 200) << "the list sets its rows' width";
    ExpectRect(WorldRect(icons), {0, -118, 200, 48}, "the third row");
    ExpectRect(WorldRect(static_cast<RectTransform*>(icons->GetChild(1))), {30, -116, 30, 44},
               "the second icon, under the padding");

    // An item's own size change reaches the list.
    content->GetChild(0)->GetComponent<LayoutElement>()->set_preferredHeight(10);
    Step();
    EXPECT_FLOAT_EQ(content->rect().height, 10 + 5 + 30 + 5 + 48);
    // A wider viewport widens the rows on the next frame.
    viewport->set_sizeDelta({300, 100});
    Step();
    EXPECT_FLOAT_EQ(icons->rect().width, 300);
}

// ---- when layout runs -------------------------------------------------------------

// An element that counts its calls and asks for a fixed size.
class CountingElement : public Behaviour, public ILayoutElement {
public:
    // A rebuild asks for each axis once, so each counter equals the number of rebuilds that
    // covered this element.
    int horizontal = 0;
    int vertical = 0;
    // A plain field: writing it notifies nobody, so a test that changes it must mark the layout
    // itself.
    float width = 10;
    void CalculateLayoutInputHorizontal() override { ++horizontal; }
    void CalculateLayoutInputVertical() override { ++vertical; }
    float minWidth() const override { return -1; }
    float preferredWidth() const override { return width; }
    float flexibleWidth() const override { return -1; }
    float minHeight() const override { return -1; }
    float preferredHeight() const override { return -1; }
    float flexibleHeight() const override { return -1; }
    int layoutPriority() const override { return 0; }
};

TEST_F(LayoutTest, LayoutRunsOnceAFrameBeforeTheCanvasesAndOnlyWhenMarked) {
    RectTransform* box = Container();
    auto* row = box->gameObject()->AddComponent<HorizontalLayoutGroup>();
    row->set_childForceExpandWidth(false);
    RectTransform* a = Item(box, "A");
    auto* counter = a->gameObject()->AddComponent<CountingElement>();
    RectTransform* b = Item(box, "B");
    float seenByCanvases = -1;
    // Records B's x when the canvases are about to render. If layout ran later in the frame, this
    // would not yet be A's width of 10.
    UIModule::Get().willRenderCanvases.Add([&] { seenByCanvases = WorldRect(b).x; });
    Step();
    EXPECT_EQ(counter->horizontal, 1);
    EXPECT_EQ(counter->vertical, 1);
    EXPECT_FLOAT_EQ(seenByCanvases, 10) << "placed before the canvases rebuild";

    Step(3);
    EXPECT_EQ(counter->horizontal, 1) << "nothing marked, nothing rebuilt";

    // Many changes in one frame: one rebuild.
    row->set_spacing(1);
    row->set_spacing(2);
    row->set_padding({1, 0, 0, 0});
    counter->width = 20;
    LayoutRebuilder::MarkLayoutForRebuild(a);
    Item(box, "C");
    EXPECT_FLOAT_EQ(WorldRect(b).x, 10) << "until the frame renders";
    Step();
    EXPECT_EQ(counter->horizontal, 2);
    EXPECT_FLOAT_EQ(WorldRect(b).x, 23);
    // If writing the children's rects marked the layout again, an idle screen would rebuild in
    // each frame and the counter would reach 3 here.
    Step();
    EXPECT_EQ(counter->horizontal, 2) << "the rebuild's own changes mark nothing";
}

TEST_F(LayoutTest, AForcedRebuildPlacesAtOnce) {
    RectTransform* box = Container();
    auto* column = box->gameObject()->AddComponent<VerticalLayoutGroup>();
    column->set_childForceExpandHeight(false);
    column->set_childControlHeight(false);
    RectTransform* a = Item(box, "A", {10, 20});
    RectTransform* b = Item(box, "B", {10, 30});
    LayoutRebuilder::ForceRebuildLayoutImmediate(box);
    ExpectRect(WorldRect(a), {0, -20, 200, 20}, "A");
    ExpectRect(WorldRect(b), {0, -50, 200, 30}, "B, mid-frame");
    // There is nothing to check afterwards; the call only has to return without a crash on null.
    LayoutRebuilder::ForceRebuildLayoutImmediate(nullptr);
}

// ---- documents and scripts -----------------------------------------------------------

TEST_F(LayoutTest, ALayoutFromADocument) {
    // Enum values are given by name, and padding names just two of its sides. Quit prefers 20
    // although its rect is 30 high, to show that height control follows the LayoutElement, while
    // the widths stay 80 and 60 because width control is off.
    Json doc = DocumentOf({ObjectDraft("Menu")
                               .With("RectTransform", {{"sizeDelta", {200, 100}}, {"pivot", {0, 1}}})
                               .With("VerticalLayoutGroup", {{"padding", {{"left", 10}, {"top", 6}}},
                                                             {"spacing", 4},
                                                             {"childAlignment", "UpperCenter"},
                                                             {"childControlWidth", false},
                                                             {"childForceExpandHeight", false}})
                               .Child(ObjectDraft("Play").With("RectTransform", {{"sizeDelta", {80, 30}}})
                                          .With("LayoutElement", {{"preferredHeight", 30}}))
                               .Child(ObjectDraft("Quit").With("RectTransform", {{"sizeDelta", {60, 30}}})
                                          .With("LayoutElement", {{"preferredHeight", 20}, {"layoutPriority", 2}}))
                               .Child(ObjectDraft("Badge").With("LayoutElement", {{"ignoreLayout", true}}))});
    auto roots = ObjectDocument::Load(doc, nullptr, nullptr, {"menu.prefab", {}});
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(log().ErrorCount(), 0);
    auto* group = roots[0]->GetComponent<VerticalLayoutGroup>();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->padding(), RectOffset(10, 0, 6, 0));
    EXPECT_EQ(group->childAlignment(), TextAnchor::UpperCenter);
    Step();
    Transform* t = roots[0]->transform();
    // The inner width is 190: a child of 80 starts 10 + (190 - 80) / 2 in.
    ExpectRect(WorldRect(static_cast<RectTransform*>(t->Find("Play"))), {65, -36, 80, 30}, "Play");
    // Play ends at 6 + 30 = 36 down; after 4 of spacing Quit covers 40..60. Its x is 10 + (190 -
    // 60) / 2 = 75.
    ExpectRect(WorldRect(static_cast<RectTransform*>(t->Find("Quit"))), {75, -60, 60, 20}, "Quit");
    EXPECT_NE(dynamic_cast<RectTransform*>(t->Find("Badge")), nullptr) << "a layout component brings a RectTransform";

    // Bad values are the document's usual errors.
    Json bad = DocumentOf({ObjectDraft("Grid").With(
        "GridLayoutGroup", {{"constraint", "Diagonal"}, {"padding", {1, 2}}, {"startCorner", "LowerRight"}})});
    roots = ObjectDocument::Load(bad, nullptr, nullptr, {"grid.prefab", {}});
    ASSERT_EQ(roots.size(), 1u);
    // One error for the unknown constraint name and one for padding given as a list. The first
    // load logged none, so both come from this one, and the valid startCorner beside them is still
    // applied.
    EXPECT_EQ(log().ErrorCount(), 2);
    EXPECT_EQ(roots[0]->GetComponent<GridLayoutGroup>()->startCorner(), GridLayoutGroup::Corner::LowerRight);
}

class LayoutLuaTest : public RuntimeLuaTest {};

TEST_F(LayoutLuaTest, ScriptsBuildAndRebuildLayouts) {
    // Three cells in two columns make two rows: 1 + 2 + 2 * 20 = 43 wide and 3 + 4 + 2 * 10 = 27
    // high. The box starts at 100 x 10, so the fitter has to change both axes. Plain is set to
    // ignore layout and stays out of the grid. Values meant for the checks are assigned without
    // `local`, which makes them globals that can be read from C++.
    Script(R"(
        local box = GameObject("Box", RectTransform, GridLayoutGroup, ContentSizeFitter)
        local rt = box.transform
        rt.sizeDelta = Vector2(100, 10)
        local grid = box:GetComponent(GridLayoutGroup)
        grid.padding = RectOffset(1, 2, 3, 4)
        grid.cellSize = Vector2(20, 10)
        grid.constraint = GridLayoutGroup.Constraint.FixedColumnCount
        grid.constraintCount = 2
        grid.startCorner = GridLayoutGroup.Corner.UpperRight
        grid.childAlignment = TextAnchor.MiddleCenter
        local fitter = box:GetComponent(ContentSizeFitter)
        fitter.horizontalFit = ContentSizeFitter.FitMode.PreferredSize
        fitter.verticalFit = ContentSizeFitter.FitMode.MinSize
        for i = 1, 3 do GameObject("Cell" .. i, RectTransform).transform:SetParent(rt, false) end
        local plain = GameObject("Plain")
        plain.transform:SetParent(rt, false)
        local e = plain:AddComponent(LayoutElement)
        swapped = tostring(plain.transform == plain:GetComponent(RectTransform))
        e.ignoreLayout = true
        LayoutRebuilder.ForceRebuildLayoutImmediate(rt)
        size = tostring(rt.sizeDelta)
        padding = grid.padding.left .. " " .. grid.padding.horizontal .. " " .. grid.padding.vertical
        preferred = LayoutUtility.GetPreferredSize(rt, 0) .. " " .. LayoutUtility.GetMinHeight(rt)
            .. " " .. grid.preferredWidth
        first = tostring(rt:Find("Cell1").anchoredPosition)
        LayoutRebuilder.MarkLayoutForRebuild(rt)
    )");
    EXPECT_EQ(Global("size"), "(43.00, 27.00)");
    EXPECT_EQ(Global("padding"), "1 3 7");
    EXPECT_EQ(Global("preferred"), "43.0 27.0 43.0");
    EXPECT_EQ(Global("first"), "(31.00, -8.00)") << "the top-right cell's centre: 1 + 20 + 10 in, 3 + 5 down";
    EXPECT_EQ(Global("swapped"), "true") << "a layout component brings a RectTransform";
    EXPECT_EQ(log().ErrorCount(), 0);
}

}  // namespace
