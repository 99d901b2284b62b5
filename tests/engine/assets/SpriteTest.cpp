/*
 * Checks how a sprite is cut from a texture: its geometry, the arguments it refuses, and the
 * lifetime it shares with its picture. Geometry is compared against tables of worked values, in
 * pixels for the pivot and in world units for the bounds. Refused arguments give a null pointer
 * and one logged error, so the log is cleared between those cases. The lifetime test relies on the
 * sprite holding its texture against the sweep for unused assets, though not against an explicit
 * destroy.
 */
#include "engine/assets/Sprite.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/RuntimeTest.h"

using namespace engine;

namespace {

class AssetSprite : public RuntimeTest {};

// Allows a small tolerance, since the values come from float division.
void ExpectVector(const Vector3& actual, float x, float y, float z) {
    EXPECT_NEAR(actual.x, x, 1e-5f);
    EXPECT_NEAR(actual.y, y, 1e-5f);
    EXPECT_NEAR(actual.z, z, 1e-5f);
}

TEST_F(AssetSprite, BoundsFollowPivotAndPixelsPerUnit) {
    Texture2D* texture = Asset::Create<Texture2D>(256, 128);
    // The pivot is given as a fraction of the rect and read back in pixels from the rect's own
    // corner. The expected center and size are in world units.
    struct Case {
        Rect rect;
        Vector2 pivot;
        float ppu;
        Vector2 pivotPixels;
        Vector3 center;
        Vector3 size;
    };
    // Size is the rect divided by pixels per unit, and center is (0.5 - pivot) times that size. In
    // the last row 256x128 at 64 gives 4x2, and pivot (0.25, 0.75) gives center (1, -0.5) and
    // pivot pixels (64, 96). The fourth rect ends exactly at 256 and 128, so touching the far
    // edges is allowed.
    const std::vector<Case> cases = {
        {{0, 0, 100, 50}, {0.5f, 0.5f}, 100, {50, 25}, {0, 0, 0}, {1, 0.5f, 0}},
        {{0, 0, 100, 50}, {0, 0}, 100, {0, 0}, {0.5f, 0.25f, 0}, {1, 0.5f, 0}},
        {{10, 20, 100, 50}, {1, 1}, 100, {100, 50}, {-0.5f, -0.25f, 0}, {1, 0.5f, 0}},
        {{156, 78, 100, 50}, {0.5f, 0}, 50, {50, 0}, {0, 0.5f, 0}, {2, 1, 0}},
        {{0, 0, 256, 128}, {0.25f, 0.75f}, 64, {64, 96}, {1, -0.5f, 0}, {4, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rect.x << "," << c.rect.y << " pivot " << c.pivot.x << "," << c.pivot.y);
        Sprite* s = Sprite::Create(texture, c.rect, c.pivot, c.ppu);
        ASSERT_NE(s, nullptr) << log().Dump();
        EXPECT_EQ(s->GetTypeName(), "Sprite");
        EXPECT_EQ(s->texture(), texture);
        EXPECT_EQ(s->rect(), c.rect);
        // A sprite cut straight from a texture is not packed, so its place in the texture equals
        // its rect.
        EXPECT_EQ(s->textureRect(), c.rect);
        EXPECT_FALSE(s->packed());
        EXPECT_FLOAT_EQ(s->pixelsPerUnit(), c.ppu);
        EXPECT_NEAR(s->pivot().x, c.pivotPixels.x, 1e-4f);
        EXPECT_NEAR(s->pivot().y, c.pivotPixels.y, 1e-4f);
        ExpectVector(s->bounds().center, c.center.x, c.center.y, c.center.z);
        ExpectVector(s->bounds().size(), c.size.x, c.size.y, c.size.z);
    }
    EXPECT_EQ(log().ErrorCount(), 0);

    // Four different border values show a swapped side, which equal ones would hide.
    Sprite* bordered =
        Sprite::Create(texture, {0, 0, 32, 32}, {0.5f, 0.5f}, 100, 1, SpriteMeshType::FullRect, {1, 2, 3, 4});
    ASSERT_NE(bordered, nullptr);
    EXPECT_EQ(bordered->border(), Vector4(1, 2, 3, 4));
    EXPECT_EQ(bordered->meshType(), SpriteMeshType::FullRect);
    EXPECT_EQ(bordered->extrude(), 1u);
}

TEST_F(AssetSprite, BadArgumentsGiveNullAndAnError) {
    Texture2D* texture = Asset::Create<Texture2D>(256, 128);
    Texture2D* gone = Asset::Create<Texture2D>(8, 8);
    Ref<Texture2D> shell = gone;  // keeps the destroyed texture's memory for the pointer below
    // The pointer is still passed to Create below. The Ref above keeps its memory valid, so Create
    // can see that the texture is destroyed.
    Object::Destroy(gone);
    struct Case {
        const char* name;
        Texture2D* texture;
        Rect rect;
        float ppu;
        const char* message;
    };
    // The rects miss by small or plain amounts: 200 + 100 passes 256, and 100 + 29 is one row past
    // 128. An empty rect counts as outside too. A destroyed texture gives the same message as a
    // null one.
    const std::vector<Case> cases = {
        {"past the right edge", texture, {200, 0, 100, 50}, 100, "outside"},
        {"past the top edge", texture, {0, 100, 10, 29}, 100, "outside"},
        {"negative x", texture, {-1, 0, 10, 10}, 100, "outside"},
        {"zero width", texture, {0, 0, 0, 10}, 100, "outside"},
        {"zero pixels per unit", texture, {0, 0, 10, 10}, 0, "pixelsPerUnit"},
        {"null texture", nullptr, {0, 0, 1, 1}, 100, "null"},
        {"destroyed texture", gone, {0, 0, 1, 1}, 100, "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the errors of earlier cases would add to the count of one.
        log().Clear();
        EXPECT_EQ(Sprite::Create(c.texture, c.rect, {0.5f, 0.5f}, c.ppu), nullptr);
        EXPECT_EQ(log().ErrorCount(), 1);
        EXPECT_TRUE(log().Contains(LogType::Error, c.message)) << log().Dump();
    }
}

TEST_F(AssetSprite, SpriteKeepsItsTextureLoaded) {
    Texture2D* texture = Asset::Create<Texture2D>(16, 16);
    Handle<Texture2D> handle = texture;
    Sprite* sprite = Sprite::Create(texture, {0, 0, 16, 16}, {0.5f, 0.5f});
    ASSERT_NE(sprite, nullptr);
    // The texture has no Ref of its own here. The Ref on the sprite keeps the sprite, and the
    // sprite in turn keeps the texture through the sweep.
    Ref<Sprite> keep = sprite;
    Asset::UnloadUnused();
    EXPECT_FALSE(handle.IsNull()) << "held by the sprite";

    // Releases the last Ref and destroys the sprite before the second sweep, so nothing holds the
    // texture any more.
    keep = nullptr;
    Object::Destroy(sprite);
    Asset::UnloadUnused();
    EXPECT_TRUE(handle.IsNull()) << "free once the sprite is gone";

    // A destroyed texture reads as null through the sprite.
    Texture2D* other = Asset::Create<Texture2D>(4, 4);
    Sprite* s2 = Sprite::Create(other, {0, 0, 4, 4}, {0, 0});
    ASSERT_NE(s2, nullptr);
    // Destroying the texture leaves the sprite itself alive, with a null picture.
    Object::Destroy(other);
    EXPECT_EQ(s2->texture(), nullptr);
}

}  // namespace
