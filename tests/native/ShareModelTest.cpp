// The share reward over an injected clock, the reward-ready flag, and the
// channel switches of the logo and the get-free button.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/lua/Binder.h"
#include "engine/lua/LuaState.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "native/CommonUIGetFreeUtil.h"
#include "native/KQUtils.h"
#include "native/ShareModel.h"
#include "native/SwitchHuaweiLogo.h"
#include "native/UpdateGetfreeRewardStatu.h"
#include "resources/DynamicAsset.h"
#include "resources/DynamicAssetData.h"
#include "support/LuaScripts.h"
#include "support/RuntimeTest.h"

using namespace engine;
using namespace std::chrono_literals;

namespace {

// Hands an engine object to a script as a global.
void SetObject(engine::LuaState& lua, const char* name, engine::Object* object) {
    // The push leaves the object on the Lua stack and lua_setglobal pops it into the global, so
    // the two calls belong together in this order to leave the stack as it was.
    engine::lua::Push(lua.raw(), object);
    lua_setglobal(lua.raw(), name);
}

// Drives a ShareModel by clicks and focus changes on a clock that moves by hand. `tip` follows the
// latest button only, while `rewards` adds up over every button a test makes.
class ShareModelTest : public RuntimeTest {
protected:
    // The date set here comes back in the tests as the stored "20250307", so changing one means
    // changing the other.
    void SetUp() override {
        RuntimeTest::SetUp();
        // Noon, so that seconds in the background never cross midnight.
        rt().clock().SetUtc(std::chrono::sys_days{std::chrono::year{2025} / 3 / 7} + 12h);
    }
    // Name, tip and listener are all set before the step, because Start runs in it and already
    // decides whether the tip may stay for this game.
    ShareModel* MakeButton(const std::string& game = "paint") {
        GameObject* go = GameObject::CreateWithTransform<RectTransform>("ShareButton");
        go->AddComponent<Button>();
        auto* share = go->AddComponent<ShareModel>();
        share->gameName = game;
        tip = GameObject::Create("Tip");
        share->ShareTipUI = tip;
        // A loop count of -1 never ends, so this tween stops only when something kills it.
        Tween::Scale(tip->transform(), 1.2f, 1).SetLoops(-1);
        share->OnFinishShare.Add([this] { ++rewards; });
        Step();  // Start
        return share;
    }
    // Raises the button's event directly, so layout and pointer input play no part.
    void Click(ShareModel* share) { share->gameObject()->GetComponent<Button>()->onClick().Invoke(); }
    // A stay in the background of `seconds`, right after a click.
    void ShareFor(ShareModel* share, double seconds) {
        // Only Advance moves the clock between the two focus changes, so the stay is exactly
        // `seconds` and the 5.0 boundary can be tested without frame time creeping in.
        Click(share);
        Step();
        rt().runtime().SetFocused(false);
        rt().clock().Advance(seconds);
        rt().runtime().SetFocused(true);
        Step();
    }

    // A handle rather than a pointer, so that a test can still ask IsNull after the tip has been
    // destroyed.
    Handle<GameObject> tip;
    int rewards = 0;
};

// The limit is inclusive: 5.0 counts and 4.9 does not. Each row has its own game name, because the
// share is remembered per game and day, and row b's success would otherwise block row c.
TEST_F(ShareModelTest, AStayOfFiveSecondsInTheBackgroundCountsAndLessDoesNot) {
    const struct {
        const char* game;
        double seconds;
        bool counts;
    } cases[] = {{"a", 4.9, false}, {"b", 5.0, true}, {"c", 60.0, true}};
    for (const auto& c : cases) {
        rewards = 0;
        ShareModel* share = MakeButton(c.game);
        // The log keeps growing over the rows, so each row is compared with the count before it:
        // row b takes it from 0 to 1 and row c from 1 to 2.
        const std::size_t successes = static_cast<std::size_t>(log().CountContaining("VeskoShare - Success."));
        ShareFor(share, c.seconds);
        EXPECT_EQ(rewards, c.counts ? 1 : 0) << c.seconds;
        EXPECT_FALSE(share->m_isClickShare) << c.seconds << ": the in-progress mark is cleared either way";
        // The day is stored under a key made from the game name, such as "b_IsShareFinished" for
        // row b.
        EXPECT_EQ(PlayerPrefs::GetString(std::string(c.game) + "_IsShareFinished"), c.counts ? "20250307" : "")
            << c.seconds;
        Step();
        EXPECT_EQ(tip.IsNull(), c.counts) << c.seconds << ": the tip goes when it counts";
        EXPECT_EQ(static_cast<std::size_t>(log().CountContaining("VeskoShare - Success.")), successes + (c.counts ? 1 : 0))
            << c.seconds;
        // Takes this row's button away so that the next row's focus changes reach only its own.
        Object::Destroy(share->gameObject());
        Step();
    }
}

// Follows the total through the daily limit: 1 after the first share, still 1 after the repeat and
// after a rebuilt button, 2 with another game, 3 on the next day.
TEST_F(ShareModelTest, OneShareADayAndTheTipIsGoneAtTheNextStart) {
    ShareModel* share = MakeButton();
    ShareFor(share, 6);
    ShareFor(share, 6);
    EXPECT_EQ(rewards, 1) << "a second share the same day does not count";

    Object::Destroy(share->gameObject());
    Step();
    // Same default game as before, so the new component finds the day stored by the destroyed one;
    // the limit lives in the prefs and not in the object.
    ShareModel* again = MakeButton();
    Step();
    EXPECT_TRUE(tip.IsNull()) << "shared today: the new tip is removed at start";
    ShareFor(again, 6);
    EXPECT_EQ(rewards, 1) << "and the button does nothing";

    // The "paint" button still exists and sees the same focus changes, but only the "draw" button
    // is clicked, so the total rises by one.
    ShareModel* other = MakeButton("draw");
    ShareFor(other, 6);
    EXPECT_EQ(rewards, 2) << "another game has a share of its own";

    // The next day counts again.
    rt().clock().Advance(24 * 3600);
    Object::Destroy(other->gameObject());
    Step();
    // The clock now stands past noon on 8 March, so the stored 20250307 is no longer today and
    // "draw" can count again.
    ShareFor(MakeButton("draw"), 6);
    EXPECT_EQ(rewards, 3);
}

TEST_F(ShareModelTest, AClickThatDoesNotLeaveTheAppIsForgottenAfterTwoSeconds) {
    ShareModel* share = MakeButton();
    Click(share);
    EXPECT_TRUE(share->m_isClickShare);
    // Just over the two seconds, with the focus kept the whole time.
    rt().StepSeconds(2.1);
    EXPECT_FALSE(share->m_isClickShare);
    rt().runtime().SetFocused(false);
    // Ten seconds would be long enough to count, so the zero below can only come from the cleared
    // mark.
    rt().clock().Advance(10);
    rt().runtime().SetFocused(true);
    EXPECT_EQ(rewards, 0);
    // The two Chinese words mean background and foreground; both are logged although no share was
    // in progress.
    EXPECT_TRUE(log().Contains(LogType::Log, "后台"));
    EXPECT_TRUE(log().Contains(LogType::Log, "前台"));
    EXPECT_TRUE(log().Contains(LogType::Log, "Click share button"));
}

TEST_F(ShareModelTest, RemovingTheTipStopsItsTweens) {
    ShareModel* share = MakeButton();
    // Gives the tip a second tween, this one with an id built from the tip's instance id, beside
    // the endless one from MakeButton that has none.
    Tween::Scale(tip->transform(), 2.0f, 1).SetId(std::to_string(tip->GetInstanceID()) + "playBreathAction");
    ShareFor(share, 5);
    // The count covers all tweens in the runtime. The endless one cannot finish by itself, so zero
    // means that removing the tip stopped it.
    EXPECT_EQ(Tweens::TotalPlayingTweens(), 0);
}

TEST_F(ShareModelTest, ScriptsSetTheGameAndHearTheShare) {
    // Built by hand instead of with MakeButton, whose step would run Start before the script has
    // set the name. No tip is assigned, so the share must also count without one.
    GameObject* go = GameObject::CreateWithTransform<RectTransform>("ShareButton");
    go->AddComponent<Button>();
    auto* share = go->AddComponent<ShareModel>();
    LuaState lua;
    SetObject(lua, "share", share);
    luatest::Script(lua, R"(
        share.gameName = "lua"
        heard = 0
        share.OnFinishShare:Add(function() heard = heard + 1 end)
        assert(ShareModel.REWARD_TIME == 5)
    )");
    Step();
    ShareFor(share, 5);
    // The second argument becomes the error value, so a failure shows the count that was heard.
    luatest::Script(lua, "assert(heard == 1, heard)");
    EXPECT_EQ(PlayerPrefs::GetString("lua_IsShareFinished"), "20250307");
}

// ---- the reward-ready flag -------------------------------------------------

TEST_F(ShareModelTest, TheRewardFlagRisesEveryTwoSeconds) {
    GameObject::Create("Status")->AddComponent<UpdateGetfreeRewardStatu>();
    // The flag is static and outlives any one component, so it is cleared before the timing
    // starts.
    UpdateGetfreeRewardStatu::isGetfreeRewardReady = false;
    // 1.9 s stays below the two seconds and the next 0.2 s crosses them, at 2.1 s in all.
    rt().StepSeconds(1.9);
    EXPECT_FALSE(UpdateGetfreeRewardStatu::isGetfreeRewardReady);
    rt().StepSeconds(0.2);
    EXPECT_TRUE(UpdateGetfreeRewardStatu::isGetfreeRewardReady);
    UpdateGetfreeRewardStatu::isGetfreeRewardReady = false;  // a script used it
    // Running time is 3.9 s after this step and 4.2 s after the next, so the second rise must fall
    // between the two.
    rt().StepSeconds(1.8);
    EXPECT_FALSE(UpdateGetfreeRewardStatu::isGetfreeRewardReady);
    rt().StepSeconds(0.3);
    EXPECT_TRUE(UpdateGetfreeRewardStatu::isGetfreeRewardReady) << "again 2 s after it was cleared";
}

// ---- channel switches -------------------------------------------------------

class ChannelSwitchTest : public RuntimeTest {
protected:
    // Answers only the channel query with `name`; other native calls get an empty reply. The
    // lambda holds its own copy of the name, so it stays valid after this call returns.
    void Channel(const std::string& name) {
        KQUtils::SetNativeReply([name](const std::string& cls, const std::string&, int action,
                                       const std::string&) -> std::optional<std::string> {
            if (cls == KQUtils::kNativeClass && action == KQUtils::_ACTION_RETSTR_GET_VESKO_CHANNEL_NAME) return name;
            return std::string();
        });
    }
    // An inactive parent with the named children, so that a component added
    // to it is created (Awake) when the parent is activated.
    GameObject* Parent(std::initializer_list<const char*> children) {
        GameObject* parent = GameObject::Create("Screen");
        parent->SetActive(false);
        // The extra level makes the named objects grandchildren of the screen, so a search of
        // direct children alone would miss them.
        GameObject* holder = GameObject::Create("Holder");
        holder->transform()->SetParent(parent->transform(), false);
        for (const char* c : children) GameObject::Create(c)->transform()->SetParent(holder->transform(), false);
        return parent;
    }
    // Has to find inactive objects too, since the tests use it to look up the logo that was just
    // hidden.
    static GameObject* Child(GameObject* parent, const char* name) { return KQUtils::FindGameObjectByNameInAllChildren(parent, name); }
};

// The channel must match as a whole and in case: "HUAWEI_GAME" and "huawei" both keep the ordinary
// logo.
TEST_F(ChannelSwitchTest, TheHuaweiChannelShowsItsOwnLogo) {
    const struct {
        const char* channel;
        bool huawei;
    } cases[] = {{"HUAWEI", true}, {"HUAWEI_GAME", false}, {"huawei", false}, {"", false}, {"GOOGLE_PLAY", false}};
    for (const auto& c : cases) {
        Channel(c.channel);
        GameObject* screen = Parent({"logo", "logo_huawei"});
        screen->AddComponent<SwitchHuaweiLogo>();
        // No step follows, so the switch has to be complete when SetActive returns. The channel is
        // therefore set before this.
        screen->SetActive(true);
        EXPECT_EQ(Child(screen, "logo")->activeSelf(), !c.huawei) << c.channel;
        EXPECT_EQ(Child(screen, "logo_huawei")->activeSelf(), c.huawei) << c.channel;
    }
    Channel("HUAWEI");
    GameObject* partial = Parent({"logo_huawei"});
    partial->AddComponent<SwitchHuaweiLogo>();
    partial->SetActive(true);
    EXPECT_TRUE(Child(partial, "logo_huawei")->activeSelf()) << "a missing child is skipped";
}

TEST_F(ChannelSwitchTest, TheAuditChannelHidesTheAd) {
    const struct {
        const char* channel;
        bool hidden;
    } cases[] = {{"AUDIT", true}, {"audit", false}, {"GOOGLE_PLAY", false}};
    for (const auto& c : cases) {
        Channel(c.channel);
        GameObject* ad = GameObject::Create("Ad");
        auto* util = GameObject::Create("GetFree")->AddComponent<CommonUIGetFreeUtil>();
        // Both fields are filled in before the first step, so the component finds them when it
        // starts.
        util->ad = ad;
        util->changedImageName = "free_audit";
        Step();
        EXPECT_EQ(ad->activeSelf(), !c.hidden) << c.channel;
    }
    Channel("AUDIT");
    auto* bare = GameObject::Create("Bare")->AddComponent<CommonUIGetFreeUtil>();
    bare->changedImageName = "x";
    Step();
    EXPECT_EQ(log().ErrorCount(), 0) << "no ad and no DynamicAsset: nothing to do";
}

// In the audit channel the picture's sprite is the one the component names.
TEST_F(ChannelSwitchTest, TheAuditChannelChangesTheDynamicAssetsSprite) {
    const struct {
        const char* channel;
        const char* imageName;
        const char* want;
    } cases[] = {{"AUDIT", "free_audit", "free_audit"}, {"AUDIT", "", "free"}, {"GOOGLE_PLAY", "free_audit", "free"}};
    for (const auto& c : cases) {
        Channel(c.channel);
        auto* data = DataAsset::Create<DynamicAssetData>();
        // Both sprites are in the data, so either name the rows expect can be resolved.
        data->Add("free", Rect(0, 0, 4, 4), "");
        data->Add("free_audit", Rect(4, 0, 4, 4), "");
        GameObject* go = GameObject::Create("GetFree");
        // Kept inactive while the data, the sprite and the name are set, so neither component
        // wakes up half configured.
        go->SetActive(false);
        auto* dyn = go->AddComponent<DynamicAsset>();
        dyn->assetData = data;
        dyn->set_spriteName("free");
        auto* util = go->AddComponent<CommonUIGetFreeUtil>();
        util->changedImageName = c.imageName;
        go->SetActive(true);
        Step();
        EXPECT_EQ(dyn->spriteName(), c.want) << c.channel << " " << c.imageName;
        Object::Destroy(go);
        Step();
    }
}

}  // namespace
