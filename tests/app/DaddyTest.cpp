// The debug panel: its logs per level (bounded), opening on errors and on
// eight touches, the command grid and the log view driven by real pointer
// presses, the developer operations' replies, and screenshots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Daddy.h"
#include "app/DevConsolePackage.h"
#include "engine/assets/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/input/Input.h"
#include "engine/log/Debug.h"
#include "engine/lua/Binder.h"
#include "engine/lua/LuaState.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/time/Clock.h"
#include "support/LuaScripts.h"
#include "support/ReferenceImage.h"

using namespace engine;

namespace {

class DaddyTest : public devconsole::PackageTest<1280, 720> {
protected:
    // StartPanel makes no second panel while one exists, so a test may call this again and get the
    // same one.
    Daddy* Panel() {
        Daddy::StartPanel();
        Daddy* d = Daddy::Instance();
        EXPECT_NE(d, nullptr);
        return d;
    }
    // A left click at a point of GUI space (top left origin, y down).
    void Click(Vector2 gui) {
        // Input positions count upwards from the bottom of the screen, so y is turned over: GUI y
        // 36 on the 720 high screen is sent as 684.
        const Vector2 at{gui.x, static_cast<float>(kHeight) - gui.y};
        Input::state().Push(PointerEvent{PointerEvent::Kind::Down, 0, false, at});
        // Press and release go into separate frames, so the panel is drawn once with the button
        // down and once with it released.
        Step();
        Input::state().Push(PointerEvent{PointerEvent::Kind::Up, 0, false, at});
        Step();
    }
    // The grid's cells: four a row across the panel, at least 150 high.
    void ClickCell(int index) { Click({6 + (kWidth - 12) / 4.0f * (index + 0.5f), 60}); }
    // The log view's row of 100 x 60 buttons.
    void ClickButton(int index) { Click({6 + 104.0f * index + 50, 36}); }
    // Puts the given number of fingers down in one frame and lifts them in the next. Each finger
    // has its own id, because presses that shared one would not count as separate touches. The
    // fingers stand 40 apart, so eight of them reach from x 20 to x 300.
    void Touches(int count) {
        for (int i = 0; i < count; ++i)
            Input::state().Push(PointerEvent{PointerEvent::Kind::Down, i, true, Vector2{20.0f + 40 * i, 400}});
        Step();
        for (int i = 0; i < count; ++i)
            Input::state().Push(PointerEvent{PointerEvent::Kind::Up, i, true, Vector2{20.0f + 40 * i, 400}});
        Step();
    }
    // The time stamp that a log entry made now begins with. It has whole seconds, so it matches
    // only while the clock still shows the second in which the entry was logged.
    static std::string Now() {
        return FormatDateTime(LocalNow(Clock::Current()), "%m/%d/%Y %H:%M:%S");
    }
};

TEST_F(DaddyTest, LogsSplitByLevelAndOnlyErrorsOpen) {
    Daddy* d = Panel();
    // Making the panel logs its "add :" lines, so the logs are emptied to leave only what the test
    // writes.
    d->ClearLogs();
    const float scroll = d->scrollPos.y;
    Debug::LogWarning("careful");
    EXPECT_FALSE(d->isOpen);
    // Each new entry moves the scroll position down by 200, also while the panel is closed.
    EXPECT_EQ(d->scrollPos.y, scroll + 200);
    const std::string w = d->warningLog();
    EXPECT_EQ(w.rfind(Now() + ":\n<color=yellow><b>careful</b>\n<size=14>", 0), 0u) << w;
    EXPECT_TRUE(w.ends_with("</size>\n\n</color>")) << w;
    // The same text goes into the log of its level and into the log of all levels.
    EXPECT_EQ(d->allLog(), w);
    EXPECT_EQ(d->errorLog(), "");

    Debug::LogAssert("odd");
    EXPECT_FALSE(d->isOpen) << "an assert is an error entry without opening";
    EXPECT_NE(d->errorLog().find("<color=red><b>odd</b>"), std::string::npos);
    Debug::Log("plain");
    EXPECT_NE(d->normalLog().find("<color=white><b>plain</b>"), std::string::npos);
    Debug::LogError("broken");
    EXPECT_TRUE(d->isOpen);
    // New entries are added at the end here, so the older text has the smaller position. The log
    // window has the opposite order.
    EXPECT_EQ(d->allLog().find("careful") < d->allLog().find("broken"), true) << "in order";
}

TEST_F(DaddyTest, EightTouchesOpenThePanelSevenDoNot) {
    Daddy* d = Panel();
    Step();
    // Seven fingers are lifted again before the eight go down, so the test counts touches held at
    // one time and not touches added up.
    Touches(7);
    EXPECT_FALSE(d->isOpen);
    Touches(8);
    EXPECT_TRUE(d->isOpen);
}

TEST_F(DaddyTest, FindsTheMarkedCommandsInOrder) {
    Daddy* d = Panel();
    // This order is also the order of the grid's cells: the click tests rely on cell 0 being "Show
    // log window" and cell 1 being "Hide This".
    ASSERT_EQ(Daddy::_attributes().size(), 2u);
    EXPECT_EQ(Daddy::_attributes()[0]->msg, "Show log window");
    EXPECT_EQ(Daddy::_attributes()[0]->methodName, "ShowLogWindow");
    EXPECT_EQ(Daddy::_attributes()[1]->msg, "Hide This");
    EXPECT_EQ(Daddy::_attributes()[1]->methodName, "HideMainWindow");
    EXPECT_EQ(d->inputStrs, (std::vector<std::string>{"Show log window", "Hide This"}));
    EXPECT_TRUE(log().Contains(LogType::Log, "add :Show log window"));
    EXPECT_TRUE(log().Contains(LogType::Log, "add :Hide This"));
}

TEST_F(DaddyTest, AMarkedMethodWithArgumentsIsReported) {
    auto& marks = DaddyCommandAttribute::Marks();
    // The list of marks is shared by the whole program and is read when the panel is made. The
    // test adds one mark, makes the panel and then cuts the list back to its old length, so that
    // later tests do not meet the extra command.
    const std::size_t before = marks.size();
    // A command is invoked without arguments, but LoadScene takes a string. The panel must report
    // it and leave it out of the grid, which keeps its two entries.
    DaddyCommandAttribute::Register("DaddyCommands", "LoadScene", "Load", &DaddyCommands::LoadScene);
    Daddy* d = Panel();
    marks.resize(before);
    EXPECT_TRUE(log().Contains(LogType::Error,
                               "Method DaddyCommands.LoadScene takes the wrong arguments for a rule checker."));
    EXPECT_EQ(d->inputStrs.size(), 2u);
}

TEST_F(DaddyTest, TheGridRunsACommandAndCanRunItAgain) {
    Daddy* d = Panel();
    d->isOpen = true;
    // A frame is stepped with the panel open before the first click, so that there is a grid to
    // press.
    Step();
    // A cell is (1280 - 12) / 4 = 317 wide, so the click on cell 0 lands at x 164.5 and the one on
    // cell 1 at x 481.5.
    ClickCell(0);  // "Show log window"
    EXPECT_TRUE(d->isLogWindowOpen);
    // If the selection stayed at 0, choosing the same cell again would not be a change. The second
    // click on cell 0 below depends on this reset.
    EXPECT_EQ(d->mSelect, -1) << "the selection goes back to none";
    ClickButton(1);  // "Hide"
    EXPECT_FALSE(d->isLogWindowOpen);
    ClickCell(0);
    EXPECT_TRUE(d->isLogWindowOpen) << "the same command chosen again";
    // The log view takes the place of the grid, so it is closed and a frame stepped before a cell
    // can be clicked again.
    d->OpenOrCloseWindow(false);
    Step();
    ClickCell(1);  // "Hide This"
    EXPECT_FALSE(d->isOpen);
    EXPECT_EQ(log().ErrorCount(), 0) << log().Dump();
}

TEST_F(DaddyTest, TheLogViewFiltersByLevel) {
    Daddy* d = Panel();
    d->ClearLogs();
    for (int i = 0; i < 3; ++i) Debug::LogWarning("warn " + std::to_string(i));
    Debug::LogError("the error");
    Debug::Log("info");
    d->OpenOrCloseWindow(true);
    Step();
    // The error logged on purpose above would count in the check at the end. Clearing the capture
    // leaves that check with errors caused by the clicks alone. The panel's own logs are separate
    // and keep their entries.
    log().Clear();
    // The buttons are 104 apart, so the centre of button 6 is at 6 + 104 * 6 + 50 = 680. Buttons 6
    // to 9 choose the level that PrintEntries returns, and button 0 empties the logs.
    ClickButton(6);  // "Error"
    EXPECT_EQ(d->mPrintType, Daddy::PrintType::Error);
    const std::string shown = d->PrintEntries();
    EXPECT_EQ(shown, d->errorLog());
    EXPECT_NE(shown.find("the error"), std::string::npos);
    EXPECT_EQ(shown.find("warn"), std::string::npos);
    ClickButton(7);
    EXPECT_EQ(d->mPrintType, Daddy::PrintType::Warning);
    EXPECT_EQ(d->PrintEntries(), d->warningLog());
    ClickButton(8);
    EXPECT_EQ(d->mPrintType, Daddy::PrintType::Normal);
    ClickButton(9);
    EXPECT_EQ(d->mPrintType, Daddy::PrintType::All);
    EXPECT_EQ(d->PrintEntries(), d->allLog());
    ClickButton(0);  // "Clear"
    EXPECT_EQ(d->allLog(), "");
    EXPECT_EQ(d->errorLog(), "");
    EXPECT_EQ(log().ErrorCount(), 0) << log().Dump();
}

TEST_F(DaddyTest, ASecondPanelDestroysItself) {
    Daddy* d = Panel();
    Daddy::StartPanel();
    EXPECT_EQ(GameObject::FindObjectsOfType<Daddy>().size(), 1u) << "Start makes none while one exists";
    GameObject* extra = GameObject::Create("Extra");
    // The second component notices the existing panel while it is being added and marks itself at
    // once, but its object only goes in the next frame.
    Daddy* second = extra->AddComponent<Daddy>();
    EXPECT_TRUE(second->destroying);
    EXPECT_TRUE(log().Contains("Destroying Daddy Script, already exists..."));
    // Taken while the object still exists, so that its end can be seen without touching a dead
    // pointer.
    Handle<GameObject> gone(extra);
    Step();
    EXPECT_TRUE(gone.IsNull());
    EXPECT_EQ(Daddy::Instance(), d);
    Debug::LogWarning("once");
    // Equal first and last positions mean one entry: the panel that destroyed itself does not make
    // the message appear twice.
    EXPECT_EQ(d->warningLog().find("once"), d->warningLog().rfind("once"));
}

TEST_F(DaddyTest, InstanceComesFromThePrefabOrAPlainObject) {
    // No StartPanel call comes first, so this shows that Instance makes the panel on demand. The
    // second call below must find the same one.
    Daddy* d = Daddy::Instance();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(Daddy::instantiated());
    EXPECT_EQ(d->gameObject()->name(), "DaddyPrefab(Clone)");
    EXPECT_EQ(Daddy::Instance(), d);
    EXPECT_EQ(d->gameObject()->scene().name(), "DontDestroyOnLoad");
}

TEST_F(DaddyTest, InstanceWithoutThePrefabMakesAScreenLogger) {
    // The prefab has to go before the first Instance call, since that is when it is looked for.
    // The fallback is a plain object with the component on it, and the failure is logged.
    devconsole::fs::remove(package() / "Resources/DaddyPrefab.prefab");
    Daddy* d = Daddy::Instance();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->gameObject()->name(), "ScreenLogger");
    EXPECT_TRUE(log().Contains("Failed to load default Daddy prefab..."));
}

TEST_F(DaddyTest, WriteKeyRepliesShowTheOldAndNewValue) {
    PlayerPrefs::SetInt("score", 2);
    PlayerPrefs::SetString("name", "ann");
    // The rows run in order and share the stored values: the second speed row shows 1.5 as the old
    // value because the first one wrote it. Only the first comma separates key and value, so
    // "nick,a,b" stores "a,b". A key not yet stored shows 0, or nothing for a string, which leaves
    // two spaces before the arrow.
    const struct {
        std::string (*op)(const std::string&);
        const char* vals;
        const char* reply;
    } cases[] = {
        {&DaddyCommands::WriteKeyIntValue, "score,5", ">> score : 2 --> 5"},
        {&DaddyCommands::WriteKeyIntValue, "fresh,7", ">> fresh : 0 --> 7"},
        {&DaddyCommands::WriteKeyStringValue, "name,bob", ">> name : ann --> bob"},
        {&DaddyCommands::WriteKeyStringValue, "nick,a,b", ">> nick :  --> a,b"},
        {&DaddyCommands::WriteKeyFloatValue, "speed,1.5", ">> speed : 0 --> 1.5"},
        {&DaddyCommands::WriteKeyFloatValue, "speed,2.25", ">> speed : 1.5 --> 2.25"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.op(c.vals), c.reply) << c.vals;
    EXPECT_EQ(PlayerPrefs::GetInt("score"), 5);
    EXPECT_EQ(PlayerPrefs::GetString("nick"), "a,b");
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("speed"), 2.25f);
}

TEST_F(DaddyTest, WriteKeyErrorsAnswerTheRedPatternAndChangeNothing) {
    PlayerPrefs::SetInt("score", 2);
    // The inputs are a missing comma, a value that is no number, one beyond the range of a 32-bit
    // int, a number with a letter after it, and an empty key. Each must come back as a reply that
    // names the operation, not as an exception.
    const struct {
        std::string (*op)(const std::string&);
        const char* name;
        const char* vals;
    } cases[] = {
        {&DaddyCommands::WriteKeyIntValue, "WriteKeyIntValue", "score"},
        {&DaddyCommands::WriteKeyIntValue, "WriteKeyIntValue", "score,abc"},
        {&DaddyCommands::WriteKeyIntValue, "WriteKeyIntValue", "score,99999999999"},
        {&DaddyCommands::WriteKeyFloatValue, "WriteKeyFloatValue", "score,1.5x"},
        {&DaddyCommands::WriteKeyStringValue, "WriteKeyStringValue", ",v"},
    };
    for (const auto& c : cases) {
        const std::string reply = c.op(c.vals);
        EXPECT_EQ(reply.rfind("DaddyCommands." + std::string(c.name) + ":\n<color=red>", 0), 0u) << reply;
        EXPECT_TRUE(reply.ends_with("</color>")) << reply;
    }
    // The stored value is still 2, so a value is checked in full before anything is written.
    EXPECT_EQ(PlayerPrefs::GetInt("score"), 2);
}

TEST_F(DaddyTest, ShowPlayingSoundListsSourcesWithClips) {
    auto* a = GameObject::Create("A")->AddComponent<AudioSource>();
    a->set_clip(AudioClip::Create("click", 44100, 1, 44100));
    // Looping keeps this source playing however many frames are stepped before the list is made.
    a->set_loop(true);
    auto* b = GameObject::Create("B")->AddComponent<AudioSource>();
    b->set_clip(AudioClip::Create("bgm", 44100, 1, 44100));
    GameObject::Create("C")->AddComponent<AudioSource>();  // no clip: not listed
    a->Play();
    Step();
    // The reply names the clips, not the objects that hold them. The double spaces belong to the
    // expected text.
    EXPECT_EQ(DaddyCommands::ShowPlayingSound(""),
              ">> Audios:\n    [ click ] is  playing\n    [ bgm ] is  NOT  playing\n");
}

TEST_F(DaddyTest, LoadSceneAndTheOtherOperations) {
    // No object has this path, yet the reply is the same as for success.
    EXPECT_EQ(DaddyCommands::CheckGameObjectExist("any/path"), Daddy::DONE);
    const std::string missing = DaddyCommands::LoadScene("NoSuchScene");
    EXPECT_EQ(missing.rfind("DaddyCommands.LoadScene:\n<color=red>", 0), 0u) << missing;
    // Placed in the current scene so that its absence later proves that the load replaced the
    // scene and did not add to it. The load is not finished on return, which is why frames are
    // stepped before looking.
    GameObject::Create("Leftover");
    EXPECT_EQ(DaddyCommands::LoadScene("Main"), Daddy::DONE);
    Step(2);
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "Main");
    EXPECT_EQ(GameObject::Find("Leftover"), nullptr) << "the loaded scenes are replaced";
}

// The logs keep their newest entries instead of growing while the panel is
// closed.
TEST_F(DaddyTest, LogsKeepTheirNewestEntriesWithinTheBound) {
    Daddy* d = Panel();
    const std::string filler(1000, 'f');
    // Each message is a little over 1000 characters long, so this many come to about twice the
    // bound and the logs have to drop entries on the way.
    const int count = static_cast<int>(Daddy::kMaxLogCharacters / 1000) * 2;
    for (int i = 0; i < count; ++i) Debug::LogWarning("w" + std::to_string(i) + filler);
    for (const std::string& text : {d->warningLog(), d->allLog()}) {
        EXPECT_LE(text.size(), Daddy::kMaxLogCharacters);
        // The lower limit catches trimming that throws away far more than is needed.
        EXPECT_GT(text.size(), Daddy::kMaxLogCharacters / 2);
        // The f is the first character of the filler and closes the number, so that a search for
        // w0 or w1 cannot match part of a longer number.
        EXPECT_NE(text.find("<b>w" + std::to_string(count - 1) + "f"), std::string::npos) << "the newest stays";
        EXPECT_EQ(text.find("<b>w0f"), std::string::npos) << "the oldest went";
        // The text must start with a time stamp, which shows that the cut falls between two
        // entries and not inside one.
        EXPECT_EQ(text.rfind(Now() + ":\n", 0), 0u) << "whole entries only";
    }
    EXPECT_FALSE(d->isOpen);
}

TEST_F(DaddyTest, ScriptsReachThePanelAndTheCommands) {
    {
        // The Lua state is closed at the end of this block, and the checks after it show that the
        // panel keeps what the script set. OpenOrCloseWindow closes the log view only, so isOpen
        // is a separate switch and stays true.
        LuaState lua;
        luatest::Script(lua, R"(
            Daddy.Start()
            local d = Daddy.Instance
            assert(d ~= nil and Daddy.instantiated)
            assert(d.isOpen == false and d.mPrintType == Daddy.PrintType.All)
            assert(Daddy._attributes[1].msg == "Show log window", Daddy._attributes[1].msg)
            Daddy._attributes[1].CommandInvoker()
            assert(d.isLogWindowOpen)
            Debug.LogWarning("from lua")
            assert(d.warningLog:find("from lua", 1, true))
            d.mPrintType = Daddy.PrintType.Warning
            assert(d:PrintEntries() == d.warningLog)
            PlayerPrefs.SetInt("score", 2)
            assert(DaddyCommands.WriteKeyIntValue("score,5") == ">> score : 2 --> 5")
            assert(Daddy.DONE == ">>> DONE <<<\n")
            d:OpenOrCloseWindow(false)
            d.isOpen = true
        )");
    }
    Daddy* d = Daddy::Instance();
    EXPECT_TRUE(d->isOpen);
    EXPECT_FALSE(d->isLogWindowOpen);
}

class DaddyScreenTest : public devconsole::PackageTest<1280, 720> {
protected:
    // Fills the panel with the same five entries for both pictures. The error is raised last and
    // opens the panel, so the tests need not open it themselves.
    Daddy* Opened() {
        Daddy* d = Daddy::Instance();
        // Raised with fixed stack traces: real ones hold addresses that
        // change from run to run.
        auto& raise = Debug::logger().logMessageReceived;
        for (int i = 1; i <= 3; ++i)
            raise.Invoke("Loaded bundle " + std::to_string(i), "ResourcesManager.Load ()", LogType::Log);
        raise.Invoke("The catalogue is two days old", "GameStateInfo.Read ()", LogType::Warning);
        raise.Invoke("Pack 'paint' failed its check", "GameDownloader.Verify ()\nGameDownloaderManager.Update ()",
                     LogType::Error);
        // The entries have moved the scroll position, so it is set back to the top to make the
        // picture start at the first line.
        d->scrollPos = {0, 0};
        return d;
    }
};

TEST_F(DaddyScreenTest, CommandGridLooksAsDrawn) {
    Daddy* d = Opened();
    ASSERT_TRUE(d->isOpen);
    Step(2);
    // The single error is the one raised on purpose by Opened. A second one would mean that
    // drawing the panel had failed somewhere.
    EXPECT_EQ(log().ErrorCount(), 1) << log().Dump();
    EXPECT_FALSE(d->isLogWindowOpen);
    testsupport::ExpectMatchesReference(testsupport::CaptureScreen(kWidth, kHeight),
                                        devconsole::fs::path(VELOR_TEST_FIXTURES) / "daddy_commands.png");
}

TEST_F(DaddyScreenTest, LogViewLooksAsDrawn) {
    Daddy* d = Opened();
    // Changes from the command grid to the log view. The panel itself is already open because of
    // the raised error.
    d->OpenOrCloseWindow(true);
    Step(2);
    EXPECT_EQ(log().ErrorCount(), 1) << log().Dump();
    testsupport::ExpectMatchesReference(testsupport::CaptureScreen(kWidth, kHeight),
                                        devconsole::fs::path(VELOR_TEST_FIXTURES) / "daddy_log_view.png");
}

}  // namespace
