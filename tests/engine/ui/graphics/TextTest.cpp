// The Text graphic: its layout inside the rect, its sizes as a layout
// element, best fit, rich text, overflow, and what a frame draws of it.
#include <gtest/gtest.h>

#include <string>

#include "engine/assets/ObjectDocument.h"
#include "engine/ui/Text.h"
#include "support/DocumentBuilder.h"
#include "support/LuaScripts.h"
#include "tests/engine/ui/CanvasTestSupport.h"

using namespace engine;
using namespace engine::canvastest;

namespace {

// Checks Text mostly through its numbers rather than its pixels. A test changes properties and
// reads sizes, bounds or line counts straight back from the component or its
// cachedTextGenerator(), often with no frame in between, so those reads must already reflect the
// latest setters. Step() comes in where drawn pixels or mesh rebuild counts matter. MakeText puts
// its graphics on one canvas per test, held in canvas_. The closing tests load a Text from a
// document and drive one from Lua.
class TextTest : public CanvasFixture {
protected:
    Text* MakeText(const std::string& s, const Rect& r) {
        // The canvas is made on the first call and reused, so a test that loops adds its texts to
        // the same one. canvas_ is null until then, so use it only after MakeText.
        if (!canvas_) canvas_ = MakeCanvas();
        Text* t = MakeGraphic<Text>(canvas_, "Text", r);
        t->set_text(s);
        return t;
    }
    Canvas* canvas_ = nullptr;
};

TEST_F(TextTest, PreferredSizesGrowWithTheText) {
    Text* t = MakeText("Hi", Rect(0, 0, 200, 50));
    const float shortWidth = t->preferredWidth(), oneLine = t->preferredHeight();
    EXPECT_GT(shortWidth, 0.0f);
    EXPECT_GT(oneLine, 0.0f);
    t->set_text("Hi there, a longer line");
    EXPECT_GT(t->preferredWidth(), shortWidth);
    t->set_text("Hi\nthere");
    // Two lines should be about twice one line; 1.5 leaves room for line spacing but still fails
    // if the break is ignored.
    EXPECT_GT(t->preferredHeight(), oneLine * 1.5f);
    t->set_fontSize(28);
    // Doubling the default size of 14 on two lines gives roughly four times oneLine. The bound of
    // 3 needs both effects, since either alone reaches only about 2.
    EXPECT_GT(t->preferredHeight(), oneLine * 3.0f);
}

TEST_F(TextTest, BestFitPicksASmallerSizeForALongText) {
    Text* t = MakeText("Go", Rect(0, 0, 120, 40));
    t->set_resizeTextForBestFit(true);
    t->set_resizeTextMinSize(6);
    t->set_resizeTextMaxSize(30);
    // Copied out before the text changes, because the same component's generator answers for both
    // texts.
    const int shortSize = t->cachedTextGenerator().fontSizeUsedForBestFit();
    t->set_text("A much longer sentence that must shrink to fit in the box");
    const int longSize = t->cachedTextGenerator().fontSizeUsedForBestFit();
    // The minimum is a floor even for a text that would like to go smaller, and the strict
    // comparison below proves that the size really dropped.
    EXPECT_GE(longSize, 6);
    EXPECT_LT(longSize, shortSize);
    EXPECT_LE(shortSize, 30);
}

TEST_F(TextTest, RichTextColoursItsGlyphs) {
    Text* t = MakeText("<color=#ff0000>A</color>B", Rect(0, 0, 100, 30));
    t->set_color(Color::white());
    Step();
    const TextGenerator& g = t->cachedTextGenerator();
    // Four vertices per glyph: A and B make 8, so the tags add none. It is an ASSERT because the
    // checks below index the vertices; 0 is the first of A and 4 the first of B.
    ASSERT_EQ(g.vertexCount(), 8);
    EXPECT_EQ(Color32(g.verts()[0].color), Color32(255, 0, 0, 255));
    EXPECT_EQ(Color32(g.verts()[4].color), Color32(255, 255, 255, 255));
    t->set_supportRichText(false);
    EXPECT_GT(t->cachedTextGenerator().vertexCount(), 8) << "the tags are drawn as characters";
}

TEST_F(TextTest, AlignByGeometryPutsTheDrawnGlyphsOnTheRectsEdge) {
    struct Case {
        TextAnchor anchor;
        int edge;  // 0: left at 0, 1: centred on 100, 2: right at 200
    };
    const Case cases[] = {{TextAnchor::MiddleLeft, 0}, {TextAnchor::MiddleCenter, 1}, {TextAnchor::LowerRight, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.anchor));
        Text* t = MakeText("ovo jo", Rect(0, 0, 200, 60));
        t->set_fontSize(40);
        t->set_alignment(c.anchor);
        t->set_alignByGeometry(true);
        const Rect ink = t->cachedTextGenerator().textBounds();
        // An empty ink rect at zero has xMin 0 and would pass the left case without a single
        // glyph.
        ASSERT_GT(ink.width, 0);
        const float at = c.edge == 0 ? ink.xMin() : c.edge == 1 ? ink.center().x : ink.xMax();
        // edge * 100 is the target, so LowerRight compares xMax with 200. Left and right must
        // match almost exactly, while centring may be off by half a unit.
        EXPECT_NEAR(at, c.edge * 100.0f, c.edge == 1 ? 0.5f : 1e-3f);
    }
}

TEST_F(TextTest, TruncateDropsLinesBelowTheRectAndOverflowKeepsThem) {
    Text* t = MakeText("one\ntwo\nthree\nfour", Rect(0, 0, 100, 20));
    const int truncated = t->cachedTextGenerator().visibleLineCount();
    // At the default font size only one line fits in a height of 20. No overflow mode is set
    // before this, so it also pins truncation as the default.
    EXPECT_EQ(truncated, 1);
    t->set_verticalOverflow(VerticalWrapMode::Overflow);
    EXPECT_EQ(t->cachedTextGenerator().visibleLineCount(), 4);
    t->set_text("a line far too wide for the rect");
    t->set_horizontalOverflow(HorizontalWrapMode::Overflow);
    EXPECT_EQ(t->cachedTextGenerator().lineCount(), 1);
    // Vertical overflow is still on from above, so the short rect does not cut the wrapped lines.
    t->set_horizontalOverflow(HorizontalWrapMode::Wrap);
    EXPECT_GT(t->cachedTextGenerator().lineCount(), 1);
}

TEST_F(TextTest, AFrameDrawsGlyphPixelsInsideTheRectWithTheAtlas) {
    Text* t = MakeText("HHHH", Rect(10, 10, 100, 40));
    t->set_fontSize(24);
    t->set_color(Color::green());
    t->set_alignment(TextAnchor::MiddleCenter);
    Step();
    EXPECT_EQ(t->mainTexture(), t->cachedTextGenerator().texture());
    // Only strongly green pixels count, which skips the background and faint glyph edges. The red
    // limit rejects white glyphs that ignored the text's colour. The rect is half open: x = 109 is
    // inside, x = 110 outside.
    int inside = 0, outside = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const Color32 p = Pixel(x, y);
            if (p.g < 128) continue;
            EXPECT_LT(p.r, 64);
            (x >= 10 && x < 110 && y >= 10 && y < 50 ? inside : outside)++;
        }
    // Without this floor a frame that drew nothing would pass the outside check.
    EXPECT_GT(inside, 40);
    EXPECT_EQ(outside, 0);
}

TEST_F(TextTest, LaysOutAtTheCanvasScaleFactor) {
    Text* t = MakeText("H", Rect(0, 0, 100, 40));
    Step();
    const Rect oneX = t->cachedTextGenerator().textBounds();
    // The counter is compared with an earlier reading, not with a fixed number, so other rebuilds
    // before this point do not matter.
    const auto rebuilds = Stats().meshRebuilds;
    canvas_->set_scaleFactor(2.0f);
    Step();
    EXPECT_GT(Stats().meshRebuilds, rebuilds) << "a new scale lays the text out again";
    const Rect twoX = t->cachedTextGenerator().textBounds();
    // Canvas units stay the same size while the glyphs render at twice the pixels.
    EXPECT_NEAR(twoX.height, oneX.height, 2.0f);
    // This extra frame lets any work left from the scale change finish, so the next one measures a
    // frame in which nothing changed.
    Step();
    const auto settled = Stats().meshRebuilds;
    Step();
    EXPECT_EQ(Stats().meshRebuilds, settled) << "an unchanged text is not laid out every frame";
}

TEST_F(TextTest, ADocumentHoldsATextAndScriptsReadIt) {
    DocumentOptions options{"ui.prefab", {}};
    auto roots = ObjectDocument::Load(DocumentOf({ObjectDraft("Label")
                                                      .With("RectTransform", {{"sizeDelta", {120, 30}}})
                                                      .With("Text", {{"text", "Score"},
                                                                     {"fontSize", 20},
                                                                     {"alignment", "MiddleRight"},
                                                                     {"horizontalOverflow", "Overflow"},
                                                                     {"verticalOverflow", "Overflow"},
                                                                     {"resizeTextForBestFit", true}})}),
                                      nullptr, nullptr, options);
    // Stops the test here if loading gave no root, since roots[0] is read next.
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(log().ErrorCount(), 0);
    auto* t = roots[0]->GetComponent<Text>();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->text(), "Score");
    EXPECT_EQ(t->fontSize(), 20);
    // The document gives enums by name, and they must arrive as the matching values.
    EXPECT_EQ(t->alignment(), TextAnchor::MiddleRight);
    EXPECT_EQ(t->horizontalOverflow(), HorizontalWrapMode::Overflow);
    EXPECT_EQ(t->verticalOverflow(), VerticalWrapMode::Overflow);
    EXPECT_TRUE(t->resizeTextForBestFit());
    // A text whose size was never set reports 14, so the 20 above can only have come from the
    // document.
    EXPECT_EQ(MakeText("", Rect(0, 0, 1, 1))->fontSize(), 14);
}

class TextLuaTest : public RuntimeLuaTest {};

TEST_F(TextLuaTest, ScriptsSetAndMeasureTexts) {
    // The first assert pins the defaults a script sees, with an unset font reading as nil. w is
    // taken while the text is still "Hello", so the last assert compares two measurements of one
    // component, made without a frame between them, and prints w if it fails.
    Script(R"(
        local go = GameObject.Create("Label")
        local t = go:AddComponent(Text)
        assert(t.fontSize == 14 and t.font == nil and t.supportRichText)
        t.text = "Hello"
        t.alignment = TextAnchor.LowerRight
        t.horizontalOverflow = HorizontalWrapMode.Overflow
        t.verticalOverflow = VerticalWrapMode.Overflow
        assert(t.alignment == TextAnchor.LowerRight)
        local w = t.preferredWidth
        t.text = "Hello, world"
        assert(t.preferredWidth > w and w > 0, tostring(w))
    )");
}

}  // namespace
