#pragma once
// Where scripts may touch files. Every file operation a script can reach
// passes its paths through ResolveScriptPath at the binding; the C++ API
// underneath keeps taking any path the host chooses.
//
// The rule (docs/lua-api.md, "Files"):
// - a relative path is taken from the persistent data folder;
// - the path, with `..` and symbolic links followed, must lie inside the
//   persistent data folder, the temporary cache folder or the application
//   package (Application.dataPath, Application.streamingAssetsPath);
// - the package is read-only: writes go to the data or cache folder only;
// - reading a file refuses a folder, a device, a pipe or a socket; writing
//   refuses anything that exists and is not a plain file; a folder operation
//   refuses what exists and is not a folder; a dangling link is refused.
// A path that does not exist yet passes; the operation reports it as usual.
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/core/Errors.h"

namespace engine {

enum class ScriptAccess {
    Read,         // read a file
    Write,        // create or replace a file
    ReadFolder,   // read what is below a folder
    WriteFolder,  // create files below a folder (made when missing)
};

// Raised for a refused path; the message names the path and the reason.
class ScriptPathError : public ArgumentError {
public:
    using ArgumentError::ArgumentError;
};

// The absolute path (links followed) inside an allowed folder, or throws
// ScriptPathError. The folders are the current application's
// (Application::persistentDataPath() ...).
std::filesystem::path ResolveScriptPath(std::string_view path, ScriptAccess access);
// The same as a string, for the C++ functions that take one.
std::string ScriptPathString(std::string_view path, ScriptAccess access);

}  // namespace engine
