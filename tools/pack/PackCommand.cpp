/*
 * Turns the arguments of the pack command into build options, runs BuildPack and reports the
 * outcome as text and an exit code. The work falls into two stages with separate error handling.
 * Anything that goes wrong while the arguments are read prints the message and the usage text and
 * gives 2, before a build has begun; anything thrown by the build prints the message alone and
 * gives 1. Progress and the closing summary go to standard output, errors and warnings to standard
 * error.
 */
#include "tools/pack/PackCommand.h"

#include <iostream>

#include "tools/pack/PackBuilder.h"

namespace velor {

namespace {

const char* kPackUsage = R"(usage: velor pack SOURCE_DIR --out DIR [--server] [--map FILE] [--fault KIND=BUNDLE ...]

Builds the bundles of a pack from SOURCE_DIR (files under their project
paths, "Assets/...", with optional ".meta" sidecars) as the bundle map says
(docs/formats.md, "The pack tool's bundle map").

  --out DIR             output folder (required), outside SOURCE_DIR; its pack
                        folder is rebuilt when it holds only what the tool wrote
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

}  // namespace

int PackCommand(const std::vector<std::string>& args) {
    velor::pack::PackOptions options;
    options.progress = &std::cout;
    bool haveSource = false;
    try {
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& a = args[i];
            // Takes the argument after the current option and moves i onto it, so the loop does
            // not read it again as an option. The reference a was bound before the move, so the
            // message still names the option.
            auto value = [&]() -> std::string {
                if (i + 1 >= args.size()) throw velor::pack::PackError(a + " needs a value");
                return args[++i];
            };
            // Acts as soon as the loop reaches it: a bad argument further left is reported first,
            // and in "--map --help" the word is taken as the map's path.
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
                // ParseFault throws PackError on malformed text, which the handler below turns
                // into a usage error.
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
        // Testing the path rather than a flag also refuses an --out given as an empty string.
        if (!haveSource || options.outDir.empty()) throw velor::pack::PackError("SOURCE_DIR and --out are required");
    } catch (const velor::pack::PackError& e) {
        std::cerr << "velor pack: " << e.what() << "\n" << kPackUsage;
        return 2;
    }
    // A second try block, because BuildPack throws PackError as well: here it means bad input
    // files, so it must give 1 and no usage text.
    try {
        const velor::pack::PackResult result = velor::pack::BuildPack(options);
        // Warnings and files left out do not change the exit code; a build that returns counts as
        // done.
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

}  // namespace velor
