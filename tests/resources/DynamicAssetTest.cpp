// The component that shows a cached texture: every target kind drawn and
// read back through the CPU renderer, the references it holds (one at a
// time, given back on every new request and at destruction), failed loads
// tried once more and then left, the creation-time switches, the sprite
// properties and the skeleton's material copy.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Shader.h"
#include "engine/core/FieldTable.h"
#include "engine/lua/LuaState.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/skeleton/SkeletonRenderer.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "resources/DynamicAsset.h"
#include "resources/DynamicTextureWorld.h"
#include "resources/SetTextureScript.h"
#include "support/LuaScripts.h"
#include "tests/engine/skeleton/SkeletonTestSupport.h"

using namespace dyntex;
using namespace engine;

// A hook that hands out a material of its choosing.
class MaterialHook : public SetTextureScript {
public:
    // Only index 0 names a material; other indexes get null. The raw pointer is lent out, and the
    // Ref in the field below keeps the material alive.
    Material* GetMaterial(int index) override { return index == 0 ? material.get() : nullptr; }
    Ref<Material> material;
};
VELOR_COMPONENT(MaterialHook)

namespace {

// CountPixels compares channels exactly, so a count of zero for this colour shows that the
// skeleton's own atlas is no longer on screen.
constexpr RGBA kSampleRed{220, 70, 60, 255};  // the sample skeleton's own head colour

class ShownTexture : public DynamicTextureWorld {
protected:
    // The script state goes first, while the screen and the rest of the world still stand. The
    // base call then uninstalls the screen, which is a member of the fixture and must not stay
    // installed after it.
    void TearDown() override {
        lua.reset();
        DynamicTextureWorld::TearDown();
    }

    // Returns null when the asset is absent or of another type. EXPECT only reports that and
    // carries on, so a caller that dereferences the record needs its own check.
    DynamicAssetData* Board() {
        auto asset = AssetBundleBrowser::AssetBundlePacker::ResourcesManager::Load("", kBoard);
        auto* data = dynamic_cast<DynamicAssetData*>(asset.get());
        EXPECT_NE(data, nullptr) << log().Dump();
        return data;
    }
    // The quad is 64 x 64 units centred on the origin, which under MakeCamera's one unit per pixel
    // fills the screen. Its UVs span the whole texture, so the red half of kHalves lands on x 0 to
    // 31 and the blue half on 32 to 63.
    static Mesh* Quad() {
        Mesh* quad = Asset::Create<Mesh>("quad");
        quad->set_vertices({{-32, -32, 0}, {32, -32, 0}, {32, 32, 0}, {-32, 32, 0}});
        quad->set_uv({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
        quad->set_triangles({0, 1, 2, 0, 2, 3});
        return quad;
    }
    // Each call makes a new material, so a texture put on one case's material cannot show up in
    // another case.
    static Material* TextureMaterial() { return Asset::Create<Material>(Ref<Shader>(Shader::Find("Unlit/Texture"))); }
    // A world skeleton of the sample at one unit per atlas pixel.
    static SkeletonAnimation* WorldSkeleton() {
        GameObject* go = GameObject::Create("Figure");
        // MakeCamera sees y from -32 to 32, so this puts the object's origin 12 units above the
        // bottom edge and leaves most of the height for the figure.
        go->transform()->set_position({0, -20, 0});
        return SkeletonAnimation::AddToGameObject(go, skeletontest::SampleAsset(1.0f));
    }
    // A DynamicAsset added to an inactive object, set up, then started.
    template <typename Setup>
    static DynamicAsset* AddStarted(GameObject* go, Setup setup) {
        // The component's creation code must not run before setup has filled in the fields, since
        // it reads switches such as autoLoad. The object is therefore switched off while the
        // component is added, and its earlier state is put back afterwards: an object that was
        // already inactive stays inactive.
        const bool active = go->activeSelf();
        go->SetActive(false);
        auto* da = go->AddComponent<DynamicAsset>();
        setup(*da);
        go->SetActive(active);
        return da;
    }
    // Samples one pixel well inside each half, away from the colour edge at x = 32, so filtering
    // at the seam cannot disturb the exact comparison.
    bool LeftRedRightBlue() const {
        const Color32 l = Pixel(12, 32), r = Pixel(52, 32);
        return l.r == 255 && l.g == 0 && l.b == 0 && r.r == 0 && r.g == 0 && r.b == 255;
    }

    // Filled only by the script test. It lives in the fixture rather than in the test body so that
    // TearDown decides when it goes.
    std::unique_ptr<LuaState> lua;
};

// Each row builds a scene around one kind of target and then judges it by pixels alone. The build
// functions capture the locals of this test by reference, so they have to run before it returns.
TEST_F(ShownTexture, EveryTargetKindShowsTheTexture) {
    DynamicAssetData* board = Board();
    ASSERT_NE(board, nullptr);
    struct Kind {
        const char* what;
        std::function<void()> build;   // makes the scene around a DynamicAsset
        std::function<bool()> shown;   // reads the screen back
    };
    // kWide is green all over, so whatever atlas region a skeleton samples comes out green.
    // Requiring some green and no sample red rules out both an empty screen and a skeleton still
    // drawn with its old texture.
    auto onlyGreen = [this] { return CountPixels(kGreen) > 20 && CountPixels(kSampleRed) == 0; };
    const Kind kinds[] = {
        {"UI image: the record's sprite entry",
         [&] {
             GameObject* go = MakeUiObject("Icon");
             go->AddComponent<Image>();
             // Here the component starts on an active object with nothing to load, so the two
             // setters have to bring the sprite up by themselves. The record goes in before the
             // name, because a name set without a record is ignored.
             auto* da = go->AddComponent<DynamicAsset>();
             da->set_dynamicAssetData(board);
             da->set_spriteName("right");
         },
         [this] { return CountPixels(kBlue) > 64 * 60 && CountPixels(kRed) == 0; }},
        {"UI raw image: the whole texture",
         [&] {
             GameObject* go = MakeUiObject("Photo");
             go->AddComponent<RawImage>();
             // The object is stretched over the 64 x 64 screen and the picture is 64 x 64, so
             // texture columns and screen columns coincide.
             AddStarted(go, [](DynamicAsset& da) { da.targetPath = kHalves; });
         },
         [this] { return LeftRedRightBlue(); }},
        {"sprite renderer: the record's sprite entry",
         [&] {
             MakeCamera();
             GameObject* go = GameObject::Create("Sprite");
             // The "left" entry is 32 x 64 pixels, 2048 in all, and the check below wants more
             // than 32 * 60 = 1920 of them red. The scale has to bring the small world-space
             // sprite up to about one unit per pixel for that.
             go->transform()->set_localScale({100, 100, 1});
             go->AddComponent<SpriteRenderer>();
             AddStarted(go, [&](DynamicAsset& da) {
                 // The field is written directly because the component has not started yet; the
                 // name setter on the next line already needs the record to be there.
                 da.assetData = board;
                 da.set_spriteName("left");
             });
         },
         [this] {
             const Color32 c = Pixel(32, 32);
             return c.r == 255 && c.b == 0 && CountPixels(kBlue) == 0 && CountPixels(kRed) > 32 * 60;
         }},
        {"UI skeleton: its override texture",
         [&] {
             SkeletonGraphic* g = skeletontest::SampleOnCanvas("red", "idle");
             static_cast<RectTransform*>(g->transform())->set_anchoredPosition({32, 8});
             AddStarted(g->gameObject(), [](DynamicAsset& da) { da.targetPath = kWide; });
         },
         onlyGreen},
        {"world skeleton: a copy of its atlas material",
         [&] {
             MakeCamera();
             AddStarted(WorldSkeleton()->gameObject(), [](DynamicAsset& da) {
                 da.targetPath = kWide;
                 // The index must be given: it is -1 by default, and a skeleton target answers
                 // that with an error and no texture.
                 da.materialIndex = 0;
             });
         },
         onlyGreen},
        {"mesh renderer: its shared material",
         [&] {
             MakeCamera();
             GameObject* go = GameObject::Create("Mesh");
             go->AddComponent<MeshFilter>()->set_sharedMesh(Quad());
             go->AddComponent<MeshRenderer>()->set_sharedMaterial(TextureMaterial());
             AddStarted(go, [](DynamicAsset& da) {
                 da.targetPath = kHalves;
                 da.materialIndex = 0;
             });
         },
         [this] { return LeftRedRightBlue(); }},
        {"skinned mesh renderer: its shared material",
         [&] {
             MakeCamera();
             GameObject* go = GameObject::Create("Skin");
             auto* smr = go->AddComponent<SkinnedMeshRenderer>();
             // This renderer carries its mesh itself, so unlike the plain mesh case it needs no
             // MeshFilter beside it.
             smr->set_sharedMesh(Quad());
             smr->set_sharedMaterial(TextureMaterial());
             AddStarted(go, [](DynamicAsset& da) {
                 da.targetPath = kHalves;
                 da.materialIndex = 0;
             });
         },
         [this] { return LeftRedRightBlue(); }},
        {"texture hook: the material it names",
         [&] {
             MakeCamera();
             // The drawn quad and the hook share this one material. The object with the
             // DynamicAsset has no renderer of its own, so the picture can reach the screen only
             // through the material the hook returns.
             Material* shared = TextureMaterial();
             GameObject* drawn = GameObject::Create("Drawn");
             drawn->AddComponent<MeshFilter>()->set_sharedMesh(Quad());
             drawn->AddComponent<MeshRenderer>()->set_sharedMaterial(shared);
             GameObject* go = GameObject::Create("Hooked");
             go->AddComponent<MaterialHook>()->material = shared;
             AddStarted(go, [](DynamicAsset& da) {
                 da.targetPath = kHalves;
                 da.materialIndex = 0;
             });
         },
         [this] { return LeftRedRightBlue(); }},
    };
    for (const Kind& k : kinds) {
        // Cameras, canvases and figures of the previous kind would otherwise still draw into the
        // pixels that are counted next.
        SceneManager::LoadScene(0);  // a fresh scene for each kind
        Step();
        k.build();
        Step(2);
        EXPECT_TRUE(k.shown()) << k.what << "\n" << log().Dump();
        EXPECT_EQ(log().ErrorCount(), 0) << k.what << "\n" << log().Dump();
        // The error count is taken per kind, so messages of this one must not carry over into the
        // next.
        log().Clear();
    }
}

// CountOf tells three states apart: -1 means the cache has no entry, 0 an entry nobody holds, and
// a positive number the references held. The counts below are exact so that both a leaked and a
// doubly returned reference show.
TEST_F(ShownTexture, AComponentHoldsOneReferenceWhateverItRequestsAndGivesItBack) {
    GameObject* go = MakeUiObject("Icon");
    go->AddComponent<RawImage>();
    DynamicAsset* da = AddStarted(go, [](DynamicAsset& d) { d.targetPath = kSmall; });
    // 16 pixels wide: asked for again at every check.
    Step(10);
    // Ten steps of repeated requests still leave a count of 1, so each new request must be paired
    // with the return of the reference before it. The forced loads below have to keep the same
    // balance.
    EXPECT_EQ(CountOf(kSmall), 1);
    for (int i = 0; i < 3; ++i) da->LoadTexture(true);
    EXPECT_EQ(CountOf(kSmall), 1);

    // Only the field is written; the per-frame check notices during the next step that it differs
    // from what was loaded.
    da->targetPath = kHalves;
    Step();
    // Zero, not -1: the old entry has lost its holder but is still in the cache.
    EXPECT_EQ(CountOf(kSmall), 0);
    EXPECT_EQ(CountOf(kHalves), 1);
    EXPECT_EQ(da->currentPath, kHalves);

    // A copy takes a reference of its own, whatever path it was copied with.
    GameObject* copy = GameObject::Instantiate(go, go->transform()->parent());
    Step();
    // One reference for the original and one for the copy, while both images show the same cached
    // texture object.
    EXPECT_EQ(CountOf(kHalves), 2);
    EXPECT_EQ(copy->GetComponent<RawImage>()->texture(), CachedTexture(kHalves));
    // The count must fall from 2 to 1. A copy that returned nothing would leave 2, and one that
    // also returned the original's reference would leave 0.
    Object::Destroy(copy);
    Step();
    EXPECT_EQ(CountOf(kHalves), 1);

    // The reference goes back under the flag it was taken with.
    da->textureWriteEnable = true;
    // The cache looks entries up by path and write flag together, and the flag was changed after
    // loading. A return under the current flag would miss the entry, leaving its count at 1 or
    // logging a failed lookup; the two checks after the step cover both.
    Object::Destroy(go);
    Step();
    EXPECT_EQ(CountOf(kHalves, false), 0);
    EXPECT_FALSE(log().Contains("not find"));
    // Both entries have a count of 0 by now, and after this wait the cache is expected to have
    // dropped them altogether.
    rt().StepSeconds(4.5);
    EXPECT_EQ(CachedTexture(kHalves), nullptr);
    EXPECT_EQ(CachedTexture(kSmall), nullptr);
}

TEST_F(ShownTexture, AFailedLoadIsTriedOnceMoreThenLeftUntilTheRequestChanges) {
    GameObject* go = MakeUiObject("Photo");
    auto* raw = go->AddComponent<RawImage>();
    DynamicAsset* da = AddStarted(go, [](DynamicAsset& d) { d.targetPath = kJunk; });
    const std::string failed = "Load Faild:" + kJunk;
    Step(10);
    // Two messages in ten steps: the first attempt and the single retry. A check that retried on
    // every frame would log far more.
    EXPECT_EQ(log().CountContaining(failed), 2);
    EXPECT_EQ(da->mainTexture(), nullptr);
    // A failed load must leave nothing to give back, or the next request would return a reference
    // that was never taken.
    EXPECT_FALSE(da->holdsReference());

    da->LoadTexture(true);  // a new request: one try and one more
    Step(10);
    // The forced request allows two more attempts, so the running total goes from 2 to 4 and stays
    // there for the remaining steps.
    EXPECT_EQ(log().CountContaining(failed), 4);

    da->targetPath = kHalves;
    Step();
    // This has to stop the test on null, because the comparison below would also pass if both
    // textures were null.
    ASSERT_NE(da->mainTexture(), nullptr);
    EXPECT_EQ(raw->texture(), da->mainTexture());
    EXPECT_EQ(CountOf(kHalves), 1);

    // A record without a path says so once.
    auto* data = DataAsset::Create<DynamicAssetData>();
    data->set_name("NoPath");
    // targetPath still names a loadable picture, yet the message is expected, so a record takes
    // precedence over the plain path. Five steps with one message show that the complaint is not
    // repeated at every check.
    da->assetData = data;
    Step(5);
    EXPECT_EQ(log().CountContaining("Missing Path: NoPath"), 1);
}

TEST_F(ShownTexture, LoadsAtCreationAndStartOnlyWithAutoLoadAndNotForPreview) {
    struct Case {
        bool autoLoad, isForPreView;
        // The first is read straight after activation, before any frame has run; the second after
        // one step.
        bool atCreation, afterAFrame;
    };
    const Case cases[] = {
        {true, false, true, true},
        {true, true, false, true},  // the per-frame check still loads
        {false, false, false, false},
        {false, true, false, false},
    };
    for (const Case& c : cases) {
        GameObject* go = MakeUiObject("Photo");
        go->AddComponent<RawImage>();
        // AddStarted reactivates the object before it returns, so the check that follows sees the
        // result of the creation-time code alone.
        DynamicAsset* da = AddStarted(go, [&](DynamicAsset& d) {
            d.targetPath = kHalves;
            d.autoLoad = c.autoLoad;
            d.isForPreView = c.isForPreView;
        });
        const std::string what = "autoLoad " + std::to_string(c.autoLoad) + ", preview " + std::to_string(c.isForPreView);
        EXPECT_EQ(da->holdsReference(), c.atCreation) << what;
        Step();
        EXPECT_EQ(da->holdsReference(), c.afterAFrame) << what;
        // MakeUiObject makes a new canvas each time, so the parent is destroyed to take both
        // objects away. Doing it immediately returns the reference before the next case starts.
        Object::DestroyImmediate(go->transform()->parent()->gameObject());
    }
    // Zero rather than -1, since the cases that loaded left their entry in the cache with all
    // references returned.
    EXPECT_EQ(CountOf(kHalves), 0);
}

TEST_F(ShownTexture, ForceNoUpdateKeepsWhatTheTargetAlreadyShows) {
    DynamicAssetData* board = Board();
    // A texture the cache never handed out for this path, so comparing pointers at the end shows
    // whether the target was touched.
    Texture2D* before = Texture2D::blackTexture();
    GameObject* photo = MakeUiObject("Photo");
    photo->AddComponent<RawImage>()->set_texture(before);
    AddStarted(photo, [](DynamicAsset& d) {
        d.targetPath = kHalves;
        d.isForceNoUpdate = true;
    });
    GameObject* icon = MakeUiObject("Icon");
    Sprite* shown = DynamicAssetManager::transparentSprite();
    icon->AddComponent<Image>()->set_sprite(shown);
    AddStarted(icon, [&](DynamicAsset& d) {
        d.assetData = board;
        d.isForceNoUpdate = true;
    });
    // Several steps, so that the per-frame check has its chance to overwrite the targets as well
    // as the creation-time code.
    Step(3);
    EXPECT_EQ(photo->GetComponent<RawImage>()->texture(), before);
    EXPECT_EQ(icon->GetComponent<Image>()->sprite(), shown);
}

TEST_F(ShownTexture, SpriteNameRectPivotOffsetAndNativeSize) {
    DynamicAssetData* board = Board();
    GameObject* go = MakeUiObject("Icon");
    auto* image = go->AddComponent<Image>();
    DynamicAsset* da = AddStarted(go, [](DynamicAsset& d) { d.isAutoNativeSize = true; });
    // Without a record the component answers with an empty rect and a centred pivot.
    EXPECT_EQ(da->rect(), Rect());
    EXPECT_EQ(da->pivot(), Vector2(0.5f, 0.5f));
    da->set_spriteName("right");  // no record yet: ignored
    EXPECT_EQ(da->spriteName(), "");

    da->set_dynamicAssetData(board);
    // No step has run since the record was set, so the setter itself has to make the request.
    EXPECT_EQ(da->currentPath, kHalves);
    da->set_spriteName("right");
    EXPECT_EQ(da->rect(), Rect(32, 0, 32, 64));
    EXPECT_EQ(da->pivot(), Vector2(0, 1));
    // The offset is the centre of the trimmed rect minus the centre of the untrimmed picture. The
    // record gives a 100 x 80 original and a trim rect of 64 x 64 at (10, 20): 10 + 32 - 50 = -8
    // and 20 + 32 - 40 = 12.
    EXPECT_EQ(da->offset(), Vector2(-8, 12));
    ASSERT_NE(image->sprite(), nullptr);
    EXPECT_EQ(image->sprite()->rect(), Rect(32, 0, 32, 64));
    Step();
    // The object began stretched to the screen's 64 pixels; isAutoNativeSize brings it to the 32
    // pixel width of the sprite.
    EXPECT_EQ(static_cast<RectTransform*>(go->transform())->rect().width, 32);

    // An entry the record lacks: no sprite, said once.
    da->set_spriteName("missing");
    Step(3);
    // The previous sprite must not stay on display when the name has no entry, and three steps
    // must not repeat the message.
    EXPECT_EQ(image->sprite(), nullptr);
    EXPECT_EQ(log().CountContaining("ERROR: Not sprite info set for this with name:missing"), 1);

    // Another record clears the name first.
    da->set_spriteName("all");
    auto* other = DataAsset::Create<DynamicAssetData>();
    other->path = kWide;
    other->Add("", Rect(), "");
    da->set_dynamicAssetData(other);
    EXPECT_EQ(da->spriteName(), "");
    EXPECT_EQ(da->currentPath, kWide);
    ASSERT_NE(image->sprite(), nullptr);
    EXPECT_EQ(image->sprite()->texture(), da->mainTexture());
    // The setter swaps the references by itself: without a step in between, the old picture is
    // down to 0 and the new one is held once.
    EXPECT_EQ(CountOf(kHalves), 0);
    EXPECT_EQ(CountOf(kWide), 1);
}

TEST_F(ShownTexture, TheSkeletonMaterialIsCopiedOnceAndOnlyGivenNewTextures) {
    MakeCamera();
    SkeletonAnimation* anim = WorldSkeleton();
    DynamicAsset* da = AddStarted(anim->gameObject(), [](DynamicAsset& d) {
        d.targetPath = kSmall;  // small: re-applied at every check
        d.materialIndex = 0;
    });
    EXPECT_TRUE(da->IsSkelt());
    EXPECT_FALSE(da->IsSkeltUI());
    Step();
    // The override map goes from the atlas's own material to the one drawn in its place, so its
    // key is the original and its value the copy.
    ASSERT_EQ(anim->CustomMaterialOverride.size(), 1u);
    Material* copy = anim->CustomMaterialOverride.begin()->second.get();
    Material* page = anim->CustomMaterialOverride.begin()->first;
    EXPECT_NE(copy, page);
    EXPECT_EQ(copy->mainTexture(), da->mainTexture());
    Step(5);
    ASSERT_EQ(anim->CustomMaterialOverride.size(), 1u);
    // Five more checks have applied the small texture again. The same pointer in a map of one
    // entry shows that they reuse the copy instead of making a new material each time.
    EXPECT_EQ(anim->CustomMaterialOverride.begin()->second.get(), copy);
    EXPECT_GT(CountPixels(kGreen), 20);

    da->targetPath = kHalves;
    Step();
    // A different picture also goes into the existing copy. The atlas material itself must keep
    // its texture, because other skeletons built from the same asset draw with it.
    EXPECT_EQ(anim->CustomMaterialOverride.begin()->second.get(), copy);
    EXPECT_EQ(copy->mainTexture(), da->mainTexture());
    EXPECT_NE(page->mainTexture(), da->mainTexture());
}

TEST_F(ShownTexture, SkeletonConfigurationErrorsAreLoggedAndNothingIsApplied) {
    struct Case {
        const char* what;
        std::function<SkeletonRenderer*()> make;
        int materialIndex;
        std::vector<std::string> messages;
    };
    auto withAtlases = [](int n) {
        // The inner function keeps n by value, since it is called from the loop below, long after
        // this parameter is gone.
        return [n]() -> SkeletonRenderer* {
            SkeletonDataAsset* sample = skeletontest::SampleAsset(1.0f);
            // Repeats the sample's first atlas n times: 0 gives an asset without an atlas, 2 gives
            // one with the same atlas twice.
            std::vector<Ref<AtlasAsset>> atlases(static_cast<std::size_t>(n), sample->atlasAssets().front());
            auto* data = SkeletonDataAsset::CreateRuntimeInstance(sample->skeletonJSON(), atlases, 1.0f);
            auto* r = GameObject::Create("Figure")->AddComponent<SkeletonRenderer>();
            r->set_skeletonDataAsset(data);
            return r;
        };
    };
    const Case cases[] = {
        {"no material index", [] { return static_cast<SkeletonRenderer*>(WorldSkeleton()); }, -1,
         {"Please set the right material index."}},
        {"no data", [] { return GameObject::Create("Bare")->AddComponent<SkeletonRenderer>(); }, 0,
         {"No SkeletonDataAsset set"}},
        {"no atlas", withAtlases(0), 0, {"Not atlas, error file need be fixed"}},
        {"two atlases", withAtlases(2), 0,
         {"Not support more than 1 atlas, but you may have more than 1 page for 1 atlas"}},
        {"an index past the atlas materials", [] { return static_cast<SkeletonRenderer*>(WorldSkeleton()); }, 3,
         {"Please fixed atlas file config, using materials larger than atlas have",
          "material with index 3 could not be found."}},
    };
    for (const Case& c : cases) {
        SkeletonRenderer* r = c.make();
        // Building the renderer may log messages of its own; only those from the DynamicAsset
        // should be searched.
        log().Clear();
        DynamicAsset* da = AddStarted(r->gameObject(), [&](DynamicAsset& d) {
            d.targetPath = kWide;
            d.materialIndex = c.materialIndex;
        });
        // The configuration errors concern where the texture goes, not the load, so the picture is
        // expected to be there in each case while the override map stays empty.
        ASSERT_NE(da->mainTexture(), nullptr) << c.what;
        for (const std::string& m : c.messages)
            EXPECT_TRUE(log().Contains(LogType::Error, m)) << c.what << ": " << m << "\n" << log().Dump();
        EXPECT_TRUE(r->CustomMaterialOverride.empty()) << c.what;
        Object::DestroyImmediate(r->gameObject());
    }
}

TEST_F(ShownTexture, ChangeSkeltSkeletonRebuildsTheSkeletonAndStoresTheRecord) {
    SkeletonGraphic* g = skeletontest::SampleOnCanvas("red", "idle");
    auto* da = g->gameObject()->AddComponent<DynamicAsset>();
    EXPECT_TRUE(da->IsSkeltUI());
    SkeletonDataAsset* replacement = skeletontest::SampleAsset(0.02f);
    DynamicAssetData* board = Board();
    da->ChangeSkeltSkeleton(replacement, board);
    EXPECT_EQ(g->skeletonDataAsset(), replacement);
    // Storing the new data asset is not enough; the graphic must also have a usable skeleton built
    // from it.
    EXPECT_TRUE(g->IsValid());
    EXPECT_EQ(da->dynamicAssetData(), board);

    // An object without a skeleton: the call has no effect, and even the record is not stored.
    auto* plain = MakeUiObject("Plain")->AddComponent<DynamicAsset>();
    plain->ChangeSkeltSkeleton(replacement, board);
    EXPECT_EQ(plain->dynamicAssetData(), nullptr);
}

TEST_F(ShownTexture, ScriptsReachTheManagerTheComponentAndTheRecord) {
    lua = std::make_unique<LuaState>();
    lua->SetGlobal("halves", kHalves);
    // GetTexture and RemoveTexture cancel out, but the entry stays cached, hence a total of 1 in
    // the status text. RectAt hands out the record's own entry, so the pivot set on it shows up
    // again in GetSpriteInfo and in da.pivot. The trim example gives 0 + 2 - 5 = -3, half the
    // trimmed width minus half the original.
    luatest::Script(*lua, R"lua(
        local m = DynamicAssetManager.Instance
        local t = m:GetTexture(halves, false, "lua")
        assert(t.width == 64)
        m:RemoveTexture(halves, false)
        assert(m.isAutoCallVelorReleaseEnabled == true and m.logDetails == false)
        assert(m:LogStatusInfo():find("Total Textures: 1", 1, true))
        assert(DynamicAssetManager.transparentSprite.name == "transparentSprite")

        local d = DynamicAssetData("made")
        d.path = halves
        d:Add("a", Rect(0, 0, 8, 8), "g1")
        assert(d.Count == 1 and d:Contains("a") and not d.IsTrimValid)
        local e = d:RectAt(0)
        e.pivot = Vector2(0, 0)                  -- the record's own entry
        assert(d:GetSpriteInfo("a").pivot.x == 0)
        assert(#d:GetListOfSprites("A") == 1 and d:RectAt(1) == nil)
        local trim = TrimInfo()
        trim.originWidth, trim.originHeight, trim.trimRect = 10, 10, Rect(0, 0, 4, 4)
        d.trimInfo = trim
        assert(d.IsTrimValid and d.trimInfo:GetCenterOffset().x == -3)

        local go = GameObject("Photo", RectTransform, RawImage)
        local da = go:AddComponent(DynamicAsset)
        da.targetPath = halves
        da:LoadTexture(true)
        assert(da.mainTexture.width == 64 and da.currentPath == halves)
        assert(go:GetComponent(RawImage).texture == da.mainTexture)
        da.dynamicAssetData = d
        da.spriteName = "a"
        assert(da.spriteName == "a" and da.rect.width == 8 and da.pivot.y == 0)
        assert(da.IsSkelt == false and da.nameId == "_MainTex" and da.materialIndex == -1)
        assert(d:GetSprite("a", da.mainTexture).rect.width == 8)
    )lua");
    // The script's own pair of calls left no reference behind, and giving the component a record
    // with the same path swapped its reference rather than adding one.
    EXPECT_EQ(CountOf(kHalves), 1);
}

}  // namespace
