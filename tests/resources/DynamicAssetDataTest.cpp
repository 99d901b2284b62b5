// Picture records: sprite lookups by name and by words, index access,
// editing, sprites built over the whole texture or a clamped rectangle and
// reused until dirty, and the trim offset.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Texture2D.h"
#include "resources/DynamicAssetData.h"
#include "support/RuntimeTest.h"

namespace {

using engine::Rect;
using engine::Texture2D;

// GoogleTest builds a new fixture for each test, so a test starts with its own empty record and
// fills it through Entry or Add.
class PictureRecord : public RuntimeTest {
protected:
    // Appends straight to the list instead of going through Add, so a test can also store an empty
    // name. The returned pointer shares the stored entry: a change made through it shows in the
    // record.
    std::shared_ptr<SpriteInfo> Entry(const std::string& name, Rect rect = {}) {
        auto e = std::make_shared<SpriteInfo>();
        e->name = name;
        e->rect = rect;
        data->sprites.push_back(e);
        return e;
    }
    static std::vector<std::string> Names(const DynamicAssetData::SpriteList& list) {
        std::vector<std::string> out;
        for (const auto& e : list) out.push_back(e->name);
        return out;
    }
    // The name "pic" matters, because a sprite built from a nameless entry takes its name from the
    // texture.
    static Texture2D* MakeTexture(int w, int h) {
        auto* t = engine::Asset::Create<Texture2D>(w, h, engine::TextureFormat::RGBA32, false);
        t->set_name("pic");
        return t;
    }

    // As a member initializer this runs after the RuntimeTest base has been constructed.
    DynamicAssetData* data = engine::DataAsset::Create<DynamicAssetData>();
};

TEST_F(PictureRecord, LookupsByNameAndByWords) {
    Entry("Red Hat");
    Entry("red_hat_big");
    Entry("blue hat");
    Entry("RED");
    EXPECT_TRUE(data->Contains("blue hat"));
    EXPECT_FALSE(data->Contains("Blue hat"));
    EXPECT_EQ(data->GetSpriteInfo("RED")->name, "RED");
    EXPECT_EQ(data->GetSpriteInfo("green"), nullptr);

    struct Case {
        std::string match;
        std::vector<std::string> want;
    };
    // Each word must occur somewhere in the name, in whatever case and order. "BIG red" therefore
    // finds only "red_hat_big", while "hat" leaves out "RED". An empty pattern has no word to fail
    // on and returns the whole list, in insertion order.
    const Case cases[] = {
        {"Red  Hat", {"Red Hat", "red_hat_big"}},  // two blanks: the empty piece is dropped
        {"hat", {"Red Hat", "red_hat_big", "blue hat"}},
        {"BIG red", {"red_hat_big"}},
        {"green", {}},
        {"", {"Red Hat", "red_hat_big", "blue hat", "RED"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Names(data->GetListOfSprites(c.match)), c.want) << '"' << c.match << '"';

    // A nameless entry answers every name, even one that has its own entry.
    Entry("");
    // The nameless entry was appended last and still wins over the exact "RED" before it. The word
    // search does the opposite and skips it, as an empty name contains no "red".
    EXPECT_EQ(data->GetSpriteInfo("RED")->name, "");
    EXPECT_EQ(data->GetSpriteInfo("anything")->name, "");
    EXPECT_EQ(Names(data->GetListOfSprites("red")), (std::vector<std::string>{"Red Hat", "red_hat_big", "RED"}));
}

TEST_F(PictureRecord, IndexAccessAddAndRemove) {
    EXPECT_EQ(data->Count(), 0);
    auto a = Entry("a");
    auto b = Entry("b");
    EXPECT_EQ(data->RectAt(0), a);
    EXPECT_EQ(data->RectAt(1), b);
    EXPECT_EQ(data->RectAt(-1), nullptr);
    // Count() is one past the last index. Both out-of-range sides give null.
    EXPECT_EQ(data->RectAt(data->Count()), nullptr);

    data->Add("a", Rect(1, 2, 3, 4), "guid-1");  // the existing entry changes
    data->Add("c", Rect(5, 6, 7, 8), "guid-2");  // a new one is appended
    ASSERT_EQ(data->Count(), 3);
    // Add changed the entry in place, so the pointer taken before the call sees the new values.
    EXPECT_EQ(a->rect, Rect(1, 2, 3, 4));
    EXPECT_EQ(a->textureGUID, "guid-1");
    EXPECT_EQ(data->RectAt(2)->name, "c");
    EXPECT_EQ(data->RectAt(2)->textureGUID, "guid-2");

    auto stranger = std::make_shared<SpriteInfo>();
    data->Remove(stranger);
    EXPECT_EQ(data->Count(), 3);
    // The argument list is built before the call, so index 2 still means "c" here; removing "a"
    // first would have shifted it.
    data->Remove(DynamicAssetData::SpriteList{a, data->RectAt(2)});
    ASSERT_EQ(data->Count(), 1);
    EXPECT_EQ(data->RectAt(0), b);
    data->Remove(b);
    EXPECT_EQ(data->Count(), 0);
}

TEST_F(PictureRecord, SpritesCoverTheWholeTextureOrTheirRectangleClampedToIt) {
    Texture2D* tex = MakeTexture(64, 32);
    struct Case {
        const char* what;
        Rect rect;
        Rect want;
    };
    // A zero width drops the height of 10 too: the sprite runs from (8, 4) to the edges, 64 - 8 =
    // 56 by 32 - 4 = 28. Clamping cuts and does not shift: from -8, a width of 20 ends at 12, so
    // 12 remain.
    const Case cases[] = {
        {"zero rectangle: the whole texture", Rect(0, 0, 0, 0), Rect(0, 0, 64, 32)},
        {"zero width keeps its origin", Rect(8, 4, 0, 10), Rect(8, 4, 56, 28)},
        {"inside", Rect(4, 4, 16, 8), Rect(4, 4, 16, 8)},
        {"past the right and top edges", Rect(48, 24, 40, 40), Rect(48, 24, 16, 8)},
        {"below and left of the origin", Rect(-8, -4, 20, 10), Rect(0, 0, 12, 6)},
    };
    for (const Case& c : cases) {
        // A fresh entry for each case, since an entry keeps its built sprite and would hand it out
        // for the next rectangle.
        SpriteInfo entry;
        entry.name = "s";
        entry.rect = c.rect;
        entry.border = {1, 2, 3, 4};
        engine::Sprite* s = entry.CreateSprite(tex, false);
        ASSERT_NE(s, nullptr) << c.what;
        EXPECT_EQ(s->rect(), c.want) << c.what;
        EXPECT_EQ(s->pixelsPerUnit(), 100) << c.what;
        EXPECT_EQ(s->extrude(), 1u) << c.what;
        EXPECT_EQ(s->meshType(), engine::SpriteMeshType::FullRect) << c.what;
        EXPECT_EQ(s->border(), engine::Vector4(1, 2, 3, 4)) << c.what;
        EXPECT_EQ(s->normalizedPivot(), engine::Vector2(0.5f, 0.5f)) << c.what;
        EXPECT_EQ(s->name(), "s") << c.what;
        EXPECT_EQ(entry.sprite.get(), s) << c.what;
    }
    SpriteInfo nameless;
    EXPECT_EQ(nameless.CreateSprite(tex, false)->name(), "pic");
    // The entry already holds a sprite from the line above, yet a null texture still gives null.
    EXPECT_EQ(nameless.CreateSprite(nullptr, false), nullptr);
}

TEST_F(PictureRecord, ABuiltSpriteIsReusedUntilDirtyForcedOrItsTextureIsGone) {
    Texture2D* tex = MakeTexture(32, 32);
    SpriteInfo entry;
    entry.name = "s";
    engine::Sprite* first = entry.CreateSprite(tex, false);
    EXPECT_EQ(entry.CreateSprite(tex, false), first);
    // The texture is not compared: another texture still gets the built sprite.
    EXPECT_EQ(entry.CreateSprite(MakeTexture(16, 16), false), first);

    entry.isDirty = true;
    engine::Sprite* second = entry.CreateSprite(tex, false);
    EXPECT_NE(second, first);
    EXPECT_FALSE(entry.isDirty);
    // Building cleared the dirty flag, so only the force argument can cause this rebuild.
    engine::Sprite* third = entry.CreateSprite(tex, true);
    EXPECT_NE(third, second);

    // The flag is clear and nothing is forced, so the loss of the texture alone triggers the
    // rebuild. Only then does the texture passed in count again.
    engine::Object::Destroy(tex);
    Texture2D* other = MakeTexture(8, 8);
    engine::Sprite* fourth = entry.CreateSprite(other, false);
    ASSERT_NE(fourth, nullptr);
    EXPECT_EQ(fourth->texture(), other);
}

TEST_F(PictureRecord, GetSpriteCachesByEntryName) {
    Texture2D* tex = MakeTexture(32, 32);
    auto a = Entry("a", Rect(0, 0, 8, 8));
    // A lookup by name also fills the entry's own sprite, and the overload taking an entry returns
    // the same object.
    engine::Sprite* byName = data->GetSprite("a", tex);
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(a->sprite.get(), byName);
    EXPECT_EQ(data->GetSprite(a, tex), byName);
    a->isDirty = true;  // the record's cache answers before the entry is asked
    EXPECT_EQ(data->GetSprite("a", tex), byName);
    EXPECT_EQ(data->GetSprite("b", tex), nullptr);
}

TEST_F(PictureRecord, TrimInformation) {
    EXPECT_FALSE(data->IsTrimValid());
    data->trimInfo = std::make_shared<TrimInfo>();
    data->trimInfo->originWidth = 100;
    EXPECT_FALSE(data->IsTrimValid());
    data->trimInfo->originHeight = 80;
    EXPECT_TRUE(data->IsTrimValid());
    data->trimInfo->trimRect = Rect(10, 20, 64, 64);
    // The offset runs from the centre of the original picture to the centre of the trimmed part:
    // 10 + 64 / 2 - 100 / 2 = -8 and 20 + 64 / 2 - 80 / 2 = 12.
    EXPECT_EQ(data->trimInfo->GetCenterOffset(), engine::Vector2(-8, 12));
}

}  // namespace
