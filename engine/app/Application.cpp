/*
 * Backs the static Application facade with an AppEnvironment: the installed one, or a default
 * built on first use. The constructor reads the process environment once into base folders and a
 * language; the path getters join those folders with the current company and product names on each
 * call, unless an explicit value was set. One mutex covers the strings, so their getters return
 * copies. Opening an address runs in steps: OpenURL checks the switch, IsOpenableUrl the text, and
 * LaunchUrlWithoutShell starts the opener.
 */
#include "engine/app/Application.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>

#include "engine/log/Debug.h"

extern char** environ;

namespace engine {

namespace {

// Not owned: nothing here deletes the object, so whoever installs it keeps it alive until another
// pointer replaces it.
std::atomic<AppEnvironment*> g_installed{nullptr};

AppEnvironment& DefaultEnvironment() {
    // Constructed at the first call, so environment variables changed after that are not seen by
    // the default.
    static AppEnvironment app;
    return app;
}

// Unset and empty variables both come back as an empty string, which the constructor treats as
// "use the fallback".
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string JoinPath(const std::string& base, const std::string& a, const std::string& b) {
    return (std::filesystem::path(base) / a / b).string();
}

}  // namespace

// The size check comes first so that a one-letter or empty locale is never indexed past its end.
// Nothing after the second letter counts: "zh_TW" gives ChineseSimplified too.
SystemLanguage LanguageFromLocale(std::string_view locale) {
    if (locale.size() >= 2 && (locale[0] == 'z' || locale[0] == 'Z') &&
        (locale[1] == 'h' || locale[1] == 'H'))
        return SystemLanguage::ChineseSimplified;
    return SystemLanguage::English;
}

AppEnvironment::AppEnvironment() {
    // LC_ALL overrides LANG for every category, as setlocale would have it.
    std::string locale = Env("LC_ALL");
    if (locale.empty()) locale = Env("LANG");
    language_ = LanguageFromLocale(locale);

    const std::string home = Env("HOME");
    // Without HOME the default data folder becomes /tmp/.local/share and the cache /tmp/.cache.
    const std::string base = home.empty() ? std::string("/tmp") : home;
    dataHome_ = Env("XDG_DATA_HOME");
    if (dataHome_.empty()) dataHome_ = base + "/.local/share";
    cacheHome_ = Env("XDG_CACHE_HOME");
    if (cacheHome_.empty()) cacheHome_ = base + "/.cache";

    std::error_code ec;
    // The link names the running executable. The error_code overload does not throw; on failure
    // the working directory stands in for the executable's folder.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    exeFolder_ = ec ? std::filesystem::current_path(ec).string() : exe.parent_path().string();
}

std::string AppEnvironment::persistentDataPath() const {
    std::lock_guard lock(mutex_);
    // Derived anew on each call, so a later change of company or product name moves the path. With
    // HOME=/home/u, no XDG_DATA_HOME and the initial names it is
    // /home/u/.local/share/DefaultCompany/Velor.
    return persistentDataPath_ ? *persistentDataPath_ : JoinPath(dataHome_, companyName_, productName_);
}
void AppEnvironment::set_persistentDataPath(std::string path) {
    std::lock_guard lock(mutex_);
    persistentDataPath_ = std::move(path);
}

std::string AppEnvironment::temporaryCachePath() const {
    std::lock_guard lock(mutex_);
    return temporaryCachePath_ ? *temporaryCachePath_ : JoinPath(cacheHome_, companyName_, productName_);
}
void AppEnvironment::set_temporaryCachePath(std::string path) {
    std::lock_guard lock(mutex_);
    temporaryCachePath_ = std::move(path);
}

std::string AppEnvironment::dataPath() const {
    std::lock_guard lock(mutex_);
    return dataPath_ ? *dataPath_ : exeFolder_ + "/Data";
}
void AppEnvironment::set_dataPath(std::string path) {
    std::lock_guard lock(mutex_);
    dataPath_ = std::move(path);
}

std::string AppEnvironment::streamingAssetsPath() const {
    std::lock_guard lock(mutex_);
    if (streamingAssetsPath_) return *streamingAssetsPath_;
    // Repeats the dataPath() rule instead of calling it: mutex_ is not recursive and is already
    // held here. A dataPath set to /opt/g therefore gives /opt/g/StreamingAssets.
    return (dataPath_ ? *dataPath_ : exeFolder_ + "/Data") + "/StreamingAssets";
}
void AppEnvironment::set_streamingAssetsPath(std::string path) {
    std::lock_guard lock(mutex_);
    streamingAssetsPath_ = std::move(path);
}

std::string AppEnvironment::productName() const {
    std::lock_guard lock(mutex_);
    return productName_;
}
void AppEnvironment::set_productName(std::string name) {
    std::lock_guard lock(mutex_);
    productName_ = std::move(name);
}

std::string AppEnvironment::companyName() const {
    std::lock_guard lock(mutex_);
    return companyName_;
}
void AppEnvironment::set_companyName(std::string name) {
    std::lock_guard lock(mutex_);
    companyName_ = std::move(name);
}

std::string AppEnvironment::identifier() const {
    std::lock_guard lock(mutex_);
    return identifier_ ? *identifier_ : "com." + companyName_ + "." + productName_;
}
void AppEnvironment::set_identifier(std::string id) {
    std::lock_guard lock(mutex_);
    identifier_ = std::move(id);
}

std::string AppEnvironment::version() const {
    std::lock_guard lock(mutex_);
    return version_;
}
void AppEnvironment::set_version(std::string version) {
    std::lock_guard lock(mutex_);
    version_ = std::move(version);
}

bool AppEnvironment::isMobilePlatform() const {
    return platform_ == RuntimePlatform::Android || platform_ == RuntimePlatform::IPhonePlayer;
}

void AppEnvironment::Quit(int exitCode) {
    // Stored before the flag, so a thread that sees quitRequested() true also reads the exit code
    // of that request.
    exitCode_.store(exitCode);
    quitRequested_.store(true);
}

bool IsOpenableUrl(std::string_view url) {
    const auto startsWith = [&](std::string_view scheme) {
        // Demands at least one character after the scheme, which keeps url[hostAt] below in range.
        // Only the address is lowered, so the scheme passed in must be lower case.
        if (url.size() <= scheme.size()) return false;
        for (std::size_t i = 0; i < scheme.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
        return true;
    };
    std::size_t hostAt = 0;
    if (startsWith("https://")) hostAt = 8;
    else if (startsWith("http://")) hostAt = 7;
    else return false;
    for (char c : url) {
        const auto u = static_cast<unsigned char>(c);
        // Refuses control characters, the space and DEL. The unsigned cast matters: where char is
        // signed, bytes from 0x80 up would turn negative and be refused as well.
        if (u <= 0x20 || u == 0x7f) return false;
    }
    // A host must follow the scheme.
    const char first = url[hostAt];
    return first != '/' && first != '?' && first != '#';
}

bool LaunchUrlWithoutShell(std::string_view url) {
    // Checked here too, for callers that do not come through OpenURL. An accepted address starts
    // with "http", so the opener cannot take it for an option.
    if (!IsOpenableUrl(url)) return false;
    std::string opener = "xdg-open";
    std::string arg(url);
    // argv needs writable, zero-terminated text, and a string_view promises neither; the two local
    // strings supply it.
    char* argv[] = {opener.data(), arg.data(), nullptr};
    pid_t pid = 0;
    // Success means only that the process was started; an error the opener meets later is not
    // reported.
    if (posix_spawnp(&pid, opener.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    // Reaped in the background: the opener may outlive the call.
    std::thread([pid] {
        // Without waitpid the finished opener would stay behind as a zombie process. The pid is
        // captured by value because the calling function has returned by then.
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

bool Application::OpenURL(const std::string& url) {
    if (!environment().openURLEnabled()) {
        Debug::Log("Application.OpenURL is off on this desktop: " + url);
        return false;
    }
    if (!IsOpenableUrl(url)) {
        Debug::LogWarning("Application.OpenURL refuses an address that is not http or https: " + url);
        return false;
    }
    // The address has already passed the check, so false here means that the spawn failed.
    if (!LaunchUrlWithoutShell(url)) {
        Debug::LogWarning("Application.OpenURL: the opener did not start for " + url);
        return false;
    }
    return true;
}

bool AppEnvironment::ConfirmQuit() {
    bool allow = true;
    // Listeners share this one flag by reference; with no listener it stays true and the quit is
    // allowed.
    wantsToQuit.Invoke(allow);
    return allow;
}

AppEnvironment& Application::environment() {
    // The acquire load pairs with the release store in Install, so a thread that sees the new
    // pointer also sees the object's fields as they were before installation.
    AppEnvironment* a = g_installed.load(std::memory_order_acquire);
    return a ? *a : DefaultEnvironment();
}

void Application::Install(AppEnvironment* app) { g_installed.store(app, std::memory_order_release); }

}  // namespace engine
