// ChangeSkin on a UI skeleton: the skin, the slots' setup attachments and
// the drawn mesh change at once, without waiting for the graphic's update.
#include <gtest/gtest.h>

#include "app/Extensions.h"
#include "engine/core/GameObject.h"
#include "engine/lua/Binder.h"
#include "engine/render/ScreenTarget.h"
#include "engine/skeleton/Attachment.h"
#include "engine/skeleton/Skeleton.h"
#include "engine/skeleton/SkeletonGraphic.h"
#include "engine/ui/RectTransform.h"
#include "support/LuaScripts.h"
#include "support/ScreenTest.h"
#include "tests/engine/skeleton/SkeletonTestSupport.h"

namespace {

using namespace engine;
using ContainerCoreMain::Extensions;

// Checks that changing the skin of a canvas skeleton reaches all three layers: the skin's name,
// the attachment in the head slot and the pixels on the screen. HeadRegion reads the middle layer
// and gives an empty string when the slot holds no region; CountPixels reads the last. A further
// fixture makes the same call from a Lua script.
std::string HeadRegion(const SkeletonGraphic* g) {
    const auto& attachment = g->Skeleton()->FindSlot("head")->attachment();
    auto* region = dynamic_cast<const skeleton::RegionAttachment*>(attachment.get());
    return region ? region->path() : std::string();
}

class ChangeSkinTest : public ScreenTest<160, 120> {
protected:
    // Pixels of the heads' two fills (red 220,70,60 and blue 60,90,220).
    static int CountPixels(uint8_t r, uint8_t g, uint8_t b) {
        int n = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const Color32 c = render::ScreenTarget().GetPixel(x, y);
                // Adds 1 for an exact colour match, so blended edge pixels count for neither head.
                n += c.r == r && c.g == g && c.b == b;
            }
        return n;
    }
};

TEST_F(ChangeSkinTest, SwapsTheSkinResetsTheSlotsAndRedrawsAtOnce) {
    SkeletonGraphic* g = skeletontest::SampleOnCanvas("red", "idle");
    ASSERT_TRUE(g->IsValid()) << log().Dump();
    g->freeze = true;  // only ChangeSkin may touch the mesh from here on
    Step();
    // These two checks fix the starting state; without them the reversed counts at the end would
    // not prove a change.
    ASSERT_GT(CountPixels(220, 70, 60), 0);
    ASSERT_EQ(CountPixels(60, 90, 220), 0);

    // Empties the slot, so head_blue can show up only if ChangeSkin also puts back the setup
    // attachments.
    g->Skeleton()->SetAttachment("head", "");  // off its setup attachment
    Extensions::ChangeSkin(g, "blue");
    EXPECT_EQ(g->Skeleton()->skin()->name(), "blue");
    EXPECT_EQ(HeadRegion(g), "head_blue");
    // Draws a frame. As the graphic is frozen, blue pixels must come from the mesh that ChangeSkin
    // rebuilt.
    Step();
    EXPECT_EQ(CountPixels(220, 70, 60), 0);
    EXPECT_GT(CountPixels(60, 90, 220), 0);
}

TEST_F(ChangeSkinTest, AnUnknownSkinOrAnUninitialisedGraphicIsLoggedAndChangesNothing) {
    SkeletonGraphic* g = skeletontest::SampleOnCanvas("red", "idle");
    ASSERT_TRUE(g->IsValid()) << log().Dump();
    // The failed call must leave the old skin and attachment whole, not half changed.
    Extensions::ChangeSkin(g, "green");
    EXPECT_EQ(g->Skeleton()->skin()->name(), "red");
    EXPECT_EQ(HeadRegion(g), "head_red");
    EXPECT_TRUE(log().Contains("ChangeSkin: no skin named \"green\""));

    // This graphic was given no skeleton. It and the null pointer below must both return without a
    // crash; the log check needs just one message from the two calls.
    auto* bare = GameObject::CreateWithTransform<RectTransform>("Bare")->AddComponent<SkeletonGraphic>();
    Extensions::ChangeSkin(bare, "blue");
    Extensions::ChangeSkin(nullptr, "blue");
    EXPECT_TRUE(log().Contains("ChangeSkin: the skeleton graphic is not initialised"));
}

class ChangeSkinLuaTest : public RuntimeLuaTest {};

TEST_F(ChangeSkinLuaTest, ScriptsCallItOnTheGraphic) {
    SkeletonGraphic* g = skeletontest::SampleOnCanvas("red", "idle");
    ASSERT_TRUE(g->IsValid()) << log().Dump();
    // Pushed as the base type, yet the script must find ChangeSkin and Skeleton on it.
    // lua_setglobal then pops the value and names it for the script.
    lua::Push(lua->raw(), static_cast<Object*>(g));
    lua_setglobal(lua->raw(), "figure");
    Script(R"lua(
        figure:ChangeSkin("blue")
        assert(figure.Skeleton:FindSlot("head").Attachment.region.name == "head_blue")
    )lua");
    EXPECT_EQ(g->Skeleton()->skin()->name(), "blue");
}

}  // namespace
