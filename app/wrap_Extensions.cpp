/*
 * Exposes the Extensions helpers to Lua. Parsing and folder functions become statics of
 * ContainerCoreMain.Extensions, while the others are added as methods to the engine types they
 * work on. Folder calls first pass through ScriptFolder, which resolves the script's path and
 * throws rather than hand a whole data or cache folder to a delete or move.
 */
#include <filesystem>
#include <string>
#include <system_error>

#include "app/Extensions.h"
#include "engine/app/Application.h"
#include "engine/app/ScriptPath.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/Transform.h"
#include "engine/lua/Binder.h"
#include "engine/render/Camera.h"
#include "engine/skeleton/SkeletonGraphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/events/EventData.h"

namespace {

using ContainerCoreMain::Extensions;
namespace fs = std::filesystem;

// A folder a script deletes or moves: inside the data or cache folder (the
// script path rule), and never one of those folders themselves.
fs::path ScriptFolder(const std::string& path, const char* what) {
    fs::path resolved = engine::ResolveScriptPath(path, engine::ScriptAccess::WriteFolder);
    for (const std::string& root : {engine::Application::persistentDataPath(), engine::Application::temporaryCachePath()}) {
        std::error_code ec;
        // Resolves links in the root, so it is compared in its real form. With a root of
        // /data/app, /data/app itself is refused and /data/app/mods passes. A root that cannot be
        // resolved is skipped.
        const fs::path r = fs::weakly_canonical(root, ec);
        if (!ec && resolved.lexically_normal() == r.lexically_normal())
            throw engine::ScriptPathError(std::string("path refused: '") + path + "': " + what +
                                          " would take a whole data or cache folder");
    }
    return resolved;
}

void ScriptDeleteDirectory(const std::string& target_dir) {
    Extensions::DeleteDirectory(ScriptFolder(target_dir, "DeleteDirectory"));
}

void ScriptMoveDirectory(const std::string& source, const std::string& target) {
    // Both ends are checked before anything moves, so a refused target leaves the source where it
    // was.
    const fs::path s = ScriptFolder(source, "MoveDirectory");
    const fs::path t = ScriptFolder(target, "MoveDirectory");
    Extensions::MoveDirectory(s.string(), t.string());
}

// The view only borrows delimiter, which lives until the call returns.
std::vector<float> ToFloatArray(const std::string& str, const std::string& delimiter) {
    return Extensions::ToFloatArray(str, std::string_view(delimiter));
}
std::vector<int> ToIntArray(const std::string& str, const std::string& delimiter) {
    return Extensions::ToIntArray(str, std::string_view(delimiter));
}

// GetHierarchyPath takes either type; one named function for each gives the binder an unambiguous
// address.
std::string PathOfObject(engine::GameObject* go) { return Extensions::GetHierarchyPath(go); }
std::string PathOfTransform(engine::Transform* t) { return Extensions::GetHierarchyPath(t); }

}  // namespace

VELOR_LUA_BINDINGS(Extensions) {
    using namespace engine::lua;
    namespace e = engine;

    Class<Extensions>("ContainerCoreMain.Extensions")
        .Static("ToFloatArray", &ToFloatArray)
        .Static("ToIntArray", &ToIntArray)
        .Static("DeleteDirectory", &ScriptDeleteDirectory)
        .Static("MoveDirectory", &ScriptMoveDirectory);

    // The rest reach scripts as methods of the engine types.
    Extend<e::GameObject>([](Class<e::GameObject>& c) {
        c.Method("GetHierarchyPath", &PathOfObject).Method("OnUpClick", &Extensions::OnUpClick);
    });
    Extend<e::Transform>([](Class<e::Transform>& c) { c.Method("GetHierarchyPath", &PathOfTransform); });
    Extend<e::Texture2D>(
        [](Class<e::Texture2D>& c) { c.Method("CreateTextureFromAtlas", &Extensions::CreateTextureFromAtlas); });
    Extend<e::Rect>([](Class<e::Rect>& c) { c.Method("IntersectionWith", &Extensions::IntersectionWith); });
    Extend<e::RectTransform>([](Class<e::RectTransform>& c) {
        c.Method("IsFullyVisibleFrom", &Extensions::IsFullyVisibleFrom)
            .Method("IsVisibleFrom", &Extensions::IsVisibleFrom);
    });
    Extend<e::SkeletonGraphic>([](Class<e::SkeletonGraphic>& c) {
        // The unary plus turns the lambda, which captures nothing, into a plain function pointer
        // for the binder.
        c.Method("ChangeSkin", +[](e::SkeletonGraphic* sg, std::string skinName) { Extensions::ChangeSkin(sg, skinName); });
    });
}
