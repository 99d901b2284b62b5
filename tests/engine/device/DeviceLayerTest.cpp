// The device layer: the registry's call shapes, the message schedule and
// its delivery, and the desktop stand-in's answers and sequences.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/Application.h"
#include "engine/core/GameObject.h"
#include "engine/device/DesktopNativeLayer.h"
#include "engine/device/DeviceModule.h"
#include "engine/device/FakeNativeLayer.h"
#include "support/RuntimeTest.h"

using namespace engine;

namespace {

// Stands where the application root stands: keeps every message, and
// whether the device layer vouched for it.
class NativeReceiver : public Behaviour {
public:
    // Makes the method reachable by name, which is how a message finds its handler.
    static void DeclareMessages(MessageTable& t) { t.Add("Native_Callback", &NativeReceiver::Native_Callback); }
    void Native_Callback(std::string message) {
        got.push_back(message);
        // Asks twice about the same message: the first answer uses up the delivery, so the second
        // must be false.
        vouched.push_back(DeviceModule::Get().TakeDelivery(message));
        vouchedTwice.push_back(DeviceModule::Get().TakeDelivery(message));
    }
    std::vector<std::string> got;
    std::vector<bool> vouched, vouchedTwice;
};

class DeviceLayerTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        // Messages are addressed to an object by name, so the receiver has to carry exactly this
        // one. The base SetUp must run first, because creating objects needs its runtime.
        receiver = GameObject::Create(native::kReceiverObject)->AddComponent<NativeReceiver>();
    }
    // Installs a fresh layer with the given JSON configuration, replacing the one before. The
    // module takes ownership and the caller gets a reference, good for as long as that layer stays
    // installed.
    DesktopNativeLayer& Desktop(const std::string& json = "{}") {
        auto& d = DeviceModule::Get().Install(std::make_unique<DesktopNativeLayer>());
        EXPECT_TRUE(d.LoadConfigText(json));
        return d;
    }
    std::string Reply(int code, const std::string& param = "", const char* cls = native::kMainClass) {
        const char* method = std::string(cls) == native::kChannelClass ? native::kChannelRetString : native::kMainRetString;
        return DeviceModule::Get().registry().CallStaticString(cls, method, code, param).value_or("<none>");
    }
    void Void(int code, const std::string& param = "") {
        DeviceModule::Get().registry().CallStatic(native::kMainClass, native::kMainVoid, code, param);
    }
    // Reduces each received message to the text after its last '#', so "1#$#a#$#153" gives "153".
    // A message without a '#' comes back whole, since npos + 1 wraps round to 0.
    std::vector<std::string> Codes() const {
        std::vector<std::string> codes;
        for (const std::string& m : receiver->got) codes.push_back(m.substr(m.rfind('#') + 1));
        return codes;
    }
    NativeReceiver* receiver = nullptr;
};

TEST_F(DeviceLayerTest, RegistryCallsByClassMethodAndShape) {
    NativeRegistry& r = DeviceModule::Get().registry();
    std::vector<std::string> seen;
    // Registers one method of each shape under the same class: one that returns nothing, one that
    // may return a string, and one that takes a second number as well.
    r.Register("x.Y", "v", NativeRegistry::VoidMethod([&](int a, const std::string& p) { seen.push_back(std::to_string(a) + p); }));
    r.Register("x.Y", "s", NativeRegistry::StringMethod([](int a, const std::string&) -> std::optional<std::string> {
                   if (a == 0) return std::nullopt;
                   return "r" + std::to_string(a);
               }));
    r.Register("x.Y", "c", NativeRegistry::CallbackMethod(
                               [&](int a, int t, const std::string& p) { seen.push_back(std::to_string(a) + "/" + std::to_string(t) + p); }));
    // The number of arguments picks the shape: one number and a string for the void method, two
    // numbers and a string for the callback method.
    r.CallStatic("x.Y", "v", 4, "p");
    r.CallStatic("x.Y", "c", 5, 6, "q");
    EXPECT_EQ(seen, (std::vector<std::string>{"4p", "5/6q"}));
    EXPECT_EQ(r.CallStaticString("x.Y", "s", 7, ""), "r7");
    EXPECT_EQ(r.CallStaticString("x.Y", "s", 0, ""), std::nullopt) << "no reply is not \"\"";
    // An unknown class, a method of the wrong shape and an unknown method all end in the same
    // exception, so a mistyped call cannot pass unnoticed.
    EXPECT_THROW(r.CallStatic("x.Z", "v", 1, ""), NativeError);
    EXPECT_THROW(r.CallStatic("x.Y", "s", 1, ""), NativeError) << "a method of another shape";
    EXPECT_THROW(r.CallStaticString("x.Y", "nope", 1, ""), NativeError);
    EXPECT_TRUE(r.HasClass(native::kMainClass) && r.HasClass(native::kChannelClass) && r.HasClass(native::kAdClass));
}

TEST_F(DeviceLayerTest, MessagesWaitTheirFramesAndCarryTheDelivery) {
    auto& fake = DeviceModule::Get().Install(std::make_unique<FakeNativeLayer>());
    // The first number, the text and the code are joined by "#$#", so this arrives as
    // "1#$#a#$#153". The last argument is the wait in frames.
    fake.PushCallback(1, "a", 153, 1);
    fake.PushCallback(2, "b", 154, 3);
    // Raw text is delivered as it stands, without the separators.
    fake.InjectRaw("raw text", 1);
    EXPECT_TRUE(receiver->got.empty()) << "never inside the call";
    Step();
    EXPECT_EQ(receiver->got, (std::vector<std::string>{"1#$#a#$#153", "raw text"}));
    Step();
    // The second frame brings nothing new, because "b" waits for three.
    EXPECT_EQ(receiver->got.size(), 2u);
    Step();
    EXPECT_EQ(receiver->got.back(), "2#$#b#$#154");
    EXPECT_EQ(receiver->vouched, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(receiver->vouchedTwice, (std::vector<bool>{false, false, false}));
    // The text equals a message that really was delivered, which shows that the answer depends on
    // the delivery in progress and not on the wording.
    EXPECT_FALSE(DeviceModule::Get().TakeDelivery("1#$#a#$#153")) << "outside a delivery nothing is vouched for";
}

TEST_F(DeviceLayerTest, AReplacedLayerDropsItsMessagesAndAMissingReceiverIsLogged) {
    auto& fake = DeviceModule::Get().Install(std::make_unique<FakeNativeLayer>());
    // Due after two frames, but its layer is replaced before then.
    fake.PushCallback(0, "", 153, 2);
    DeviceModule::Get().Install(std::make_unique<FakeNativeLayer>());
    // Three frames go past the moment at which the dropped message would have arrived.
    Step(3);
    EXPECT_TRUE(receiver->got.empty());

    auto& next = DeviceModule::Get().Install(std::make_unique<FakeNativeLayer>());
    // The receiver is looked up on delivery, so removing it beforehand leads to a warning and not
    // to a failure. The fixture's pointer must not be used after this.
    Object::DestroyImmediate(receiver->gameObject());
    next.PushCallback(0, "", 153);
    Step();
    EXPECT_TRUE(log().Contains(LogType::Warning, "native message dropped, no receiver \"_VKLibraryVelor_\""));
}

TEST_F(DeviceLayerTest, FakeRepliesAndExpectations) {
    auto& fake = DeviceModule::Get().Install(std::make_unique<FakeNativeLayer>());
    fake.SetReply(126, "HUAWEI");
    // This form ties the reply to one class and one parameter, so "k1" is answered and "k2" is
    // not.
    fake.SetReply(native::kMainClass, 52, "k1", "1");
    // Stands for a native method that gives no reply at all, which is different from an empty
    // reply.
    fake.SetReply(64, std::nullopt);
    EXPECT_EQ(Reply(126), "HUAWEI");
    EXPECT_EQ(Reply(52, "k1"), "1");
    EXPECT_EQ(Reply(52, "k2"), "") << "not configured: \"\"";
    EXPECT_EQ(Reply(64), "<none>");
    EXPECT_EQ(Reply(126, "", native::kChannelClass), "") << "replies are per class";
    fake.ExpectCall(13, "");
    // An expectation is met only by a call with the same code and exactly the same parameter. The
    // call below differs in its last field, 1 in place of 0, so it counts as a call but does not
    // meet this.
    fake.ExpectCall(12, "1,-2,-2,0,0,abc,0,0");
    Void(12, "1,-2,-2,0,0,abc,0,1");
    const auto unmet = fake.UnmetExpectations();
    // The size is asserted because the next line indexes the list. Entries keep the order in which
    // they were expected, so index 1 is the one for code 12.
    ASSERT_EQ(unmet.size(), 2u);
    EXPECT_NE(unmet[1].find("last sent: \"1,-2,-2,0,0,abc,0,1\""), std::string::npos) << unmet[1];
    Void(13);
    Void(12, "1,-2,-2,0,0,abc,0,0");
    EXPECT_TRUE(fake.UnmetExpectations().empty());
    // Counts each call with the code, the mismatch as well as the match.
    EXPECT_EQ(fake.CallCount(12), 2);
}

TEST_F(DeviceLayerTest, DesktopRepliesFromItsConfiguration) {
    // Set before the replies are read, because codes 18 and 73 answer from the application's
    // environment and not from the layer's configuration.
    Application::environment().set_identifier("com.vesko.desk");
    Application::environment().set_version("3.1");
    Desktop();
    const struct {
        int code;
        const char* want;
    } defaults[] = {
        {18, "3.1"},  {73, "com.vesko.desk"}, {78, "desktop"}, {33, "desktop"}, {107, "desktop"}, {106, "Linux"},
        {134, "US"},  {126, ""},              {105, ""},       {36, "N"},       {57, "N"},       {52, "1"},
        {93, "1"},    {118, "1"},             {79, "0"},       {102, "(320,50)"}, {138, "10"},   {3006, ""},
        {136, "Y"},   {148, R"({"ifButtShow":true,"buttCloseCountdown":3})"},  {6000, "Y"},      {9999, ""},
    };
    // Code 9999 at the end of the table shows that an unknown code gives an empty string and does
    // not throw; 1999 does the same for the channel class.
    for (const auto& d : defaults) EXPECT_EQ(Reply(d.code), d.want) << d.code;
    const struct {
        int code;
        const char* want;
    } channel[] = {{1101, "Y"}, {1104, "Y"}, {1108, "Y"}, {1301, "N"}, {1303, "N"},
                   {1402, ""},  {1501, "N"}, {1502, "0"}, {1999, ""}};
    for (const auto& c : channel) EXPECT_EQ(Reply(c.code, "", native::kChannelClass), c.want) << c.code;

    // Named members change the reply of the code they feed, while "replies" and "channelReplies"
    // set the reply for a code directly, each for its own class.
    Desktop(R"({"channel":"HUAWEI","language":"chinese","consent":"11","moreGamesEnabled":"1","adsReady":false,
               "replies":{"134":"CN"},"channelReplies":{"1301":"Y"},"praiseParams":{"ifButtShow":false}})");
    EXPECT_EQ(Reply(126), "HUAWEI");
    EXPECT_EQ(Reply(1402, "", native::kChannelClass), "chinese");
    EXPECT_EQ(Reply(138), "11");
    EXPECT_EQ(Reply(79), "1");
    EXPECT_EQ(Reply(118), "0");
    EXPECT_EQ(Reply(134), "CN");
    EXPECT_EQ(Reply(1301, "", native::kChannelClass), "Y");
    // The configured object replaces the default as a whole: the countdown member from the default
    // reply is gone, not merged in.
    EXPECT_EQ(Reply(148), R"({"ifButtShow":false})");
}

TEST_F(DeviceLayerTest, DesktopConfigurationErrorsAreLoggedAndDefaultsKept) {
    auto& d = DeviceModule::Get().Install(std::make_unique<DesktopNativeLayer>());
    // The text has to parse and its top level has to be an object; otherwise loading fails.
    EXPECT_FALSE(d.LoadConfigText("[1,2]"));
    EXPECT_FALSE(d.LoadConfigText("{nope"));
    // Single bad members do not make loading fail: the unknown name and the number where a string
    // belongs are each logged and skipped, so code 138 still answers "10".
    EXPECT_TRUE(d.LoadConfigText(R"({"chanel":"X","consent":5})"));
    EXPECT_TRUE(log().Contains(LogType::Warning, "unknown member \"chanel\""));
    EXPECT_TRUE(log().Contains(LogType::Warning, "\"consent\" has the wrong type"));
    EXPECT_EQ(Reply(138), "10");
    EXPECT_FALSE(d.LoadConfigFile(rt().root() / "missing.json"));
    const auto file = rt().root() / "native.json";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before it is loaded.
    std::ofstream(file) << R"({"channel":"AUDIT"})";
    EXPECT_TRUE(d.LoadConfigFile(file));
    EXPECT_EQ(Reply(126), "AUDIT");
}

TEST_F(DeviceLayerTest, DesktopPathsAreRealFolders) {
    Desktop();
    const std::string temp = Reply(40);
    // An assertion and not an expectation, because back() on an empty string is undefined.
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(temp.back(), '/');
    EXPECT_TRUE(std::filesystem::is_directory(temp));
    // The parameter names a folder inside the album root, and it exists by the time the path is
    // returned.
    const std::string album = Reply(5, "Painting");
    EXPECT_TRUE(std::filesystem::is_directory(album)) << album;
    EXPECT_EQ(std::filesystem::path(album).filename(), "Painting");
    // A name that is not one plain folder name stays in the album root.
    const std::string escaped = Reply(5, "../../etc");
    EXPECT_EQ(std::filesystem::path(escaped).filename(), "Album") << escaped;
}

TEST_F(DeviceLayerTest, DesktopVendorIdIsStableAcrossRuns) {
    Desktop();
    const std::string id = Reply(112);
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(Reply(112), id);
    // The id has to outlast the runtime, so it is asked for again after a restart.
    Restart();
    EXPECT_EQ(Reply(112), id);
}

TEST_F(DeviceLayerTest, DesktopNetworkFollowsReachability) {
    Desktop();
    const struct {
        NetworkReachability r;
        const char* any;
        const char* wifi;
    } cases[] = {{NetworkReachability::NotReachable, "N", "N"},
                 {NetworkReachability::ReachableViaCarrierDataNetwork, "Y", "N"},
                 {NetworkReachability::ReachableViaLocalAreaNetwork, "Y", "Y"}};
    for (const auto& c : cases) {
        // The layer is installed once, before the loop, so the replies can follow only if it reads
        // the reachability at each call.
        Application::environment().set_internetReachability(c.r);
        EXPECT_EQ(Reply(64), c.any);
        // Code 104 says "Y" for the local network alone, whereas code 64 says it for either kind
        // of connection.
        EXPECT_EQ(Reply(104), c.wifi);
    }
}

TEST_F(DeviceLayerTest, DesktopPlaysTheNativeSequences) {
    // Each row gives a configuration, a call and the codes expected back, in order of arrival; an
    // empty list means that nothing may arrive. Code 51, for example, brings 54, 53 and 55, loses
    // 53 when the reward is closed early and brings nothing when no ads are ready, while 42 then
    // answers with 121.
    const struct {
        const char* config;
        int code;
        const char* param;
        std::vector<std::string> codes;
    } cases[] = {
        {"{}", 51, "key", {"54", "53", "55"}},
        {R"({"rewardClosedEarly":true})", 51, "key", {"54", "55"}},
        {R"({"adsReady":false})", 51, "key", {}},
        {"{}", 42, "", {"119", "120"}},
        {"{}", 31, "1", {"119", "120"}},
        {R"({"adsReady":false})", 42, "", {"121"}},
        {"{}", 12, "1,-2,-2,0,0,a,0,0", {"153"}},
        {"{}", 13, "", {"154"}},
        {"{}", 139, "0.00|||0.00|||1.00|||1.00", {"141"}},
        {"{}", 140, "", {"142"}},
        {"{}", 19, "0,0,1,1,1,app,u,1", {"68", "74", "69"}},
        {R"({"moreGamesSelect":true})", 25, "app,u", {"68", "70"}},
        {"{}", 22, "t,m,u,1", {}},
        {"{}", 8, "fb|p|d", {"999"}},
        {R"({"permissionsGranted":false})", 6001, "android.permission.CAMERA", {"6002"}},
        {R"({"offerwallCredits":7})", 92, "", {"91"}},
        {"{}", 3005, "", {"3005"}},
        {"{}", 144, "", {"144"}},
        {"{}", 17, "/x.png", {}},
    };
    for (const auto& c : cases) {
        receiver->got.clear();
        // A new layer for each row also drops whatever the row before may still have had waiting.
        Desktop(c.config);
        Void(c.code, c.param);
        // Eight frames are enough for the longest sequence in the table to play out.
        Step(8);
        EXPECT_EQ(Codes(), c.codes) << c.code << " " << c.config;
    }
}

TEST_F(DeviceLayerTest, DesktopMessagesCarryTheirValues) {
    auto& d = Desktop(R"({"rewardAmount":5,"adSource":"desk","yesNoAnswer":"N","shareResult":false})");
    // The three calls are made in the same frame, so their sequences overlap and the messages
    // arrive by their waits, not grouped by call.
    Void(51, "k");
    // The second number is the caller's own and comes back as the first field of the answer: 11 in
    // "11#$#N#$#3".
    DeviceModule::Get().registry().CallStatic(native::kMainClass, native::kMainVoidCallback, 3, 11, "t|m");
    Void(8, "fb|p|d");
    Step(8);
    // The reward amount of 5 travels only with code 53; 54 and 55 carry 0, though all three name
    // the ad source.
    EXPECT_EQ(receiver->got, (std::vector<std::string>{"0#$#desk#$#54", "11#$#N#$#3", "0#$#cancelled#$#999",
                                                       "5#$#desk#$#53", "0#$#desk#$#55"}));
    // Click callbacks only when asked for: 83 for the dialog, 86 for rating.
    receiver->got.clear();
    Void(83, "1");
    Void(86, "1");
    Void(25, "app,u");
    Void(124, "t,m,u");
    Void(13);
    Step(8);
    // Again sorted by wait and not by call: code 13 is called last, yet its 154 arrives third.
    EXPECT_EQ(Codes(), (std::vector<std::string>{"68", "87", "154", "84", "69"}));
    receiver->got.clear();
    d.SendLifecycle(true);
    d.SendLifecycle(false);
    d.SendConfirmedQuit();
    Step();
    // All three have the same wait and so keep the order in which they were sent. The last has an
    // empty text, which leaves two separators side by side.
    EXPECT_EQ(receiver->got, (std::vector<std::string>{"0#$#ApplicationDidEnterBackground,#$#56",
                                                       "0#$#ApplicationWillEnterForeground,#$#56", "0#$##$#16"}));
}

TEST_F(DeviceLayerTest, DesktopTakesManualCommands) {
    auto& d = Desktop();
    // "send" takes a number, a code and then the rest of the line as text, spaces included; "raw"
    // passes its text on unwrapped. A command with a malformed number, without its arguments or
    // with an unknown name is refused, as is an empty line.
    const struct {
        const char* line;
        bool ok;
    } cases[] = {
        {"send 5 53 net one", true}, {"raw a#$#b", true},  {"reply 126 HUAWEI", true}, {"background", true},
        {"foreground", true},        {"quit", true},       {"send x 53", false},       {"reply", false},
        {"rm -rf /", false},         {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(d.Command(c.line), c.ok) << c.line;
    // A reply set by command holds at once, whereas the messages need the Step below.
    EXPECT_EQ(Reply(126), "HUAWEI");
    Step();
    // Five accepted lines send a message; the refused ones leave nothing behind.
    EXPECT_EQ(receiver->got, (std::vector<std::string>{"5#$#net one#$#53", "a#$#b",
                                                       "0#$#ApplicationDidEnterBackground,#$#56",
                                                       "0#$#ApplicationWillEnterForeground,#$#56", "0#$##$#16"}));
    EXPECT_TRUE(log().Contains(LogType::Warning, "unknown command"));
}

TEST_F(DeviceLayerTest, DesktopPhotoPickerCopiesIntoTheTemporaryFolder) {
    const auto picture = rt().root() / "cat.png";
    std::ofstream(picture) << "png bytes";
    Desktop(R"({"pickedPicture":")" + picture.string() + R"("})");
    DeviceModule::Get().registry().CallStatic(native::kMainClass, native::kMainVoidCallback, 30, 4, "|0|0|0|0|0|OPEN_ALBUM,1");
    Step(3);
    // Has to hold before the message can be indexed and cut up below.
    ASSERT_EQ(receiver->got.size(), 1u);
    const std::string& m = receiver->got[0];
    // Cuts out the text between the four characters of "4#$#" and the five of "#$#30".
    const std::string path = m.substr(4, m.size() - 4 - 5);
    EXPECT_EQ(m.substr(0, 4), "4#$#");
    EXPECT_EQ(m.substr(m.size() - 5), "#$#30");
    // parent_path() drops the final slash that the reply for code 40 ends with, so it is added
    // again before comparing.
    EXPECT_EQ(std::filesystem::path(path).parent_path().string() + "/", Reply(40));
    // Reads the copy back, to show that the contents came along and not just the name.
    std::ifstream in(path);
    std::string bytes;
    std::getline(in, bytes);
    EXPECT_EQ(bytes, "png bytes");
    receiver->got.clear();
    Desktop();  // nothing to pick: cancelled
    DeviceModule::Get().registry().CallStatic(native::kMainClass, native::kMainVoidCallback, 30, 4, "");
    Step(3);
    // Cancelling still answers, with the caller's number and an empty text, so a waiting caller is
    // not left hanging.
    EXPECT_EQ(receiver->got, (std::vector<std::string>{"4#$##$#30"}));
}

TEST_F(DeviceLayerTest, DesktopRecordsNotificationsAndAddresses) {
    auto& d = Desktop();
    // The fields are text, wait, a clear-all flag and sound. The wait is kept as text, just as it
    // was sent.
    Void(50, "a|86400|0|notifi.mp3");
    Void(50, "b|60|0|");
    ASSERT_EQ(d.notifications().size(), 2u);
    EXPECT_EQ(d.notifications()[0].text, "a");
    EXPECT_EQ(d.notifications()[0].waitSeconds, "86400");
    EXPECT_EQ(d.notifications()[0].sound, "notifi.mp3");
    // With the flag set to 1 the two earlier entries go before this one is recorded, which leaves
    // one.
    Void(50, "c|5|1|s");
    EXPECT_EQ(d.notifications().size(), 1u) << "clear-all first";
    Void(49);
    EXPECT_TRUE(d.notifications().empty());
    // Off by default: recorded, not opened.
    Void(1, "http://example.invalid/$(touch x)|||1");
    // The parameter is recorded whole, with the fields behind the address and without any change
    // to its characters.
    EXPECT_EQ(d.openedUrls(), (std::vector<std::string>{"http://example.invalid/$(touch x)|||1"}));
    EXPECT_EQ(d.CallCount(1), 1);
}

// Needs no runtime, so it is a plain test without the fixture. The scheme may be in either case,
// but a host must follow it, and a space or line break makes the address unfit.
TEST(OpenableUrls, OnlyHttpAndHttpsWithAHost) {
    const struct {
        const char* url;
        bool ok;
    } cases[] = {
        {"http://example.com", true},  {"HTTPS://example.com/a?b=c", true}, {"https://x", true},
        {"ftp://example.com", false},  {"file:///etc/passwd", false},        {"javascript:alert(1)", false},
        {"http://", false},            {"http:///path", false},              {"http://a b", false},
        {"http://a\nb", false},        {"-http://a", false},                 {"", false},
        {"http://a/$(id);`id`", true},  // no shell ever sees it
    };
    for (const auto& c : cases) EXPECT_EQ(IsOpenableUrl(c.url), c.ok) << c.url;
}

TEST_F(DeviceLayerTest, ApplicationOpenURLIsOffByDefault) {
    // An acceptable address is used here, so the refusal can come only from the switch.
    EXPECT_FALSE(Application::OpenURL("https://example.com"));
    EXPECT_TRUE(log().Contains("Application.OpenURL is off"));
    Application::environment().set_openURLEnabled(true);
    // With the switch on, the address check still applies; a refused address also keeps the test
    // from opening anything.
    EXPECT_FALSE(Application::OpenURL("file:///etc/passwd"));
    EXPECT_TRUE(log().Contains(LogType::Warning, "refuses an address that is not http or https"));
    // Puts the switch back to off, as the test found it.
    Application::environment().set_openURLEnabled(false);
}

}  // namespace
