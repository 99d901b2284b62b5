/*
 * Checks the application's root component and the native messages that arrive through it. The
 * first root claims the single instance, takes a fixed object name and sets up sound and frame
 * rate; a second one is refused and destroyed. Messages sent to the root by name, strings handed
 * straight to KQUtils and calls from Lua go through the same three-field format,
 * "number#$#text#$#code". The code decides whether a message raises an event or goes to the
 * pending action callback. Mute and the audio volume are shared static state, so the order of the
 * calls matters.
 */
#include <gtest/gtest.h>

#include "app/KQApplication.h"
#include "engine/app/Application.h"
#include "engine/audio/AudioListener.h"
#include "engine/core/GameObject.h"
#include "engine/core/Variant.h"
#include "engine/lua/LuaState.h"
#include "native/KQSound2D.h"
#include "native/KQUtils.h"
#include "support/RuntimeTest.h"

using namespace engine;

namespace {

class KQApplicationTest : public RuntimeTest {};

TEST_F(KQApplicationTest, ASecondRootIsRenamedRefusedAndDestroyed) {
    GameObject* first = GameObject::Create("First");
    KQApplication* root = first->AddComponent<KQApplication>();
    EXPECT_EQ(KQApplication::AppInstance(), root);
    EXPECT_EQ(first->name(), "_VKLibraryVelor_");
    EXPECT_NE(first->GetComponent<KQSound2D>(), nullptr);
    EXPECT_EQ(Application::targetFrameRate(), 60);

    // Differs from the 60 the first root set, so a refused root that set the rate again would be
    // noticed.
    Application::set_targetFrameRate(30);
    GameObject* second = GameObject::Create("Second");
    // The handle turns null once the object is destroyed; the raw pointer must not be used after
    // the Step below.
    Handle<GameObject> secondHandle(second);
    second->AddComponent<KQApplication>();
    EXPECT_EQ(second->name(), "_VKLibraryVelor_") << "renamed even when refused";
    EXPECT_TRUE(log().Contains(LogType::Error,
                               "VKLibrary: There can be only one instance for KQApplication. This gameObject would be destroyed"));
    EXPECT_EQ(second->GetComponent<KQSound2D>(), nullptr);
    EXPECT_EQ(Application::targetFrameRate(), 30) << "the refused root sets nothing";
    // Destruction takes effect with the frame, which is why the refused object could still be
    // examined above.
    Step();
    EXPECT_TRUE(secondHandle.IsNull());
    EXPECT_EQ(KQApplication::AppInstance(), root);
    EXPECT_EQ(GameObject::FindObjectsOfType<KQApplication>().size(), 1u);
}

TEST_F(KQApplicationTest, MessagesReachTheEventsAndTheBridge) {
    KQApplication* root = GameObject::Create("Root")->AddComponent<KQApplication>();
    int background = 0, foreground = 0;
    std::vector<KQApplication::MoreGameEvent> moreGames;
    root->onApplicationDidEnterBackground.Add([&] { ++background; });
    root->onApplicationWillEnterForeground.Add([&] { ++foreground; });
    root->onMoreGameEventCallback.Add([&](KQApplication::MoreGameEvent e) { moreGames.push_back(e); });

    // As the native layer addresses them: by message name on the root.
    root->SendMessage("ApplicationDidEnterBackground");
    root->SendMessage("ApplicationWillEnterForeground");
    // Splits into "0", an empty text and 68, which arrives as Show. The next message has an empty
    // first field and the code 70, and still arrives as Selected, so an empty number does not
    // reject a message.
    root->SendMessage("Native_Callback", Variant(std::string("0#$##$#68")));
    root->SendMessage("Native_Callback", Variant(std::string("#$#x#$#70")));
    EXPECT_EQ(background, 1);
    EXPECT_EQ(foreground, 1);
    EXPECT_EQ(moreGames, (std::vector<KQApplication::MoreGameEvent>{KQApplication::MoreGameEvent::Show,
                                                                    KQApplication::MoreGameEvent::Selected}));
}

TEST_F(KQApplicationTest, NativeCallbackParsing) {
    GameObject::Create("Root")->AddComponent<KQApplication>();
    std::vector<std::pair<int, std::string>> pending;
    KQUtils::SetActionCallback([&](int tag, const std::string& value) { pending.emplace_back(tag, value); });
    int started = 0, stopped = 0;
    KQUtils::OnInterstitialStart.Add([&] { ++started; });
    KQUtils::OnInterstitialStop.Add([&] { ++stopped; });

    // Code 119 starts an interstitial: the text becomes its source and the volume drops to 0. Code
    // 120 stops it and brings the volume back to 1 unless Mute is set.
    KQUtils::Native_Callback("0#$#crosspromote#$#119");
    EXPECT_EQ(started, 1);
    EXPECT_EQ(KQUtils::interstitialSource, "crosspromote");
    EXPECT_FLOAT_EQ(AudioListener::volume(), 0.0f);
    KQSound2D::Mute = true;
    KQUtils::Native_Callback("0#$#net#$#120");
    EXPECT_EQ(stopped, 1);
    EXPECT_FLOAT_EQ(AudioListener::volume(), 0.0f) << "muted: the volume stays down";
    // Mute is static, so it is cleared here for the next message and also for later tests.
    KQSound2D::Mute = false;
    KQUtils::Native_Callback("0#$#net#$#120");
    EXPECT_FLOAT_EQ(AudioListener::volume(), 1.0f);

    // Codes the dispatcher does not take go to the pending callback.
    KQUtils::Native_Callback(" 7 #$#a,b#$#143");
    // The tag is the first field and the value the second. Spaces around a number are dropped, so
    // " 7 " gives 7, and this message, whose text and code are both empty, is still delivered as
    // {-3, ""}.
    KQUtils::Native_Callback("-3#$##$#");
    // Not three fields, or numbers that are not: ignored.
    KQUtils::Native_Callback("1#$#2");
    KQUtils::Native_Callback("1#$#2#$#3#$#4");
    KQUtils::Native_Callback("x#$#2#$#3");
    // Too large for a 32-bit int: the message is dropped, not clamped or wrapped.
    KQUtils::Native_Callback("99999999999#$#2#$#3");
    EXPECT_EQ(pending, (std::vector<std::pair<int, std::string>>{{7, "a,b"}, {-3, ""}}));
}

TEST_F(KQApplicationTest, ScriptsReachTheRoot) {
    KQApplication* root = GameObject::Create("Root")->AddComponent<KQApplication>();
    LuaState L;
    // The script raises Close itself and then sends code 68, so the handler, a Lua function added
    // to a C++ event, must collect 1 and then 0, in that order.
    ASSERT_TRUE(L.DoString(R"(
        local app = KQApplication.AppInstance
        seen = {}
        app.onMoreGameEventCallback:Add(function(e) seen[#seen + 1] = e end)
        app:OnMoreGameEvent(KQApplication.MoreGameEvent.Close)
        app:Native_Callback("0#$#x#$#68")
        name = app.gameObject.name
    )"));
    EXPECT_EQ(L.GetGlobal("name").AsString(), "_VKLibraryVelor_");
    // Globals stay in the Lua state between two DoString calls, so seen is still there to be
    // unpacked.
    ASSERT_TRUE(L.DoString("n, a, b = #seen, seen[1], seen[2]"));
    EXPECT_EQ(L.GetGlobal("n").AsInteger(), 2);
    EXPECT_EQ(L.GetGlobal("a").AsInteger(), 1);
    EXPECT_EQ(L.GetGlobal("b").AsInteger(), 0);
    (void)root;
}

}  // namespace
