// Masks and pointers end to end: scripted clicks through the event system,
// the input module and the graphic raycaster on a button that reaches out
// of its Mask or RectMask2D.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ControlsTestSupport.h"
#include "engine/core/FieldTable.h"
#include "engine/ui/Button.h"
#include "engine/ui/Mask.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransformUtility.h"

namespace engine::controlstest {

// A mask graphic shaped as its rect's left half: its own hit test says so.
class LeftHalfGraphic : public Graphic {
public:
    // A point that can't be converted to the rect's plane is refused, and so is one exactly on the
    // centre line. For the window built below, 40 wide from x 10, the accepted part is x < 30.
    bool IsRaycastLocationValid(Vector2 screenPoint, Camera* eventCamera) override {
        Vector2 local;
        return RectTransformUtility::ScreenPointToLocalPointInRectangle(rectTransform(), screenPoint, eventCamera,
                                                                        local) &&
               local.x < rectTransform()->rect().center().x;
    }
};
VELOR_COMPONENT(LeftHalfGraphic)

namespace {

enum class MaskKind { Stencil, Rect };

// Build makes the scene and leaves exactly one of the two mask pointers set, which tells a test
// which kind it is working with. A test may tear down and build again within its body.
class MaskedButton : public ControlsFixture {
protected:
    // A mask over 10..50 x 10..50 holding a button over 10..90 x 10..50.
    void Build(MaskKind kind, bool shapedGraphic = false) {
        // The fixture's members survive a TearDown, so without this the second build would still
        // hold a mask of the previous runtime.
        stencilMask = nullptr;
        rectMask = nullptr;
        RectTransform* window = MakeRect(canvas, "Window", Rect(10, 10, 40, 40));
        if (kind == MaskKind::Stencil) {
            // The mask takes its shape from the graphic on its own object, so the window gets
            // exactly one graphic, either the shaped one or a plain Image.
            if (shapedGraphic) window->gameObject()->AddComponent<LeftHalfGraphic>();
            else window->gameObject()->AddComponent<Image>();
            stencilMask = window->gameObject()->AddComponent<Mask>();
        } else {
            rectMask = window->gameObject()->AddComponent<RectMask2D>();
        }
        // The rect is relative to the window, so the button starts at x 10 and its right half, x
        // 50..90, sticks out of the mask.
        Image* face = MakeGraphic(window, "Play", Rect(0, 0, 80, 40));
        button = face->gameObject()->AddComponent<Button>();
        button->onClick().AddListener([this] { ++clicks; });
        Step();
    }
    // Counting the difference spares the tests from resetting the counter when they rebuild the
    // scene.
    int ClicksAt(float x, float y) {
        const int before = clicks;
        ClickAt(x, y);
        return clicks - before;
    }
    // Looks for one name instead of comparing the whole list, since the window's own graphic may
    // be hit at the same point.
    static bool Contains(const std::vector<std::string>& names, const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    Mask* stencilMask = nullptr;
    RectMask2D* rectMask = nullptr;
    Button* button = nullptr;
    int clicks = 0;
};

TEST_F(MaskedButton, AClickOnThePartOutsideTheMaskDoesNotClick) {
    for (const MaskKind kind : {MaskKind::Stencil, MaskKind::Rect}) {
        SCOPED_TRACE(kind == MaskKind::Stencil ? "Mask" : "RectMask2D");
        TearDown();
        SetUp();
        Build(kind);
        EXPECT_EQ(ClicksAt(30, 30), 1) << "inside the mask";
        EXPECT_EQ(ClicksAt(70, 30), 0) << "the button's part outside the mask";
        EXPECT_FALSE(Contains(HitsAt(70, 30), "Play"));
        EXPECT_TRUE(Contains(HitsAt(30, 30), "Play"));

        // Only the mask of the current kind is non-null. With it disabled the same point must
        // click, which proves that the mask, and not the button's placing, refused it before.
        if (stencilMask) stencilMask->set_enabled(false);
        if (rectMask) rectMask->set_enabled(false);
        Step();
        EXPECT_EQ(ClicksAt(70, 30), 1) << "the mask disabled";
    }
}

TEST_F(MaskedButton, AMaskWhoseGraphicHidesStillFiltersAndAShapedOneFiltersByShape) {
    Build(MaskKind::Stencil);
    stencilMask->set_showMaskGraphic(false);
    Step();
    EXPECT_EQ(ClicksAt(70, 30), 0) << "a hidden mask graphic still masks";
    EXPECT_EQ(ClicksAt(30, 30), 1);

    TearDown();
    SetUp();
    // All three clicks land on the button's rect, so each result comes from the mask: x 20 is left
    // of the centre line at 30, x 40 is right of it, and x 70 is past the window's edge at 50.
    Build(MaskKind::Stencil, true);  // the mask's shape: 10..30 x 10..50
    EXPECT_EQ(ClicksAt(20, 30), 1) << "inside the shape";
    EXPECT_EQ(ClicksAt(40, 30), 0) << "inside the mask's rect, outside its graphic's shape";
    EXPECT_EQ(ClicksAt(70, 30), 0) << "outside the rect";
}

}  // namespace
}  // namespace engine::controlstest
