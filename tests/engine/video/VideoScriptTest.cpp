// The video player from Lua: fields, events with their arguments, the
// facts of the clip, and an error reaching a script's handler.
#include <gtest/gtest.h>

#include <memory>

#include "engine/lua/LuaState.h"
#include "support/LuaScripts.h"
#include "tests/engine/video/VideoTestSupport.h"

using namespace engine;
using namespace videotest;

namespace {

// Runs Lua snippets against a video player and checks what they leave in global variables. The
// scripts create the player and attach handlers that write strings into globals; the C++ side
// steps frames until such a global is filled, then compares its text.
class VideoScriptTest : public VideoTest {
protected:
    void SetUp() override {
        VideoTest::SetUp();
        lua = std::make_unique<LuaState>();
    }
    void TearDown() override {
        // Handlers added by the scripts live in this state, so it goes while the runtime is still
        // up, the reverse of SetUp.
        lua.reset();
        VideoTest::TearDown();
    }
    void Script(const std::string& code) { luatest::Script(*lua, code); }
    std::string Global(const char* name) { return lua->GetGlobal(name).AsString().value_or("<none>"); }

    std::unique_ptr<LuaState> lua;
};

TEST_F(VideoScriptTest, ScriptsPlayAClipAndHearItsEvents) {
    Clip("more_game/ad.mp4");
    Script(R"lua(
        local go = GameObject.Create("Video")
        vp = go:AddComponent(VideoPlayer)
        vp.playOnAwake = false
        vp.pathBase = VideoPathBase.PersistentDataPath
        vp.url = "more_game/ad.mp4"
        vp.renderMode = VideoRenderMode.APIOnly
        vp.isLooping = false
        vp.skipOnDrop = false
        facts, ended, started = "", "", ""
        vp.prepareCompleted:Add(function(p)
            facts = string.format("%d %d %d %dx%d", p.durationMs, p.frameCount, math.floor(p.frameRate),
                                  p.width, p.height)
        end)
        vp.started:Add(function(p) started = tostring(p == vp) end)
        vp.loopPointReached:Add(function(p) ended = string.format("%d %s", p.frame, tostring(p.isPlaying)) end)
        vp:Play()
    )lua");
    // The end comes after preparing and starting, so this one wait covers all three handlers.
    ASSERT_TRUE(StepUntil([&] { return Global("ended") != ""; })) << log().Dump();
    // 12 frames at 10 per second last 1.2 s, hence 1200 ms.
    EXPECT_EQ(Global("facts"), "1200 12 10 64x48");
    EXPECT_EQ(Global("started"), "true");
    // Frames count from 0, so the last of 12 is 11; the player has already stopped when the
    // handler runs.
    EXPECT_EQ(Global("ended"), "11 false");
    Script(R"lua(
        assert(vp.isPrepared and vp.texture ~= nil and vp.texture.width == 64)
        vp:SetDirectAudioMute(0, true)
        assert(vp:GetDirectAudioMute(0))
        assert(vp.audioTrackCount == 0)  -- the clip has no sound
    )lua");
}

TEST_F(VideoScriptTest, ErrorsReachScriptHandlers) {
    // Only `message` is global, since C++ reads it back; Prepare alone is enough to raise the
    // error.
    Script(R"lua(
        local vp = GameObject.Create("Video"):AddComponent(VideoPlayer)
        message = ""
        vp.errorReceived:Add(function(p, m) message = m end)
        vp.url = "/no/such/folder/clip.mp4"
        vp:Prepare()
    )lua");
    ASSERT_TRUE(StepUntil([&] { return Global("message") != ""; }));
    EXPECT_NE(Global("message").find("clip.mp4"), std::string::npos) << Global("message");
}

}  // namespace
