/*
 * Runs an application package from the command line: parses the options, checks the paths, opens a
 * host, builds a runtime on the host's clock and lets the host drive the frames. Checks come first
 * and return early, with 2 for bad usage and 1 for a package or folder that cannot be used. The
 * order of the later steps matters: the host decides between window and headless, the native layer
 * and hooks are set up on the runtime, then the first scene is loaded and the stop signals are
 * caught just before the run. One atomic flag links the signal handler to the host.
 */
#include "tools/run/RunCommand.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "engine/core/Runtime.h"
#include "engine/core/SceneManager.h"
#include "engine/app/Screen.h"
#include "engine/time/Time.h"
#include "engine/host/Host.h"
#include "engine/host/InputScript.h"
#include "engine/log/Debug.h"
#include "engine/app/Application.h"
#include "engine/device/DesktopNativeLayer.h"
#include "engine/device/DeviceModule.h"

namespace velor {

namespace {

const char* kRunUsage = R"(usage: velor run [PACKAGE] [options]

Runs an application package (the demo beside the program by default): in a
window when a display is there, else headless.

  --headless            run without a window
  --frames N            stop after N frames (N >= 1)
  --seconds S           stop after S seconds (frame time headless, real time in a window)
  --forever             run headless with neither limit, until the application
                        quits or SIGINT/SIGTERM comes (a window needs no flag)
  --size WxH            screen size in pixels (default 1280x720)
  --screenshot FILE     write a PNG of the screen at the end
  --screenshot-frame N  ...or after frame N instead (repeatable; FILE gets "-N" before ".png")
  --input FILE          input events to play: pointer, keys, wheel, text (docs/input-script.md)
  --data DIR            persistent data folder
  --cache DIR           temporary cache folder
  --native FILE         the desktop native stand-in's configuration (JSON: channel,
                        language, ad readiness, consent...; docs/formats.md)
  --native-stdin        read commands for the stand-in from standard input, one a
                        line: send TAG CODE [VALUE], raw TEXT, reply CODE [TEXT],
                        background, foreground, quit
  --strict              exit with 1 when any error, assert or exception was
                        logged during the run, package load and shutdown
                        included (for checking packs in CI)
  --help                show this text

Exit codes: 0 done, 1 the package could not run (no package there, a data,
cache or screenshot folder that cannot be made or written), a screenshot failed
or (--strict) an error was logged, 2 bad usage.
A message logged again and again in a row is printed once, followed by
"... repeated N times" (N more times) when something else is logged or the
run ends.
)";

// Picks a per-user folder: the XDG variable when it is set and not empty, else HOME, else the
// current folder. With HOME=/home/u and no XDG_DATA_HOME, the data folder is /home/u/.local/share
// followed by id. The fallback must stay a relative path, since joining an absolute one would
// discard the home part.
std::filesystem::path UserFolder(const char* xdgVariable, const char* fallback, const std::string& id) {
    if (const char* xdg = std::getenv(xdgVariable); xdg && *xdg) return std::filesystem::path(xdg) / id;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : ".") / fallback / id;
}

// What the command line asked for. An empty path means the option was not given; RunCommand then
// fills in a default or skips the feature. The host part is handed on to Host::Open.
struct RunArgs {
    std::filesystem::path package, data, cache, input, native;
    engine::HostOptions host;
    bool forever = false;
    bool strict = false;
    bool nativeStdin = false;
};

// Sets mistakes on the command line apart by type; RunCommand catches it as std::exception and
// returns 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the arguments from left to right, so a repeated option replaces its earlier value, except
// --screenshot-frame, which adds to a set. Rules about combinations wait until the loop is over,
// so the order of the options does not matter to them.
RunArgs ParseRunArgs(const std::vector<std::string>& args) {
    RunArgs r;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
            return args[++i];
        };
        // Accepts a number only if the parse used up the whole text: "12a" stops at the a and is
        // refused, as is empty text. The upper limit keeps the cast to int in range and also
        // catches overflow, because strtol then returns LONG_MAX, which lies above it.
        auto whole = [&](const std::string& v, long min) {
            char* end = nullptr;
            const long n = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end != '\0' || n < min || n > 1000000000L) throw UsageError(a + " takes a whole number of at least " + std::to_string(min));
            return static_cast<int>(n);
        };
        if (a == "--headless") {
            r.host.headless = true;
        } else if (a == "--frames") {
            r.host.frames = whole(value(), 1);
        } else if (a == "--seconds") {
            const std::string v = value();
            char* end = nullptr;
            r.host.seconds = std::strtod(v.c_str(), &end);
            // Written as !(x > 0) rather than x <= 0 so that "nan", which strtod accepts, is
            // refused too; "inf" falls to the upper limit.
            if (v.empty() || *end != '\0' || !(r.host.seconds > 0) || r.host.seconds > 1e7) throw UsageError("--seconds takes a number above 0");
        } else if (a == "--forever") {
            r.forever = true;
        } else if (a == "--strict") {
            r.strict = true;
        } else if (a == "--size") {
            const std::string v = value();
            // Splits at the first x: "1280x720" gives x = 4, hence 1280 and 720. "1280x" leaves an
            // empty height and "1x2x3" leaves "2x3", and whole() refuses both.
            const std::size_t x = v.find('x');
            if (x == std::string::npos) throw UsageError("--size takes WIDTHxHEIGHT");
            r.host.width = whole(v.substr(0, x), 1);
            r.host.height = whole(v.substr(x + 1), 1);
            // Needs its own test because whole() lets through anything up to a billion.
            if (r.host.width > 16384 || r.host.height > 16384) throw UsageError("--size is at most 16384x16384");
        } else if (a == "--screenshot") {
            r.host.screenshot = value();
        } else if (a == "--screenshot-frame") {
            r.host.screenshotFrames.insert(whole(value(), 1));
        } else if (a == "--input") {
            r.input = value();
        } else if (a == "--data") {
            r.data = value();
        } else if (a == "--cache") {
            r.cache = value();
        } else if (a == "--native") {
            r.native = value();
        } else if (a == "--native-stdin") {
            r.nativeStdin = true;
        } else if (!a.empty() && a[0] == '-') {
            throw UsageError("unknown option " + a);
        } else {
            r.package = a;
        }
    }
    // The parser stores only positive limits, so a value above 0 means that the option was given.
    if (r.forever && (r.host.frames > 0 || r.host.seconds > 0)) throw UsageError("--forever goes with neither --frames nor --seconds");
    if (!r.host.screenshotFrames.empty() && r.host.screenshot.empty()) throw UsageError("--screenshot-frame needs --screenshot FILE");
    return r;
}

// SIGINT and SIGTERM end the run cleanly after the frame in progress: the
// handler only raises this flag, which the frame loop reads.
std::atomic<bool> stopRequested{false};
// A signal handler may touch an atomic only if it is lock-free; with a lock inside, the handler
// could interrupt the very code holding it and hang.
static_assert(std::atomic<bool>::is_always_lock_free);

// C linkage is what std::signal expects of a handler. Relaxed order is enough because the flag
// stands alone and publishes no other data.
extern "C" void RequestStop(int) { stopRequested.store(true, std::memory_order_relaxed); }

// Installs the stop handlers for one run and puts the earlier ones back.
class StopSignals {
public:
    // The flag is cleared before the handlers go in. This way a stop left over from an earlier run
    // cannot end this one, and a signal that arrives right after installation is not wiped out.
    StopSignals() {
        stopRequested.store(false);
        int_ = std::signal(SIGINT, RequestStop);
        term_ = std::signal(SIGTERM, RequestStop);
    }
    // std::signal returned the earlier handlers when ours were installed, so passing them back
    // restores what the process had.
    ~StopSignals() {
        std::signal(SIGINT, int_);
        std::signal(SIGTERM, term_);
    }
    // A copy would put the old handlers back when it died, while the original was still meant to
    // be catching signals.
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    void (*int_)(int);
    void (*term_)(int);
};

// A folder the run writes into: made when missing, and it must then be a
// folder we may write. Returns what is wrong, or nothing.
std::string CheckWritableFolder(const std::filesystem::path& folder) {
    // Missing parents are made too, and folders made here remain even if a later check ends the
    // command. A folder that already exists is no error.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return "cannot make it (" + ec.message() + ")";
    if (!std::filesystem::is_directory(folder, ec)) return "it is no folder";
    // Creating a file in a folder takes search permission as well as write permission, hence both
    // bits.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return "cannot write into it (" + std::error_code(errno, std::generic_category()).message() + ")";
    return {};
}

// The demo package the build puts beside the executable.
std::filesystem::path DemoPackage() {
    std::error_code ec;
    // On Linux this link points to the running executable, so the demo is found whatever the
    // current folder is. An empty result means that there is no demo, and the caller reports it.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    const std::filesystem::path demo = exe.parent_path() / "demo";
    return std::filesystem::exists(demo / "app.json", ec) ? demo : std::filesystem::path{};
}

}  // namespace

const char* RunUsage() { return kRunUsage; }

int RunCommand(const std::vector<std::string>& args, const std::function<void(int frame)>& afterFrame) {
    // Help is looked for before anything is parsed, so it wins over mistakes elsewhere on the
    // line.
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            std::cout << kRunUsage;
            return 0;
        }
    }
    RunArgs r;
    // Besides wrong options, an input script that fails to load ends up in this handler and counts
    // as bad usage.
    try {
        r = ParseRunArgs(args);
        std::error_code ec;
        if (!r.input.empty() && std::filesystem::is_directory(r.input, ec))
            throw UsageError("--input " + r.input.string() + " is a folder, not an input script");
        if (!r.input.empty()) r.host.input = engine::LoadInputScript(r.input);
        // Tested here because the file is not used until InstallDesktop, long after this handler,
        // when the host and the runtime already exist.
        if (!r.native.empty() && !std::filesystem::is_regular_file(r.native, ec))
            throw UsageError("--native " + r.native.string() + " is not a file");
    } catch (const std::exception& e) {
        std::cerr << "velor run: " << e.what() << " (see velor run --help)\n";
        return 2;
    }
    if (r.package.empty()) r.package = DemoPackage();
    // A package is a folder with an app.json; anything else would run an
    // empty screen and look like success.
    std::error_code ec;
    if (r.package.empty()) {
        std::cerr << "velor run: no package given and no demo package beside the program\n";
        return 1;
    }
    if (!std::filesystem::is_directory(r.package, ec)) {
        std::cerr << "velor run: no package folder at " << r.package.string() << "\n";
        return 1;
    }
    if (!std::filesystem::is_regular_file(r.package / "app.json", ec)) {
        std::cerr << "velor run: " << r.package.string() << " is not a package: it has no app.json\n";
        return 1;
    }
    const std::string id = "com.vesko.velor";
    if (r.data.empty()) r.data = UserFolder("XDG_DATA_HOME", ".local/share", id);
    if (r.cache.empty()) r.cache = UserFolder("XDG_CACHE_HOME", ".cache", id);
    // Paths the run writes to are checked before it starts, so a long run
    // does not end in an error it could have said at once.
    const auto unusable = [](const std::string& what, const std::filesystem::path& path, const std::string& why) {
        std::cerr << "velor run: cannot use " << path.string() << " as the " << what << ": " << why << "\n";
        return 1;
    };
    if (const std::string why = CheckWritableFolder(r.data); !why.empty()) return unusable("data folder", r.data, why);
    if (const std::string why = CheckWritableFolder(r.cache); !why.empty()) return unusable("cache folder", r.cache, why);
    if (!r.host.screenshot.empty()) {
        // Made absolute first because a bare "shot.png" has an empty parent path, which could not
        // be checked as a folder. Started in /work it becomes /work/shot.png, and /work is what
        // gets tested.
        r.host.screenshot = std::filesystem::absolute(r.host.screenshot, ec).lexically_normal();
        if (std::filesystem::is_directory(r.host.screenshot, ec))
            return unusable("screenshot file", r.host.screenshot, "it is a folder");
        const std::filesystem::path folder = r.host.screenshot.parent_path();
        if (const std::string why = CheckWritableFolder(folder); !why.empty())
            return unusable("screenshot file", r.host.screenshot, "its folder " + folder.string() + ": " + why);
    }

    // Size and limits are copied out now because r.host is moved from when the host opens.
    const int width = r.host.width, height = r.host.height;
    const bool limited = r.host.frames > 0 || r.host.seconds > 0;
    // Has to be set before the move. The flag lives at namespace scope, so the pointer stays valid
    // for the whole run.
    r.host.stop = &stopRequested;
    // A window when a display is there, else headless; the host chooses the clock.
    const std::unique_ptr<engine::Host> host = engine::Host::Open(std::move(r.host));
    // Headless nobody can close the run, so an endless one must be asked for.
    if (host->headless() && !limited && !r.forever) {
        std::cerr << "velor run: a headless run needs --frames N, --seconds S or --forever (see velor run --help)\n";
        return 2;
    }
    engine::RuntimeOptions options;
    options.packagePath = r.package;
    options.dataPath = r.data;
    options.cachePath = r.cache;
    options.clock = host->clock();
    // Declared after the host, so it is destroyed first, before the host whose clock it was given.
    engine::Runtime runtime(options);
    if (!r.native.empty()) {
        // The stand-in's switch for opening addresses also opens
        // Application.OpenURL's (both http/https only, no shell).
        auto& device = runtime.module<engine::DeviceModule>();
        device.InstallDesktop(r.native);
        if (auto* desktop = dynamic_cast<engine::DesktopNativeLayer*>(&device.layer()))
            engine::Application::environment().set_openURLEnabled(desktop->config().openUrls);
    }
    if (r.nativeStdin) {
        // Polled at each frame's input stage: no thread, nothing waits.
        auto pending = std::make_shared<std::string>();
        auto open = std::make_shared<bool>(true);
        runtime.AddHook(engine::FrameStage::Input, [pending, open, &runtime] {
            if (!*open) return;
            pollfd fd{STDIN_FILENO, POLLIN, 0};
            // A timeout of 0 makes poll return at once, so a quiet input does not hold up the
            // frame, and the loop goes on until nothing more is waiting, even beyond one buffer.
            // POLLHUP is accepted so that a closed pipe is still read to its end, where read
            // returns 0 and the hook retires.
            while (poll(&fd, 1, 0) > 0 && (fd.revents & (POLLIN | POLLHUP))) {
                char buf[4096];
                const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
                if (n <= 0) {
                    *open = false;
                    break;
                }
                pending->append(buf, static_cast<std::size_t>(n));
            }
            // Runs the complete lines and keeps the rest. If "quit\r\nba" has arrived, end is 5,
            // the line becomes "quit" once its carriage return is dropped, and "ba" waits for a
            // later frame to bring its newline.
            for (std::size_t end; (end = pending->find('\n')) != std::string::npos;) {
                std::string line = pending->substr(0, end);
                pending->erase(0, end + 1);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (line.empty()) continue;
                // The layer is looked up afresh for each line; when it is not the desktop one, the
                // line is consumed without effect.
                if (auto* desktop = dynamic_cast<engine::DesktopNativeLayer*>(&runtime.module<engine::DeviceModule>().layer()))
                    desktop->Command(line);
            }
        });
    }
    engine::Screen::SetResolution(width, height, false);
    // The package's first built-in scene starts the application.
    if (engine::SceneManager::sceneCountInBuildSettings() > 0) engine::SceneManager::LoadScene(0);

    // Caught only from here on, so a signal during the setup above acts as it did before the
    // command. The object needs its name: an unnamed temporary would put the old handlers back at
    // once.
    const StopSignals signals;
    const int ran = host->Run(runtime, afterFrame);
    // A negative count means the run failed, so neither the summary nor the --strict check
    // follows.
    if (ran < 0) return 1;
    std::cout << "frames: " << ran << " (frameCount " << engine::Time::frameCount() << ")";
    // The active scene is asked for its name only if one is loaded, as a package without built-in
    // scenes may have none.
    if (engine::SceneManager::sceneCount() > 0) std::cout << ", scene " << engine::SceneManager::GetActiveScene().name();
    std::cout << "\n";
    const int code = host->screenshotsOk() ? 0 : 1;
    if (!r.strict) return code;
    // Scripts' quit and destroy handlers may still log errors: count them too.
    runtime.Shutdown();
    // Without errors the earlier code stands, so a failed screenshot still gives 1 under --strict.
    const std::size_t errors = runtime.logger().errorCount();
    if (errors == 0) return code;
    runtime.logger().FlushConsole();
    std::cerr << "velor run: --strict: " << errors << " error" << (errors == 1 ? "" : "s") << " logged\n";
    return 1;
}

}  // namespace velor
