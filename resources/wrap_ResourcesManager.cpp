// The pack layout, the two bundle managers and the two loaders as scripts
// see them. Asset types come as class tokens or type names ("" or nil for
// any); prefabs arrive as their root object, as from Resources.Load.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/assets/wrap_Assets.h"
#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"
#include "resources/AssetBundleManager.h"
#include "resources/AssetBundleSubGameManager.h"
#include "resources/Common.h"
#include "resources/FileHelper.h"
#include "resources/ResourcesManager.h"
#include "resources/ResourcesManifest.h"
#include "resources/ResourcesPackages.h"
#include "resources/SceneConfig.h"
#include "resources/SceneResourcesManager.h"
#include "resources/Utility.h"

namespace AssetBundleBrowser::AssetBundlePacker {
namespace {

using engine::luawrap::AssetTypeOf;
using engine::luawrap::ForScripts;
using ObjectPromise = engine::Promise<engine::Object*>;
using Record = ResourcesManifestRawData::AssetBundle;
using RetryHook = ResourcesManager::RetryHook;

// The wrappers that return a loaded asset end here, so direct loads, promises and both managers
// give scripts the same form of object. The Ref is only borrowed for the call and the result is a
// plain pointer, so no reference count travels with it.
engine::Object* Script(const engine::Ref<engine::Asset>& a) { return ForScripts(a.get()); }

// The conversion runs when the load delivers its asset, not when the promise is made. Without this
// step a promise would carry a Ref, while the direct loads return an Object pointer.
ObjectPromise ScriptPromise(const ResourcesManager::AssetPromise& p) {
    return p.Then([](const engine::Ref<engine::Asset>& a) { return Script(a); });
}

// Gives the script a record of its own, so what it does to the result leaves the looked-up record
// alone and the result does not depend on the manifest's lifetime. A null lookup stays null
// instead of being dereferenced.
std::shared_ptr<Record> Copy(const Record* r) { return r ? std::make_shared<Record>(*r) : nullptr; }

// ---- ResourcesManager -------------------------------------------------------
engine::Object* Load1(const std::string& asset) { return Script(ResourcesManager::Load(asset)); }
// The class token becomes an asset type before the call. A nil class is let through to AssetTypeOf
// here and means any type, unlike in the promise wrappers further down, which reject it.
engine::Object* LoadOfClass(const engine::lua::ClassInfo* cls, const std::string& asset, bool isMainApp) {
    return Script(ResourcesManager::Load(AssetTypeOf(cls), asset, isMainApp));
}
// Counterpart of LoadOfClass for scripts that name the type as text: the string goes to Load
// unchanged, without AssetTypeOf. Both are registered as "Load", so the kind of the first argument
// tells them apart.
engine::Object* LoadOfType(const std::string& type, const std::string& asset, bool isMainApp) {
    return Script(ResourcesManager::Load(type, asset, isMainApp));
}
// Registered without an untyped or type-name variant, so a script has to pass the class argument
// even when it is nil.
engine::Object* LoadResourcesOfClass(const engine::lua::ClassInfo* cls, const std::string& asset) {
    return Script(ResourcesManager::LoadResources(AssetTypeOf(cls), asset));
}
// The untyped form leaves the choice of type to the loader's own one-argument overload. The same
// split into a "1" and an "OfClass" wrapper repeats for the main app and container loads, because
// each C++ overload needs a distinct function to register under the shared script name.
engine::Object* LoadByRelativePath1(const std::string& name) { return Script(ResourcesManager::LoadByRelativePath(name)); }
engine::Object* LoadByRelativePathOfClass(const engine::lua::ClassInfo* cls, const std::string& name) {
    return Script(ResourcesManager::LoadByRelativePath(AssetTypeOf(cls), name));
}
engine::Object* LoadMainApp1(const std::string& name) { return Script(ResourcesManager::LoadMainAppResource(name)); }
engine::Object* LoadMainAppOfClass(const engine::lua::ClassInfo* cls, const std::string& name) {
    return Script(ResourcesManager::LoadMainAppResource(AssetTypeOf(cls), name));
}
engine::Object* LoadContainer1(const std::string& name) { return Script(ResourcesManager::LoadContainerResource(name)); }
engine::Object* LoadContainerOfClass(const engine::lua::ClassInfo* cls, const std::string& name) {
    return Script(ResourcesManager::LoadContainerResource(AssetTypeOf(cls), name));
}
// The hook is taken by value and then moved on, so it is handed over without a second copy. A
// script may leave out the last two arguments: LoadPromise(Type, "a") arrives here as (cls, "a",
// false, RetryHook{}).
ObjectPromise LoadPromiseOfClass(const engine::lua::ClassInfo* cls, const std::string& asset, bool isMainApp,
                                 RetryHook retry) {
    // A nil class ends the call before any load starts, and the hook goes unused. The failure
    // comes back as a rejected promise, so the script handles it where it handles failed loads;
    // for asset "a" the message is "type is NULL: a".
    if (!cls) return ObjectPromise::Rejected("type is NULL: " + asset);
    return ScriptPromise(ResourcesManager::LoadPromise(AssetTypeOf(cls), asset, isMainApp, std::move(retry)));
}
// There is no isMainApp flag in this family, so the only default filled in at registration is the
// retry hook.
ObjectPromise LoadByRelativePathPromiseOfClass(const engine::lua::ClassInfo* cls, const std::string& name,
                                               RetryHook retry) {
    // The check has to come before AssetTypeOf, which would otherwise receive the null class and
    // turn the call into an untyped load.
    if (!cls) return ObjectPromise::Rejected("type is NULL: " + name);
    return ScriptPromise(ResourcesManager::LoadByRelativePathPromise(AssetTypeOf(cls), name, std::move(retry)));
}
// This is the promise form for scripts without a class token, since the class overload rejects
// nil. It accepts no retry hook, so a caller who needs one must pass a class as well.
ObjectPromise LoadByRelativePathPromise1(const std::string& name) {
    return ScriptPromise(ResourcesManager::LoadByRelativePathPromise("", name));
}
// Takes paths only, with no class and no hook for the batch. The conversion waits for the combined
// promise, so a script receives one list at the end and not an object per finished path.
engine::Promise<std::vector<engine::Object*>> LoadAllPromise(const std::vector<std::string>& paths) {
    return ResourcesManager::LoadByRelativePathPromiseAll(paths).Then(
        [](const std::vector<engine::Ref<engine::Asset>>& all) {
            std::vector<engine::Object*> out;
            // Nothing is filtered or reordered: entry i of the output comes from entry i of the
            // loaded list, so three loaded entries give three objects. Skipping an entry here
            // would shift the later ones against the list the loader delivered.
            for (const auto& a : all) out.push_back(Script(a));
            return out;
        });
}
// Has the same nil check as the other class-based promises but takes no retry hook, so scripts
// cannot influence retries of main app loads from here.
ObjectPromise LoadMainAppPromiseOfClass(const engine::lua::ClassInfo* cls, const std::string& name) {
    if (!cls) return ObjectPromise::Rejected("type is NULL: " + name);
    return ScriptPromise(ResourcesManager::LoadMainAppResourcePromise(AssetTypeOf(cls), name));
}

// ---- the managers -----------------------------------------------------------
template <typename M>
engine::Object* ManagerLoadAsset(M& m, const engine::lua::ClassInfo* cls, const std::string& asset) {
    // The manager loads are instance methods, so the binder supplies the manager as the first
    // parameter and scripts pass only class and name. M is the only difference between the two
    // managers, which lets one template serve both.
    return Script(m.LoadAsset(AssetTypeOf(cls), asset));
}
// Kept apart from ManagerLoadAsset because scripts see both names and each must reach its own
// manager method; the conversion of type and result is the same.
template <typename M>
engine::Object* ManagerTryLoadAsset(M& m, const engine::lua::ClassInfo* cls, const std::string& asset) {
    return Script(m.TryLoadAsset(AssetTypeOf(cls), asset));
}
// Unlike the static promise loaders there is no nil check: a null class goes on to AssetTypeOf, as
// in the direct loads. The hook is optional for scripts, since registration supplies an empty
// RetryHook.
template <typename M>
ObjectPromise ManagerLoadAssetPromise(M& m, const engine::lua::ClassInfo* cls, const std::string& asset,
                                      RetryHook retry) {
    return ScriptPromise(m.LoadAssetPromise(AssetTypeOf(cls), asset, std::move(retry)));
}
// A bundle is returned as the manager gives it, without Script, which accepts asset Refs only.
// Fixing the signature to a single name also gives the registration one plain function per
// manager.
template <typename M>
engine::AssetBundle* ManagerLoadBundle(M& m, const std::string& name) {
    return m.LoadAssetBundle(name);
}

// The members both managers share.
template <typename M, typename C>
C& BindManager(C&& cls) {
    // The chain hands back the object it was given, so a caller can append members of its own.
    // With a temporary argument, as in both calls below, that reference is valid only until the
    // end of the full statement, so the extra .Method calls must stay in the same statement and
    // the result must not be stored. The word "template" is required because the type of cls
    // depends on a template parameter. A member listed here has to exist in both managers, or one
    // of the two instantiations stops compiling.
    return cls.template Base<engine::Behaviour>()
        .StaticProperty("Instance", [] { return M::Instance(); })
        .StaticProperty("MAX_RETRY_COUNT", [] { return M::MAX_RETRY_COUNT; })
        .Static("ShouldFallbackFromMain", &M::ShouldFallbackFromMain)
        .Method("WaitForLaunch", &M::WaitForLaunch)
        .Property("IsReady", &M::IsReady)
        .Property("IsFailed", &M::IsFailed)
        .Property("ErrorCode", &M::ErrorCode)
        .Property("GamePackName", &M::GamePackName)
        .Property("Version", &M::Version)
        .Property("ResRoot", &M::ResRoot)
        .Property("ResourcesManifest", +[](M& m) { return m.ResourcesManifest(); })
        .Property("ResourcesPackages", +[](M& m) { return m.ResourcesPackages(); })
        .Property("MainManifest", +[](M& m) { return m.MainManifest(); })
        .Method("LoadAssetBundle", &ManagerLoadBundle<M>)
        .Method("LoadAssetBundleAndDependencies", &M::LoadAssetBundleAndDependencies, engine::lua::Defaults(true))
        .Method("LoadAssetBundlePromise", &M::LoadAssetBundlePromise)
        .Method("FindAllAssetNames", &M::FindAllAssetNames)
        .Method("LoadAsset", &ManagerLoadAsset<M>)
        .Method("LoadAssetAsync", +[](M& m, const engine::lua::ClassInfo* cls, const std::string& asset) {
            // Only the class is translated. The result is passed on exactly as the manager returns
            // it, so it skips the conversion that LoadAsset and LoadAssetPromise apply.
            return m.LoadAssetAsync(AssetTypeOf(cls), asset);
        })
        .Method("TryLoadAsset", &ManagerTryLoadAsset<M>)
        .Method("LoadAssetPromise", &ManagerLoadAssetPromise<M>, engine::lua::Defaults(RetryHook{}))
        .Method("HasAsset", &M::HasAsset)
        .Method("IsExist", &M::IsExist)
        .Method("IsAssetExist", &M::IsAssetExist)
        .Method("LoadSceneAsync", &M::LoadSceneAsync, engine::lua::Defaults(engine::LoadSceneMode::Single))
        .Method("CheckIsSceneReady", &M::CheckIsSceneReady)
        .Method("IsSceneExist", &M::IsSceneExist)
        .Method("FindAllAssetBundleNameByAsset", &M::FindAllAssetBundleNameByAsset)
        .Method("FindAssetBundleNameByScene", &M::FindAssetBundleNameByScene)
        .Method("FindAllAssetBundleFilesNameByPackage", &M::FindAllAssetBundleFilesNameByPackage);
}

}  // namespace
}  // namespace AssetBundleBrowser::AssetBundlePacker

// Scripts reach assets by two routes registered here: the static loaders, whose LoadPattern
// property takes one of the pattern objects, and the manager instances with their bundle-level
// calls. Where C++ overloads or asset Refs are involved, the registration names a wrapper from
// above; other members are bound directly. Registering several functions under one name forms a
// script overload set, so a new overload must differ from the others in the number or kind of its
// arguments.
VELOR_LUA_BINDINGS(ResourcesManager) {
    using namespace engine::lua;
    using namespace AssetBundleBrowser::AssetBundlePacker;
    using RM = ResourcesManager;
    // Default for the trailing isMainApp of both typed Load forms: Load(Type, "a") runs
    // LoadOfClass(cls, "a", false). The one-argument Load has no such flag and takes no default.
    const auto notMain = Defaults(false);

    // This form of Enum is given no script name and no table of values, so neither can be changed
    // at this spot.
    Enum<emErrorCode>();
    Enum<LoadPatternEnum>();

    // ---- load patterns
    Class<ILoadPattern>("AssetBundleBrowser.AssetBundlePacker.ILoadPattern")
        .Property("ResourcesLoadPatternEnum", &ILoadPattern::ResourcesLoadPatternEnum)
        .Property("SceneLoadPatternEnum", &ILoadPattern::SceneLoadPatternEnum);
    // The concrete patterns get a constructor so that a script can create one and assign it to a
    // LoadPattern property. ILoadPattern has none, which leaves it as the common type that those
    // properties accept and that carries the two enum getters.
    Class<AssetBundleLoadPattern>("AssetBundleBrowser.AssetBundlePacker.AssetBundleLoadPattern")
        .Base<ILoadPattern>()
        .Constructor<>();
    Class<DefaultLoadPattern>("AssetBundleBrowser.AssetBundlePacker.DefaultLoadPattern")
        .Base<ILoadPattern>()
        .Constructor<>();
    Class<OriginalResourcesLoadPattern>("AssetBundleBrowser.AssetBundlePacker.OriginalResourcesLoadPattern")
        .Base<ILoadPattern>()
        .Constructor<>();
    // The Base entry is what ties a pattern to ILoadPattern on the script side; a further pattern
    // needs both it and a constructor to be usable in the same way as these four.
    Class<StreamingResourcesLoadPattern>("AssetBundleBrowser.AssetBundlePacker.StreamingResourcesLoadPattern")
        .Base<ILoadPattern>()
        .Constructor<>();

    // ---- the resource loader
    Class<RM>("AssetBundleBrowser.AssetBundlePacker.ResourcesManager")
        .StaticProperty("RESOURCES_LOCAL_DIRECTORY", [] { return std::string(RM::RESOURCES_LOCAL_DIRECTORY); })
        .StaticProperty("MAINGAME_RESOURCES_DIRECTORY", [] { return std::string(RM::MAINGAME_RESOURCES_DIRECTORY); })
        .StaticProperty("CONTAINER_RESOURCES_DIRECTORY", [] { return std::string(RM::CONTAINER_RESOURCES_DIRECTORY); })
        .StaticProperty("GAME_FOLDER", [] { return RM::GAME_FOLDER; })
        .StaticProperty("SUBGAME_RESOURCES_DIRECTORY", [] { return RM::SUBGAME_RESOURCES_DIRECTORY; })
        .StaticProperty("LoadPattern", [] { return RM::LoadPattern; },
                        [](std::shared_ptr<ILoadPattern> p) { RM::LoadPattern = std::move(p); })
        .Static("SetGameFolderName", &RM::SetGameFolderName)
        // Load(path), Load(Type, path[, isMainApp]), Load("Type", path[, isMainApp])
        .Static("Load", &Load1)
        .Static("Load", &LoadOfClass, notMain)
        .Static("Load", &LoadOfType, notMain)
        .Static("LoadResources", &LoadResourcesOfClass)
        .Static("LoadByRelativePath", &LoadByRelativePath1)
        .Static("LoadByRelativePath", &LoadByRelativePathOfClass)
        .Static("LoadMainAppResource", &LoadMainApp1)
        .Static("LoadMainAppResource", &LoadMainAppOfClass)
        .Static("LoadContainerResource", &LoadContainer1)
        .Static("LoadContainerResource", &LoadContainerOfClass)
        .Static("LoadPromise", &LoadPromiseOfClass, Defaults(false, RetryHook{}))
        .Static("LoadByRelativePathPromise", &LoadByRelativePathPromise1)
        .Static("LoadByRelativePathPromise", &LoadByRelativePathPromiseOfClass, Defaults(RetryHook{}))
        .Static("LoadByRelativePathPromiseAll", &LoadAllPromise)
        .Static("LoadMainAppResourcePromise", &LoadMainAppPromiseOfClass)
        .Static("LoadTextFile", &RM::LoadTextFile)
        .Static("LoadByteFile", &RM::LoadByteFile);

    // ---- the scene loader
    using SRM = SceneResourcesManager;
    // Scenes have a LoadPattern property of their own, so a script that switches patterns has to
    // set it here as well as on ResourcesManager. The pattern is held by shared_ptr, so it stays
    // alive after the script drops its own reference.
    Class<SRM>("AssetBundleBrowser.AssetBundlePacker.SceneResourcesManager")
        .StaticProperty("MAIN_APP_SCENE_PREFIX", [] { return std::string(SRM::MAIN_APP_SCENE_PREFIX); })
        .StaticProperty("LoadPattern", [] { return SRM::LoadPattern; },
                        [](std::shared_ptr<ILoadPattern> p) { SRM::LoadPattern = std::move(p); })
        // LoadSceneAsync(name, callback[, mode]) -> started; LoadSceneAsync(name[, mode]) -> operation
        .Static("LoadSceneAsync",
                [](const std::string& name, SRM::Callback callback, engine::LoadSceneMode mode) {
                    // The callback has no default, so a call with just a name cannot land here:
                    // LoadSceneAsync("a") takes the second form and yields the operation, while
                    // LoadSceneAsync("a", cb) becomes ("a", cb, Single) and returns what the
                    // callback overload returns. The lambdas also select the C++ overload, which a
                    // bare &SRM::LoadSceneAsync could not do.
                    return SRM::LoadSceneAsync(name, std::move(callback), mode);
                },
                Defaults(engine::LoadSceneMode::Single))
        .Static("LoadSceneAsync",
                [](const std::string& name, engine::LoadSceneMode mode) { return SRM::LoadSceneAsync(name, mode); },
                Defaults(engine::LoadSceneMode::Single))
        .Static("GenerateSceneObject", &SRM::GenerateSceneObject);

    // ---- the managers
    BindManager<AssetBundleManager>(Class<AssetBundleManager>("AssetBundleBrowser.AssetBundlePacker.AssetBundleManager"))
        .Method("Relaunch", &AssetBundleManager::Relaunch)
        .Method("Launch", &AssetBundleManager::Launch);
    // Launch and Relaunch stay outside BindManager, so each manager binds its own versions and
    // their parameters may differ between the two. Scripts still find both under the same names.
    BindManager<AssetBundleSubGameManager>(
        Class<AssetBundleSubGameManager>("AssetBundleBrowser.AssetBundlePacker.AssetBundleSubGameManager"))
        .Method("Relaunch", &AssetBundleSubGameManager::Relaunch)
        .Method("Launch", &AssetBundleSubGameManager::Launch);

    // ---- the pack index and package list
    Class<Record>("AssetBundleBrowser.AssetBundlePacker.ResourcesManifestRawData.AssetBundle")
        .Constructor<>()
        .Property("AssetBundleName", &Record::AssetBundleName)
        .Property("Assets", &Record::Assets)
        .Property("Scenes", &Record::Scenes)
        .Property("Size", &Record::Size)
        .Property("LoadOrder", &Record::LoadOrder)
        .Property("IsEmbeded", &Record::IsEmbeded)
        .Property("CompressSize", &Record::CompressSize)
        .Property("IsCompress", &Record::IsCompress)
        .Property("Crc", &Record::Crc)
        .Method("ToString", &Record::ToString);
    using RMF = ResourcesManifest;
    // Scripts get a manifest through the static Load functions or from a manager, as no
    // constructor is bound. RawData is not exposed as a whole: version and names are read out of
    // it, and Find and GetAssetBundleInfo return copies, so altering such a record does not alter
    // what Save works on. The unary plus before a lambda turns it into a plain function pointer.
    Class<RMF>("AssetBundleBrowser.AssetBundlePacker.ResourcesManifest")
        .Static("Load", &RMF::Load)
        .Static("LoadContent", &RMF::LoadContent)
        .Property("Version", +[](const RMF& m) { return m.RawData.Version; })
        .Property("AssetBundleNames",
                  +[](const RMF& m) {
                      // The list is built anew on each read of the property, so a script that
                      // loops over it should read it once and keep the result. A manifest without
                      // bundles gives an empty list.
                      std::vector<std::string> names;
                      // Binding by const reference avoids copying a whole record per bundle just
                      // to take its key.
                      for (const auto& [n, b] : m.RawData.AssetBundles) names.push_back(n);
                      return names;
                  })
        .Method("Save", &RMF::Save)
        .Method("Find", +[](const RMF& m, const std::string& n) { return Copy(m.Find(n)); })
        .Method("CheckRawData", &RMF::CheckRawData)
        .Method("GetAssetBundleSize", &RMF::GetAssetBundleSize)
        .Method("GetAssetBundleCrc", &RMF::GetAssetBundleCrc)
        .Method("GetAssetBundleInfo", +[](const RMF& m, const std::string& n) { return Copy(m.GetAssetBundleInfo(n)); })
        .Method("GetAssetBundleCompressSize", &RMF::GetAssetBundleCompressSize)
        .Method("IsPermanent", &RMF::IsPermanent)
        .Method("GetAllAssetBundleName", &RMF::GetAllAssetBundleName)
        .Method("GetAssetBundleNameByScene", &RMF::GetAssetBundleNameByScene)
        .Method("GetAssetBundleNameBySceneLevelName", &RMF::GetAssetBundleNameBySceneLevelName)
        .Method("GetSameLoadOrderAssetBundles", &RMF::GetSameLoadOrderAssetBundles);
    // Constructible from scripts, unlike the manifest, because Load is bound here as an instance
    // method and needs an object to be called on.
    Class<ResourcesPackages>("AssetBundleBrowser.AssetBundlePacker.ResourcesPackages")
        .Constructor<>()
        .Method("Load", &ResourcesPackages::Load)
        .Method("Save", &ResourcesPackages::Save)
        .Method("Find", +[](const ResourcesPackages& p, const std::string& name) -> std::optional<std::vector<std::string>> {
            // The lookup yields a pointer, and the asset list is copied out of it, so the script's
            // list stays independent of the package object.
            const auto* found = p.Find(name);
            // An unknown package gives no value at all, while a known package without assets gives
            // an empty list, so scripts can tell the two cases apart. The test must precede the
            // access to AssetList.
            if (!found) return std::nullopt;
            return found->AssetList;
        });
    // LevelName is the one field of Data that scripts can see. It is read from the object at each
    // access, so a value taken before a later Load does not follow the change.
    Class<SceneConfig>("AssetBundleBrowser.AssetBundlePacker.SceneConfig")
        .Constructor<>()
        .StaticProperty("EXTENSION_NAME", [] { return std::string(SceneConfig::EXTENSION_NAME); })
        .Static("GetSceneConfigPath", &SceneConfig::GetSceneConfigPath)
        .Property("LevelName", +[](const SceneConfig& c) { return c.Data.LevelName; })
        .Method("Load", &SceneConfig::Load)
        .Method("LoadFromString", &SceneConfig::LoadFromString)
        .Method("Save", &SceneConfig::Save);

    // ---- paths and files
    Class<Common>("AssetBundleBrowser.AssetBundlePacker.Common")
        .StaticProperty("PATH", &Common::PATH)
        .StaticProperty("INITIAL_PATH", &Common::INITIAL_PATH)
        .StaticProperty("CACHE_PATH", &Common::CACHE_PATH)
        .StaticProperty("DOWNLOADCACHE_FILE_PATH", &Common::DOWNLOADCACHE_FILE_PATH)
        .StaticProperty("MAINAPP", [] { return std::string(Common::MAINAPP); })
        .StaticProperty("RESOURCES_MANIFEST_FILE_NAME", [] { return std::string(Common::RESOURCES_MANIFEST_FILE_NAME); })
        .StaticProperty("RESOURCES_PACKAGE_FILE_NAME", [] { return std::string(Common::RESOURCES_PACKAGE_FILE_NAME); })
        .StaticProperty("MAIN_MANIFEST_FILE_NAME", [] { return std::string(Common::MAIN_MANIFEST_FILE_NAME); })
        .Static("GetFileFullName", &Common::GetFileFullName)
        .Static("GetInitialFileFullName", &Common::GetInitialFileFullName)
        .Static("GetCacheFileFullName", &Common::GetCacheFileFullName)
        .Static("CalcAssetBundleDownloadURL", &Common::CalcAssetBundleDownloadURL)
        .Static("CalcTransformHierarchyPath", &Common::CalcTransformHierarchyPath)
        .Static("LoadResourcesManifest", &Common::LoadResourcesManifest)
        .Static("LoadResourcesManifestByPath", &Common::LoadResourcesManifestByPath)
        .Static("LoadResourcesPackages", &Common::LoadResourcesPackages)
        .Static("LoadResourcesPackagesByPath", &Common::LoadResourcesPackagesByPath)
        .Static("InstantiateDump", &Common::InstantiateDump);
    using AssetBundleBrowser::FileHelper;
    // Every member is static and no constructor is bound, so scripts call these on the class
    // itself and never hold an instance.
    Class<FileHelper>("AssetBundleBrowser.FileHelper")
        .Static("CopyFile", &FileHelper::CopyFile)
        .Static("WriteTextToFile", &FileHelper::WriteTextToFile)
        .Static("GetFileSize", &FileHelper::GetFileSize)
        .Static("GetAllFileSize", &FileHelper::GetAllFileSize)
        .Static("GetFileCrc", &FileHelper::GetFileCrc)
        .Static("DeleteFile", &FileHelper::DeleteFile)
        .Static("DeleteFiles", &FileHelper::DeleteFiles)
        .Static("ConfirmDirectory", &FileHelper::ConfirmDirectory)
        .Static("GetPathWithoutExtension", &FileHelper::GetPathWithoutExtension)
        .Static("AbsoluteToRelativePath", &FileHelper::AbsoluteToRelativePath)
        .Static("SyncCopyStreamingAssetsToFile", &FileHelper::SyncCopyStreamingAssetsToFile);
    // Both paths are registered without a setter argument, so this table offers scripts no way to
    // redirect them.
    Class<AssetBundleBrowser::Platform>("AssetBundleBrowser.Platform")
        .StaticProperty("STREAMING_ASSETS_PATH", &AssetBundleBrowser::Platform::STREAMING_ASSETS_PATH)
        .StaticProperty("PERSISTENT_DATA_PATH", &AssetBundleBrowser::Platform::PERSISTENT_DATA_PATH);
}
