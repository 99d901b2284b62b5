#pragma once
// What the game knows about its application: paths, platform, language,
// product identity, focus and the quit request. AppEnvironment holds it; the
// Application facade reaches the installed one (or a process default).
//
// The runtime drives the events: focusChanged, lowMemory, quitting and
// wantsToQuit are raised by it on the main thread; the setters here only
// record state.
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/EnumNames.h"
#include "engine/core/Event.h"

namespace engine {

// The numbers are fixed: games compare them, so a value never changes and the gaps stay.
enum class RuntimePlatform {
    OSXEditor = 0,
    OSXPlayer = 1,
    WindowsPlayer = 2,
    WindowsEditor = 7,
    IPhonePlayer = 8,
    Android = 11,
    LinuxPlayer = 13,
    LinuxEditor = 16,
    WebGLPlayer = 17,
};
VELOR_ENUM_NAMES(RuntimePlatform, "RuntimePlatform", {"OSXEditor", RuntimePlatform::OSXEditor},
                 {"OSXPlayer", RuntimePlatform::OSXPlayer}, {"WindowsPlayer", RuntimePlatform::WindowsPlayer},
                 {"WindowsEditor", RuntimePlatform::WindowsEditor}, {"IPhonePlayer", RuntimePlatform::IPhonePlayer},
                 {"Android", RuntimePlatform::Android}, {"LinuxPlayer", RuntimePlatform::LinuxPlayer},
                 {"LinuxEditor", RuntimePlatform::LinuxEditor}, {"WebGLPlayer", RuntimePlatform::WebGLPlayer})

enum class SystemLanguage {
    Afrikaans = 0, Arabic, Basque, Belarusian, Bulgarian, Catalan, Chinese, Czech, Danish,
    Dutch, English, Estonian, Faroese, Finnish, French, German, Greek, Hebrew, Hungarian,
    Icelandic, Indonesian, Italian, Japanese, Korean, Latvian, Lithuanian, Norwegian, Polish,
    Portuguese, Romanian, Russian, SerboCroatian, Slovak, Slovenian, Spanish, Swedish, Thai,
    Turkish, Ukrainian, Vietnamese, ChineseSimplified, ChineseTraditional, Unknown,
};
VELOR_ENUM_NAMES(SystemLanguage, "SystemLanguage", {"Afrikaans", SystemLanguage::Afrikaans},
                 {"Arabic", SystemLanguage::Arabic}, {"Basque", SystemLanguage::Basque},
                 {"Belarusian", SystemLanguage::Belarusian}, {"Bulgarian", SystemLanguage::Bulgarian},
                 {"Catalan", SystemLanguage::Catalan}, {"Chinese", SystemLanguage::Chinese},
                 {"Czech", SystemLanguage::Czech}, {"Danish", SystemLanguage::Danish}, {"Dutch", SystemLanguage::Dutch},
                 {"English", SystemLanguage::English}, {"Estonian", SystemLanguage::Estonian},
                 {"Faroese", SystemLanguage::Faroese}, {"Finnish", SystemLanguage::Finnish},
                 {"French", SystemLanguage::French}, {"German", SystemLanguage::German},
                 {"Greek", SystemLanguage::Greek}, {"Hebrew", SystemLanguage::Hebrew},
                 {"Hungarian", SystemLanguage::Hungarian}, {"Icelandic", SystemLanguage::Icelandic},
                 {"Indonesian", SystemLanguage::Indonesian}, {"Italian", SystemLanguage::Italian},
                 {"Japanese", SystemLanguage::Japanese}, {"Korean", SystemLanguage::Korean},
                 {"Latvian", SystemLanguage::Latvian}, {"Lithuanian", SystemLanguage::Lithuanian},
                 {"Norwegian", SystemLanguage::Norwegian}, {"Polish", SystemLanguage::Polish},
                 {"Portuguese", SystemLanguage::Portuguese}, {"Romanian", SystemLanguage::Romanian},
                 {"Russian", SystemLanguage::Russian}, {"SerboCroatian", SystemLanguage::SerboCroatian},
                 {"Slovak", SystemLanguage::Slovak}, {"Slovenian", SystemLanguage::Slovenian},
                 {"Spanish", SystemLanguage::Spanish}, {"Swedish", SystemLanguage::Swedish},
                 {"Thai", SystemLanguage::Thai}, {"Turkish", SystemLanguage::Turkish},
                 {"Ukrainian", SystemLanguage::Ukrainian}, {"Vietnamese", SystemLanguage::Vietnamese},
                 {"ChineseSimplified", SystemLanguage::ChineseSimplified},
                 {"ChineseTraditional", SystemLanguage::ChineseTraditional}, {"Unknown", SystemLanguage::Unknown})

enum class NetworkReachability {
    NotReachable = 0,
    ReachableViaCarrierDataNetwork = 1,
    ReachableViaLocalAreaNetwork = 2,
};
VELOR_ENUM_NAMES(NetworkReachability, "NetworkReachability", {"NotReachable", NetworkReachability::NotReachable},
                 {"ReachableViaCarrierDataNetwork", NetworkReachability::ReachableViaCarrierDataNetwork},
                 {"ReachableViaLocalAreaNetwork", NetworkReachability::ReachableViaLocalAreaNetwork})

// Addresses the desktop may open: "http://" or "https://" (any case) with a
// host, no white space and no control characters.
bool IsOpenableUrl(std::string_view url);
// Hands an openable address to the desktop's opener ("xdg-open") as its one
// argument, started directly (never through a shell) and not waited for.
// False when the address is not openable or the opener did not start.
bool LaunchUrlWithoutShell(std::string_view url);

// Locale string ("zh_CN.UTF-8", "en_US") to language: any "zh" locale reads
// as ChineseSimplified, everything else (and nothing) as English.
SystemLanguage LanguageFromLocale(std::string_view locale);

class AppEnvironment {
public:
    // Reads the environment once: LANG (or LC_ALL) for the language, HOME and
    // the XDG folders for the default paths.
    AppEnvironment();
    AppEnvironment(const AppEnvironment&) = delete;
    AppEnvironment& operator=(const AppEnvironment&) = delete;

    // Paths: a set value wins (even empty); unset ones derive from the
    // company and product names ($XDG_DATA_HOME or ~/.local/share/<company>/
    // <product>, $XDG_CACHE_HOME or ~/.cache/...; dataPath is the
    // executable's folder + "/Data", streamingAssetsPath dataPath +
    // "/StreamingAssets"). Safe to read from any thread.
    std::string persistentDataPath() const;
    void set_persistentDataPath(std::string path);
    std::string temporaryCachePath() const;
    void set_temporaryCachePath(std::string path);
    std::string dataPath() const;
    void set_dataPath(std::string path);
    std::string streamingAssetsPath() const;
    void set_streamingAssetsPath(std::string path);

    std::string productName() const;
    void set_productName(std::string name);
    std::string companyName() const;
    void set_companyName(std::string name);
    std::string identifier() const;  // "com.<company>.<product>" until set
    void set_identifier(std::string id);
    std::string version() const;
    void set_version(std::string version);

    RuntimePlatform platform() const { return platform_; }
    void set_platform(RuntimePlatform platform) { platform_ = platform; }
    bool isMobilePlatform() const;
    bool isEditor() const { return false; }
    bool isPlaying() const { return isPlaying_; }
    void set_isPlaying(bool playing) { isPlaying_ = playing; }
    bool isFocused() const { return isFocused_; }
    void set_isFocused(bool focused) { isFocused_ = focused; }
    bool runInBackground() const { return runInBackground_; }
    void set_runInBackground(bool run) { runInBackground_ = run; }
    // -1: the platform's default pacing.
    int targetFrameRate() const { return targetFrameRate_; }
    void set_targetFrameRate(int fps) { targetFrameRate_ = fps; }

    SystemLanguage systemLanguage() const { return language_; }
    void set_systemLanguage(SystemLanguage language) { language_ = language; }
    NetworkReachability internetReachability() const { return reachability_.load(); }
    void set_internetReachability(NetworkReachability r) { reachability_.store(r); }

    // Whether Application::OpenURL may open addresses; off until switched on.
    bool openURLEnabled() const { return openURLEnabled_.load(); }
    void set_openURLEnabled(bool enabled) { openURLEnabled_.store(enabled); }

    // Asks the runtime to quit at the end of the frame; any thread.
    void Quit(int exitCode = 0);
    bool quitRequested() const { return quitRequested_.load(); }
    int exitCode() const { return exitCode_.load(); }
    void CancelQuit() { quitRequested_.store(false); }
    // Raises wantsToQuit; false when a listener vetoed (set the flag false).
    bool ConfirmQuit();

    Event<bool /*focused*/> focusChanged;
    Event<> lowMemory;
    Event<> quitting;
    Event<bool& /*allowQuit*/> wantsToQuit;

private:
    mutable std::mutex mutex_;  // guards the strings
    std::optional<std::string> persistentDataPath_, temporaryCachePath_, dataPath_,
        streamingAssetsPath_, identifier_;
    std::string productName_ = "Velor";
    std::string companyName_ = "DefaultCompany";
    std::string version_ = "1.0";
    std::string dataHome_, cacheHome_, exeFolder_;  // from the environment

    RuntimePlatform platform_ = RuntimePlatform::LinuxPlayer;
    bool isPlaying_ = false;
    bool isFocused_ = true;
    bool runInBackground_ = false;
    int targetFrameRate_ = -1;
    SystemLanguage language_;
    std::atomic<NetworkReachability> reachability_{NetworkReachability::ReachableViaLocalAreaNetwork};
    std::atomic<bool> quitRequested_{false};
    std::atomic<bool> openURLEnabled_{false};
    std::atomic<int> exitCode_{0};
};

class Application {
public:
    static AppEnvironment& environment();
    static void Install(AppEnvironment* app);  // nullptr: back to the default

    static std::string persistentDataPath() { return environment().persistentDataPath(); }
    static std::string temporaryCachePath() { return environment().temporaryCachePath(); }
    static std::string dataPath() { return environment().dataPath(); }
    static std::string streamingAssetsPath() { return environment().streamingAssetsPath(); }
    static std::string productName() { return environment().productName(); }
    static std::string companyName() { return environment().companyName(); }
    static std::string identifier() { return environment().identifier(); }
    static std::string version() { return environment().version(); }
    static RuntimePlatform platform() { return environment().platform(); }
    static bool isMobilePlatform() { return environment().isMobilePlatform(); }
    static bool isEditor() { return environment().isEditor(); }
    static bool isPlaying() { return environment().isPlaying(); }
    static bool isFocused() { return environment().isFocused(); }
    static bool runInBackground() { return environment().runInBackground(); }
    static void set_runInBackground(bool run) { environment().set_runInBackground(run); }
    static int targetFrameRate() { return environment().targetFrameRate(); }
    static void set_targetFrameRate(int fps) { environment().set_targetFrameRate(fps); }
    static SystemLanguage systemLanguage() { return environment().systemLanguage(); }
    static NetworkReachability internetReachability() { return environment().internetReachability(); }
    static void Quit(int exitCode = 0) { environment().Quit(exitCode); }
    // Opens an http or https address with the desktop's opener, without a
    // shell; only when switched on (AppEnvironment::set_openURLEnabled).
    // False (logged) when off, refused or not started.
    static bool OpenURL(const std::string& url);
    static bool quitRequested() { return environment().quitRequested(); }

    static Event<bool>& focusChanged() { return environment().focusChanged; }
    static Event<>& lowMemory() { return environment().lowMemory; }
    static Event<>& quitting() { return environment().quitting; }
    static Event<bool&>& wantsToQuit() { return environment().wantsToQuit; }
};

}  // namespace engine
