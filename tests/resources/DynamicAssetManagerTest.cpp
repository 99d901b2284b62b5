// The texture cache over a real pack: the reference table (writable and
// not kept apart, counts clamped at 0, failures adding nothing), the sweep
// on the manual clock, the status report and the transparent sprite.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "engine/assets/Resources.h"
#include "engine/assets/TextAsset.h"
#include "resources/DynamicTextureWorld.h"

using namespace dyntex;
using engine::LogType;
using engine::Texture2D;

namespace {

// Tests take textures from the manager, drop them and then step the clock by hand, so a sweep can
// run only while a test steps frames.
class TextureCache : public DynamicTextureWorld {
protected:
    // Steps frames until the cached texture of `path` is gone (or `seconds`
    // of clock time passed); answers the seconds it took.
    double StepUntilFreed(const std::string& path, double seconds = 5.0) {
        // Counts whole frames and gives 0 if the texture is already gone. Reaching the limit also
        // ends the loop without a failure, so callers check the cache or the returned time
        // afterwards.
        double waited = 0;
        while (CachedTexture(path) && waited < seconds) {
            Step();
            waited += engine::TestRuntime::kFrameDelta;
        }
        return waited;
    }
};

TEST_F(TextureCache, WritableAndReadOnlyRequestsKeepTheirOwnEntriesAndCounts) {
    DynamicAssetManager* m = Manager();
    // Three requests make two entries: the requester's name does not separate them, the writable
    // flag does.
    Texture2D* shown = m->GetTexture(kHalves, false, "A");
    Texture2D* again = m->GetTexture(kHalves, false, "B");
    Texture2D* writable = m->GetTexture(kHalves, true, "C");
    ASSERT_NE(shown, nullptr) << log().Dump();
    ASSERT_NE(writable, nullptr);
    EXPECT_EQ(shown, again);
    EXPECT_NE(shown, writable);
    EXPECT_EQ(CountOf(kHalves, false), 2);
    EXPECT_EQ(CountOf(kHalves, true), 1);

    // The picture as decoded: named after the file, clamped, and only the
    // writable one keeps its CPU copy.
    EXPECT_EQ(shown->width(), 64);
    EXPECT_EQ(shown->name(), "halves.png.bytes");
    EXPECT_EQ(shown->wrapMode(), engine::TextureWrapMode::Clamp);
    EXPECT_FALSE(shown->isReadable());
    EXPECT_TRUE(writable->isReadable());
    EXPECT_EQ(writable->GetPixel(5, 5), engine::Color(1, 0, 0, 1));
    EXPECT_EQ(writable->GetPixel(40, 5), engine::Color(0, 0, 1, 1));

    // The first request names the entry.
    EXPECT_EQ(m->FindTextureInfo(kHalves, false)->gameObjectName, "A");
    EXPECT_EQ(m->FindTextureInfo(kHalves, true)->path, kHalves);
    EXPECT_TRUE(m->FindTextureInfo(kHalves, true)->writeable);
    // The flag is part of the key, which is what keeps the two variants of one path apart.
    EXPECT_EQ(DynamicAssetManager::KeyOf(kHalves, true), kHalves + "_True");
}

TEST_F(TextureCache, CountsNeverDropBelowZeroAndUnknownKeysOnlyWarn) {
    DynamicAssetManager* m = Manager();
    ASSERT_NE(m->GetTexture(kHalves, false, "A"), nullptr);
    // One reference and three removals. Without the clamp the count would reach -2, and the next
    // request would raise it to -1 instead of 1, leaving a texture in use looking unreferenced.
    for (int i = 0; i < 3; ++i) m->RemoveTexture(kHalves, false);
    EXPECT_EQ(CountOf(kHalves), 0);
    ASSERT_NE(m->GetTexture(kHalves, false, "A"), nullptr);
    EXPECT_EQ(CountOf(kHalves), 1);

    // The read-only entry of the same path exists, but this key differs, so the call warns and
    // leaves that entry's count at 1.
    m->RemoveTexture(kHalves, true);  // never requested writable
    EXPECT_TRUE(log().Contains(LogType::Warning, "not find: " + kHalves + "_True"));
    log().Clear();
    // An empty path returns without even a warning; the log was cleared first so that the earlier
    // warning cannot hide one.
    m->RemoveTexture("", false);
    EXPECT_TRUE(log().empty());
    EXPECT_EQ(CountOf(kHalves), 1);

    DynamicAssetManager::TextureInfo info;
    // The clamp also holds for a count set directly, not just for one lowered by RemoveTexture.
    info.set_count(-4);
    EXPECT_EQ(info.count(), 0);
}

TEST_F(TextureCache, AFailedRequestLogsAddsNoReferenceAndStoresNoEntry) {
    DynamicAssetManager* m = Manager();
    struct Case {
        const char* what;
        std::string path;
    };
    // The first path leads to bytes that do not decode, the second to nothing at all. Both end in
    // the same error, a null result and no entry, so there is no reference to give back after a
    // failure.
    const Case cases[] = {{"bytes that are no picture", kJunk}, {"no such asset", kArt + "none.png.bytes"}};
    for (const Case& c : cases) {
        log().Clear();
        EXPECT_EQ(m->GetTexture(c.path, false, "A"), nullptr) << c.what;
        EXPECT_TRUE(log().Contains(LogType::Error, "Load Faild:" + c.path + "\n")) << c.what << log().Dump();
        EXPECT_EQ(m->FindTextureInfo(c.path, false), nullptr) << c.what;
    }
}

TEST_F(TextureCache, ATextureTwoPixelsWideIsDecodedAgainIntoTheSameObjectWithOneReference) {
    DynamicAssetManager* m = Manager();
    Texture2D* first = m->GetTexture(kTiny, true, "A");
    ASSERT_NE(first, nullptr);
    // The black pixel is a marker: it turns white again only if the picture is decoded over it.
    // The texture is requested writable because setting and reading pixels needs the CPU copy.
    first->SetPixel(0, 0, engine::Color(0, 0, 0, 1));  // shows whether it was decoded again
    Texture2D* second = m->GetTexture(kTiny, true, "A");
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->GetPixel(0, 0), engine::Color(1, 1, 1, 1));
    // Decoding twice does not count twice: two requests, two references.
    EXPECT_EQ(CountOf(kTiny, true), 2);

    // A usable texture is handed out as cached.
    Texture2D* wide = m->GetTexture(kWide, true, "A");
    // Here the marker survives the second request, which shows that no decoding took place.
    wide->SetPixel(0, 0, engine::Color(0, 0, 0, 1));
    EXPECT_EQ(m->GetTexture(kWide, true, "A")->GetPixel(0, 0), engine::Color(0, 0, 0, 1));
}

TEST_F(TextureCache, TheSweepFreesUnreferencedTexturesAfterItsPauseAndANewRequestDecodesAgain) {
    DynamicAssetManager* m = Manager();
    Texture2D* dropped = m->GetTexture(kHalves, false, "A");
    Texture2D* kept = m->GetTexture(kWide, false, "B");
    ASSERT_TRUE(dropped && kept);
    // The handle can tell that its object was destroyed; the raw pointer would dangle after the
    // sweep and must not be used then.
    engine::Handle<Texture2D> droppedHandle(dropped);
    m->RemoveTexture(kHalves, false);

    rt().StepSeconds(0.9);
    EXPECT_TRUE(droppedHandle) << "freed before the sweep's first pause ended";
    const double more = StepUntilFreed(kHalves);
    // Together with the 0.9 s above, the texture has to go less than 1.4 s after the clock starts
    // to move.
    EXPECT_LT(more, 0.5);
    EXPECT_TRUE(droppedHandle.IsNull());
    // This one still has its single reference, so the same sweep passes it by.
    EXPECT_EQ(CachedTexture(kWide), kept);

    // The entry stays with its count; the next request decodes anew.
    ASSERT_NE(m->FindTextureInfo(kHalves, false), nullptr);
    EXPECT_EQ(CountOf(kHalves), 0);
    Texture2D* fresh = m->GetTexture(kHalves, false, "A");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->width(), 64);
    EXPECT_EQ(CountOf(kHalves), 1);
}

TEST_F(TextureCache, ATextureRequestedAgainBeforeItsTurnStays) {
    DynamicAssetManager* m = Manager();
    ASSERT_NE(m->GetTexture(kHalves, false, "A"), nullptr);
    m->RemoveTexture(kHalves, false);
    // The new request lifts the count from 0 back to 1 before the sweep reaches the texture. What
    // counts is the number at that moment, not that it was 0 earlier. The 3 s afterwards give
    // later cycles time to free it wrongly.
    rt().StepSeconds(0.99);
    ASSERT_NE(m->GetTexture(kHalves, false, "A"), nullptr);
    rt().StepSeconds(3.0);
    EXPECT_NE(CachedTexture(kHalves), nullptr);
    EXPECT_EQ(CountOf(kHalves), 1);
}

TEST_F(TextureCache, UnusedAssetsAreUnloadedOnlyAfterACycleThatFreedATexture) {
    DynamicAssetManager* m = Manager();
    ASSERT_NE(m->GetTexture(kHalves, false, "A"), nullptr);
    rt().StepSeconds(4.5);  // two cycles with nothing to free
    EXPECT_GE(m->sweepCycles(), 2);
    EXPECT_EQ(m->unloadRequests(), 0);

    // A script-less asset nobody holds shows whether the engine was asked.
    engine::Handle<engine::Asset> loose(engine::Asset::Create<engine::TextAsset>(std::string("x"), "loose"));
    // The cycle counter is read after the reference is dropped, and stepping until it changes puts
    // the checks right after a finished cycle without relying on its exact length.
    m->RemoveTexture(kHalves, false);
    const int cycles = m->sweepCycles();
    while (m->sweepCycles() == cycles) Step();
    EXPECT_EQ(m->unloadRequests(), 1);
    EXPECT_TRUE(loose.IsNull());

    // With the flag off the sweep still frees the texture but no longer asks for unused assets to
    // be unloaded, so the number of requests stays at 1.
    m->isAutoCallVelorReleaseEnabled = false;
    ASSERT_NE(m->GetTexture(kWide, false, "A"), nullptr);
    m->RemoveTexture(kWide, false);
    const int later = m->sweepCycles();
    while (m->sweepCycles() == later) Step();
    EXPECT_EQ(CachedTexture(kWide), nullptr);
    EXPECT_EQ(m->unloadRequests(), 1);
}

TEST_F(TextureCache, TheSweepPausesWhileTheManagerIsDisabledAndCarriesOnAfterwards) {
    DynamicAssetManager* m = Manager();
    ASSERT_NE(m->GetTexture(kHalves, false, "A"), nullptr);
    m->RemoveTexture(kHalves, false);
    // The reference is dropped first, so the texture is due for freeing all through the 5 s, which
    // is longer than the 4.5 s that gave two cycles in the test above.
    m->set_enabled(false);
    rt().StepSeconds(5.0);
    EXPECT_NE(CachedTexture(kHalves), nullptr);

    m->set_enabled(true);
    StepUntilFreed(kHalves);
    EXPECT_EQ(CachedTexture(kHalves), nullptr);

    // The same for a deactivated object.
    ASSERT_NE(m->GetTexture(kWide, false, "A"), nullptr);
    m->RemoveTexture(kWide, false);
    m->gameObject()->SetActive(false);
    rt().StepSeconds(5.0);
    EXPECT_NE(CachedTexture(kWide), nullptr);
    // Reactivating is enough; the sweep needs no other call to go on.
    m->gameObject()->SetActive(true);
    StepUntilFreed(kWide);
    EXPECT_EQ(CachedTexture(kWide), nullptr);
}

TEST_F(TextureCache, TheStatusReportListsLiveTexturesInRequestOrder) {
    DynamicAssetManager* m = Manager();
    // The backslash in this name comes out as a slash in the report. The second requester,
    // "other", does not appear, because the entry keeps its first name.
    ASSERT_NE(m->GetTexture(kLarge, true, "Canvas/Panel\\Icon"), nullptr);
    ASSERT_NE(m->GetTexture(kLarge, true, "other"), nullptr);
    ASSERT_NE(m->GetTexture(kHalves, false, "Board"), nullptr);
    ASSERT_NE(m->GetTexture(kWide, false, "Gone"), nullptr);
    // The freed texture keeps its entry, so the report has to skip entries without a live texture:
    // three were requested, two are listed.
    m->RemoveTexture(kWide, false);
    StepUntilFreed(kWide);
    ASSERT_EQ(CachedTexture(kWide), nullptr);

    const std::string report = m->LogStatusInfo();
    const std::size_t headerEnd = report.find('\n');
    ASSERT_NE(headerEnd, std::string::npos);
    // The first figure is exact: 512 * 256 * 4 bytes are 0.5 MiB, and the 16 KiB of the small
    // texture vanish in rounding to one decimal. The second figure is checked only for its form.
    const std::string header = report.substr(0, headerEnd + 1);
    // 512 x 256 RGBA and 64 x 64 RGBA: 0.5 MiB and 16 KiB.
    EXPECT_TRUE(std::regex_match(header, std::regex(R"(Total Textures: 2  <color=red>Memories: 0\.5MB/[0-9]+\.[0-9]MB</color>\n)")))
        << header;
    // Fills the path with blanks up to the column width. The path must not be longer than n,
    // because the unsigned subtraction would wrap around.
    auto pad = [](std::string s, std::size_t n) { return s.append(n - s.size(), ' '); };
    const std::string lines = report.substr(headerEnd + 1);
    EXPECT_EQ(lines, "References: 2 <-- <color=green>0.5MB " + pad(kLarge, 60) + "</color> writable: True         GO: "
                     "<color=green>Canvas/Panel/Icon</color>\n"
                     "References: 1 <-- <color=green>0.0MB " + pad(kHalves, 60) + "</color> writable: False        GO: "
                     "<color=green>Board</color>\n");

    // With this flag on, the sweep itself writes the report during a cycle. Clearing the log makes
    // sure that the line found below comes from there.
    m->logDetails = true;
    log().Clear();
    const int cycles = m->sweepCycles();
    while (m->sweepCycles() == cycles) Step();
    EXPECT_TRUE(log().Contains(LogType::Log, "Total Textures: 2  <color=red>Memories: 0.5MB/"));
}

TEST_F(TextureCache, TheTransparentSpriteIsBuiltOnce) {
    // The accessor is static and works here without the test having asked for a manager.
    engine::Sprite* s = DynamicAssetManager::transparentSprite();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(DynamicAssetManager::transparentSprite(), s);
    EXPECT_EQ(s->name(), "transparentSprite");
    EXPECT_EQ(s->rect().width, 2);
    EXPECT_EQ(s->rect().height, 2);
    EXPECT_EQ(s->normalizedPivot(), engine::Vector2(0, 0));
    EXPECT_EQ(s->pixelsPerUnit(), 100);
    for (const engine::Color32& c : s->texture()->GetPixels32()) EXPECT_EQ(c, (engine::Color32{255, 255, 255, 0}));
    // The sprite has to survive an unload of unused assets, since callers share this one object.
    engine::Resources::UnloadUnusedAssets();
    EXPECT_EQ(DynamicAssetManager::transparentSprite(), s);
}

}  // namespace
