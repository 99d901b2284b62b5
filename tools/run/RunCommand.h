#pragma once
// `velor run`: runs an application package headless or in a window.
#include <string>
#include <vector>

namespace velor {

// Arguments after "run"; returns the process exit code (2 for bad usage,
// 1 when the window or a screenshot failed).
int RunCommand(const std::vector<std::string>& args);

}  // namespace velor
