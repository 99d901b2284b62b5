#include "app/CoroutineRunner.h"
#include "engine/app/ScriptPath.h"
#include "engine/lua/Binder.h"

namespace {

// A local path a script names passes the script path rule first.
engine::Routine ScriptWWWLoader(const std::string& path, CoroutineRunner::RequestCallback callback) {
    std::string checked = path;
    if (auto local = engine::WebRequest::LocalPathOf(path))
        checked = engine::ScriptPathString(*local, engine::ScriptAccess::Read);
    return CoroutineRunner::WWWLoader(std::move(checked), std::move(callback));
}

}  // namespace

VELOR_LUA_BINDINGS(CoroutineRunner) {
    using namespace engine::lua;
    Class<CoroutineRunner>("CoroutineRunner").Base<engine::Behaviour>().Static("WWWLoader", &ScriptWWWLoader);
}
