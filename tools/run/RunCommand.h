#pragma once
// `velor run`: runs an application package headless or in a window.
#include <functional>
#include <string>
#include <vector>

namespace velor {

// Arguments after "run"; returns the process exit code (2 for bad usage,
// 1 when the package is missing or the window or a screenshot failed, or
// with --strict when an error-level message was logged).
// --help anywhere prints RunUsage() and returns 0. SIGINT and SIGTERM during
// the run end it cleanly (exit code 0). `afterFrame` sees each frame's number
// after it was presented.
int RunCommand(const std::vector<std::string>& args, const std::function<void(int frame)>& afterFrame = {});

// The usage text of `velor run`.
const char* RunUsage();

}  // namespace velor
