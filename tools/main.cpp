// velor: the host program's command line.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Runtime.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/host/HeadlessRunner.h"
#include "tools/pack/PackBuilder.h"

namespace velor {
const char* Version();
}

namespace {

const char* kUsage = R"(usage: velor <command> [options]

commands:
  run [PACKAGE]     run an application package (headless for now)
      --headless        run without a window
      --frames N        stop after N frames (default: until the application quits)
      --data DIR        persistent data folder
      --cache DIR       temporary cache folder
  pack SOURCE_DIR   build a pack of asset bundles (velor pack --help)
  --help            show this text
  --version         show the version
)";

std::filesystem::path UserFolder(const char* xdgVariable, const char* fallback, const std::string& id) {
    if (const char* xdg = std::getenv(xdgVariable); xdg && *xdg) return std::filesystem::path(xdg) / id;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : ".") / fallback / id;
}

int Run(const std::vector<std::string>& args) {
    std::filesystem::path package, data, cache;
    int frames = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](const char* name) -> std::string {
            if (i + 1 >= args.size()) {
                std::cerr << "velor run: " << name << " needs a value\n";
                std::exit(2);
            }
            return args[++i];
        };
        if (a == "--headless") continue;
        if (a == "--frames") {
            std::string v = value("--frames");
            char* end = nullptr;
            long n = std::strtol(v.c_str(), &end, 10);
            if (!end || *end || n < 0) {
                std::cerr << "velor run: --frames takes a whole number\n";
                return 2;
            }
            frames = static_cast<int>(n);
        } else if (a == "--data") {
            data = value("--data");
        } else if (a == "--cache") {
            cache = value("--cache");
        } else if (!a.empty() && a[0] == '-') {
            std::cerr << "velor run: unknown option " << a << "\n" << kUsage;
            return 2;
        } else {
            package = a;
        }
    }
    const std::string id = "com.vesko.velor";
    if (data.empty()) data = UserFolder("XDG_DATA_HOME", ".local/share", id);
    if (cache.empty()) cache = UserFolder("XDG_CACHE_HOME", ".cache", id);
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(cache);

    auto clock = std::make_shared<engine::ManualClock>();
    engine::RuntimeOptions options;
    options.packagePath = package;
    options.dataPath = data;
    options.cachePath = cache;
    options.clock = clock;
    engine::Runtime runtime(options);
    // The package's first built-in scene starts the application.
    if (engine::SceneManager::sceneCountInBuildSettings() > 0) engine::SceneManager::LoadScene(0);
    engine::HeadlessRunner runner(runtime, clock);
    engine::HeadlessOptions run;
    run.frames = frames;
    const int ran = runner.Run(run);
    std::cout << "frames: " << ran << " (frameCount " << engine::Time::frameCount() << ")";
    if (engine::SceneManager::sceneCount() > 0) std::cout << ", scene " << engine::SceneManager::GetActiveScene().name();
    std::cout << "\n";
    return 0;
}

const char* kPackUsage = R"(usage: velor pack SOURCE_DIR --out DIR [--server] [--map FILE] [--fault KIND=BUNDLE ...]

Builds the bundles of a pack from SOURCE_DIR (files under their project
paths, "Assets/...", with optional ".meta" sidecars) as the bundle map says
(docs/formats.md, "The pack tool's bundle map").

  --out DIR             output folder (required); its pack folder is rebuilt
  --map FILE            the bundle map (default: SOURCE_DIR/pack.json)
  --server              server layout: DIR/game/<pack>/<version>/AssetBundle/
                        with ".7z" copies of compressed bundles and digests.json;
                        without it DIR/<pack>/, as shipped with the application
  --fault KIND=BUNDLE   write a broken pack for tests; KIND is one of
                          wrong-crc           the cfg's Crc is off by one
                          wrong-size          the cfg's Size is off by one
                          missing-dependency  the manifest drops the bundle's dependencies
                          unlisted-bundle     the bundle is written but not in the cfg
  --help                show this text
)";

int Pack(const std::vector<std::string>& args) {
    velor::pack::PackOptions options;
    options.progress = &std::cout;
    bool haveSource = false;
    try {
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& a = args[i];
            auto value = [&]() -> std::string {
                if (i + 1 >= args.size()) throw velor::pack::PackError(a + " needs a value");
                return args[++i];
            };
            if (a == "--help" || a == "-h") {
                std::cout << kPackUsage;
                return 0;
            } else if (a == "--out") {
                options.outDir = value();
            } else if (a == "--map") {
                options.mapFile = value();
            } else if (a == "--server") {
                options.server = true;
            } else if (a == "--fault") {
                options.faults.push_back(velor::pack::ParseFault(value()));
            } else if (!a.empty() && a[0] == '-') {
                throw velor::pack::PackError("unknown option " + a);
            } else if (haveSource) {
                throw velor::pack::PackError("one source folder only (" + a + ")");
            } else {
                options.sourceDir = a;
                haveSource = true;
            }
        }
        if (!haveSource || options.outDir.empty()) throw velor::pack::PackError("SOURCE_DIR and --out are required");
    } catch (const velor::pack::PackError& e) {
        std::cerr << "velor pack: " << e.what() << "\n" << kPackUsage;
        return 2;
    }
    try {
        const velor::pack::PackResult result = velor::pack::BuildPack(options);
        for (const std::string& w : result.warnings) std::cerr << "warning: " << w << "\n";
        for (const std::string& f : result.ignored) std::cerr << "not packed (no asset type): " << f << "\n";
        for (const std::string& f : result.unmatched) std::cerr << "not packed (in no bundle): " << f << "\n";
        std::cout << result.packName << " " << result.version << ": " << result.bundles.size() << " bundles in "
                  << result.packDir.string() << "\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "velor pack: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        std::cout << kUsage;
        return args.empty() ? 2 : 0;
    }
    if (args[0] == "--version") {
        std::cout << "velor " << velor::Version() << "\n";
        return 0;
    }
    if (args[0] == "run") return Run({args.begin() + 1, args.end()});
    if (args[0] == "pack") return Pack({args.begin() + 1, args.end()});
    std::cerr << "velor: unknown command " << args[0] << "\n" << kUsage;
    return 2;
}
