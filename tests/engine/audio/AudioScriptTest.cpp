// Sources from documents and from Lua: the same fields, the same sound.
#include <gtest/gtest.h>

#include <memory>

#include "engine/assets/ObjectDocument.h"
#include "engine/lua/LuaState.h"
#include "support/LuaScripts.h"
#include "tests/engine/audio/AudioTestSupport.h"

using namespace engine;
using namespace audiotest;

namespace {

class AudioScriptTest : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        lua = std::make_unique<LuaState>();
    }
    void TearDown() override {
        lua.reset();
        AudioTest::TearDown();
    }
    void Script(const std::string& code) { luatest::Script(*lua, code); }

    std::unique_ptr<LuaState> lua;
};

const char* const kSpeaker = R"json({"objects": [{
    "name": "Speaker",
    "components": [
        {"type": "AudioSource", "fields": {"clip": {"asset": "Assets/Sounds/hum.wav"}, "loop": true,
                                           "volume": 0.5, "priority": 10, "spatialBlend": 1}},
        {"type": "AudioSource", "fields": {"clip": "Assets/Sounds/hum.wav", "playOnAwake": false, "pitch": 2}}
    ]}]})json";

// A document's sources get their clip by asset path; the one set to play on
// awake plays as the scene comes up, and scripts read the same fields.
TEST_F(AudioScriptTest, SourcesLoadFromADocument) {
    AudioClip* hum = Constant(0.5f, 1.0);
    DocumentOptions options;
    options.fileName = "Assets/Scenes/speaker.scene";
    options.resolveAsset = [hum](const std::string& path, const std::string&, const std::string&) -> Ref<Asset> {
        return path == "Assets/Sounds/hum.wav" ? Ref<Asset>(hum) : nullptr;
    };
    ASSERT_EQ(ObjectDocument::Load(*ObjectDocument::Parse(kSpeaker, options.fileName), nullptr, nullptr, options).size(),
              1u);
    log().Flush();
    EXPECT_EQ(log().ErrorCount() + log().Count(LogType::Warning), 0) << log().Dump();
    const std::vector<AudioSource*> sources = GameObject::Find("Speaker")->GetComponents<AudioSource>();
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[0]->clip(), hum);
    EXPECT_TRUE(sources[0]->isPlaying());
    EXPECT_FALSE(sources[1]->isPlaying());
    Step();
    EXPECT_FLOAT_EQ(peak(), 0.25f);

    // A copy gets the fields and starts afresh: it plays from the start, on
    // a voice of its own.
    GameObject* copy = GameObject::Instantiate(GameObject::Find("Speaker"));
    const std::vector<AudioSource*> copied = copy->GetComponents<AudioSource>();
    ASSERT_EQ(copied.size(), 2u);
    EXPECT_TRUE(copied[0]->isPlaying());
    EXPECT_EQ(copied[0]->timeSamples(), 0);
    EXPECT_FLOAT_EQ(copied[1]->pitch(), 2.0f);
    EXPECT_EQ(audio().mixer().voiceCount(), 2);
    Object::DestroyImmediate(copy);

    Script(R"lua(
        local a, b = table.unpack(GameObject.Find("Speaker"):GetComponents(AudioSource))
        assert(a.loop and a.volume == 0.5 and a.priority == 10 and a.spatialBlend == 1 and a.playOnAwake)
        assert(a.clip.name == "constant" and b.clip == a.clip and b.pitch == 2 and not b.playOnAwake)
        assert(a.isPlaying and not b.isPlaying)
    )lua");
}

// A script makes a clip, plays it, and sees it end on the frame clock.
TEST_F(AudioScriptTest, LuaPlaysAClip) {
    Script(R"lua(
        local clip = AudioClip.Create("beep", 4800, 1, 48000)        -- 0.1 s
        local data = {}
        for i = 1, 4800 do data[i] = 0.5 end
        assert(clip:SetData(data, 0))
        assert(math.abs(clip.length - 0.1) < 1e-6 and clip.samples == 4800 and clip:GetData(2, 10)[2] == 0.5)
        source = GameObject.Create("Beeper"):AddComponent(AudioSource)
        source.clip = clip
        source.volume = 0.5
        source:Play()
        assert(source.isPlaying and source.time == 0)
        source:PlayOneShot(clip)                                     -- volumeScale defaults to 1
        assert(AudioSettings.outputSampleRate == 48000)
    )lua");
    Step();
    EXPECT_FLOAT_EQ(peak(), 0.5f);
    Script(R"lua(
        assert(source.isPlaying and source.timeSamples == 800, source.timeSamples)
        local left = AudioListener.GetOutputData(4, 0)
        assert(#left == 4 and left[4] == 0.5, tostring(left[4]))
        AudioListener.volume = 0.5
        assert(AudioListener.volume == 0.5 and not AudioListener.pause)
        source.time = 0.05
    )lua");
    Step(3);
    EXPECT_FLOAT_EQ(peak(), 0.25f);  // the clip's last block, over the one-shot, at half volume
    Step(2);
    EXPECT_FLOAT_EQ(peak(), 0.125f);  // the one-shot alone, to its end
    Script(R"lua(
        assert(not source.isPlaying)
        source:PlayDelayed(0.5)
        assert(source.isPlaying)
        source:Stop()
        source:Play(44100)                                           -- a second, in samples at 44.1 kHz
        assert(AudioSettings.dspTime == 6 * 800 / 48000, AudioSettings.dspTime)
        source:Pause()
        assert(not source.isPlaying)
        source:UnPause()
        AudioSource.PlayClipAtPoint(source.clip, Vector3(0, 0, 0))
        assert(GameObject.Find("One shot audio") ~= nil)
    )lua");
}

}  // namespace
