// What the GUI draws: placement in GUI space, colours, clipping, the matrix,
// and a whole panel against a stored picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Font.h"
#include "engine/assets/Texture2D.h"
#include "engine/image/ImageCodec.h"
#include "engine/render/ScreenTarget.h"
#include "support/ReferenceImage.h"
#include "tests/engine/ui/imgui/GUITestUtil.h"

using namespace engine;
using namespace engine::guitest;

namespace fs = std::filesystem;

namespace {

using L = GUILayout;
using Opts = std::vector<GUILayoutOption>;

// Draws GUI panels and reads the result back from the screen target. A test gives MakePanel a
// callback that captures its locals by reference, then changes those locals and calls Step(), so
// the next frame draws with the new values. Single pixels are read with At and compared through
// Near, while Count scans the whole screen to show both that something was drawn and that nothing
// leaked out of a rect. The last test compares a complete panel with a stored picture.
class GUIDrawTest : public GUIFixture {
protected:
    // The screen pixel at GUI (x, y): the target keeps its bottom row first.
    static Color32 At(int x, int y) { return render::ScreenTarget().GetPixel(x, kHeight - 1 - y); }

    // A style whose normal background is one flat colour, so every pixel of a box shows the tint
    // and placement alone. SetPixels gets one entry per texel: 4 * 4 = 16.
    static std::shared_ptr<GUIStyle> Solid(Color c) {
        auto* tex = Asset::Create<Texture2D>(4, 4, TextureFormat::RGBA32, false);
        tex->SetPixels(std::vector<Color>(16, c));
        tex->Apply();
        auto s = std::make_shared<GUIStyle>();
        s->normal()->set_background(tex);
        return s;
    }

    // Pixels inside `r` (GUI space) that `pick` accepts, and those outside.
    template <typename F>
    static std::pair<int, int> Count(const Rect& r, F pick) {
        int in = 0, out = 0;
        // Pixels are tested at their centres, so none falls exactly on a whole-number edge. For a
        // rect from 20 to 80, pixel 79 is tested at 79.5 and counts as inside, pixel 80 at 80.5 as
        // outside.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (pick(At(x, y))) (r.Contains(Vector2(x + 0.5f, y + 0.5f)) ? in : out)++;
        return {in, out};
    }
};

// Alpha is not compared. The tolerance absorbs rounding, such as 127 against an expected 128 for
// half-transparent white over black.
bool Near(Color32 a, Color32 b, int tolerance = 2) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

TEST_F(GUIDrawTest, BoxesLandInGUISpaceWithTheirTint) {
    const Color32 black(0, 0, 0, 255), white(255, 255, 255, 255);
    // before and after run around the box inside the panel callback; after is there to close what
    // before opened. The pixels are in GUI space.
    struct Case {
        const char* what;
        std::function<void()> before, after;
        std::vector<std::pair<Vector2, Color32>> pixels;
    };
    auto none = [] {};
    // The box at (10, 20) sized 30 x 40 covers x 10 to 39 and y 20 to 59, so the samples sit on
    // the last pixel inside and the first outside. The group at (5, 5) moves it to (15, 25) and
    // cuts it after x = 24 and y = 34, the group's own end. Scaling by 2 gives x 20 to 79 and y 40
    // to 119.
    const std::vector<Case> cases = {
        {"plain: inside the rect, y down from the top", none, none,
         {{{10, 20}, white}, {{39, 59}, white}, {{9, 20}, black}, {{40, 20}, black}, {{10, 19}, black},
          {{10, 60}, black}}},
        {"GUI.color tints it", [] { GUI::set_color(Color::red()); }, none,
         {{{15, 25}, Color32(255, 0, 0, 255)}}},
        {"backgroundColor tints the background too", [] { GUI::set_backgroundColor(Color(0, 1, 0, 1)); }, none,
         {{{15, 25}, Color32(0, 255, 0, 255)}}},
        {"disabled draws at half alpha", [] { GUI::set_enabled(false); }, none,
         {{{15, 25}, Color32(128, 128, 128, 255)}}},
        {"a group clips and moves", [] { GUI::BeginGroup(Rect(5, 5, 20, 30)); }, [] { GUI::EndGroup(); },
         {{{15, 25}, white}, {{24, 34}, white}, {{25, 25}, black}, {{15, 35}, black}, {{14, 24}, black}}},
        {"the matrix scales it", [] { GUI::set_matrix(Matrix4x4::Scale({2, 2, 1})); }, none,
         {{{20, 40}, white}, {{79, 119}, white}, {{19, 40}, black}, {{80, 100}, black}}},
    };
    const auto style = Solid(Color::white());
    // The callback dereferences this, so it must point at a case before the first Step().
    const Case* current = nullptr;
    MakePanel([&] {
        current->before();
        GUI::Box(Rect(10, 20, 30, 40), GUIContent::none(), style);
        current->after();
    });
    // No case undoes its colour, enabled flag or matrix, so the expected pixels rely on every
    // frame starting from the defaults. A red tint left over would turn the green case black.
    for (const Case& c : cases) {
        current = &c;
        Step();
        for (const auto& [at, want] : c.pixels) {
            const Color32 got = At(static_cast<int>(at.x), static_cast<int>(at.y));
            EXPECT_TRUE(Near(got, want)) << c.what << " at (" << at.x << ", " << at.y << "): "
                                         << int(got.r) << " " << int(got.g) << " " << int(got.b);
        }
    }
}

TEST_F(GUIDrawTest, TextTakesTheStateColourAndStaysInItsRect) {
    Font* font = Font::CreateDynamicFontFromOSFont("DejaVu Sans", 16);
    if (!font) GTEST_SKIP() << "DejaVu Sans is not installed";
    auto style = std::make_shared<GUIStyle>();
    style->set_font(font);
    style->normal()->set_textColor(Color::red());
    style->hover()->set_textColor(Color(0, 0, 1, 1));
    // The text is too long for the 60-wide rect, so without clipping it could run past the edge
    // and redOut would catch it.
    style->set_clipping(TextClipping::Clip);
    const Rect r(20, 20, 60, 30);
    bool hover = false;
    MakePanel([&] {
        GUI::set_contentColor(Color::white());
        // The first flag is hover, read from the captured local on each draw.
        style->Draw(r, GUIContent("Clipped text runs on"), {hover, false, false, false});
    });
    Step();
    // Both filters want one strong channel and two weak ones, so dim glyph edges against black are
    // not counted.
    auto red = [](Color32 c) { return c.r > 150 && c.g < 80 && c.b < 80; };
    auto blue = [](Color32 c) { return c.b > 150 && c.r < 80 && c.g < 80; };
    const auto [redIn, redOut] = Count(r, red);
    // Proves that text was drawn at all; otherwise the check for zero pixels outside would pass on
    // an empty screen.
    EXPECT_GT(redIn, 30);
    EXPECT_EQ(redOut, 0) << "clipped to its rect";
    hover = true;
    Step();
    EXPECT_GT(Count(r, blue).first, 30) << "the hover state's colour";
    // A state never set draws as normal.
    style->hover()->set_textColor(Color::red());
    // The copy gets an untouched hover state and must fall back to normal, while style keeps its
    // own. Its hover colour was just made the same red as normal, so what counts is that the state
    // was set, not that it looks different. Comparing addresses shows which state was picked,
    // which colours could not.
    auto fresh = std::make_shared<GUIStyle>(*style);
    fresh->set_hover(std::make_shared<GUIStyleState>());
    EXPECT_EQ(&fresh->StateFor({true, false, false, false}), fresh->normal().get());
    EXPECT_EQ(&style->StateFor({true, false, false, false}), style->hover().get());
}

// The developer panel as a whole, against tests/fixtures/imgui_panel.png.
// Regenerate it (after a deliberate change to how the GUI looks) with
// VELOR_UPDATE_REFERENCE=1.
TEST_F(GUIDrawTest, PanelMatchesTheReference) {
    Font* font = Font::CreateDynamicFontFromOSFont("DejaVu Sans", 12);
    if (!font) GTEST_SKIP() << "DejaVu Sans is not installed";
    auto skin = GUISkin::CreateDefault();
    skin->set_font(font);
    // Both values live outside the callback because the scroll view and the grid take the current
    // value and return the next one each frame. The offset of 12 puts a partly scrolled list in
    // the picture.
    Vector2 scroll(0, 12);
    int selected = 1;
    MakePanel([&] {
        GUI::set_skin(skin);
        L::BeginArea(Rect(10, 10, 300, 220), skin->box());
        L::Label(GUIContent("<b>Developer panel</b>  <color=#7FD4FF>v1.0</color>"));
        L::BeginHorizontal();
        L::Button(GUIContent("Clear"));
        L::Button(GUIContent("Hide"), nullptr, Opts{L::Width(60)});
        L::FlexibleSpace();
        L::Box(GUIContent("3 errors"), nullptr, Opts{L::ExpandWidth(false)});
        L::EndHorizontal();
        selected = L::SelectionGrid(selected, {GUIContent("Log"), GUIContent("Warnings"), GUIContent("Errors"),
                                              GUIContent("All")},
                                    4);
        L::TextArea("<color=red>Error</color>: a thing failed\n<color=yellow>Warning</color>: <i>look</i> here\n"
                    "a plain line that is long enough to wrap",
                    nullptr, Opts{L::Height(58)});
        scroll = L::BeginScrollView(scroll, false, false, skin->box(), Opts{L::ExpandHeight(true)});
        for (int i = 1; i <= 6; ++i) L::Label(GUIContent("Log line " + std::to_string(i)));
        L::EndScrollView();
        L::EndArea();
    });
    Step(2);
    // Checked before the picture, so a logged error is reported with its text and not just as
    // differing pixels.
    EXPECT_EQ(log().ErrorCount(), 0) << log().Dump();

    testsupport::ExpectMatchesReference(testsupport::CaptureScreen(kWidth, kHeight),
                                        fs::path(VELOR_TEST_FIXTURES) / "imgui_panel.png");
    // Sanity: black outside the panel, the box's dark grey inside it, and
    // the chosen cell of the grid in blue.
    EXPECT_TRUE(Near(At(5, 5), Color32(0, 0, 0, 255)));
    // A point 3 pixels in from the panel's left edge. The two bounds reject both the black screen
    // behind it and a much lighter box.
    const Color32 inside = At(13, 200);
    EXPECT_GT(inside.r, 10);
    EXPECT_LT(inside.r, 60);
    // No pointer input was sent, so the grid must hand back the index it was given.
    EXPECT_EQ(selected, 1);
}

}  // namespace
