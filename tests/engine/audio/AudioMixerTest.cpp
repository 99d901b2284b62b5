// The mixer itself: rate conversion, channel layouts, block lengths from the
// frame clock, and the voice limit.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "engine/audio/AudioMixer.h"
#include "tests/engine/audio/AudioTestSupport.h"

using namespace engine;
using namespace audiotest;

namespace {

class AudioMixerTest : public AudioTest {};

// A 441 Hz sine stored at other rates comes out as the same sine at 48 kHz,
// on both sides, within what linear interpolation leaves.
TEST_F(AudioMixerTest, ResamplesClipsToTheOutputRate) {
    constexpr double kTone = 441;
    for (const int rate : {22050, 44100, 48000, 96000}) {
        SCOPED_TRACE(rate);
        AudioClip* sine = MakeClip("sine", rate, 1, rate, [rate](int i, int) {
            return static_cast<float>(std::sin(2 * std::numbers::pi * kTone * i / rate));
        });
        AudioSource* s = Source(sine);
        s->Play();
        Step(3);
        const int start = 2 * kBlock;  // output frames before the last block
        double worst = 0;
        for (int i = 0; i < kBlock; ++i) {
            const double expected = std::sin(2 * std::numbers::pi * kTone * (start + i) / 48000.0);
            worst = std::max(worst, std::fabs(Left(i) - expected));
            EXPECT_EQ(Left(i), Right(i));
        }
        EXPECT_LT(worst, 0.01);
        s->Stop();
    }
}

// Stereo keeps its sides; more channels play their first two.
TEST_F(AudioMixerTest, ChannelLayouts) {
    struct Case {
        int channels;
        float left, right;
    };
    for (const Case c : {Case{1, 0.1f, 0.1f}, Case{2, 0.1f, 0.2f}, Case{4, 0.1f, 0.2f}}) {
        SCOPED_TRACE(c.channels);
        AudioSource* s = Source(
            MakeClip("layout", 4800, c.channels, 48000, [](int, int ch) { return 0.1f * static_cast<float>(ch + 1); }));
        s->Play();
        Step();
        EXPECT_FLOAT_EQ(Left(10), c.left);
        EXPECT_FLOAT_EQ(Right(10), c.right);
        s->Stop();
    }
}

// Blocks follow the frame clock: their lengths add up to the output time
// whatever the frame deltas, with no frame lost to rounding.
TEST_F(AudioMixerTest, BlocksAddUpToTheFrameTime) {
    const std::int64_t before = sink().framesMixed();
    rt().StepFrames(60);
    EXPECT_EQ(sink().framesMixed() - before, 48000);
    for (int i = 0; i < 7; ++i) rt().StepFrame(1.0 / 7);  // 6857.14... frames each
    EXPECT_EQ(sink().framesMixed() - before, 96000);
    // A stall is not made up for: a block covers at most Time.maximumDeltaTime.
    rt().StepFrame(5.0);
    EXPECT_EQ(sink().framesMixed() - before, 96000 + 16000);
}

// Past the voice limit a new voice takes the place of a less (or as)
// important one, or is dropped when every one matters more.
TEST_F(AudioMixerTest, VoiceLimitGoesByPriority) {
    AudioMixer mixer;
    Ref<AudioClip> clip = Constant(0.5f, 1.0);
    VoiceSettings low;
    low.priority = 200;
    std::vector<VoiceId> ids;
    for (int i = 0; i < AudioMixer::kMaxVoices; ++i) ids.push_back(mixer.Play(clip, low));
    EXPECT_EQ(mixer.voiceCount(), AudioMixer::kMaxVoices);

    VoiceSettings high;
    high.priority = 10;
    const VoiceId important = mixer.Play(clip, high);
    EXPECT_TRUE(mixer.IsAlive(important));
    EXPECT_EQ(mixer.voiceCount(), AudioMixer::kMaxVoices);
    EXPECT_FALSE(mixer.IsAlive(ids.back()));  // the most recent of the least important gave way

    VoiceSettings lowest;
    lowest.priority = 256;
    EXPECT_FALSE(mixer.Play(clip, lowest));
    EXPECT_TRUE(mixer.IsAlive(important));
    // An id of an ended voice stays dead after its slot is used again.
    mixer.StopAll();
    const VoiceId again = mixer.Play(clip, low);
    EXPECT_TRUE(mixer.IsAlive(again));
    EXPECT_FALSE(mixer.IsAlive(important));
    EXPECT_FALSE(mixer.IsAlive(ids.front()));
}

// A block with no output frames still moves the voices on by its game time.
TEST_F(AudioMixerTest, GameTimeMovesVoicesWithoutOutput) {
    AudioMixer mixer;
    const VoiceId id = mixer.Play(Constant(0.5f, 1.0), VoiceSettings{});
    mixer.Mix({}, 0.25, 1.0f);
    EXPECT_DOUBLE_EQ(mixer.Position(id), 12000);
    std::vector<float> out(2 * 100);
    mixer.Mix(out, 1.0, 1.0f);
    EXPECT_FALSE(mixer.IsAlive(id));
    // It reached the end after 3/4 of the block.
    EXPECT_FLOAT_EQ(out[2 * 74], 0.5f);
    EXPECT_EQ(out[2 * 75], 0.0f);
}

}  // namespace
