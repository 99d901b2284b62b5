#pragma once
// `velor run`: runs an application package headless or in a window.
#include <string>
#include <vector>

namespace velor {

// Arguments after "run"; returns the process exit code (2 for bad usage,
// 1 when the package is missing or the window or a screenshot failed).
// --help anywhere prints RunUsage() and returns 0.
int RunCommand(const std::vector<std::string>& args);

// The usage text of `velor run`.
const char* RunUsage();

}  // namespace velor
