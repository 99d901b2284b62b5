/*
 * Registers the URL verifier with Lua, constructed from a list of strings; IsDone and URL get only
 * a getter, while verifyTimeout also has a setter.
 */
#include "engine/lua/Binder.h"
#include "resources/URLVerifier.h"

VELOR_LUA_BINDINGS(URLVerifier) {
    using namespace engine::lua;
    using V = AssetBundleBrowser::URLVerifier;
    Class<V>("AssetBundleBrowser.URLVerifier")
        .Constructor<std::vector<std::string>>()
        .Method("Start", &V::Start)
        .Method("Abort", &V::Abort)
        .Method("Verify", &V::Verify)
        .Property("IsDone", &V::IsDone)
        .Property("URL", &V::URL)
        .Property("verifyTimeout", &V::verifyTimeout, &V::set_verifyTimeout);
}
