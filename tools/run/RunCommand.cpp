#include "tools/run/RunCommand.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <stdexcept>

#include "engine/input/Input.h"
#include "engine/core/Runtime.h"
#include "engine/core/SceneManager.h"
#include "engine/app/Screen.h"
#include "engine/time/Time.h"
#include "engine/host/HeadlessRunner.h"
#include "engine/host/InputScript.h"
#include "engine/host/WindowRunner.h"
#include "engine/render/ScreenCapture.h"
#include "engine/render/ScreenTarget.h"

namespace velor {

namespace {

std::filesystem::path UserFolder(const char* xdgVariable, const char* fallback, const std::string& id) {
    if (const char* xdg = std::getenv(xdgVariable); xdg && *xdg) return std::filesystem::path(xdg) / id;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : ".") / fallback / id;
}

struct RunArgs {
    std::filesystem::path package, data, cache, screenshot, input;
    std::set<int> screenshotFrames;
    int frames = 0;
    double seconds = 0;
    int width = 1280, height = 720;
    bool headless = false;
};

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

RunArgs ParseRunArgs(const std::vector<std::string>& args) {
    RunArgs r;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
            return args[++i];
        };
        auto whole = [&](const std::string& v, long min) {
            char* end = nullptr;
            const long n = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end != '\0' || n < min || n > 1000000000L) throw UsageError(a + " takes a whole number");
            return static_cast<int>(n);
        };
        if (a == "--headless") {
            r.headless = true;
        } else if (a == "--frames") {
            r.frames = whole(value(), 0);
        } else if (a == "--seconds") {
            const std::string v = value();
            char* end = nullptr;
            r.seconds = std::strtod(v.c_str(), &end);
            if (v.empty() || *end != '\0' || !(r.seconds >= 0) || r.seconds > 1e7) throw UsageError("--seconds takes a number");
        } else if (a == "--size") {
            const std::string v = value();
            const std::size_t x = v.find('x');
            if (x == std::string::npos) throw UsageError("--size takes WIDTHxHEIGHT");
            r.width = whole(v.substr(0, x), 1);
            r.height = whole(v.substr(x + 1), 1);
            if (r.width > 16384 || r.height > 16384) throw UsageError("--size is at most 16384x16384");
        } else if (a == "--screenshot") {
            r.screenshot = value();
        } else if (a == "--screenshot-frame") {
            r.screenshotFrames.insert(whole(value(), 1));
        } else if (a == "--input") {
            r.input = value();
        } else if (a == "--data") {
            r.data = value();
        } else if (a == "--cache") {
            r.cache = value();
        } else if (!a.empty() && a[0] == '-') {
            throw UsageError("unknown option " + a);
        } else {
            r.package = a;
        }
    }
    if (!r.screenshotFrames.empty() && r.screenshot.empty()) throw UsageError("--screenshot-frame needs --screenshot FILE");
    return r;
}

// The demo package the build puts beside the executable.
std::filesystem::path DemoPackage() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    const std::filesystem::path demo = exe.parent_path() / "demo";
    return std::filesystem::exists(demo / "app.json", ec) ? demo : std::filesystem::path{};
}

// FILE for the end of the run, FILE-N.png for frame N.
std::filesystem::path ScreenshotPath(const std::filesystem::path& file, int frame) {
    if (frame <= 0) return file;
    std::filesystem::path p = file;
    p.replace_filename(file.stem().string() + "-" + std::to_string(frame) + file.extension().string());
    return p;
}

}  // namespace

int RunCommand(const std::vector<std::string>& args) {
    RunArgs r;
    std::vector<engine::TimedPointerEvent> input;
    try {
        r = ParseRunArgs(args);
        if (!r.input.empty()) input = engine::LoadInputScript(r.input);
    } catch (const std::exception& e) {
        std::cerr << "velor run: " << e.what() << " (see velor --help)\n";
        return 2;
    }
    const std::string id = "com.vesko.velor";
    if (r.data.empty()) r.data = UserFolder("XDG_DATA_HOME", ".local/share", id);
    if (r.cache.empty()) r.cache = UserFolder("XDG_CACHE_HOME", ".cache", id);
    std::filesystem::create_directories(r.data);
    std::filesystem::create_directories(r.cache);
    if (!r.screenshot.empty()) r.screenshot = std::filesystem::absolute(r.screenshot).lexically_normal();

    if (r.package.empty()) r.package = DemoPackage();
    const bool windowed = !r.headless && engine::WindowRunner::DisplayAvailable();
    auto clock = std::make_shared<engine::ManualClock>();
    engine::RuntimeOptions options;
    options.packagePath = r.package;
    options.dataPath = r.data;
    options.cachePath = r.cache;
    if (!windowed) options.clock = clock;  // headless frames run on frame time
    engine::Runtime runtime(options);
    engine::Screen::SetResolution(r.width, r.height, false);
    // The package's first built-in scene starts the application.
    if (engine::SceneManager::sceneCountInBuildSettings() > 0) engine::SceneManager::LoadScene(0);

    bool shotsOk = true;
    auto afterFrame = [&](int frame) {
        if (r.screenshotFrames.count(frame) != 0)
            shotsOk = engine::ScreenCapture::CaptureScreenshot(ScreenshotPath(r.screenshot, frame).string()) && shotsOk;
    };
    int ran = 0;
    if (windowed) {
        engine::WindowOptions w;
        w.width = r.width;
        w.height = r.height;
        w.frames = r.frames;
        w.seconds = r.seconds;
        engine::InputScriptPlayer player(std::move(input));
        engine::WindowRunner window(runtime, []() -> const engine::raster::Target& { return engine::render::ScreenTarget(); });
        ran = window.Run(w, [&](int frame) {
            player.Feed(engine::Input::state(), engine::Time::unscaledTime());
            afterFrame(frame);
        });
        if (ran < 0) return 1;
    } else {
        engine::HeadlessRunner runner(runtime, clock);
        engine::HeadlessOptions run;
        run.frames = r.frames;
        run.seconds = r.seconds;
        run.input = std::move(input);
        ran = runner.Run(run, afterFrame);
    }
    if (!r.screenshot.empty() && r.screenshotFrames.empty())
        shotsOk = engine::ScreenCapture::CaptureScreenshot(r.screenshot.string()) && shotsOk;
    std::cout << "frames: " << ran << " (frameCount " << engine::Time::frameCount() << ")";
    if (engine::SceneManager::sceneCount() > 0) std::cout << ", scene " << engine::SceneManager::GetActiveScene().name();
    std::cout << "\n";
    return shotsOk ? 0 : 1;
}

}  // namespace velor
