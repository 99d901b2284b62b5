// The log window against the demo package's template: opening on errors,
// the feed (newest first), block rotation at 10000 characters, the clear
// and close buttons, the bounded capture lists, and a screenshot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ConsoleLogWindow.h"
#include "app/DevConsolePackage.h"
#include "engine/assets/Resources.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/log/Debug.h"
#include "engine/lua/Binder.h"
#include "engine/lua/LuaState.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "support/LuaScripts.h"
#include "support/ReferenceImage.h"

using namespace engine;

namespace {

class ConsoleLogWindowTest : public devconsole::PackageTest<480, 800> {
protected:
    // Instantiates the window template, which also gives the instance the "(Clone)" suffix that
    // the script test looks up. When the template is missing, the expectation has already failed
    // and the caller gets null, so a test that goes on to use the window should check for it.
    ConsoleLogWindow* Open() {
        auto* original = Resources::Load<GameObject>(ConsoleLogWindow::kWindowResource);
        EXPECT_NE(original, nullptr) << "the window template ships in the package";
        if (original == nullptr) return nullptr;
        GameObject* go = GameObject::Instantiate(original);
        return go->GetComponent<ConsoleLogWindow>();
    }
    // Opens the window and leaves its feed running. The first step comes before the window is
    // shown. SetVisible then activates the panel one frame later and text appears the frame after
    // that, hence the two further steps.
    ConsoleLogWindow* OpenShown() {
        ConsoleLogWindow* w = Open();
        Step();
        w->SetVisible(true);
        Step(2);
        return w;
    }
    // Each block of text is a direct child of the content object, and child 0 is the top one,
    // which holds the newest messages.
    static int Blocks(ConsoleLogWindow* w) { return w->contentGo->transform()->childCount(); }
    static Text* Block(ConsoleLogWindow* w, int i) {
        return w->contentGo->transform()->GetChild(i)->gameObject()->GetComponent<Text>();
    }
};

TEST_F(ConsoleLogWindowTest, FormatsByLevel) {
    // The last case casts a number that is no LogType. It must give the line break alone, without
    // the message or a colour tag. Assert shares white with Log instead of the red of errors.
    const struct {
        LogType type;
        const char* want;
    } cases[] = {
        {LogType::Error, "\n<color=red>m</color>"},      {LogType::Exception, "\n<color=red>m</color>"},
        {LogType::Warning, "\n<color=yellow>m</color>"}, {LogType::Log, "\n<color=white>m</color>"},
        {LogType::Assert, "\n<color=white>m</color>"},   {static_cast<LogType>(9), "\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(ConsoleLogWindow::GetFormatLog(c.type, "m"), c.want) << int(c.type);
}

TEST_F(ConsoleLogWindowTest, TemplateStartsHiddenAndSurvivesSceneLoads) {
    ConsoleLogWindow* w = Open();
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->panelGo.get(), nullptr);
    ASSERT_NE(w->contentGo.get(), nullptr);
    ASSERT_NE(w->clearBtn.get(), nullptr);
    ASSERT_NE(w->closeBtn.get(), nullptr);
    EXPECT_FALSE(w->m_IsVisible);
    EXPECT_FALSE(w->panelGo->activeSelf());
    // Objects in this scene stay when other scenes are replaced, so the scene's name is enough to
    // show that the window outlives a load.
    EXPECT_EQ(w->gameObject()->scene().name(), "DontDestroyOnLoad");
}

TEST_F(ConsoleLogWindowTest, AnErrorOpensTheWindowAndAWarningDoesNot) {
    ConsoleLogWindow* w = Open();
    Step();
    Debug::LogWarning("careful");
    Step(3);
    EXPECT_FALSE(w->m_IsVisible);
    EXPECT_FALSE(w->panelGo->activeSelf());
    EXPECT_EQ(Blocks(w), 0) << "nothing is fed while hidden";
    // Capturing does not depend on visibility: the warning waits in the list until a feed takes
    // it.
    EXPECT_EQ(ConsoleLogWindow::m_logEntries().size(), 1u);

    Debug::LogError("broken");
    // The flag changes inside the LogError call itself, while the panel only follows in the next
    // frame. The steps below check the two stages apart: first the panel becomes active, then the
    // first block is filled.
    EXPECT_TRUE(w->m_IsVisible);
    EXPECT_FALSE(w->panelGo->activeSelf()) << "shown one frame later";
    Step();
    EXPECT_TRUE(w->panelGo->activeSelf());
    Step();
    ASSERT_EQ(Blocks(w), 1);
    const std::string text = Block(w, 0)->text();
    // The warning captured while hidden shows too, below the newer error.
    const auto error = text.find("<color=red><b>broken</b>");
    const auto warning = text.find("<color=yellow><b>careful</b>");
    ASSERT_NE(error, std::string::npos) << text;
    ASSERT_NE(warning, std::string::npos) << text;
    EXPECT_LT(error, warning);
    // rfind with position 0 can only match at the very start, so comparing its result with 0 is a
    // "starts with" check. The same idiom is used throughout these tests.
    EXPECT_EQ(text.rfind("\n<color=red><b>broken</b>\n<size=20>", 0), 0u) << "the newest message is on top";
    // Feeding takes the entries out of both lists. They have to be emptied together, because the
    // level of a message is found by its position.
    EXPECT_TRUE(ConsoleLogWindow::m_logEntries().empty());
    EXPECT_TRUE(ConsoleLogWindow::m_logTypeEntries().empty());
}

TEST_F(ConsoleLogWindowTest, MessagesOfOneFrameAppearTogetherTheLastOnTop) {
    ConsoleLogWindow* w = OpenShown();
    for (int i = 0; i < 10; ++i) Debug::Log("line " + std::to_string(i));
    Step();
    // Top to bottom: the first block is the newest.
    std::string text;
    // The blocks are joined from top to bottom, so the check below holds however many blocks the
    // ten messages fill.
    for (int i = 0; i < Blocks(w); ++i) text += Block(w, i)->text();
    std::size_t previous = 0;
    for (int i = 9; i >= 0; --i) {
        const std::size_t at = text.find("<b>line " + std::to_string(i) + "</b>");
        ASSERT_NE(at, std::string::npos) << i;
        EXPECT_GE(at, previous) << "line " << i << " below the newer ones";
        previous = at;
    }
}

TEST_F(ConsoleLogWindowTest, BlocksRotateAtTenThousandCharactersKeepingThree) {
    ConsoleLogWindow* w = OpenShown();
    // One message with this filler is already longer than a block may be, so a single feed is
    // enough to fill a block.
    const std::string big(ConsoleLogWindow::kBlockCharacters, 'x');
    // One frame per message makes the feed look at the size of the top block anew for each of
    // them.
    auto feed = [&](const std::string& message) {
        Debug::Log(message);
        Step();
    };
    // The limit is checked before a message is added, not after. So A fills block 1, B opens block
    // 2, C still goes into block 2, D opens block 3 and E fills it. F then finds three blocks in
    // use, and the oldest has to make room.
    feed("A" + big);  // the first block passes the limit with this message
    ASSERT_EQ(Blocks(w), 1);
    GameObject* first = w->contentGo->transform()->GetChild(0)->gameObject();
    feed("B");
    ASSERT_EQ(Blocks(w), 2) << "a block over the limit takes no more";
    EXPECT_NE(Block(w, 0)->text().find("<b>B</b>"), std::string::npos);
    feed("C" + big);
    EXPECT_EQ(Blocks(w), 2) << "a block within the limit takes the next message, however long";
    feed("D");
    ASSERT_EQ(Blocks(w), 3);
    feed("E" + big);
    feed("F");
    ASSERT_EQ(Blocks(w), 3) << "at most three blocks";
    // The object itself is compared, not its text: the block is moved to the top and not replaced
    // by a new one.
    EXPECT_EQ(w->contentGo->transform()->GetChild(0)->gameObject(), first) << "the oldest is reused on top";
    const std::string reused = Block(w, 0)->text();
    EXPECT_EQ(reused.rfind("\n<color=white><b>F</b>\n<size=20>", 0), 0u) << reused.substr(0, 80);
    // Searches for a second bold tag after the first one. Each message has one such tag, so
    // finding none means that nothing of A is left in the reused block.
    EXPECT_EQ(reused.find("<b>", reused.find("<b>") + 1), std::string::npos) << "emptied before reuse: F alone";
    EXPECT_EQ(w->currentLogText.get(), Block(w, 0));
}

TEST_F(ConsoleLogWindowTest, ClearEmptiesTheWindowAndCloseHidesIt) {
    ConsoleLogWindow* w = OpenShown();
    Debug::Log("before the clear");
    Step();
    ASSERT_EQ(Blocks(w), 1);
    // The click logs a line of its own. That line outlives the clear and becomes the first message
    // of the new block, which is why a block exists again two frames later although the test logs
    // nothing more.
    w->clearBtn->onClick().Invoke();
    EXPECT_EQ(Blocks(w), 0) << "children are detached at once";
    Step(2);
    ASSERT_EQ(Blocks(w), 1) << "the next message starts a new block";
    const std::string text = Block(w, 0)->text();
    EXPECT_EQ(text.find("before the clear"), std::string::npos);
    EXPECT_EQ(text.rfind("\n<color=white><b>clicked:ClearButton</b>", 0), 0u) << text;

    // Closing acts at once, unlike showing, which takes a frame. The button also empties the
    // blocks, whereas SetVisible(false) leaves them in place, as the next test shows.
    w->closeBtn->onClick().Invoke();
    EXPECT_FALSE(w->m_IsVisible);
    EXPECT_FALSE(w->panelGo->activeSelf());
    EXPECT_EQ(Blocks(w), 0);
    EXPECT_FALSE(w->isFeeding());
    Step();
    // The close's own line waits for the next show.
    ASSERT_EQ(ConsoleLogWindow::m_logEntries().size(), 1u);
    EXPECT_NE(ConsoleLogWindow::m_logEntries()[0].find("clicked:CloseButton"), std::string::npos);
}

TEST_F(ConsoleLogWindowTest, ShowingTwiceStartsOneFeedAndHidingStopsIt) {
    ConsoleLogWindow* w = Open();
    Step();
    w->SetVisible(true);
    w->SetVisible(true);
    Step(2);
    ASSERT_TRUE(w->isFeeding());
    Debug::Log("once");
    Step(2);
    const std::string text = Block(w, 0)->text();
    // Equal first and last positions mean that the message occurs once.
    EXPECT_EQ(text.find("<b>once</b>"), text.rfind("<b>once</b>")) << "fed by one routine";
    w->SetVisible(false);
    EXPECT_FALSE(w->isFeeding());
    Debug::Log("later");
    Step(2);
    // The text stays as it was when the window was hidden, and the later message waits in the
    // capture list instead.
    EXPECT_EQ(Block(w, 0)->text(), text);
    EXPECT_EQ(ConsoleLogWindow::m_logEntries().size(), 1u);
}

TEST_F(ConsoleLogWindowTest, HidingBeforeTheShowingFrameKeepsTheWindowClosed) {
    ConsoleLogWindow* w = Open();
    Step();
    // Showing is still pending when the hide arrives, so the hide has to cancel it. Otherwise the
    // panel would open a frame later although the flag says hidden. Three steps go well past that
    // frame.
    w->SetVisible(true);
    w->SetVisible(false);
    Step(3);
    EXPECT_FALSE(w->panelGo->activeSelf());
    EXPECT_FALSE(w->isFeeding());
}

// While the window stays hidden the capture lists keep only the newest
// messages instead of growing for the whole run.
TEST_F(ConsoleLogWindowTest, CaptureListsKeepTheNewestMessagesWhileHidden) {
    ConsoleLogWindow* w = Open();
    Step();
    const std::size_t cap = ConsoleLogWindow::kMaxCapturedEntries;
    // Logs n0 up to n(cap + 499), which is 500 more than fit. The 500 oldest, n0 to n499, are
    // dropped, so the list must begin with n500.
    for (std::size_t i = 0; i < cap + 500; ++i) Debug::Log("n" + std::to_string(i));
    Step();
    ASSERT_EQ(ConsoleLogWindow::m_logEntries().size(), cap);
    ASSERT_EQ(ConsoleLogWindow::m_logTypeEntries().size(), cap);
    EXPECT_EQ(ConsoleLogWindow::m_logEntries().front().rfind("<b>n500</b>", 0), 0u);
    EXPECT_EQ(ConsoleLogWindow::m_logEntries().back().rfind("<b>n" + std::to_string(cap + 499) + "</b>", 0), 0u);
    // One more message on full lists must drop the oldest entry from both. If only one list were
    // trimmed, every message after that would be paired with the wrong level and so get the wrong
    // colour.
    Debug::LogWarning("w");
    EXPECT_EQ(ConsoleLogWindow::m_logTypeEntries().back(), LogType::Warning) << "levels stay parallel";
    EXPECT_EQ(ConsoleLogWindow::m_logTypeEntries().size(), cap);
    w->SetVisible(true);
    Step(3);
    EXPECT_TRUE(ConsoleLogWindow::m_logEntries().empty());
    EXPECT_NE(Block(w, 0)->text().find("<b>w</b>"), std::string::npos);
}

TEST_F(ConsoleLogWindowTest, ScriptsShowTheWindowAndReadItsLists) {
    ConsoleLogWindow* w = Open();
    Step();
    {
        // The Lua state ends with this block, before the frames are stepped, so the showing that
        // the script asks for has to complete without it. List indexes start at 1 on the script
        // side.
        LuaState lua;
        luatest::Script(lua, R"lua(
            local win = GameObject.Find("ConsoleLogWindow(Clone)"):GetComponent(ConsoleLogWindow)
            assert(ConsoleLogWindow.GetFormatLog(LogType.Warning, "m") == "\n<color=yellow>m</color>")
            assert(win.m_IsVisible == false)
            Debug.Log("from lua")
            local entries = ConsoleLogWindow.m_logEntries
            assert(#entries == 1 and entries[1]:find("from lua", 1, true), tostring(entries[1]))
            assert(ConsoleLogWindow.m_logTypeEntries[1] == LogType.Log)
            assert(win.contentGo ~= nil and win.panelGo ~= nil)
            win:SetVisible(true)
        )lua");
    }
    Step(3);
    EXPECT_TRUE(w->panelGo->activeSelf());
    EXPECT_NE(Block(w, 0)->text().find("from lua"), std::string::npos);
}

class ConsoleLogWindowScreenTest : public devconsole::PackageTest<540, 960> {};

// The open window as the demo package draws it.
TEST_F(ConsoleLogWindowScreenTest, OpenWindowLooksAsAuthored) {
    // The picture is compared at this fixture's screen size, so a change of size needs a new
    // reference image.
    GameObject* go = GameObject::Instantiate(Resources::Load<GameObject>(ConsoleLogWindow::kWindowResource));
    auto* w = go->GetComponent<ConsoleLogWindow>();
    Step();
    // Raised with fixed stack traces: real ones hold addresses that change
    // from run to run.
    auto& raise = Debug::logger().logMessageReceived;
    raise.Invoke("Boot finished", "GameLaunch.Boot ()", LogType::Log);
    raise.Invoke("Low on memory", "KQApplication.OnLowMemory ()", LogType::Warning);
    // The error comes last and is what opens the window. The two messages before it are captured
    // while it is hidden, so the picture also covers entries waiting from before the opening.
    raise.Invoke("Pack 'paint' failed its check", "GameDownloader.Verify ()\nGameDownloaderManager.Update ()",
                 LogType::Error);
    Step(4);
    ASSERT_TRUE(w->panelGo->activeSelf());
    testsupport::ExpectMatchesReference(testsupport::CaptureScreen(kWidth, kHeight),
                                        devconsole::fs::path(VELOR_TEST_FIXTURES) / "console_log_window.png");
}

}  // namespace
