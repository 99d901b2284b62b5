/*
 * Checks the objects that hold the state of the application, the screen and the device, and the
 * static facades that forward to them. Most tests use a local object directly, so they share no
 * state. The facade tests install a local object, go through the static calls and look for the
 * effect on that object. They install null again before it leaves scope, since the facade would
 * otherwise keep a dangling pointer. After that the facade answers from another instance, which
 * the tests show by comparing addresses.
 */
#include "engine/app/Application.h"

#include <gtest/gtest.h>

#include <cctype>

#include "engine/app/Screen.h"
#include "engine/app/SystemInfo.h"

namespace engine {
namespace {

// A locale that begins with "zh" gives simplified Chinese whatever its region, so zh_TW does too.
// The other cases fall back to English, among them "z", which is shorter than the prefix, and the
// empty string.
TEST(Application, LanguageFromLocale) {
    struct Case {
        const char* locale;
        SystemLanguage expected;
    };
    const Case cases[] = {
        {"zh_CN.UTF-8", SystemLanguage::ChineseSimplified},
        {"zh_TW.UTF-8", SystemLanguage::ChineseSimplified},
        {"zh", SystemLanguage::ChineseSimplified},
        {"en_US.UTF-8", SystemLanguage::English},
        {"C", SystemLanguage::English},
        {"z", SystemLanguage::English},
        {"", SystemLanguage::English},
    };
    for (const auto& c : cases) EXPECT_EQ(LanguageFromLocale(c.locale), c.expected) << c.locale;
    // The numbers are pinned, because code or data that holds a language as a plain integer would
    // change meaning if the enum were reordered.
    EXPECT_EQ(static_cast<int>(SystemLanguage::English), 10);
    EXPECT_EQ(static_cast<int>(SystemLanguage::ChineseSimplified), 40);
    EXPECT_EQ(static_cast<int>(SystemLanguage::Unknown), 42);
}

TEST(Application, DesktopDefaults) {
    AppEnvironment app;
    EXPECT_EQ(app.platform(), RuntimePlatform::LinuxPlayer);
    EXPECT_FALSE(app.isMobilePlatform());
    EXPECT_FALSE(app.isEditor());
    EXPECT_FALSE(app.isPlaying());
    EXPECT_EQ(app.targetFrameRate(), -1);
    EXPECT_FALSE(app.quitRequested());
    EXPECT_EQ(static_cast<int>(NetworkReachability::ReachableViaLocalAreaNetwork), 2);
    // The mobile answer follows the platform, so changing the platform is enough to change it.
    app.set_platform(RuntimePlatform::Android);
    EXPECT_TRUE(app.isMobilePlatform());
}

// Paths and identifier are derived from company, product and data path when read, until a setter
// gives them a value of their own.
TEST(Application, PathsFollowTheProductUntilSet) {
    AppEnvironment app;
    app.set_companyName("Acme");
    app.set_productName("Rocket");
    // Only the tail is compared, because the front of the path depends on the machine and user.
    EXPECT_TRUE(app.persistentDataPath().ends_with("/Acme/Rocket")) << app.persistentDataPath();
    EXPECT_TRUE(app.temporaryCachePath().ends_with("/Acme/Rocket")) << app.temporaryCachePath();
    EXPECT_EQ(app.identifier(), "com.Acme.Rocket");

    app.set_dataPath("/games/rocket");
    EXPECT_EQ(app.streamingAssetsPath(), "/games/rocket/StreamingAssets");
    app.set_streamingAssetsPath("/elsewhere");
    app.set_persistentDataPath("");  // explicitly none: no fallback to home
    app.set_identifier("org.rocket");
    // The rename comes after the setters on purpose: a value still derived from the product would
    // now change, while the ones that were set must stay.
    app.set_productName("Renamed");
    EXPECT_EQ(app.streamingAssetsPath(), "/elsewhere");
    EXPECT_EQ(app.persistentDataPath(), "");
    EXPECT_EQ(app.identifier(), "org.rocket");
}

TEST(Application, QuitRequestAndVeto) {
    AppEnvironment app;
    // Quit only records the request and exit code, so it can still be withdrawn by CancelQuit.
    app.Quit(3);
    EXPECT_TRUE(app.quitRequested());
    EXPECT_EQ(app.exitCode(), 3);
    app.CancelQuit();
    EXPECT_FALSE(app.quitRequested());

    // With no handler to object, quitting is allowed.
    EXPECT_TRUE(app.ConfirmQuit());
    int asked = 0;
    app.wantsToQuit.Add([&](bool& allow) {
        ++asked;
        allow = false;
    });
    // This handler leaves the flag alone. A count of 2 shows that it is still asked after the
    // first one refused, and the refusal stands.
    app.wantsToQuit.Add([&](bool&) { ++asked; });
    EXPECT_FALSE(app.ConfirmQuit());
    EXPECT_EQ(asked, 2);
}

TEST(Application, FacadeReachesTheInstalledEnvironment) {
    AppEnvironment app;
    app.set_productName("Installed");
    app.set_internetReachability(NetworkReachability::NotReachable);
    Application::Install(&app);
    EXPECT_EQ(Application::productName(), "Installed");
    EXPECT_EQ(Application::internetReachability(), NetworkReachability::NotReachable);
    Application::set_targetFrameRate(30);
    EXPECT_EQ(app.targetFrameRate(), 30);
    // It starts as true so that the false sent by the event can be seen to arrive.
    bool focused = true;
    Application::focusChanged().Add([&](bool f) { focused = f; });
    app.focusChanged.Invoke(false);
    EXPECT_FALSE(focused);
    Application::Quit();
    EXPECT_TRUE(app.quitRequested());

    Application::Install(nullptr);
    EXPECT_NE(&Application::environment(), &app);
    // The quit request was stored in the local object, so it does not carry over to the
    // environment that answers now.
    EXPECT_FALSE(Application::quitRequested());
}

TEST(ApplicationScreen, DefaultsAndResolution) {
    ScreenState screen;
    EXPECT_EQ(screen.width(), 1280);
    EXPECT_EQ(screen.height(), 720);
    EXPECT_EQ(screen.dpi(), 160.0f);
    EXPECT_EQ(screen.sleepTimeout(), SleepTimeout::SystemSetting);
    EXPECT_EQ(static_cast<int>(ScreenOrientation::AutoRotation), 5);

    screen.SetResolution(800, 600, true);
    // The refresh rate of 60 was not passed to SetResolution. It belongs to the screen and is
    // unaffected by the new size.
    EXPECT_EQ(screen.currentResolution(), (Resolution{800, 600, 60}));
    EXPECT_TRUE(screen.fullScreen());
    screen.SetResolution(0, -1, false);  // sizes ignored, flag kept
    EXPECT_EQ(screen.width(), 800);
    EXPECT_FALSE(screen.fullScreen());

    // The safe area is the whole screen until set, and tracks resizes.
    const Rect full = screen.safeArea();
    EXPECT_EQ(full.width, 800.0f);
    EXPECT_EQ(full.height, 600.0f);
    screen.set_safeArea(Rect(0, 40, 800, 520));
    // An area that was set explicitly survives a resize: y stays 40 instead of going back to the
    // full screen.
    screen.SetResolution(1024, 768, false);
    EXPECT_EQ(screen.safeArea().y, 40.0f);
    // After the reset the area follows the screen again, so its width is the new 1024 and not the
    // 800 that was set.
    screen.ResetSafeArea();
    EXPECT_EQ(screen.safeArea().width, 1024.0f);

    Screen::Install(&screen);
    Screen::set_sleepTimeout(SleepTimeout::NeverSleep);
    EXPECT_EQ(screen.sleepTimeout(), -1);
    EXPECT_EQ(Screen::width(), 1024);
    Screen::Install(nullptr);
    EXPECT_NE(&Screen::state(), &screen);
}

TEST(SystemInfo, PlainDesktopAnswers) {
    DeviceInfo info;
    EXPECT_EQ(info.graphicsDeviceName(), "Velor Software Rasterizer");
    EXPECT_EQ(info.deviceType(), DeviceType::Desktop);
    // A level of -1 means that there is no battery reading, as real levels run from 0 to 1.
    EXPECT_EQ(info.batteryLevel(), -1.0f);
    EXPECT_FALSE(info.supportsVibration());
    // Memory and processor count differ between machines, so only lower bounds can be tested.
    EXPECT_GT(info.systemMemorySize(), 0);
    EXPECT_GE(info.processorCount(), 1);
    EXPECT_FALSE(info.operatingSystem().empty());
    EXPECT_FALSE(info.deviceName().empty());
}

// Each call asks a new DeviceInfo, so equal answers show that the identifier is not made up per
// object. It has 32 hex digits, which is 128 bits, and must not contain the device name in plain
// text.
TEST(SystemInfo, UniqueIdentifierIsStableHex) {
    const std::string id = DeviceInfo().deviceUniqueIdentifier();
    ASSERT_EQ(id.size(), 32u);
    // The cast matters because isxdigit is undefined for negative values, which a plain char can
    // hold.
    for (char c : id) EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(c))) << id;
    EXPECT_EQ(DeviceInfo().deviceUniqueIdentifier(), id);
    EXPECT_EQ(id.find(DeviceInfo().deviceName()), std::string::npos);
}

TEST(SystemInfo, FacadeReachesTheInstalledDevice) {
    DeviceInfo phone;
    phone.set_deviceModel("Pixel Test");
    phone.set_supportsVibration(true);
    SystemInfo::Install(&phone);
    EXPECT_EQ(SystemInfo::deviceModel(), "Pixel Test");
    EXPECT_TRUE(SystemInfo::supportsVibration());
    SystemInfo::Install(nullptr);
    EXPECT_NE(&SystemInfo::info(), &phone);
    EXPECT_FALSE(SystemInfo::supportsVibration());
}

}  // namespace
}  // namespace engine
