// The video player on clips the tests write themselves: preparing, the
// facts of the file, playing to the end and looping, the pictures in each
// kind of target, seeking, the sound through the mixer, and the errors of
// files that are missing, damaged or not allowed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/render/RenderTexture.h"
#include "engine/time/Time.h"
#include "engine/ui/RawImage.h"
#include "tests/engine/video/VideoTestSupport.h"

using namespace engine;
using namespace videotest;

namespace {

class VideoPlayerTest : public VideoTest {};

// Counts what a player raises.
struct Events {
    int prepared = 0, started = 0, loops = 0;
    std::vector<std::string> errors;
    std::vector<std::int64_t> frames;

    explicit Events(VideoPlayer* p) {
        p->prepareCompleted.Add([this](VideoPlayer*) { ++prepared; });
        p->started.Add([this](VideoPlayer*) { ++started; });
        p->loopPointReached.Add([this](VideoPlayer*) { ++loops; });
        p->errorReceived.Add([this](VideoPlayer*, std::string m) { errors.push_back(std::move(m)); });
        p->frameReady.Add([this](VideoPlayer*, std::int64_t f) { frames.push_back(f); });
    }
};

Color32 Pixel(Texture* t, int x, int y) {
    if (auto* rt = dynamic_cast<RenderTexture*>(t)) return rt->target().GetPixel(x, y);
    return Color32(static_cast<Texture2D*>(t)->GetPixel(x, y));
}

// Preparing reads the clip's facts and puts its first frame in the texture
// without playing; the facts read 0 before.
TEST_F(VideoPlayerTest, PrepareReadsTheClipAndShowsTheFirstFrame) {
    VideoPlayer* p = Player(Clip());
    Events events(p);
    EXPECT_EQ(p->frameCount(), 0u);
    EXPECT_EQ(p->durationMs(), 0);
    EXPECT_EQ(p->texture(), nullptr);
    ASSERT_TRUE(Prepared(p));
    EXPECT_EQ(events.prepared, 1);
    EXPECT_EQ(events.started, 0);
    EXPECT_FALSE(p->isPlaying());
    EXPECT_EQ(p->frameCount(), 12u);
    EXPECT_FLOAT_EQ(p->frameRate(), 10.0f);
    EXPECT_DOUBLE_EQ(p->length(), 1.2);
    EXPECT_EQ(p->durationMs(), 1200);
    EXPECT_EQ(p->width(), 64);
    EXPECT_EQ(p->height(), 48);
    EXPECT_EQ(p->frame(), 0);
    ASSERT_NE(p->texture(), nullptr);
    EXPECT_EQ(p->texture()->width(), 64);
    const Color32 c = Pixel(p->texture(), 32, 24);
    EXPECT_TRUE(Near(c, FrameColour(0))) << Describe(c);
    // Nothing moves while it is only prepared.
    Step(30);
    EXPECT_EQ(p->frame(), 0);
    EXPECT_DOUBLE_EQ(p->time(), 0.0);
    EXPECT_EQ(events.prepared, 1);
    log().Flush();
    EXPECT_EQ(log().ErrorCount(), 0) << log().Dump();
}

// Play prepares by itself; frames come in order, each one once, on the
// runtime's clock; the end is reached once the last frame is shown and the
// clip's length has passed, and the player stops with that frame in its
// render texture (scaled to the texture's size).
TEST_F(VideoPlayerTest, PlaysToTheEndWithTheLastFrameInTheRenderTexture) {
    VideoPlayer* p = Player(Clip());
    Ref<RenderTexture> target = Asset::Create<RenderTexture>(32, 24);
    p->set_renderMode(VideoRenderMode::RenderTexture);
    p->set_targetTexture(target);
    p->set_sendFrameReadyEvents(true);
    p->set_skipOnDrop(false);
    Events events(p);
    Color32 atLoop;
    double timeAtLoop = -1;
    p->loopPointReached.Add([&](VideoPlayer* v) {
        atLoop = target->target().GetPixel(16, 12);
        timeAtLoop = v->time();
    });
    p->Play();
    ASSERT_TRUE(StepUntil([&] { return events.loops > 0; }));
    EXPECT_EQ(events.prepared, 1);
    EXPECT_EQ(events.started, 1);
    EXPECT_EQ(events.loops, 1);
    EXPECT_GE(timeAtLoop, 1.2 - 1e-6);
    EXPECT_TRUE(Near(atLoop, FrameColour(11))) << Describe(atLoop);
    EXPECT_EQ(p->texture(), target.get());
    ASSERT_FALSE(events.frames.empty());
    // Every frame once, in order: nothing is skipped with skipOnDrop off.
    std::vector<std::int64_t> all;
    for (std::int64_t i = 0; i < 12; ++i) all.push_back(i);
    EXPECT_EQ(events.frames, all);
    EXPECT_FALSE(p->isPlaying());
    EXPECT_EQ(p->frame(), 11);
    EXPECT_DOUBLE_EQ(p->time(), 1.2);

    // It stays at the end; Play again starts over from the first frame.
    Step(10);
    EXPECT_EQ(events.loops, 1);
    EXPECT_TRUE(Near(target->target().GetPixel(0, 0), FrameColour(11)));
    events.frames.clear();
    p->Play();
    ASSERT_TRUE(StepUntil([&] { return events.loops == 2; }));
    EXPECT_EQ(events.started, 2);
    ASSERT_FALSE(events.frames.empty());
    EXPECT_EQ(events.frames.front(), 0);
}

// Time follows the runtime's clock times playbackSpeed: at 10 frames a
// second and 60 steps a second, six steps move one frame.
TEST_F(VideoPlayerTest, TimeFollowsTheClockAndTheSpeed) {
    VideoPlayer* p = Player(Clip());
    ASSERT_TRUE(Prepared(p));
    p->Play();
    Step();  // playback starts: time moves from the next frame on
    EXPECT_DOUBLE_EQ(p->time(), 0.0);
    Step(30);
    EXPECT_NEAR(p->time(), 0.5, 1e-4);
    p->set_playbackSpeed(2);
    Step(3);
    EXPECT_NEAR(p->time(), 0.6, 1e-4);
    p->Pause();
    EXPECT_TRUE(p->isPaused());
    Step(20);
    EXPECT_NEAR(p->time(), 0.6, 1e-4);
    // Time scale 0 holds it too.
    p->Play();
    Time::set_timeScale(0);
    Step(20);
    EXPECT_NEAR(p->time(), 0.6, 1e-4);
    Time::set_timeScale(1);
}

// A looping player raises loopPointReached at every end and goes on from
// the first frame.
TEST_F(VideoPlayerTest, LoopingGoesOnFromTheStart) {
    VideoPlayer* p = Player(Clip());
    p->set_isLooping(true);
    p->set_sendFrameReadyEvents(true);
    p->set_skipOnDrop(false);
    Events events(p);
    p->Play();
    ASSERT_TRUE(StepUntil([&] { return events.loops == 2; }));
    ASSERT_TRUE(StepUntil([&] { return events.frames.back() == 0; }));
    EXPECT_TRUE(p->isPlaying());
    EXPECT_EQ(events.started, 1);
    EXPECT_LT(p->time(), 1.2);
    // After each end the frames begin again.
    int restarts = 0;
    for (std::size_t i = 1; i < events.frames.size(); ++i)
        if (events.frames[i] < events.frames[i - 1]) ++restarts;
    EXPECT_EQ(restarts, 2) << "frames start again after each end";
    EXPECT_EQ(events.errors.size(), 0u);
}

// Textures keep their bottom row first: the clip's top half (red) is at
// the top of the player's own texture.
TEST_F(VideoPlayerTest, PicturesKeepTheirOrientation) {
    ClipSpec spec;
    spec.frames = 2;
    spec.fill = [&](int, std::uint8_t* rgba) {
        for (int y = 0; y < spec.height; ++y)
            for (int x = 0; x < spec.width; ++x) {
                std::uint8_t* q = rgba + 4 * (y * spec.width + x);
                const bool top = y < spec.height / 2;
                q[0] = top ? 255 : 0;
                q[1] = 0;
                q[2] = top ? 0 : 255;
                q[3] = 255;
            }
    };
    VideoPlayer* p = Player(Clip("halves.mp4", spec));
    ASSERT_TRUE(Prepared(p));
    auto* tex = dynamic_cast<Texture2D*>(p->texture());
    ASSERT_NE(tex, nullptr);
    EXPECT_TRUE(Near(Color32(tex->GetPixel(10, 2)), Color32(0, 0, 255, 255)));  // bottom rows
    EXPECT_TRUE(Near(Color32(tex->GetPixel(10, 45)), Color32(255, 0, 0, 255)));  // top rows
}

// A raw image in RawImage mode shows the player's texture.
TEST_F(VideoPlayerTest, RawImageModeShowsThePlayersTexture) {
    VideoPlayer* p = Player(Clip());
    auto* image = GameObject::Create("View")->AddComponent<RawImage>();
    p->set_renderMode(VideoRenderMode::RawImage);
    p->set_targetRawImage(image);
    Events events(p);
    p->Play();
    ASSERT_TRUE(StepUntil([&] { return events.loops > 0; }));
    ASSERT_NE(image->texture(), nullptr);
    EXPECT_EQ(image->texture(), p->texture());
    const Color32 c = Pixel(image->texture(), 5, 5);
    EXPECT_TRUE(Near(c, FrameColour(11))) << Describe(c);
}

// The target can change after preparing: a render texture given later gets
// the frames scaled to its size, and the player's own texture comes back
// when the mode goes back to it.
TEST_F(VideoPlayerTest, TargetsChangedAfterPreparing) {
    VideoPlayer* p = Player(Clip());
    ASSERT_TRUE(Prepared(p));
    Ref<RenderTexture> target = Asset::Create<RenderTexture>(16, 12);
    p->set_renderMode(VideoRenderMode::RenderTexture);
    p->set_targetTexture(target);
    EXPECT_EQ(p->texture(), target.get());
    p->set_frame(7);
    ASSERT_TRUE(StepUntil([&] { return p->frame() == 7; }, 2000));
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{15, 11}, std::pair{8, 6}}) {
        const Color32 c = target->target().GetPixel(x, y);
        EXPECT_TRUE(Near(c, FrameColour(7))) << x << ", " << y << ": " << Describe(c);
    }
    p->set_renderMode(VideoRenderMode::APIOnly);
    p->set_frame(3);
    ASSERT_TRUE(StepUntil([&] { return p->frame() == 3; }, 2000));
    ASSERT_NE(p->texture(), nullptr);
    EXPECT_NE(p->texture(), target.get());
    const Color32 c = Pixel(p->texture(), 1, 1);
    EXPECT_TRUE(Near(c, FrameColour(3))) << Describe(c);
}

// Seeking: by time or by frame, playing or paused, the frame shown follows.
TEST_F(VideoPlayerTest, SeeksByTimeAndByFrame) {
    VideoPlayer* p = Player(Clip());
    ASSERT_TRUE(Prepared(p));
    p->set_time(0.6);
    ASSERT_TRUE(StepUntil([&] { return p->frame() == 6; }, 2000));
    EXPECT_TRUE(Near(Pixel(p->texture(), 1, 1), FrameColour(6)));
    p->set_frame(9);
    ASSERT_TRUE(StepUntil([&] { return p->frame() == 9; }, 2000));
    EXPECT_NEAR(p->time(), 0.9, 1e-6);
    // Outside the clip it keeps to the clip.
    p->set_frame(500);
    ASSERT_TRUE(StepUntil([&] { return p->frame() == 11; }, 2000));
    // Stop goes back to the start and stays prepared.
    p->Play();
    Step(3);
    p->Stop();
    EXPECT_TRUE(p->isPrepared());
    EXPECT_FALSE(p->isPlaying());
    EXPECT_DOUBLE_EQ(p->time(), 0.0);
    ASSERT_TRUE(StepUntil([&] { return p->frame() == 0; }, 2000));
}

// The sound track plays through the mixer with the picture; muting, the
// volume and pausing act at once; without audio output nothing sounds.
TEST_F(VideoPlayerTest, SoundGoesThroughTheMixer) {
    ClipSpec spec;
    spec.frames = 20;
    spec.audio = true;
    spec.amplitude = 0.5f;
    VideoPlayer* p = Player(Clip("tone.mp4", spec));
    ASSERT_TRUE(Prepared(p));
    EXPECT_EQ(p->audioTrackCount(), 1);
    p->Play();
    Step(6);
    EXPECT_NEAR(peak(), 0.5f, 0.08f);
    p->SetDirectAudioVolume(0, 0.5f);
    Step();
    EXPECT_NEAR(peak(), 0.25f, 0.05f);
    p->SetDirectAudioMute(0, true);
    EXPECT_TRUE(p->GetDirectAudioMute(0));
    Step();
    EXPECT_EQ(peak(), 0.0f);
    p->SetDirectAudioMute(0, false);
    Step();
    EXPECT_GT(peak(), 0.1f);
    p->Pause();
    Step();
    EXPECT_EQ(peak(), 0.0f);
    p->Play();
    Step();
    EXPECT_GT(peak(), 0.1f);
    p->Stop();
    Step();
    EXPECT_EQ(peak(), 0.0f);

    // Without audio output the same clip plays silent.
    VideoPlayer* quiet = Player(p->url(), "Quiet");
    quiet->set_audioOutputMode(VideoAudioOutputMode::None);
    ASSERT_TRUE(Prepared(quiet));
    quiet->Play();
    Step(6);
    EXPECT_EQ(peak(), 0.0f);
    EXPECT_EQ(quiet->audioTrackCount(), 0);
}

// A url below the persistent data folder plays; one that climbs out of it
// or is absolute is refused.
TEST_F(VideoPlayerTest, PathsBelowThePersistentDataFolder) {
    Clip("more_game/video/ad.mp4");
    VideoPlayer* p = Player("more_game/video/ad.mp4");
    p->set_pathBase(VideoPathBase::PersistentDataPath);
    ASSERT_TRUE(Prepared(p));
    EXPECT_EQ(p->frameCount(), 12u);
}

// Files that cannot be played raise errorReceived once, log an error and
// leave the player unprepared, without a crash or a hang.
TEST_F(VideoPlayerTest, FilesThatCannotBePlayedRaiseErrors) {
    const std::string good = Clip();
    const std::filesystem::path dir = rt().dataPath();
    auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return (dir / name).string();
    };
    std::string whole;
    {
        std::ifstream in(good, std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(whole.size(), 1000u);
    std::string scrambled = whole;
    for (std::size_t i = 16; i < scrambled.size(); i += 7) scrambled[i] = static_cast<char>(scrambled[i] ^ 0x5a);

    struct Case {
        std::string name;
        std::string url;
        VideoPathBase base = VideoPathBase::Absolute;
        std::string message;  // part of the error
    };
    const std::vector<Case> cases = {
        {"missing", (dir / "nothing.mp4").string(), VideoPathBase::Absolute, "nothing.mp4"},
        {"junk", write("junk.mp4", std::string(5000, '\x17')), VideoPathBase::Absolute, "junk.mp4"},
        {"text", write("notes.mp4", "just some words, not a video\n"), VideoPathBase::Absolute, "notes.mp4"},
        {"empty file", write("empty.mp4", ""), VideoPathBase::Absolute, "empty.mp4"},
        {"cut short", write("cut.mp4", whole.substr(0, whole.size() / 3)), VideoPathBase::Absolute, "cut.mp4"},
        {"scrambled", write("scrambled.mp4", scrambled), VideoPathBase::Absolute, "scrambled.mp4"},
        {"folder", dir.string(), VideoPathBase::Absolute, ""},
        {"no url", "", VideoPathBase::Absolute, "no url"},
        {"web address", "http://127.0.0.1:1/clip.mp4", VideoPathBase::Absolute, "only local files"},
        {"climbs out", "../clip.mp4", VideoPathBase::PersistentDataPath, "'..'"},
        {"absolute below a folder", good, VideoPathBase::PersistentDataPath, "below the folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoPlayer* p = Player(c.url, c.name);
        p->set_pathBase(c.base);
        Events events(p);
        p->Play();
        ASSERT_TRUE(StepUntil([&] { return !events.errors.empty() || events.loops > 0; }));
        Step(3);
        ASSERT_EQ(events.errors.size(), 1u);
        EXPECT_NE(events.errors[0].find(c.message), std::string::npos) << events.errors[0];
        EXPECT_EQ(events.loops, 0);
        EXPECT_EQ(events.started, 0);
        EXPECT_FALSE(p->isPrepared());
        EXPECT_FALSE(p->isPlaying());
        log().Flush();
        EXPECT_TRUE(log().Contains(LogType::Error, "VideoPlayer: ")) << log().Dump();
        Object::Destroy(p->gameObject());
        Step();
    }
}

// A file whose header is sound but whose later pictures and sound are
// damaged plays what can be decoded, in order, and still reaches its end.
TEST_F(VideoPlayerTest, DamagedPicturesPlayToTheEnd) {
    ClipSpec spec;
    spec.audio = true;
    const std::string path = Clip("damaged.mp4", spec);
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The writer puts the media data first and the index after it.
    const std::size_t data = bytes.find("mdat"), index = bytes.find("moov");
    ASSERT_NE(data, std::string::npos);
    ASSERT_NE(index, std::string::npos);
    ASSERT_LT(data, index);
    for (std::size_t i = data + (index - data) / 2; i + 8 < index; i += 3)
        bytes[i] = static_cast<char>(bytes[i] ^ 0xa5);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

    VideoPlayer* p = Player(path);
    p->set_sendFrameReadyEvents(true);
    p->set_skipOnDrop(false);
    Events events(p);
    p->Play();
    ASSERT_TRUE(StepUntil([&] { return events.loops > 0 || !events.errors.empty(); }));
    EXPECT_EQ(events.loops, 1);
    EXPECT_TRUE(events.errors.empty());
    ASSERT_FALSE(events.frames.empty());
    EXPECT_EQ(events.frames.front(), 0);
    for (std::size_t i = 1; i < events.frames.size(); ++i) EXPECT_LT(events.frames[i - 1], events.frames[i]);
}

// Destroying a player while it opens or plays stops its worker cleanly.
TEST_F(VideoPlayerTest, DestroyedWhilePreparingOrPlaying) {
    const std::string clip = Clip();
    VideoPlayer* opening = Player(clip, "Opening");
    opening->Prepare();
    Object::DestroyImmediate(opening->gameObject());
    VideoPlayer* playing = Player(clip, "Playing");
    playing->Play();
    ASSERT_TRUE(StepUntil([&] { return playing->frame() >= 2; }));
    Object::Destroy(playing->gameObject());
    Step(2);
    // Another url drops what was prepared.
    VideoPlayer* p = Player(clip);
    ASSERT_TRUE(Prepared(p));
    ClipSpec small;
    small.width = 32;
    small.height = 16;
    small.frames = 5;
    p->set_url(Clip("other.mp4", small));
    EXPECT_FALSE(p->isPrepared());
    ASSERT_TRUE(Prepared(p));
    EXPECT_EQ(p->frameCount(), 5u);
    EXPECT_EQ(p->width(), 32);
}

// playOnAwake plays once the object starts, with the url set just after
// the component was added.
TEST_F(VideoPlayerTest, PlayOnAwakeStartsWithTheFirstFrame) {
    const std::string clip = Clip();
    auto* p = GameObject::Create("Auto")->AddComponent<VideoPlayer>();
    Events events(p);
    p->set_url(clip);
    ASSERT_TRUE(StepUntil([&] { return events.started == 1; }));
    EXPECT_TRUE(p->isPlaying());
    // Disabling stops it; enabling plays it again.
    p->set_enabled(false);
    EXPECT_FALSE(p->isPlaying());
    p->set_enabled(true);
    EXPECT_TRUE(p->isPlaying());
}

}  // namespace
