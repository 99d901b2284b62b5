// Playing clips through sources on the frame clock, read back from the
// runtime's silent sink.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/audio/AudioSettings.h"
#include "engine/time/Time.h"
#include "tests/engine/audio/AudioTestSupport.h"

using namespace engine;
using namespace audiotest;

namespace {

class AudioSourceTest : public AudioTest {};

// A clip of any rate and layout plays for its length of game time: playing
// one frame before that, stopped after, with sound in the last block.
TEST_F(AudioSourceTest, ClipPlaysForItsLengthThenStops) {
    struct Case {
        int frequency;
        int channels;
        double seconds;
    };
    for (const Case c : {Case{48000, 1, 0.5}, Case{22050, 1, 0.5}, Case{44100, 2, 0.25}, Case{8000, 6, 0.2}}) {
        SCOPED_TRACE(std::to_string(c.frequency) + " Hz, " + std::to_string(c.channels) + " channels");
        AudioClip* clip = MakeClip("c", static_cast<int>(std::lround(c.seconds * c.frequency)), c.channels, c.frequency,
                                   [](int, int) { return 0.5f; });
        AudioSource* s = Source(clip);
        s->Play();
        const int frames = static_cast<int>(std::lround(c.seconds * 60));
        Step(frames - 1);
        EXPECT_TRUE(s->isPlaying());
        EXPECT_NEAR(s->time(), (frames - 1) / 60.0, 1e-4);
        Step();
        EXPECT_FLOAT_EQ(peak(), 0.5f);  // the last block still sounds, to its end
        EXPECT_FLOAT_EQ(Left(kBlock - 1), 0.5f);
        EXPECT_FALSE(s->isPlaying());
        EXPECT_EQ(s->time(), 0.0f);
        EXPECT_EQ(audio().mixer().voiceCount(), 0);
        Step();
        EXPECT_EQ(peak(), 0.0f);
    }
}

// A clip that ends inside a block sounds up to its end and no further.
TEST_F(AudioSourceTest, ClipEndingInsideABlockStopsAtItsLastFrame) {
    AudioSource* s = Source(Constant(0.5f, 1100.0 / 48000));  // one block and 300 frames
    s->Play();
    Step(2);
    EXPECT_FALSE(s->isPlaying());
    EXPECT_FLOAT_EQ(Left(299), 0.5f);
    EXPECT_EQ(Left(300), 0.0f);
}

TEST_F(AudioSourceTest, LoopKeepsPlayingAndTimeWraps) {
    AudioSource* s = Source(Constant(0.5f, 0.25));
    s->set_loop(true);
    s->Play();
    Step(20);  // 1/3 s: a third of the way into the second round
    EXPECT_TRUE(s->isPlaying());
    EXPECT_NEAR(s->time(), 1.0 / 3 - 0.25, 1e-4);
    EXPECT_EQ(s->timeSamples(), 4000);
    EXPECT_FLOAT_EQ(sink().lastPeak(), 0.5f);
    // Turning the loop off lets the round in progress finish.
    s->set_loop(false);
    Step(9);
    EXPECT_TRUE(s->isPlaying());
    Step(1);
    EXPECT_FALSE(s->isPlaying());
}

// One-shots sound over the clip and each other (their samples add up), end
// by themselves and keep the source playing while they sound.
TEST_F(AudioSourceTest, OneShotsOverlapTheClipAndEnd) {
    AudioSource* s = Source(Constant(0.5f, 1.0));
    AudioClip* shot = Constant(0.25f, 0.1);
    s->Play();
    s->PlayOneShot(shot);
    s->PlayOneShot(shot, 0.5f);
    Step();
    EXPECT_FLOAT_EQ(peak(), 0.5f + 0.25f + 0.125f);
    EXPECT_EQ(audio().mixer().voiceCount(), 3);
    Step(6);
    EXPECT_FLOAT_EQ(peak(), 0.5f);
    EXPECT_EQ(audio().mixer().voiceCount(), 1);

    // Alone, a one-shot is what plays; Stop ends it with the clip.
    s->Stop();
    s->PlayOneShot(shot);
    EXPECT_TRUE(s->isPlaying());
    s->Play();
    s->PlayOneShot(shot);
    s->Stop();
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(audio().mixer().voiceCount(), 0);
    Step();
    EXPECT_EQ(peak(), 0.0f);
}

// Each way to start later waits, silent, then starts at its frame of the block.
TEST_F(AudioSourceTest, DelayedStartsBeginAtTheirTime) {
    struct Case {
        const char* name;
        void (*start)(AudioSource&);
        int firstSounding;  // frame of the 8th block where the sound begins
    };
    const Case cases[] = {
        {"PlayDelayed", [](AudioSource& s) { s.PlayDelayed(7.5f / 60); }, 400},
        {"Play(delay)", [](AudioSource& s) { s.Play(std::uint64_t{7 * 735}); }, 0},  // 735 samples at 44.1 kHz a frame
        {"PlayScheduled", [](AudioSource& s) { s.PlayScheduled(AudioSettings::dspTime() + 7.5 / 60); }, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioSource* s = Source(Constant(0.5f, 1.0), c.name);
        c.start(*s);
        Step(7);
        EXPECT_TRUE(s->isPlaying());
        EXPECT_EQ(peak(), 0.0f);
        EXPECT_EQ(s->timeSamples(), 0);
        Step();
        if (c.firstSounding > 0) {
            EXPECT_EQ(Left(c.firstSounding - 1), 0.0f);
        }
        EXPECT_FLOAT_EQ(Left(c.firstSounding), 0.5f);
        EXPECT_FLOAT_EQ(Left(kBlock - 1), 0.5f);
        s->Stop();
    }
}

TEST_F(AudioSourceTest, PitchScalesHowLongTheClipPlays) {
    struct Case {
        float pitch;
        int frames;  // frames of 1/60 s a one-second clip plays
    };
    for (const Case c : {Case{2.0f, 30}, Case{0.5f, 120}, Case{3.0f, 20}}) {
        SCOPED_TRACE(c.pitch);
        AudioSource* s = Source(Constant(0.5f, 1.0));
        s->set_pitch(c.pitch);
        s->Play();
        Step(c.frames - 1);
        EXPECT_TRUE(s->isPlaying());
        Step();
        EXPECT_FALSE(s->isPlaying());
    }
}

// Changing the pitch of a playing clip changes how fast it goes from then on.
TEST_F(AudioSourceTest, PitchChangeAppliesToTheClipPlaying) {
    AudioSource* s = Source(Constant(0.5f, 1.0));
    s->Play();
    Step(30);
    s->set_pitch(2.0f);
    Step(14);
    EXPECT_TRUE(s->isPlaying());
    Step();
    EXPECT_FALSE(s->isPlaying());
}

// What scales or silences the mix, read from the sink: a looping constant
// clip of 0.8 gives 0.8 times the gain on both sides of every frame.
TEST_F(AudioSourceTest, VolumeMuteAndListenerScaleTheMix) {
    struct Case {
        const char* name;
        float volume;
        bool mute;
        float listenerVolume;
        bool listenerPause;
        float gain;
    };
    const Case cases[] = {
        {"full", 1.0f, false, 1.0f, false, 1.0f},       {"half volume", 0.5f, false, 1.0f, false, 0.5f},
        {"muted", 1.0f, true, 1.0f, false, 0.0f},       {"listener volume", 1.0f, false, 0.25f, false, 0.25f},
        {"both volumes", 0.5f, false, 0.5f, false, 0.25f}, {"listener paused", 1.0f, false, 1.0f, true, 0.0f},
        {"volume above 1 is 1", 4.0f, false, 7.0f, false, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioSource* s = Source(Constant(0.8f, 0.5));
        s->set_loop(true);
        s->Play();
        Step();
        // Set while playing: the next block has them.
        s->set_volume(c.volume);
        s->set_mute(c.mute);
        AudioListener::set_volume(c.listenerVolume);
        AudioListener::set_pause(c.listenerPause);
        const int before = s->timeSamples();
        Step();
        EXPECT_FLOAT_EQ(peak(), 0.8f * c.gain);
        EXPECT_FLOAT_EQ(Left(0), 0.8f * c.gain);
        EXPECT_FLOAT_EQ(Right(kBlock - 1), 0.8f * c.gain);
        // A paused listener holds the clip where it is; a muted one goes on.
        EXPECT_EQ(s->timeSamples(), c.listenerPause ? before : before + kBlock);
        EXPECT_TRUE(s->isPlaying());
        AudioListener::set_volume(1);
        AudioListener::set_pause(false);
        Object::DestroyImmediate(s->gameObject());
    }
}

// Game time drives the sources: scale 0 holds them silent, half speed plays
// half as far, and scale 1 goes on from where they were.
TEST_F(AudioSourceTest, TimeScaleMovesTheSources) {
    AudioSource* s = Source(Constant(0.5f, 1.0));
    s->Play();
    Step(10);
    Time::set_timeScale(0);
    Step(30);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_EQ(s->timeSamples(), 10 * kBlock);
    EXPECT_EQ(peak(), 0.0f);
    EXPECT_EQ(sink().framesMixed(), 40 * kBlock);  // output goes on in real time
    Time::set_timeScale(0.5f);
    Step(20);
    EXPECT_EQ(s->timeSamples(), 20 * kBlock);
    EXPECT_FLOAT_EQ(peak(), 0.5f);
    Time::set_timeScale(1);
    Step(39);
    EXPECT_TRUE(s->isPlaying());
    Step();
    EXPECT_FALSE(s->isPlaying());
}

// Pause holds the clip and its one-shots where they are; UnPause goes on.
TEST_F(AudioSourceTest, PauseHoldsAndUnPauseResumes) {
    AudioSource* s = Source(Constant(0.5f, 1.0));
    s->Play();
    s->PlayOneShot(Constant(0.25f, 1.0));
    Step(6);
    s->Pause();
    Step(6);
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(peak(), 0.0f);
    EXPECT_NEAR(s->time(), 0.1, 1e-5);
    s->UnPause();
    Step();
    EXPECT_TRUE(s->isPlaying());
    EXPECT_FLOAT_EQ(peak(), 0.75f);
    EXPECT_NEAR(s->time(), 7 / 60.0, 1e-5);
}

// Seeking: `time` and `timeSamples` move a playing clip, and set while
// stopped they are where the next Play starts. The clip is a ramp, so the
// samples tell where it plays.
TEST_F(AudioSourceTest, SeekingMovesWhereTheClipPlays) {
    constexpr int kFrames = 48000;
    AudioClip* ramp = MakeClip("ramp", kFrames, 1, 48000, [](int i, int) { return static_cast<float>(i) / kFrames; });
    AudioSource* s = Source(ramp);
    s->set_time(0.25f);
    EXPECT_FLOAT_EQ(s->time(), 0.25f);
    s->Play();
    Step();
    EXPECT_FLOAT_EQ(Left(0), 0.25f);
    EXPECT_EQ(s->timeSamples(), 12000 + kBlock);

    s->set_timeSamples(36000);
    Step();
    EXPECT_FLOAT_EQ(Left(0), 0.75f);
    s->set_time(0.5f);
    EXPECT_EQ(s->timeSamples(), 24000);

    // Outside the clip: refused with a warning, the place kept.
    for (const float bad : {-1.0f, 1.5f, NAN}) s->set_time(bad);
    s->set_timeSamples(kFrames);
    log().Flush();
    EXPECT_EQ(log().CountContaining("cannot seek"), 4) << log().Dump();
    EXPECT_EQ(s->timeSamples(), 24000);

    // Stop forgets the place; a seek made while stopped is used once.
    s->Stop();
    EXPECT_EQ(s->time(), 0.0f);
    s->set_time(0.5f);
    s->Play();
    Step();
    EXPECT_FLOAT_EQ(Left(0), 0.5f);
    s->Play();
    Step();
    EXPECT_FLOAT_EQ(Left(0), 0.0f);
}

// A source going away ends its voices at once; nothing in the mixer points
// back at it, so later frames do not touch it.
TEST_F(AudioSourceTest, DisabledOrDestroyedSourceEndsItsVoices) {
    struct Case {
        const char* name;
        void (*end)(AudioSource*);
        bool stepFirst;  // Destroy takes effect at the frame's end
    };
    const Case cases[] = {
        {"disabled", [](AudioSource* s) { s->set_enabled(false); }, false},
        {"object deactivated", [](AudioSource* s) { s->gameObject()->SetActive(false); }, false},
        {"destroyed", [](AudioSource* s) { Object::Destroy(s); }, true},
        {"object destroyed", [](AudioSource* s) { Object::Destroy(s->gameObject()); }, true},
        {"destroyed at once", [](AudioSource* s) { Object::DestroyImmediate(s->gameObject()); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioSource* s = Source(Constant(0.5f, 1.0), c.name);
        s->set_loop(true);
        s->Play();
        s->PlayOneShot(Constant(0.25f, 1.0));
        Step();
        c.end(s);
        if (c.stepFirst) Step();
        EXPECT_EQ(audio().mixer().voiceCount(), 0);
        Step(3);
        EXPECT_EQ(peak(), 0.0f);
    }
}

// playOnAwake plays the clip each time the source is enabled; a disabled
// source refuses to play with a warning.
TEST_F(AudioSourceTest, PlayOnAwakeAndDisabledSources) {
    auto* go = GameObject::Create("Holder");
    go->SetActive(false);
    auto* s = go->AddComponent<AudioSource>();
    s->set_clip(Constant(0.5f, 1.0));
    s->Play();
    s->PlayOneShot(s->clip());
    log().Flush();
    EXPECT_EQ(log().CountContaining("can not play a disabled audio source"), 2) << log().Dump();
    EXPECT_FALSE(s->isPlaying());

    go->SetActive(true);
    EXPECT_TRUE(s->isPlaying());
    s->set_enabled(false);
    EXPECT_FALSE(s->isPlaying());
    s->set_playOnAwake(false);
    s->set_enabled(true);
    EXPECT_FALSE(s->isPlaying());
}

// Another clip stops the one playing; the clip asset going away ends its
// voices at the next mix, without reading its freed samples.
TEST_F(AudioSourceTest, ClipReplacedOrDestroyedWhilePlaying) {
    AudioSource* s = Source(Constant(0.5f, 1.0));
    s->Play();
    s->set_clip(Constant(0.25f, 1.0));
    EXPECT_FALSE(s->isPlaying());
    s->Play();
    AudioClip* shot = Constant(0.125f, 1.0);
    s->PlayOneShot(shot);
    Step();
    EXPECT_FLOAT_EQ(peak(), 0.375f);
    Object::Destroy(s->clip());
    Object::Destroy(shot);
    Step();
    EXPECT_EQ(peak(), 0.0f);
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(audio().mixer().voiceCount(), 0);
}

TEST_F(AudioSourceTest, PlayClipAtPointPlaysOnATemporaryObject) {
    AudioSource::PlayClipAtPoint(Constant(0.5f, 0.25), Vector3(1, 2, 3), 0.5f);
    GameObject* go = GameObject::Find("One shot audio");
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->transform()->position(), Vector3(1, 2, 3));
    Step();
    EXPECT_FLOAT_EQ(peak(), 0.25f);
    Step(16);
    EXPECT_EQ(GameObject::Find("One shot audio"), nullptr);
    EXPECT_EQ(audio().mixer().voiceCount(), 0);
}

// Sound plays with no listener or with several; each case is told once.
TEST_F(AudioSourceTest, ListenerCountIsWarnedAboutOnce) {
    AudioSource* s = Source(Constant(0.5f, 1.0));
    listener()->set_enabled(false);
    s->Play();
    Step(3);
    EXPECT_FLOAT_EQ(peak(), 0.5f);
    listener()->set_enabled(true);
    GameObject::Create("Second ears")->AddComponent<AudioListener>();
    Step(3);
    log().Flush();
    EXPECT_EQ(log().CountContaining("no audio listeners"), 1) << log().Dump();
    EXPECT_EQ(log().CountContaining("2 audio listeners"), 1) << log().Dump();
    EXPECT_EQ(log().ErrorCount(), 0);
}

TEST_F(AudioSourceTest, SettingsStayInRange) {
    AudioSource* s = Source(nullptr);
    s->set_volume(-1);
    EXPECT_EQ(s->volume(), 0.0f);
    s->set_volume(NAN);
    EXPECT_EQ(s->volume(), 0.0f);
    s->set_pitch(-2);
    EXPECT_EQ(s->pitch(), 0.0f);
    s->set_pitch(9);
    EXPECT_EQ(s->pitch(), 3.0f);
    s->set_spatialBlend(2);
    EXPECT_EQ(s->spatialBlend(), 1.0f);
    s->set_priority(999);
    EXPECT_EQ(s->priority(), 256);
    // No clip: nothing plays, nothing breaks.
    s->Play();
    s->set_time(1);
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(s->time(), 0.0f);
}

}  // namespace
