// velor: the host program's command line.
#include <iostream>
#include <string>
#include <vector>

#include "tools/docs/DocsCommand.h"
#include "tools/pack/PackCommand.h"
#include "tools/run/RunCommand.h"
#include "tools/serve/ServeCommand.h"

namespace velor {
const char* Version();
}

namespace {

const char* kUsage = R"(usage: velor <command> [options]

commands:
  run [PACKAGE]     run an application package (velor run --help, below)
  pack SOURCE_DIR   build a pack of asset bundles (velor pack --help)
  serve TREE        serve a content tree on 127.0.0.1 (velor serve --help)
  docs --out DIR    write the generated reference documents (velor docs --help)
  --help            show this text
  --version         show the version

)";

int Main(const std::vector<std::string>& args) {
    // Running without arguments shows the same text as asking for help but returns 2, so a script
    // that forgot the command sees a failure.
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        std::cout << kUsage << velor::RunUsage();
        return args.empty() ? 2 : 0;
    }
    if (args[0] == "--version") {
        std::cout << "velor " << velor::Version() << "\n";
        return 0;
    }
    // The braces build a new vector from everything after the command name, so `velor run a b`
    // hands RunCommand only a and b. What a command returns becomes the exit code.
    if (args[0] == "run") return velor::RunCommand({args.begin() + 1, args.end()});
    if (args[0] == "pack") return velor::PackCommand({args.begin() + 1, args.end()});
    if (args[0] == "serve") return velor::ServeCommand({args.begin() + 1, args.end()});
    if (args[0] == "docs") return velor::DocsCommand({args.begin() + 1, args.end()});
    // An unknown command is reported on stderr and returns 2, as a missing one does; exceptions
    // that reach main() end in 1 instead.
    std::cerr << "velor: unknown command " << args[0] << "\n" << kUsage;
    return 2;
}

}  // namespace

// The commands report what they know; whatever still escapes them is a
// message and a failure, never an abort.
int main(int argc, char** argv) {
    try {
        // argv[0] is the program itself and is skipped, so args[0] is the command.
        return Main({argv + 1, argv + argc});
    } catch (const std::exception& e) {
        std::cerr << "velor: " << e.what() << "\n";
    } catch (...) {
        std::cerr << "velor: unexpected failure\n";
    }
    return 1;
}
