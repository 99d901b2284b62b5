/*
 * Turns a path given by a script into an absolute one, or throws. The allowed folders and the
 * candidate are both brought to canonical form first, then compared component by component, and
 * last the file system is asked what already stands at the result. The folders are read from
 * Application on every call, so changed paths apply at once. Callers should use the returned path,
 * since that is the one the checks were made on.
 */
#include "engine/app/ScriptPath.h"

#include <algorithm>
#include <array>
#include <system_error>

#include "engine/app/Application.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Refuse(std::string_view path, const std::string& why) {
    throw ScriptPathError("path refused: '" + std::string(path) + "': " + why);
}

// The folder with links followed; empty when unset or unusable.
fs::path RootOf(const std::string& folder) {
    if (folder.empty()) return {};
    std::error_code ec;
    // The weak form accepts a folder that does not exist yet: it resolves the existing part and
    // normalises the rest.
    fs::path root = fs::weakly_canonical(fs::absolute(folder, ec), ec);
    if (ec) return {};
    return root;
}

// Component-wise, so "/data/app2" is not inside "/data/app".
bool Inside(const fs::path& path, const fs::path& root) {
    // An empty root must contain nothing; the loop below would run zero times and accept every
    // path.
    if (root.empty()) return false;
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        // "/data/app/" iterates as "/", "data", "app" and an empty part, which must not be matched
        // against the path.
        if (r->empty()) continue;  // a trailing separator
        if (p == path.end() || *p != *r) return false;
    }
    return true;
}

const char* KindName(fs::file_type type) {
    switch (type) {
        case fs::file_type::directory: return "a folder";
        case fs::file_type::block:
        case fs::file_type::character: return "a device";
        case fs::file_type::fifo: return "a pipe";
        case fs::file_type::socket: return "a socket";
        default: return "not a plain file";
    }
}

}  // namespace

fs::path ResolveScriptPath(std::string_view path, ScriptAccess access) {
    if (path.empty()) Refuse(path, "empty path");
    // System calls end a path at the first zero byte, so the file opened would differ from the
    // path checked.
    if (path.find('\0') != std::string_view::npos) Refuse(path, "a zero byte in the path");
    const bool fileAccess = access == ScriptAccess::Read || access == ScriptAccess::Write;
    if (fileAccess && path.back() == '/') Refuse(path, "not a file name");

    const fs::path data = RootOf(Application::persistentDataPath());
    const fs::path cache = RootOf(Application::temporaryCachePath());
    const std::array<fs::path, 2> packageRoots = {RootOf(Application::dataPath()),
                                                  RootOf(Application::streamingAssetsPath())};

    fs::path candidate(path);
    if (candidate.is_relative()) {
        if (data.empty()) Refuse(path, "no persistent data folder for a relative path");
        // Joined before resolving, so "../x" is judged by where it ends up: beside the data
        // folder, and refused unless another allowed folder holds it.
        candidate = data / candidate;
    }
    std::error_code ec;
    const fs::path resolved = fs::weakly_canonical(candidate, ec);
    if (ec) Refuse(path, "cannot be resolved (" + ec.message() + ")");

    const bool writable = Inside(resolved, data) || Inside(resolved, cache);
    const bool readable = writable || std::any_of(packageRoots.begin(), packageRoots.end(),
                                                  [&](const fs::path& root) { return Inside(resolved, root); });
    const bool writing = access == ScriptAccess::Write || access == ScriptAccess::WriteFolder;
    // Tested before the write rule, so a write outside all folders is reported as outside, not as
    // read-only.
    if (!readable) Refuse(path, "outside the data, cache and package folders");
    if (writing && !writable) Refuse(path, "the package folder is read-only");

    // Live links were followed above; one still there leads nowhere, and
    // creating through it would land wherever it points.
    fs::path walked;
    // Tests every prefix from the root down, since a dangling link may sit in the middle of the
    // path. symlink_status looks at the link itself instead of following it.
    for (const fs::path& part : resolved) {
        walked /= part;
        if (fs::is_symlink(fs::symlink_status(walked, ec))) Refuse(path, "a link that leads nowhere");
    }

    const fs::file_status status = fs::status(resolved, ec);
    // A missing target skips the type checks and is returned, which lets a write create it.
    if (fs::exists(status)) {
        if (!fileAccess && !fs::is_directory(status)) Refuse(path, "not a folder");
        if (fileAccess && !fs::is_regular_file(status)) Refuse(path, KindName(status.type()));
    }
    return resolved;
}

std::string ScriptPathString(std::string_view path, ScriptAccess access) {
    return ResolveScriptPath(path, access).string();
}

}  // namespace engine
