// A whole canvas screen against a stored picture: the scaler, image types,
// text with best fit, the controls, a scroll view and both kinds of mask. Regenerate
// tests/fixtures/canvas_screen.png with VELOR_UPDATE_REFERENCE=1 after a
// deliberate change to how things look, and look at it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CanvasTestSupport.h"
#include "engine/assets/Font.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/Texture2D.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Mask.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "support/ReferenceImage.h"
#include "support/ScreenTest.h"

namespace engine::canvastest {
namespace {

namespace fs = std::filesystem;

// Builds one canvas from small generated sprites, steps it until it settles, and compares the 320
// x 240 screen with a stored picture. The static helpers create objects and lay them out in 640 x
// 480 reference units, which the scaler halves, so a 120-unit square covers 60 screen pixels.
// Place pins a rect to its parent's bottom-left corner, and Fill then overrides that layout to
// stretch the rect over its parent. MakeText reads the fixture's font, so the test has to load it
// before building any label.
class CanvasScreenshot : public ScreenTest<320, 240> {
protected:

    // 16 x 16 pictures drawn by code, bordered by 4 pixels for slicing.
    static Sprite* Picture(const char* name, Color (*texel)(int x, int y), Vector4 border = {}) {
        // Texels are handed over row by row, with index y * 16 + x, and uploaded by Apply before
        // the sprite is cut from the whole texture.
        auto* tex = Asset::Create<Texture2D>(16, 16, TextureFormat::RGBA32, false);
        tex->set_name(name);
        std::vector<Color> px(256);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) px[static_cast<std::size_t>(y * 16 + x)] = texel(x, y);
        tex->SetPixels(px);
        tex->set_filterMode(FilterMode::Bilinear);
        tex->Apply();
        return Sprite::Create(tex, Rect(0, 0, 16, 16), {0.5f, 0.5f}, 100.0f, 0, SpriteMeshType::FullRect, border);
    }
    static Sprite* Frame() {
        return Picture("frame", [](int x, int y) {
            // The 4-pixel edge matches the 4-pixel slicing border, so the stretched middle slice
            // is the plain 8 x 8 centre. If one width changes, the other must follow.
            const bool edge = x < 4 || x >= 12 || y < 4 || y >= 12;
            const bool rim = x == 0 || x == 15 || y == 0 || y == 15;
            // Rim pixels also satisfy the edge test, so rim has to be tested first or the dark
            // outline would vanish.
            return rim ? Color(0.1f, 0.1f, 0.2f, 1) : edge ? Color(0.35f, 0.55f, 0.95f, 1) : Color(0.85f, 0.9f, 1, 1);
        }, Vector4(4, 4, 4, 4));
    }
    static Sprite* Checker() {
        return Picture("checker", [](int x, int y) {
            // Integer division makes 4 x 4 cells: texel (3, 0) gives 0 and is red, texel (4, 0)
            // gives 1 and is yellow.
            return ((x / 4 + y / 4) % 2) ? Color(1, 0.8f, 0.2f, 1) : Color(0.9f, 0.3f, 0.3f, 1);
        });
    }
    static Sprite* Disc() {
        return Picture("disc", [](int x, int y) {
            // The centre lies between texels 7 and 8. In column 0 dx squared is already 56.25,
            // over the limit of 56, so the outermost ring stays transparent and the disc never
            // touches the sprite's edge.
            const float dx = x - 7.5f, dy = y - 7.5f;
            return dx * dx + dy * dy < 56.0f ? Color(0.3f, 0.8f, 0.4f, 1) : Color(0, 0, 0, 0);
        });
    }

    // A UI object under `parent` placed in reference pixels from the
    // parent's bottom-left corner.
    static RectTransform* Place(Component* parent, const std::string& name, const Rect& r) {
        auto* rt = static_cast<RectTransform*>(GameObject::CreateWithTransform<RectTransform>(name)->transform());
        rt->SetParent(parent->transform(), false);
        // With both anchors and the pivot at (0, 0), sizeDelta is the plain size and
        // anchoredPosition is the bottom-left corner. An empty rect is fine when Fill or later
        // setters lay the object out.
        rt->set_anchorMin({0, 0});
        rt->set_anchorMax({0, 0});
        rt->set_pivot({0, 0});
        rt->set_sizeDelta(r.size());
        rt->set_anchoredPosition(r.position());
        return rt;
    }
    static RectTransform* Fill(RectTransform* rt, float inset = 0) {
        rt->set_pivot({0.5f, 0.5f});
        rt->set_anchorMin({0, 0});
        rt->set_anchorMax({1, 1});
        // Under stretched anchors sizeDelta is added to the parent's size, so an inset is negative
        // and counted twice: 12 inside a 240 x 100 box leaves 216 x 76.
        rt->set_sizeDelta({-2 * inset, -2 * inset});
        rt->set_anchoredPosition({0, 0});
        return rt;
    }
    static Image* MakeImage(Component* parent, const std::string& name, const Rect& r, Sprite* sprite,
                            Color color = Color::white()) {
        auto* image = Place(parent, name, r)->gameObject()->AddComponent<Image>();
        image->set_sprite(sprite);
        image->set_color(color);
        return image;
    }
    Text* MakeText(Component* parent, RectTransform* rt, const std::string& s, int size) {
        auto* text = rt->gameObject()->AddComponent<Text>();
        // A null parent leaves the rect where it already hangs. Passing the parent it already has
        // changes nothing in the layout.
        if (parent) rt->SetParent(parent->transform(), false);
        text->set_font(font_);
        text->set_fontSize(size);
        text->set_color(Color(0.1f, 0.1f, 0.15f, 1));
        text->set_text(s);
        return text;
    }

    Ref<Font> font_;
};

TEST_F(CanvasScreenshot, MatchesTheReference) {
    // Glyph shapes depend on the font, so without this one the picture could not match and the
    // test is skipped before anything is built.
    font_ = Font::CreateDynamicFontFromOSFont("DejaVu Sans", 16);
    if (!font_) GTEST_SKIP() << "DejaVu Sans is not installed";

    // The camera clears the screen; the canvas is laid out for 640 x 480
    // and scaled to the 320 x 240 screen.
    auto* camera = GameObject::Create("Camera")->AddComponent<Camera>();
    camera->set_clearFlags(CameraClearFlags::SolidColor);
    camera->set_backgroundColor(Color(0.93f, 0.93f, 0.9f, 1));
    auto* canvasObject = GameObject::CreateWithTransform<RectTransform>("Canvas");
    canvasObject->AddComponent<Canvas>();
    auto* scaler = canvasObject->AddComponent<CanvasScaler>();
    scaler->set_uiScaleMode(CanvasScaler::ScaleMode::ScaleWithScreenSize);
    // Both axes give the same ratio, 320 / 640 and 240 / 480, so the scale is 0.5 whichever axis
    // the scaler matches.
    scaler->set_referenceResolution({640, 480});
    Component* root = canvasObject->transform();

    // Image types.
    MakeImage(root, "Simple", {20, 340, 120, 120}, Checker());
    Image* sliced = MakeImage(root, "Sliced", {160, 340, 200, 120}, Frame());
    sliced->set_type(Image::Type::Sliced);
    Image* aspect = MakeImage(root, "Aspect", {380, 340, 120, 60}, Disc());
    // The sprite is square and the rect is 120 x 60, so the disc is drawn 60 x 60 and not
    // stretched into an ellipse.
    aspect->set_preserveAspect(true);
    Image* filled = MakeImage(root, "Filled", {520, 340, 100, 100}, Checker());
    filled->set_type(Image::Type::Filled);
    filled->set_fillMethod(Image::FillMethod::Radial360);
    // 0.65 of a turn is 234 degrees, which ends inside a quadrant and so exercises a cut that is
    // neither horizontal nor vertical.
    filled->set_fillAmount(0.65f);
    Image* tiled = MakeImage(root, "Tiled", {520, 220, 100, 100}, Checker());
    // A 16-unit tile goes into 100 six times with 4 units left over, so the picture also covers
    // partial tiles.
    tiled->set_type(Image::Type::Tiled);

    // A round stencil mask over a larger picture, its own colour hidden.
    Image* round = MakeImage(root, "RoundMask", {300, 40, 110, 110}, Disc());
    round->gameObject()->AddComponent<Mask>()->set_showMaskGraphic(false);
    // The child's rect is relative to the mask's corner and overhangs the 110-unit mask by 20 on
    // all sides, so the round outline comes from the mask alone.
    MakeImage(round, "Masked", {-20, -20, 150, 150}, Checker());

    // A text fitted into a small box.
    Image* box = MakeImage(root, "TextBox", {20, 220, 240, 100}, Frame());
    box->set_type(Image::Type::Sliced);
    // The size of 40 is also the best-fit maximum, far too large for this sentence in 216 x 76, so
    // the fitting has to shrink it.
    Text* fitted = MakeText(box, Fill(Place(box, "FittedText", {}), 12),
                            "Best fit shrinks this sentence into its box", 40);
    fitted->set_resizeTextForBestFit(true);
    fitted->set_resizeTextMinSize(8);
    fitted->set_resizeTextMaxSize(40);
    fitted->set_alignment(TextAnchor::MiddleCenter);

    // A button with its label.
    Image* buttonImage = MakeImage(root, "Button", {280, 250, 160, 50}, Frame());
    buttonImage->set_type(Image::Type::Sliced);
    buttonImage->gameObject()->AddComponent<Button>();
    MakeText(buttonImage, Fill(Place(buttonImage, "Label", {})), "Play", 24)
        ->set_alignment(TextAnchor::MiddleCenter);

    // A toggle that is on.
    Image* toggleBox = MakeImage(root, "Toggle", {460, 250, 50, 50}, Frame());
    toggleBox->set_type(Image::Type::Sliced);
    auto* toggle = toggleBox->gameObject()->AddComponent<Toggle>();
    Image* check = MakeImage(toggleBox, "Checkmark", {}, nullptr, Color(0.2f, 0.6f, 0.2f, 1));
    Fill(check->rectTransform(), 12);
    // The graphic is assigned before the toggle is switched on, so the change has a checkmark to
    // show.
    toggle->set_graphic(check);
    toggle->set_isOn(true);

    // A slider at 0.6.
    Image* track = MakeImage(root, "Slider", {280, 180, 300, 24}, nullptr, Color(0.6f, 0.6f, 0.65f, 1));
    auto* slider = track->gameObject()->AddComponent<Slider>();
    RectTransform* fillArea = Fill(Place(track, "FillArea", {}));
    Image* fill = MakeImage(fillArea, "Fill", {}, nullptr, Color(0.3f, 0.5f, 0.9f, 1));
    Fill(fill->rectTransform());
    RectTransform* handleArea = Fill(Place(track, "HandleArea", {}));
    Image* handle = MakeImage(handleArea, "Handle", {}, Disc());
    // The handle was placed with an empty rect. A centred pivot keeps it centred on its anchor
    // point instead of hanging to the right of it.
    handle->rectTransform()->set_pivot({0.5f, 0.5f});
    handle->rectTransform()->set_sizeDelta({36, 12});
    slider->set_fillRect(fill->rectTransform());
    slider->set_handleRect(handle->rectTransform());
    // The value comes after both rects so that setting it has something to move. Over the 300-unit
    // track, 0.6 puts the end of the fill 180 units along.
    slider->set_value(0.6f);

    // A scroll view clipping a list that runs past its bottom.
    Image* view = MakeImage(root, "ScrollView", {20, 20, 240, 180}, Frame());
    view->set_type(Image::Type::Sliced);
    auto* scroll = view->gameObject()->AddComponent<ScrollRect>();
    // An inset of 8 leaves a viewport of 224 x 164 inside the frame, which keeps the rows off its
    // border.
    RectTransform* viewport = Fill(Place(view, "Viewport", {}), 8);
    viewport->gameObject()->AddComponent<RectMask2D>();
    RectTransform* content = Place(viewport, "Content", {0, 0, 224, 300});
    content->set_anchorMin({0, 1});
    content->set_anchorMax({1, 1});
    content->set_pivot({0, 1});
    content->set_anchoredPosition({0, 0});
    // The width from Place has to be reset here: with stretched anchors, 224 would be added to the
    // viewport's width and give 448.
    content->set_sizeDelta({0, 300});
    for (int i = 0; i < 6; ++i) {
        RectTransform* row = Place(content, "Row" + std::to_string(i), {});
        row->set_anchorMin({0, 1});
        row->set_anchorMax({1, 1});
        row->set_pivot({0, 1});
        row->set_sizeDelta({0, 44});
        // Rows hang from the top at a pitch of 50. The last one starts 254 down and ends at 298,
        // just inside the 300-unit content.
        row->set_anchoredPosition({0, -4.0f - 50.0f * float(i)});
        Image* rowImage = row->gameObject()->AddComponent<Image>();
        rowImage->set_color(i % 2 ? Color(0.8f, 0.85f, 0.95f, 1) : Color(0.95f, 0.9f, 0.8f, 1));
        MakeText(row, Fill(Place(row, "Text", {}), 6), "Row " + std::to_string(i + 1), 22);
    }
    scroll->set_content(content);
    scroll->set_viewport(viewport);
    scroll->set_horizontal(false);
    // Set last, because the position depends on the heights of content and viewport. The hidden
    // part is 300 - 164 = 136 units, and 0.7 is 30 percent down from the top, or 40.8 units, which
    // cuts through the first row.
    scroll->set_verticalNormalizedPosition(0.7f);

    Step(20);  // past the toggle's fade-in
    // A failed expectation does not stop the test, so the picture is still compared and both
    // results are reported.
    EXPECT_EQ(log().ErrorCount(), 0) << log().Dump();
    testsupport::ExpectMatchesReference(testsupport::CaptureScreen(kWidth, kHeight),
                                        fs::path(VELOR_TEST_FIXTURES) / "canvas_screen.png");
}

}  // namespace
}  // namespace engine::canvastest
