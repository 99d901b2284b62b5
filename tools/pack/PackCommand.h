#pragma once
// `velor pack`: builds a pack of asset bundles from a source folder.
#include <string>
#include <vector>

namespace velor {

// Arguments after "pack"; returns the process exit code (0 also for --help,
// 2 for bad usage, 1 when the build failed).
int PackCommand(const std::vector<std::string>& args);

}  // namespace velor
