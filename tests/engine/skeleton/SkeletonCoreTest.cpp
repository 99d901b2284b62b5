// Skeleton data, posing and animation sampling, without components.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/image/ImageCodec.h"
#include "engine/skeleton/Animation.h"
#include "engine/skeleton/AnimationState.h"
#include "engine/skeleton/Skeleton.h"
#include "support/RuntimeTest.h"
#include "tests/engine/skeleton/SkeletonTestSupport.h"

namespace {

using namespace engine::skeleton;

class SkeletonCoreTest : public RuntimeTest {};

// root -> b1 -> b2 -> b3, each turned or scaled so that every term of the
// world matrix takes part.
const char* kChain = R"({
  "bones": [
    {"name": "root", "x": 10, "y": 20},
    {"name": "b1", "parent": "root", "rotation": 90, "length": 10},
    {"name": "b2", "parent": "b1", "x": 10, "rotation": 90, "scaleX": 2},
    {"name": "b3", "parent": "b2", "x": 3}
  ],
  "slots": [{"name": "s", "bone": "b3"}],
  "animations": {
    "turn": {"bones": {
      "b1": {"rotate": [{"time": 0}, {"time": 1, "angle": 90}]},
      "b2": {"translate": [{"time": 0, "curve": "stepped"}, {"time": 1, "x": 4, "y": -2}]},
      "b3": {"rotate": [{"time": 0, "curve": [0.3333333, 0, 0.6666667, 0]}, {"time": 1, "angle": 80}],
             "scale": [{"time": 0}, {"time": 1, "x": 3, "y": 0.5}]}
    }}
  }
})";

std::shared_ptr<SkeletonData> Chain() { return SkeletonData::FromJson(kChain, "chain.json", {}); }

TEST_F(SkeletonCoreTest, SetupPoseWorldTransformsOfAThreeBoneChain) {
    auto data = Chain();
    ASSERT_TRUE(data) << log().Dump();
    Skeleton sk(data);
    sk.UpdateWorldTransform();
    const Bone& root = *sk.FindBone("root");
    const Bone& b1 = *sk.FindBone("b1");
    const Bone& b2 = *sk.FindBone("b2");
    const Bone& b3 = *sk.FindBone("b3");
    EXPECT_FLOAT_EQ(root.worldX, 10);
    EXPECT_FLOAT_EQ(root.worldY, 20);
    // b1 turned up: its x axis is the world's y axis.
    EXPECT_NEAR(b1.a, 0, 1e-6);
    EXPECT_NEAR(b1.b, -1, 1e-6);
    EXPECT_NEAR(b1.c, 1, 1e-6);
    EXPECT_NEAR(b1.d, 0, 1e-6);
    EXPECT_NEAR(b1.WorldRotationX(), 90, 1e-4);
    // b2 sits 10 along b1 (up) and points left, twice as long.
    EXPECT_NEAR(b2.worldX, 10, 1e-5);
    EXPECT_NEAR(b2.worldY, 30, 1e-5);
    EXPECT_NEAR(b2.a, -2, 1e-5);
    EXPECT_NEAR(b2.c, 0, 1e-5);
    EXPECT_NEAR(b2.WorldScaleX(), 2, 1e-5);
    EXPECT_NEAR(std::fabs(b2.WorldRotationX()), 180, 1e-4);
    // b3 is 3 along b2, which is 6 world units to the left.
    EXPECT_NEAR(b3.worldX, 4, 1e-5);
    EXPECT_NEAR(b3.worldY, 30, 1e-5);
    float wx, wy, lx, ly;
    b3.LocalToWorld(1, 1, wx, wy);
    b3.WorldToLocal(wx, wy, lx, ly);
    EXPECT_NEAR(lx, 1, 1e-5);
    EXPECT_NEAR(ly, 1, 1e-5);

    // A negative skeleton ScaleX mirrors every bone about the skeleton's origin.
    sk.ScaleX = -1;
    sk.UpdateWorldTransform();
    EXPECT_NEAR(root.worldX, -10, 1e-5);
    EXPECT_NEAR(b3.worldX, -4, 1e-5);
    EXPECT_NEAR(b3.worldY, 30, 1e-5);
    EXPECT_NEAR(b2.WorldRotationX(), 0, 1e-4);
}

TEST_F(SkeletonCoreTest, AnimationSampledAtStartHalfAndEnd) {
    auto data = Chain();
    ASSERT_TRUE(data);
    auto anim = data->FindAnimation("turn");
    ASSERT_TRUE(anim);
    EXPECT_FLOAT_EQ(anim->duration(), 1);
    Skeleton sk(data);
    Bone& b1 = *sk.FindBone("b1");
    Bone& b2 = *sk.FindBone("b2");
    Bone& b3 = *sk.FindBone("b3");

    struct Case {
        float time, b1Rotation, b2X, b2Y, b3Rotation, b3ScaleX, b3ScaleY;
    };
    // Linear rotate; stepped translate (holds the first key until the last);
    // the Bezier with control x at thirds has x(t) = t, so at half the value
    // fraction is y(0.5) = 0.125; linear scale.
    const Case cases[] = {
        {0.0f, 90, 10, 0, 0, 1, 1},
        {0.5f, 135, 10, 0, 10, 2, 0.75f},
        {1.0f, 180, 14, -2, 80, 3, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        sk.SetToSetupPose();
        anim->Apply(sk, -1, c.time, false, nullptr);
        EXPECT_NEAR(b1.rotation, c.b1Rotation, 1e-3);
        EXPECT_NEAR(b2.x, c.b2X, 1e-4);
        EXPECT_NEAR(b2.y, c.b2Y, 1e-4);
        EXPECT_NEAR(b3.rotation, c.b3Rotation, 1e-2);
        EXPECT_NEAR(b3.scaleX, c.b3ScaleX, 1e-4);
        EXPECT_NEAR(b3.scaleY, c.b3ScaleY, 1e-4);
    }
    // The posed world transform follows: at the end b1 points left.
    sk.UpdateWorldTransform();
    EXPECT_NEAR(std::fabs(b1.WorldRotationX()), 180, 1e-3);
    // Past the end a looping sample wraps, a plain one holds the last key.
    sk.SetToSetupPose();
    anim->Apply(sk, -1, 1.5f, true, nullptr);
    EXPECT_NEAR(b1.rotation, 135, 1e-3);
    sk.SetToSetupPose();
    anim->Apply(sk, -1, 1.5f, false, nullptr);
    EXPECT_NEAR(b1.rotation, 180, 1e-3);
    // Half weight from the setup pose.
    sk.SetToSetupPose();
    anim->Apply(sk, -1, 1.0f, false, nullptr, 0.5f, MixBlend::Setup);
    EXPECT_NEAR(b1.rotation, 135, 1e-3);
}

// A 1 s looping animation with an event at 0.5 s, stepped by 0.25 s.
const char* kLoop = R"({
  "bones": [{"name": "root"}],
  "slots": [{"name": "s", "bone": "root"}],
  "events": [{"name": "tick", "int": 7}],
  "animations": {
    "loop": {"bones": {"root": {"rotate": [{"time": 0}, {"time": 1, "angle": 100}]}},
             "events": [{"time": 0.5, "name": "tick", "string": "half"}]},
    "other": {"bones": {"root": {"translate": [{"time": 0, "x": 10}, {"time": 0.5, "x": 30}]}}}
  }
})";

struct Log {
    std::vector<std::string> lines;
    void Watch(AnimationState& state) {
        state.Start.Add([this](std::shared_ptr<TrackEntry> e) { lines.push_back("start " + e->animation()->name()); });
        state.End.Add([this](std::shared_ptr<TrackEntry> e) { lines.push_back("end " + e->animation()->name()); });
        state.Complete.Add(
            [this](std::shared_ptr<TrackEntry> e) { lines.push_back("complete " + e->animation()->name()); });
        state.Event.Add([this](std::shared_ptr<TrackEntry>, std::shared_ptr<Event> ev) {
            lines.push_back("event " + ev->name() + " " + std::to_string(ev->intValue) + " " + ev->stringValue);
        });
    }
    int Count(const std::string& line) const { return static_cast<int>(std::count(lines.begin(), lines.end(), line)); }
};

TEST_F(SkeletonCoreTest, LoopRaisesCompleteEveryCycleAndEventsOncePerCycle) {
    auto data = SkeletonData::FromJson(kLoop, "loop.json", {});
    ASSERT_TRUE(data) << log().Dump();
    Skeleton sk(data);
    auto state = std::make_shared<AnimationState>(std::make_shared<AnimationStateData>(data));
    Log events;
    events.Watch(*state);
    auto entry = state->SetAnimation(0, "loop", true);
    ASSERT_TRUE(entry);
    int entryCompletes = 0;
    entry->Complete.Add([&](std::shared_ptr<TrackEntry>) { ++entryCompletes; });

    state->Apply(sk);
    EXPECT_EQ(events.lines, std::vector<std::string>({"start loop"}));
    for (int i = 0; i < 10; ++i) {  // 2.5 s
        state->Update(0.25f);
        state->Apply(sk);
    }
    EXPECT_EQ(events.Count("complete loop"), 2);
    EXPECT_EQ(entryCompletes, 2);
    EXPECT_EQ(events.Count("event tick 7 half"), 3);  // 0.5, 1.5, 2.5
    EXPECT_NEAR(sk.rootBone()->rotation, 50, 1e-3);   // 2.5 s wraps to 0.5 s
    EXPECT_FLOAT_EQ(entry->TrackTime, 2.5f);
    EXPECT_TRUE(entry->IsComplete());
    // A second Apply without time passing raises nothing again.
    const auto before = events.lines.size();
    state->Apply(sk);
    EXPECT_EQ(events.lines.size(), before);

    state->ClearTrack(0);
    EXPECT_EQ(events.lines.back(), "end loop");
    EXPECT_FALSE(state->GetCurrent(0));
}

TEST_F(SkeletonCoreTest, PlainEntryCompletesOnceAndHoldsItsLastPose) {
    auto data = SkeletonData::FromJson(kLoop, "loop.json", {});
    ASSERT_TRUE(data);
    Skeleton sk(data);
    auto state = std::make_shared<AnimationState>(std::make_shared<AnimationStateData>(data));
    Log events;
    events.Watch(*state);
    auto entry = state->SetAnimation(0, "loop", false);
    for (int i = 0; i < 8; ++i) {
        state->Update(0.25f);
        state->Apply(sk);
    }
    EXPECT_EQ(events.Count("complete loop"), 1);
    EXPECT_EQ(events.Count("event tick 7 half"), 1);
    EXPECT_NEAR(sk.rootBone()->rotation, 100, 1e-3);
    EXPECT_EQ(state->GetCurrent(0), entry);

    // A handler may start the next animation from inside the callback.
    entry->End.Add([&](std::shared_ptr<TrackEntry>) { state->SetAnimation(1, "other", false); });
    state->SetAnimation(0, "other", false);
    state->Update(0.0f);
    state->Apply(sk);
    EXPECT_EQ(events.Count("end loop"), 1);
    ASSERT_TRUE(state->GetCurrent(1));
    EXPECT_EQ(state->GetCurrent(1)->animation()->name(), "other");
    // The replaced rotation went back to the setup pose.
    EXPECT_NEAR(sk.rootBone()->rotation, 0, 1e-3);
    EXPECT_NEAR(sk.rootBone()->x, 10, 1e-3);
}

TEST_F(SkeletonCoreTest, MixBlendsLinearlyAndQueuedEntriesFollow) {
    auto data = SkeletonData::FromJson(kLoop, "loop.json", {});
    ASSERT_TRUE(data);
    Skeleton sk(data);
    auto mixes = std::make_shared<AnimationStateData>(data);
    ASSERT_TRUE(mixes->SetMix("loop", "other", 0.5f));
    EXPECT_FALSE(mixes->SetMix("loop", "missing", 0.5f));
    auto state = std::make_shared<AnimationState>(mixes);
    state->SetAnimation(0, "loop", false);
    state->Update(1.0f);
    state->Apply(sk);  // rotation 100
    auto other = state->SetAnimation(0, "other", false);
    ASSERT_TRUE(other);
    EXPECT_FLOAT_EQ(other->MixDuration, 0.5f);
    state->Update(0.25f);
    state->Apply(sk);
    // Half way through the mix: half the old rotation, half the new move
    // (other at 0.25 s is x = 20).
    EXPECT_NEAR(sk.rootBone()->rotation, 50, 1e-3);
    EXPECT_NEAR(sk.rootBone()->x, 10, 1e-3);
    state->Update(0.25f);
    state->Apply(sk);
    EXPECT_NEAR(sk.rootBone()->rotation, 0, 1e-3);
    EXPECT_NEAR(sk.rootBone()->x, 30, 1e-3);
    EXPECT_FALSE(other->mixingFrom());

    // Queued after "other" (0.5 s long, already complete): starts at once,
    // with the default mix 0 from the data.
    auto queued = state->AddAnimation(0, "loop", true, 0);
    ASSERT_TRUE(queued);
    state->Update(0.1f);
    EXPECT_EQ(state->GetCurrent(0), queued);
    // An unknown name gives null and leaves the track alone.
    EXPECT_FALSE(state->SetAnimation(0, "missing", true));
    EXPECT_TRUE(log().Contains("missing"));
    EXPECT_EQ(state->GetCurrent(0), queued);

    // An empty animation mixes back to the setup pose, then the track clears.
    state->SetEmptyAnimation(0, 0.2f);
    for (int i = 0; i < 4; ++i) {
        state->Update(0.1f);
        state->Apply(sk);
    }
    EXPECT_FALSE(state->GetCurrent(0));
    EXPECT_NEAR(sk.rootBone()->rotation, 0, 1e-3);
}

TEST_F(SkeletonCoreTest, SetSkinAndAttachmentSwap) {
    auto data = skeletontest::SampleData();
    ASSERT_TRUE(data) << log().Dump();
    ASSERT_TRUE(data->defaultSkin);
    Skeleton sk(data);
    auto head = sk.FindSlot("head");
    auto body = sk.FindSlot("body");
    ASSERT_TRUE(head && body);
    // Without a skin only the default skin's attachments show.
    EXPECT_FALSE(head->attachment());
    ASSERT_TRUE(body->attachment());
    EXPECT_EQ(body->attachment()->name(), "body");

    ASSERT_TRUE(sk.SetSkin("red"));
    ASSERT_TRUE(head->attachment());
    EXPECT_EQ(head->attachment()->region()->name, "head_red");
    const auto redHat = sk.FindSlot("hat")->attachment();
    ASSERT_TRUE(redHat);

    // Switching skins swaps what shows by attachment name.
    ASSERT_TRUE(sk.SetSkin("blue"));
    EXPECT_EQ(head->attachment()->region()->name, "head_blue");
    EXPECT_NE(sk.FindSlot("hat")->attachment(), redHat);
    EXPECT_FALSE(sk.SetSkin("green"));
    EXPECT_EQ(sk.skin()->name(), "blue");

    // SetAttachment: hide, show again (looked up in the skin), refuse unknowns.
    EXPECT_TRUE(sk.SetAttachment("hat", ""));
    EXPECT_FALSE(sk.FindSlot("hat")->attachment());
    EXPECT_TRUE(sk.SetAttachment("hat", "hat"));
    ASSERT_TRUE(sk.FindSlot("hat")->attachment());
    EXPECT_NEAR(sk.FindSlot("hat")->attachment()->color.b, 1.0f, 1e-6);
    EXPECT_FALSE(sk.SetAttachment("hat", "crown"));
    EXPECT_FALSE(sk.SetAttachment("tail", "hat"));
    // A slot changed by hand goes back with SetSlotsToSetupPose.
    sk.SetAttachment("hat", "");
    sk.SetSlotsToSetupPose();
    EXPECT_TRUE(sk.FindSlot("hat")->attachment());

    // A private copy holds the default skin's entries and the source's, the
    // attachments themselves shared; changing it leaves the data's skin alone.
    const int headIndex = head->data()->index;
    auto copy = Skin::NewPrivateCopy("mine", sk.skin().get(), data->defaultSkin.get());
    EXPECT_EQ(copy->GetAttachment(headIndex, "head"), head->attachment());
    EXPECT_EQ(copy->GetAttachment(body->data()->index, "body"), body->attachment());
    EXPECT_EQ(copy->FindNamesForSlot(headIndex), std::vector<std::string>({"head"}));
    auto swapped = head->attachment()->Copy();
    copy->SetAttachment(headIndex, "head", swapped);
    sk.set_skin(copy);
    EXPECT_EQ(head->attachment(), swapped);
    EXPECT_NE(data->FindSkin("blue")->GetAttachment(headIndex, "head"), swapped);
}

TEST_F(SkeletonCoreTest, RegionAttachmentWorldVerticesOnARotatedRegion) {
    auto data = skeletontest::SampleData();
    ASSERT_TRUE(data);
    Skeleton sk(data);
    sk.UpdateWorldTransform();
    auto slot = sk.FindSlot("body");
    ASSERT_TRUE(slot && slot->attachment());
    ASSERT_EQ(slot->attachment()->type(), AttachmentType::Region);
    const auto& body = static_cast<const RegionAttachment&>(*slot->attachment());
    ASSERT_TRUE(body.region()->rotate);

    // The body stands upright on the root (0, -50): 32 wide, 48 tall.
    float world[8];
    body.ComputeWorldVertices(*slot->bone(), world);
    const float want[8] = {-16, -50, -16, -2, 16, -2, 16, -50};  // BL, TL, TR, BR
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(world[i], want[i], 1e-4) << i;

    // Packed at (0, 0), 24 x 16 in the 64 x 64 page, turned a quarter
    // counter-clockwise: the picture's top-left is the packed bottom-left.
    const float uvs[8] = {0.375f, 0.75f, 0, 0.75f, 0, 1, 0.375f, 1};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(body.uvs[i], uvs[i], 1e-6) << i;

    // And the page's pixels agree: near each corner of the picture as
    // drawn, the texel is the picture's; its top-left corner has the light marker.
    const auto image = engine::DecodeImage(
        [] {
            const std::string s = skeletontest::ReadFile(skeletontest::FixtureDir() / "sample.png");
            return std::vector<std::uint8_t>(s.begin(), s.end());
        }());
    ASSERT_TRUE(image);
    auto texel = [&](float s, float t) {  // s, t in the drawn quad: (0, 0) bottom-left
        auto lerp = [](float a, float b, float f) { return a + (b - a) * f; };
        const float u = lerp(lerp(body.uvs[0], body.uvs[6], s), lerp(body.uvs[2], body.uvs[4], s), t);
        const float v = lerp(lerp(body.uvs[1], body.uvs[7], s), lerp(body.uvs[3], body.uvs[5], s), t);
        const int x = static_cast<int>(u * 64), y = static_cast<int>((1 - v) * 64);
        return image->pixels[(static_cast<std::size_t>(y) * 64 + x) * 4];
    };
    EXPECT_EQ(texel(0.12f, 0.9f), 250);  // top-left marker
    EXPECT_EQ(texel(0.5f, 0.5f), 80);    // body fill
    EXPECT_EQ(texel(0.88f, 0.1f), 80);   // no marker elsewhere
    EXPECT_EQ(texel(0.88f, 0.9f), 80);
    EXPECT_EQ(texel(0.12f, 0.1f), 80);
}

TEST_F(SkeletonCoreTest, RemappedCopiesDrawAnotherRegionInTheSamePlace) {
    auto data = skeletontest::SampleData();
    ASSERT_TRUE(data);
    const int bodySlot = data->FindSlotIndex("body");
    const int armSlot = data->FindSlotIndex("arm");
    auto body = std::static_pointer_cast<RegionAttachment>(data->defaultSkin->GetAttachment(bodySlot, "body"));
    auto arm = std::static_pointer_cast<MeshAttachment>(data->defaultSkin->GetAttachment(armSlot, "arm"));
    ASSERT_TRUE(body && arm);
    const auto bodyUVs = body->uvs;

    // A 30 x 40 picture at (10, 20) of a 100 x 100 page, upright.
    auto page = std::make_shared<AtlasPage>();
    page->width = page->height = 100;
    auto region = std::make_shared<AtlasRegion>();
    region->page = page;
    region->x = 10;
    region->y = 20;
    region->width = region->originalWidth = 30;
    region->height = region->originalHeight = 40;
    region->UpdateUVs();
    EXPECT_NEAR(region->u, 0.1f, 1e-6);
    EXPECT_NEAR(region->v, 0.8f, 1e-6);
    EXPECT_NEAR(region->u2, 0.4f, 1e-6);
    EXPECT_NEAR(region->v2, 0.4f, 1e-6);

    // Sized from the picture at 100 pixels a unit, or keeping its own size.
    auto resized = std::static_pointer_cast<RegionAttachment>(GetRemappedClone(*body, region, true, false, 0.01f));
    EXPECT_NEAR(resized->width, 0.3f, 1e-6);
    EXPECT_NEAR(resized->height, 0.4f, 1e-6);
    const float upright[8] = {0.1f, 0.4f, 0.1f, 0.8f, 0.4f, 0.8f, 0.4f, 0.4f};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(resized->uvs[i], upright[i], 1e-6) << i;
    EXPECT_EQ(resized->region(), region);
    auto kept = std::static_pointer_cast<RegionAttachment>(GetRemappedClone(*body, region, true, true, 0.01f));
    EXPECT_FLOAT_EQ(kept->width, 32);
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(kept->offset[i], body->offset[i], 1e-5) << i;
    // The original is untouched.
    EXPECT_EQ(body->uvs, bodyUVs);
    EXPECT_TRUE(body->region()->rotate);

    // A mesh: a linked copy sharing the geometry, its UVs in the new region.
    auto linked = std::static_pointer_cast<MeshAttachment>(GetRemappedClone(*arm, region, true));
    EXPECT_EQ(linked->parentMesh(), arm);
    EXPECT_EQ(linked->triangles, arm->triangles);
    EXPECT_EQ(linked->vertices, arm->vertices);
    const float meshUVs[8] = {0.1f, 0.8f, 0.4f, 0.8f, 0.4f, 0.4f, 0.1f, 0.4f};
    ASSERT_EQ(linked->uvs.size(), 8u);
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(linked->uvs[i], meshUVs[i], 1e-6) << i;
    auto plain = std::static_pointer_cast<MeshAttachment>(GetRemappedClone(*arm, region, false));
    EXPECT_FALSE(plain->parentMesh());
    // The linked copy of a linked copy links to the geometry's owner.
    EXPECT_EQ(linked->NewLinkedMesh()->parentMesh(), arm);
}

TEST_F(SkeletonCoreTest, DamagedFilesAreRefusedWithTheMemberNamed) {
    struct Case {
        const char* json;
        const char* message;
    };
    const Case cases[] = {
        {R"({"bones": []})", "a skeleton needs a root bone"},
        {R"({"bones": [{"name": "a"}, {"name": "b", "parent": "x"}]})", "bones[1].parent"},
        {R"({"bones": [{"name": "a"}, {"name": "b"}]})", "only the first bone may be a root"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "q"}]})", "slots[0].bone"},
        {R"({"bones": [{"name": "a", "x": "far"}]})", "bones[0].x: number expected"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
             "skins": [{"name": "default", "attachments": {"s": {"pic": {}}}}]})", "no atlas region \"pic\""},
        {R"({"bones": [{"name": "a"}], "animations": {"x": {"bones": {"a": {"rotate": [{"time": 1}, {"time": 0}]}}}}})",
         "keys must be in time order"},
        {R"({"bones": [{"name": "a"}], "animations": {"x": {"events": [{"time": 0, "name": "nope"}]}}})",
         "no event \"nope\""},
        {R"({"bones": [{"name": "a"}])", "bad.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        log().Clear();
        EXPECT_FALSE(SkeletonData::FromJson(c.json, "bad.json", {}));
        EXPECT_TRUE(log().Contains(c.message)) << log().Dump();
    }
    // Atlas descriptions too.
    log().Clear();
    EXPECT_FALSE(Atlas::FromJson(R"({"pages": [{"name": "p", "size": [8, 8],
        "regions": [{"name": "r", "xy": [4, 4], "size": [8, 2]}]}]})", "a.json"));
    EXPECT_TRUE(log().Contains("outside its page"));
}

}  // namespace
