// The sound manager over the runtime's mixer: effect ids and channel reuse
// on the manual clock, the sweep, music by name and by clip, and the mute
// flags against the preference file.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioModule.h"
#include "engine/core/GameObject.h"
#include "engine/host/TestRuntime.h"
#include "engine/lua/LuaState.h"
#include "engine/log/LogCapture.h"
#include "engine/prefs/PlayerPrefs.h"
#include "native/KQSound2D.h"
#include "native/KQUtils.h"
#include "support/LuaScripts.h"
#include "support/PackageFolder.h"
#include "tests/engine/audio/AudioTestSupport.h"

using namespace engine;

namespace {

// A mono 16-bit PCM WAV file of `seconds` at 48 kHz holding `value`.
std::string Wav(double seconds, float value) {
    const std::uint32_t frames = static_cast<std::uint32_t>(seconds * 48000);
    std::string out;
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    auto put16 = [&](std::uint16_t v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>(v >> 8);
    };
    out += "RIFF";
    put32(36 + frames * 2);
    out += "WAVEfmt ";
    put32(16);
    put16(1);  // PCM
    put16(1);  // mono
    put32(48000);
    put32(48000 * 2);
    put16(2);
    put16(16);
    out += "data";
    put32(frames * 2);
    const auto sample = static_cast<std::int16_t>(value * 32767);
    for (std::uint32_t i = 0; i < frames; ++i) put16(static_cast<std::uint16_t>(sample));
    return out;
}

// A runtime over a package whose built-in resources hold "Audio/music"
// (2 s) and "Audio/beep" (0.05 s), with the manager on the root object.
class KQSound2DTest : public ::testing::Test {
protected:
    void SetUp() override {
        package.Write("Resources/Audio/music.wav", Wav(2.0, 0.25f));
        package.Write("Resources/Audio/beep.wav", Wav(0.05, 0.5f));
        rt = std::make_unique<TestRuntime>(package.root());
        log = std::make_unique<LogCapture>();
    }
    void TearDown() override {
        lua.reset();
        log.reset();
        rt.reset();
    }
    KQSound2D* MakeManager(const std::string& name = "_VKLibraryVelor_") {
        return GameObject::Create(name)->AddComponent<KQSound2D>();
    }
    void Step(int frames = 1) { rt->StepFrames(frames); }
    // A fresh run over the same folders (the preferences stay).
    void Restart() {
        lua.reset();
        log.reset();
        rt->Restart();
        log = std::make_unique<LogCapture>();
    }
    int Sources(KQSound2D* m) { return static_cast<int>(m->gameObject()->GetComponents<AudioSource>().size()); }
    float Peak() { return rt->runtime().module<AudioModule>().silentSink()->lastPeak(); }

    PackageFolder package;
    std::unique_ptr<TestRuntime> rt;
    std::unique_ptr<LogCapture> log;
    std::unique_ptr<LuaState> lua;
};

// Ids grow from 1025 whether a channel is new or reused; a channel is
// reused only once idle and older than 0.1 s, and answers only to its
// newest id.
TEST_F(KQSound2DTest, EffectIdsAndChannelReuseOnTheClock) {
    KQSound2D* m = MakeManager();
    Step();
    AudioClip* beep = audiotest::Constant(0.5f, 0.05);
    EXPECT_EQ(KQSound2D::PlayEffect(beep), 1025);
    EXPECT_EQ(Sources(m), 2);  // music + one effect channel
    // Young channels are never reused, even when they have finished.
    Step(1);
    EXPECT_EQ(KQSound2D::PlayEffect(beep), 1026);
    EXPECT_EQ(Sources(m), 3);
    auto first = KQSound2D::FindEffect(1025);
    ASSERT_NE(first, nullptr);
    AudioSource* firstSource = first->Source.get();
    EXPECT_TRUE(first->IsInPool);

    rt->StepSeconds(0.2);
    EXPECT_FALSE(KQSound2D::IsPlaying(1025));
    EXPECT_EQ(KQSound2D::PlayEffect(beep), 1027);
    EXPECT_EQ(Sources(m), 3) << "an idle, old channel is reused";
    EXPECT_EQ(KQSound2D::FindEffect(1025), nullptr);
    ASSERT_NE(KQSound2D::FindEffect(1027), nullptr);
    EXPECT_EQ(KQSound2D::FindEffect(1027)->Source.get(), firstSource);
    EXPECT_TRUE(KQSound2D::IsPlaying(1027));
    EXPECT_EQ(KQSound2D::FindEffect(1027)->KeyEffectId, 1027);
}

// A burst makes channels beyond the pool; the sweep takes the idle extra
// ones once there are at least three, and never the pool's or a paused one.
TEST_F(KQSound2DTest, SweepTakesIdleChannelsBeyondThePool) {
    KQSound2D* m = MakeManager();
    Step();
    AudioClip* beep = audiotest::Constant(0.5f, 0.05);
    AudioClip* longClip = audiotest::Constant(0.5f, 5.0);
    const int a = KQSound2D::PlayEffect(beep);
    const int b = KQSound2D::PlayEffect(beep);
    const int c = KQSound2D::PlayEffect(beep);
    const int d = KQSound2D::PlayEffect(longClip);
    EXPECT_TRUE(KQSound2D::FindEffect(a)->IsInPool);
    EXPECT_TRUE(KQSound2D::FindEffect(b)->IsInPool);
    EXPECT_FALSE(KQSound2D::FindEffect(c)->IsInPool);
    EXPECT_FALSE(KQSound2D::FindEffect(d)->IsInPool);
    KQSound2D::PauseEffect(d);
    EXPECT_TRUE(KQSound2D::FindEffect(d)->IsPause);
    EXPECT_EQ(Sources(m), 5);

    rt->StepSeconds(1.1);  // the first sweep runs after one second
    EXPECT_EQ(KQSound2D::FindEffect(c), nullptr) << "idle extra channel swept";
    EXPECT_NE(KQSound2D::FindEffect(a), nullptr);
    EXPECT_NE(KQSound2D::FindEffect(b), nullptr);
    EXPECT_NE(KQSound2D::FindEffect(d), nullptr) << "a paused channel is kept";
    EXPECT_EQ(Sources(m), 4);

    // A paused channel is not reused either: the next play takes a pool one.
    const int e = KQSound2D::PlayEffect(beep);
    EXPECT_NE(KQSound2D::FindEffect(e)->Source.get(), KQSound2D::FindEffect(d)->Source.get());

    // Stopping: a pool channel keeps its id until reused; an extra one goes.
    KQSound2D::StopEffect(d);
    EXPECT_EQ(KQSound2D::FindEffect(d), nullptr);
    KQSound2D::StopEffect(e);
    ASSERT_NE(KQSound2D::FindEffect(e), nullptr);
    EXPECT_EQ(KQSound2D::FindEffect(e)->Source->clip(), nullptr);
    KQSound2D::StopEffect(-1);  // the id of a refused play
    Step();
    EXPECT_EQ(Sources(m), 3);

    // With only the pool's two channels the sweep leaves everything.
    rt->StepSeconds(2.0);
    EXPECT_EQ(m->allEffects().size(), 2u);
    EXPECT_EQ(Sources(m), 3);
}

TEST_F(KQSound2DTest, StopAllKeepsThePoolAndDropsTheRest) {
    KQSound2D* m = MakeManager();
    Step();
    AudioClip* clip = audiotest::Constant(0.5f, 5.0);
    for (int i = 0; i < 4; ++i) KQSound2D::PlayEffect(clip, true);
    KQSound2D::PauseEffect(1025);
    KQSound2D::StopAllEffect();
    Step();
    ASSERT_EQ(m->allEffects().size(), 2u);
    for (const auto& [id, info] : m->allEffects()) {
        EXPECT_TRUE(info->IsInPool);
        EXPECT_FALSE(info->IsPause);
        EXPECT_FALSE(info->Source->isPlaying());
    }
    EXPECT_EQ(Sources(m), 3);
    // Ids are never given twice in a run.
    EXPECT_EQ(KQSound2D::PlayEffect(clip), 1029);
}

// Music by name is not restarted by the same name until stopped; a start
// by clip forgets the name, so the name starts again after it.
TEST_F(KQSound2DTest, MusicByNameAndByClip) {
    KQSound2D* m = MakeManager();
    Step();
    AudioSource* music = m->bgAudioSource();
    ASSERT_NE(music, nullptr);
    EXPECT_TRUE(music->loop());

    KQSound2D::PlayBackgroundMusic("music", 0.5f);
    EXPECT_TRUE(log->Contains(LogType::Log, "PlayBackgroundMusic Audio/music"));
    Step(30);
    EXPECT_TRUE(music->isPlaying());
    EXPECT_FLOAT_EQ(music->volume(), 0.5f);
    const float played = music->time();
    EXPECT_GT(played, 0.4f);
    KQSound2D::PlayBackgroundMusic("music");
    EXPECT_FLOAT_EQ(music->time(), played) << "the same name does not restart it";
    EXPECT_FLOAT_EQ(music->volume(), 0.5f);

    KQSound2D::StopBackgroundMusic();
    EXPECT_FALSE(music->isPlaying());
    KQSound2D::PlayBackgroundMusic("music");
    Step();
    EXPECT_TRUE(music->isPlaying());

    // Another clip by the clip form, then the old name: the name plays again.
    AudioClip* other = audiotest::Constant(0.1f, 3.0);
    KQSound2D::PlayBackgroundMusic(other);
    Step();
    EXPECT_EQ(music->clip(), other);
    EXPECT_EQ(KQSound2D::lastPlayingBgMusicName(), "");
    KQSound2D::PlayBackgroundMusic("music");
    EXPECT_NE(music->clip(), other);
    EXPECT_EQ(music->clip()->name(), "music");

    // A missing name changes nothing and says so.
    KQSound2D::PlayBackgroundMusic("nothing");
    EXPECT_TRUE(log->Contains(LogType::Log, "KQSound2D: not found audio clip nothing"));
    EXPECT_EQ(music->clip()->name(), "music");
    EXPECT_EQ(KQSound2D::PlayEffect("nothing"), -1);
    EXPECT_TRUE(log->Contains(LogType::Warning, "KQSound2D: not found audio clip nothing"));

    // A delayed start waits.
    KQSound2D::StopBackgroundMusic();
    KQSound2D::PlayBackgroundMusic("music", 1.0f, 0.5f);
    Step(10);
    EXPECT_LT(music->time(), 0.01f);
    Step(40);
    EXPECT_GT(music->time(), 0.1f);
}

// Each setter writes and saves the preference: a second run reads it back.
TEST_F(KQSound2DTest, MuteFlagsLiveInThePreferenceFile) {
    EXPECT_FALSE(KQSound2D::Mute);
    EXPECT_FALSE(KQSound2D::MuteBackground);
    EXPECT_FALSE(KQSound2D::MuteSoundEffect);
    std::vector<bool> raised;
    KQSound2D::OnMuteCallback.Add([&](bool v) { raised.push_back(v); });
    KQSound2D::Mute = true;
    KQSound2D::Mute = true;  // raised again though unchanged
    KQSound2D::set_MuteBackground(true);
    KQSound2D::MuteSoundEffect = true;
    EXPECT_EQ(raised, (std::vector<bool>{true, true}));
    EXPECT_FLOAT_EQ(AudioListener::volume(), 0.0f);

    const auto file = PlayerPrefs::store().file();
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* key : {"isSound2DMute", "isSound2DMuteBackground", "isSound2DMuteSoundEffect"})
        EXPECT_NE(text.find(key), std::string::npos) << key << " in " << text;

    Restart();
    EXPECT_TRUE(KQSound2D::Mute);
    EXPECT_TRUE(KQSound2D::MuteBackground);
    EXPECT_TRUE(KQSound2D::MuteSoundEffect);
    KQSound2D* m = MakeManager();
    EXPECT_FLOAT_EQ(AudioListener::volume(), 0.0f) << "a muted run starts silent";
    EXPECT_TRUE(m->bgAudioSource()->mute());

    // Mute is read every time; the other two once per run.
    PlayerPrefs::SetInt("isSound2DMute", 0);
    PlayerPrefs::SetInt("isSound2DMuteBackground", 0);
    EXPECT_FALSE(KQSound2D::Mute);
    EXPECT_TRUE(KQSound2D::MuteBackground);
    PlayerPrefs::SetInt("isSound2DMuteBackground", 7);  // anything but 1 is "not muted"
    PlayerPrefs::Save();
    Restart();
    EXPECT_FALSE(KQSound2D::MuteBackground);

    // The music setter mutes the live channel.
    KQSound2D* again = MakeManager();
    KQSound2D::MuteBackground = true;
    EXPECT_TRUE(again->bgAudioSource()->mute());
    KQSound2D::MuteBackground = false;
    EXPECT_FALSE(again->bgAudioSource()->mute());
}

// With effects muted, plays answer -1 and one-shots are dropped; effects
// already playing go on.
TEST_F(KQSound2DTest, MutedEffectsAreRefused) {
    MakeManager();
    Step();
    AudioClip* clip = audiotest::Constant(0.5f, 2.0);
    const int playing = KQSound2D::PlayEffect(clip);
    KQSound2D::MuteSoundEffect = true;
    EXPECT_EQ(KQSound2D::PlayEffect(clip), -1);
    EXPECT_EQ(KQSound2D::PlayEffect("beep"), -1);
    KQSound2D::PlayEffectOneShot("beep");
    EXPECT_EQ(KQSound2D::clipBuffer(), nullptr);
    Step();
    EXPECT_TRUE(KQSound2D::IsPlaying(playing));
    EXPECT_FALSE(log->Contains("not found"));
}

// One-shots play on the music channel: heard normally, silent while the
// music is muted.
TEST_F(KQSound2DTest, OneShotsFollowTheMusicChannel) {
    KQSound2D* m = MakeManager();
    Step();
    KQSound2D::PlayEffectOneShot("beep", 1.0f);
    ASSERT_NE(KQSound2D::clipBuffer(), nullptr);
    EXPECT_EQ(KQSound2D::clipBuffer()->name(), "beep");
    Step();
    EXPECT_GT(Peak(), 0.4f);
    EXPECT_EQ(m->allEffects().size(), 0u) << "no effect channel is used";
    Step(5);
    KQSound2D::MuteBackground = true;
    KQSound2D::PlayEffectOneShot("beep", 1.0f);
    Step();
    EXPECT_EQ(Peak(), 0.0f);
}

// The ad silence holds while an interstitial runs, whatever Mute does; at
// its end the volume comes back unless muted.
TEST_F(KQSound2DTest, AnAdKeepsTheSoundDownUntilItEnds) {
    MakeManager();
    Step();
    KQUtils::Native_Callback("0#$#net#$#119");
    EXPECT_FLOAT_EQ(AudioListener::volume(), 0.0f);
    KQSound2D::Mute = false;
    EXPECT_FLOAT_EQ(AudioListener::volume(), 0.0f) << "unmuting during the ad stays silent";
    KQUtils::Native_Callback("0#$#net#$#120");
    EXPECT_FLOAT_EQ(AudioListener::volume(), 1.0f);

    KQSound2D::Mute = true;
    KQUtils::Native_Callback("0#$#net#$#119");
    KQUtils::Native_Callback("0#$#net#$#120");
    EXPECT_FLOAT_EQ(AudioListener::volume(), 0.0f) << "muted: the end of the ad keeps it down";
    KQSound2D::Mute = false;
    EXPECT_FLOAT_EQ(AudioListener::volume(), 1.0f);
}

// The first manager is the live one; a second stays inert. A destroyed
// manager reads as none, and the next one created takes over.
TEST_F(KQSound2DTest, TheLiveManagerIsAWeakHandle) {
    EXPECT_EQ(KQSound2D::PlayEffect(audiotest::Constant(0.5f, 0.1)), -1);
    EXPECT_FALSE(KQSound2D::IsPlaying(1025));
    EXPECT_EQ(KQSound2D::FindEffect(1025), nullptr);
    KQSound2D::StopAllEffect();
    KQSound2D::PlayBackgroundMusic("music");
    EXPECT_EQ(KQSound2D::lastPlayingBgMusicName(), "") << "nothing remembered without a manager";

    KQSound2D* first = MakeManager("First");
    KQSound2D* second = MakeManager("Second");
    EXPECT_EQ(KQSound2D::Instance(), first);
    EXPECT_EQ(second->bgAudioSource(), nullptr);
    EXPECT_EQ(second->gameObject()->GetComponent<AudioListener>(), nullptr);
    Object::DestroyImmediate(first->gameObject());
    EXPECT_EQ(KQSound2D::Instance(), nullptr);
    EXPECT_EQ(KQSound2D::PlayEffect(audiotest::Constant(0.5f, 0.1)), -1);

    KQSound2D* third = MakeManager("Third");
    EXPECT_EQ(KQSound2D::Instance(), third);
    EXPECT_EQ(KQSound2D::PlayEffect(audiotest::Constant(0.5f, 0.1)), 1025);
}

TEST_F(KQSound2DTest, ListenerMadeAndRemovedByTheManager) {
    KQSound2D* m = MakeManager();
    ASSERT_NE(m->gameObject()->GetComponent<AudioListener>(), nullptr);
    KQSound2D::CreateAudioListener();
    EXPECT_EQ(m->gameObject()->GetComponents<AudioListener>().size(), 1u);
    KQSound2D::RemoveAudioListener();
    Step();
    EXPECT_EQ(m->gameObject()->GetComponent<AudioListener>(), nullptr);
    KQSound2D::CreateAudioListener();
    EXPECT_EQ(m->gameObject()->GetComponents<AudioListener>().size(), 1u);
}

TEST_F(KQSound2DTest, ScriptsReachEveryOperation) {
    MakeManager();
    Step();
    lua = std::make_unique<LuaState>();
    luatest::Script(*lua, R"(
        assert(KQSound2D.audioClipPathPrefix == "Audio/")
        assert(KQSound2D.EFFECT_SOURCE_POOL_SIZE == 2)
        local id = KQSound2D.PlayEffect("beep")
        assert(id == 1025, tostring(id))
        local info = KQSound2D.FindEffect(id)
        assert(info.KeyEffectId == 1025 and info.IsInPool and not info.IsPause)
        assert(KQSound2D.IsPlaying(id))
        KQSound2D.PauseEffect(id)
        assert(KQSound2D.FindEffect(id).IsPause)
        KQSound2D.ResumeEffect(id)
        KQSound2D.StopEffect(id)
        assert(KQSound2D.FindEffect(9999) == nil)
        KQSound2D.PlayBackgroundMusic("music", 0.5)
        KQSound2D.SetBackgroundMusicVolume(0.25)
        KQSound2D.PauseBackgroundMusic()
        KQSound2D.ResumeBackgroundMusic()
        KQSound2D.PlayEffectOneShot("beep")
        seen = nil
        KQSound2D.OnMuteCallback:Add(function(v) seen = v end)
        KQSound2D.Mute = true
        assert(seen == true and KQSound2D.Mute)
        KQSound2D.MuteSoundEffect = true
        assert(KQSound2D.PlayEffect("beep") == -1)
        KQSound2D.MuteSoundEffect = false
        KQSound2D.MuteBackground = false
        local record = KQSound2D.PlayingEffectInfo()
        assert(record.IsPause == false)
    )");
    EXPECT_FLOAT_EQ(KQSound2D::Instance()->bgAudioSource()->volume(), 0.25f);
}

}  // namespace
