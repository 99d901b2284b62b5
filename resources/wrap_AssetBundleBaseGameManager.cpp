// The preload routines of both bundle managers as scripts see them.
// Routines come back as Routine userdata (start them with StartCoroutine
// or yield them from a routine); failures reach scripts as their message.
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "engine/lua/Binder.h"
#include "resources/AssetBundleManager.h"
#include "resources/AssetBundleSubGameManager.h"

namespace AssetBundleBrowser::AssetBundlePacker {
namespace {

using LuaBundle = std::function<void(engine::AssetBundle*)>;
using LuaBundles = std::function<void(std::vector<engine::AssetBundle*>)>;
using LuaProgress = std::function<void(float)>;
using LuaError = std::function<void(std::string)>;
using LuaPredicate = std::function<bool(std::string)>;
using LuaUpdate = std::function<void(float, float, float)>;

// Turns a script callback that takes a plain AssetBundle pointer into the manager's callback type,
// which receives a Ref.
template <typename M>
typename M::BundleCallback Bundle(LuaBundle fn) {
    // An empty function stays empty. Wrapped in the lambda below it would look set to the manager,
    // and calling it would throw std::bad_function_call.
    if (!fn) return {};
    // fn is captured by copy because the lambda is returned and outlives this parameter.
    return [fn](const engine::Ref<engine::AssetBundle>& b) { fn(b.get()); };
}
// The list form of Bundle, with the same rule that an empty callback stays empty.
template <typename M>
typename M::BundlesCallback Bundles(LuaBundles fn) {
    if (!fn) return {};
    return [fn](const std::vector<engine::Ref<engine::AssetBundle>>& all) {
        // The plain pointers keep the order and count of the list: three Refs in give three
        // pointers out, with none filtered.
        std::vector<engine::AssetBundle*> out;
        for (const auto& b : all) out.push_back(b.get());
        fn(out);
    };
}
// Scripts get text instead of an exception_ptr; the manager's own MessageOf does the conversion
// when the failure is reported, not when the callback is bound.
template <typename M>
typename M::FailureCallback Failure(LuaError fn) {
    if (!fn) return {};
    return [fn](std::exception_ptr e) { fn(M::MessageOf(e)); };
}

// Registers one set of script methods for whichever manager M is. M has to supply the callback
// types, MessageOf, OnClickRetry, mCacheRequests and each method called here, or the instantiation
// does not compile. Every Defaults list covers the trailing parameters of its lambda, so its
// entries must stay in the same order and number as those parameters.
template <typename M>
void BindPreload(engine::lua::Class<M>& c) {
    using engine::lua::Defaults;
    // With only a name and a path given, the call runs without callbacks, with retry true and
    // retriedCount 0.
    c.Method("PreloadAssetBundleCoroutine",
             +[](M* m, const std::string& name, const std::string& path, LuaBundle onSucceed, LuaProgress progress,
                 LuaError onError, bool retry, int retriedCount) {
                 // Only the bundle and error callbacks need adapting; progress takes a float on
                 // both sides and is passed on as it is.
                 return m->PreloadAssetBundleCoroutine(name, path, Bundle<M>(onSucceed), progress,
                                                       Failure<M>(onError), retry, retriedCount);
             },
             Defaults(LuaBundle{}, LuaProgress{}, LuaError{}, true, 0))
        .Method("PreloadGivenAssetBundlesCoroutine",
                +[](M* m, const std::vector<std::string>& names, LuaProgress progress, LuaBundles onFinished,
                    LuaError reject) {
                    // Here progress comes before the finish callback, while
                    // PreloadAssetBundleWithDependenciesCoroutine takes the finish callback first
                    // among its optional arguments.
                    return m->PreloadGivenAssetBundlesCoroutine(names, progress, Bundles<M>(onFinished),
                                                                Failure<M>(reject));
                },
                Defaults(LuaProgress{}, LuaBundles{}, LuaError{}))
        .Method("PreloadAssetBundleWithDependenciesCoroutine",
                +[](M* m, const std::string& name, LuaBundle onFinished, LuaError reject) {
                    return m->PreloadAssetBundleWithDependenciesCoroutine(name, Bundle<M>(onFinished),
                                                                          Failure<M>(reject));
                },
                Defaults(LuaBundle{}, LuaError{}))
        .Method("PreloadSceneAssetBundles",
                +[](M* m, const std::string& scene, LuaProgress progress) {
                    return m->PreloadSceneAssetBundles(scene, progress);
                },
                Defaults(LuaProgress{}))
        .Method("PreloadSameLoadOrderAssetBundles",
                +[](M* m, int order, bool isGeneral, LuaProgress progress) {
                    // Only progress has a default, so scripts must pass both order and isGeneral.
                    return m->PreloadSameLoadOrderAssetBundles(order, isGeneral, progress);
                },
                Defaults(LuaProgress{}))
        .Method("PreloadSameLoadOrderSceneAssetBunles",
                +[](M* m, int order, bool isGeneral, LuaProgress progress) {
                    // Scripts call this by the exact string registered, "Bunles" included, so
                    // changing the spelling would break their calls.
                    return m->PreloadSameLoadOrderSceneAssetBunles(order, isGeneral, progress);
                },
                Defaults(LuaProgress{}))
        .Method("PreloadAllAssetBundles",
                +[](M* m, LuaPredicate predicate, LuaUpdate onUpdate) {
                    // Stays empty when no predicate is given, so the manager receives an empty
                    // function and not a wrapper around nothing.
                    std::function<bool(const std::string&)> keep;
                    if (predicate) keep = [predicate](const std::string& n) { return predicate(n); };
                    return m->PreloadAllAssetBundles(keep, onUpdate);
                },
                Defaults(LuaPredicate{}, LuaUpdate{}))
        .Method("PreloadInitialFiles", +[](M* m) { return m->PreloadInitialFiles(); })
        .Method("LoadMainManifest", +[](M* m) { return m->LoadMainManifest(); })
        .Method("LoadResourcesManifest", +[](M* m) { return m->LoadResourcesManifest(); })
        .Method("CheckNetwork", +[](M* m) { return m->CheckNetwork(); })
        .Method("LoadAssetBundleAsync",
                +[](M* m, const std::string& name, const std::string& subapp, LuaBundle onFinished) {
                    // subapp has no default and sits before the callback, so it must be passed
                    // even when onFinished is left out.
                    return m->LoadAssetBundleAsync(name, subapp, Bundle<M>(onFinished));
                },
                Defaults(LuaBundle{}))
        .Method("PreloadAssetBundleWithDependenciesCo",
                +[](M* m, const std::string& name, LuaBundle onFinished, LuaError reject) {
                    // Unlike the Coroutine variant, this returns nothing to the script: there is
                    // no Routine to yield, and the outcome arrives only through the two callbacks.
                    m->PreloadAssetBundleWithDependenciesCo(name, Bundle<M>(onFinished), Failure<M>(reject));
                },
                Defaults(LuaBundle{}, LuaError{}))
        .Method("PreloadGivenAssetBundlesAsync",
                +[](M* m, const std::vector<std::string>& names, LuaProgress progress) {
                    // Nothing is returned here either, and progress is the only callback a script
                    // can supply.
                    m->PreloadGivenAssetBundlesAsync(names, progress);
                },
                Defaults(LuaProgress{}))
        .Method("PreloadAllAssetBundlesAsync", +[](M* m) { m->PreloadAllAssetBundlesAsync(); })
        .Method("PreloadPath", +[](M* m, const std::string& name) { return m->PreloadPath(name); })
        .Method("CheckAssetBundleIsEmbedded", +[](M* m, const std::string& name) {
            return m->CheckAssetBundleIsEmbedded(name);
        })
        .Property("hasInput", +[](M* m) { return m->hasInput; })
        .Property("PreloadsInFlight", +[](M* m) {
            // A new list is built on every read, so a script holds a snapshot that does not follow
            // later changes.
            std::vector<std::string> addresses;
            // Entries can remain in mCacheRequests after they are done, hence the filter: with two
            // entries, one of them done, one address is returned. Every entry is dereferenced, so
            // none may be null.
            for (const auto& [address, entry] : m->mCacheRequests)
                if (!entry->done) addresses.push_back(address);
            return addresses;
        })
        .StaticProperty("OnClickRetry", [] { return M::OnClickRetry(); },
                        [](typename M::RetryHook hook) { M::OnClickRetry() = std::move(hook); });
}

}  // namespace
}  // namespace AssetBundleBrowser::AssetBundlePacker

// Both managers are extended with the same set, so a method added to BindPreload must exist on
// each of them.
VELOR_LUA_BINDINGS(AssetBundleBaseGameManager) {
    using namespace AssetBundleBrowser::AssetBundlePacker;
    // The lambda lets M be deduced from the type of c, giving each manager its own instantiation.
    engine::lua::Extend<AssetBundleManager>([](engine::lua::Class<AssetBundleManager>& c) { BindPreload(c); });
    engine::lua::Extend<AssetBundleSubGameManager>(
        [](engine::lua::Class<AssetBundleSubGameManager>& c) { BindPreload(c); });
}
