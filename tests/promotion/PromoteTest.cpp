/*
 * Checks that raw native messages and more-games events become promotion log lines and a count of
 * the ads on screen. A test first sets the channel reply, since it decides whether InitCallback
 * subscribes, then sends messages that pass through the KQUtils events to the PromoteUIManager
 * handlers, which change the static showCount. A separate test creates PromoteManager and checks
 * that its set-up runs once and when it offers more-games entries.
 */
#include <gtest/gtest.h>

#include "app/RuntimeDebug.h"
#include "engine/core/GameObject.h"
#include "native/KQUtils.h"
#include "promotion/PromoteManager.h"
#include "promotion/PromoteUIManager.h"
#include "support/RuntimeTest.h"

using namespace engine;
using MoreGame::PromoteManager;
using MoreGame::PromoteUIManager;

namespace {

class PromoteTest : public RuntimeTest {
protected:
    void SetChannel(const std::string& channel) {
        // The lambda holds its own copy of the channel, because it is called after SetChannel has
        // returned. Other actions get an empty string.
        KQUtils::SetNativeReply([channel](const std::string&, const std::string&, int action,
                                          const std::string&) -> std::optional<std::string> {
            if (action == KQUtils::_ACTION_RETSTR_GET_VESKO_CHANNEL_NAME) return channel;
            return std::string();
        });
    }
};

TEST_F(PromoteTest, GooglePlayCountsTheAdsOnScreen) {
    SetChannel("GOOGLE_PLAY");
    PromoteUIManager::InitCallback();
    KQUtils::Native_Callback("0#$##$#153");  // banner shown
    EXPECT_TRUE(log().Contains(LogType::Log, "PROMOTE: OnBannerShow"));
    EXPECT_TRUE(PromoteUIManager::isBannerShow);
    EXPECT_EQ(PromoteUIManager::showCount, 1);
    KQUtils::Native_Callback("0#$#crosspromote#$#119");  // interstitial started
    EXPECT_TRUE(log().Contains("PROMOTE: OnInterstitialStart"));
    EXPECT_EQ(PromoteUIManager::showCount, 2);
    EXPECT_TRUE(log().Contains("PROMOTE: showing count = 2"));
    KQUtils::InvokeMoreGameEvent(true);
    EXPECT_TRUE(log().Contains("PROMOTE: OnMoreGameShow"));
    EXPECT_EQ(PromoteUIManager::showCount, 3);
    // The three hides undo the three shows, so the count goes from 3 back to 0.
    KQUtils::Native_Callback("0#$##$#154");
    KQUtils::Native_Callback("0#$#x#$#120");
    KQUtils::InvokeMoreGameEvent(false);
    for (const char* line : {"PROMOTE: OnBannerHide", "PROMOTE: OnInterstitialStop", "PROMOTE: OnMoreGameHide"})
        EXPECT_TRUE(log().Contains(line)) << line;
    EXPECT_EQ(PromoteUIManager::showCount, 0);
}

TEST_F(PromoteTest, OtherChannelsSubscribeNothing) {
    SetChannel("HUAWEI");
    PromoteUIManager::InitCallback();
    EXPECT_TRUE(KQUtils::OnBannerShow.empty());
    KQUtils::Native_Callback("0#$##$#153");
    EXPECT_FALSE(log().Contains("PROMOTE:"));
    EXPECT_EQ(PromoteUIManager::showCount, 0);
}

TEST_F(PromoteTest, ASecondInitCallbackSubscribesTwice) {
    // Known and kept: the boot calls it once.
    SetChannel("GOOGLE_PLAY");
    PromoteUIManager::InitCallback();
    PromoteUIManager::InitCallback();
    KQUtils::Native_Callback("0#$##$#153");
    // One message reaches both subscriptions, so the line is logged twice.
    EXPECT_EQ(log().CountContaining("PROMOTE: OnBannerShow"), 2);
}

TEST_F(PromoteTest, DoInitRegistersItsSwitchOnce) {
    EXPECT_FALSE(PromoteManager::isPromoteLogEnabled);
    PromoteManager* pm = PromoteManager::Instance();
    ASSERT_NE(pm, nullptr);
    EXPECT_TRUE(pm->isInited) << "creation runs DoInit";
    // isInited is already set here, so this second call must not add another RuntimeDebug.
    pm->DoInit();
    EXPECT_EQ(GameObject::FindObjectsOfType<RuntimeDebug>().size(), 1u);
    GameObject* go = GameObject::Find("PromoteLogSwitcher");
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->GetComponent<RuntimeDebug>()->CommandPositions.size(), 5u);
    // Nothing fetched yet: no more-games entries.
    EXPECT_FALSE(pm->isMoreGameEnabled());
    pm->isMoreGameEntryDataFetchFinished = true;
    EXPECT_FALSE(pm->isMoreGameEnabled()) << "an empty list";
    // The finished fetch and a list that isn't empty are both needed; one default entry is enough.
    pm->mMoreGameEntryDataList.push_back(std::make_shared<MoreGame::MoreGameEntryData>());
    EXPECT_TRUE(pm->isMoreGameEnabled());
}

}  // namespace
