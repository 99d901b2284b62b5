#pragma once
// The common part of the two Lua environments (the main application's and
// the current sub-game's): each is owned by a component singleton under
// "Boot" and created with it.
//
// Building an environment: a new LuaState with the subclass's module loader,
// then require "CommonMain" (errors logged), bind the manager's LuaUpdater
// to the globals Update / LateUpdate / FixedUpdate as they are at that
// moment, require "GameMain" (errors logged) and call GameMain.Start()
// (errors dropped); HasGameStart is true from then on, whatever Start did.
//
// The host never splices outside text into Lua source: module names and
// scene names travel as string arguments of API calls.
//
// Per frame the manager collects the environment's garbage in full on every
// frame whose number is a multiple of 100, and nothing else.
#include <memory>
#include <string>

#include "app/LuaUpdater.h"
#include "app/MonoSingleton.h"
#include "engine/assets/Resources.h"
#include "engine/core/Event.h"
#include "engine/core/SceneManager.h"
#include "engine/lua/LuaState.h"
#include "engine/time/Time.h"

template <typename T>
class LuaBaseManager : public MonoSingleton<T> {
public:
    static constexpr const char* commonMainScriptName = "CommonMain";
    static constexpr const char* gameMainScriptName = "GameMain";
    // Folder of the scripts among the built-in resources.
    static inline std::string frameworkPathFolder = "LuaScripts/";
    // The built-in template whose component installs the bindings.
    static constexpr const char* kEnvStarterTemplate = "LuaEnvStarter";

    // The environment, or null before it is created and after Dispose.
    engine::LuaState* GetLuaEnv() const { return luaEnv && !luaEnv->disposed() ? luaEnv.get() : nullptr; }

    // Runs the text as one chunk "chunk" in the environment's globals. An
    // error is logged at error level with its traceback when
    // isLoggingError, else dropped. Nothing happens without an environment.
    void SafeDoString(const std::string& scriptContent, bool isLoggingError) {
        if (engine::LuaState* env = GetLuaEnv()) env->DoString(scriptContent, "chunk", isLoggingError);
    }
    // Requires the module (the name is an argument of require, never code).
    void LoadScript(const std::string& scriptName) {
        if (engine::LuaState* env = GetLuaEnv()) env->Require(scriptName, true);
    }
    // Forgets the module in package.loaded, then requires it again.
    void ReloadScript(const std::string& scriptName) {
        if (engine::LuaState* env = GetLuaEnv()) env->ForgetModule(scriptName);
        LoadScript(scriptName);
    }

    // Rebuilds the environment from scratch; the scene-loaded subscription
    // stays as it is.
    void Restart() {
        Dispose();
        CreateEnv();
        LoadCommon();
        StartGame();
    }

    // "Assets/Game/" + CurrentGameFolder + "/LuaScripts/".
    static std::string gamePathFolder() { return "Assets/Game/" + CurrentGameFolder + "/LuaScripts/"; }

    // The creation step: the binding starter first, then the singleton's
    // own step (which calls Init).
    void Awake() override {
        if (engine::GameObject* starter = engine::Resources::Load<engine::GameObject>(kEnvStarterTemplate))
            engine::GameObject::Instantiate(starter);
        else
            engine::Debug::LogError(std::string("Lua bindings are missing: no built-in template \"") +
                                    kEnvStarterTemplate + "\" to install them");
        MonoSingleton<T>::Awake();
    }

    void Init() override {
        MonoSingleton<T>::Init();
        CreateEnv();
        LoadCommon();
        StartGame();
        SubscribeSceneLoaded();
    }

    // Lets the updater forget its functions and closes the environment.
    void Dispose() override {
        if (luaUpdater.get()) luaUpdater->Forget();
        if (luaEnv) {
            luaEnv->Dispose();
            luaEnv.reset();
        }
    }

    void Update() override {
        engine::LuaState* env = GetLuaEnv();
        if (!env) return;
        const int frame = engine::Time::frameCount();
        if (frame > 0 && frame % kFullCollectionPeriod == 0) {
            env->FullGC();
            ++fullCollections_;
            lastFullCollectionFrame_ = frame;
        }
    }

    void OnApplicationQuit() override {
        if (!GetLuaEnv() || !HasGameStart) return;
        UnsubscribeSceneLoaded();
        luaEnv->CallGlobalQuietly("GameMain.OnApplicationQuit");
    }

    void OnDestroy() override {
        UnsubscribeSceneLoaded();
        MonoSingleton<T>::OnDestroy();
    }

    // Full collections run so far and the frame of the last one.
    int fullCollections() const { return fullCollections_; }
    int lastFullCollectionFrame() const { return lastFullCollectionFrame_; }
    LuaUpdater* updater() const { return luaUpdater.get(); }

    static constexpr int kFullCollectionPeriod = 100;

    // The sub-game folder the environment was built for.
    static inline std::string CurrentGameFolder;
    // "GameMain.Start()" has run in the current environment.
    static inline bool HasGameStart = false;

protected:
    // The module loader of this environment; none in the base.
    virtual engine::LuaState::Loader GetCustomLoader() { return {}; }

    // A new environment with the custom loader; the entry modules have not
    // run in it yet.
    void CreateEnv() {
        RegisterReset();
        luaEnv = std::make_unique<engine::LuaState>();
        HasGameStart = false;
        if (auto loader = GetCustomLoader()) luaEnv->AddLoader(std::move(loader), engine::TypeOf<T>().shortName);
    }
    // Requires "CommonMain" and binds the updater to the globals it left.
    void LoadCommon() {
        LoadScript(commonMainScriptName);
        LuaUpdater* updater = this->gameObject()->template GetComponent<LuaUpdater>();
        if (!updater) updater = this->gameObject()->template AddComponent<LuaUpdater>();
        luaUpdater = updater;
        if (updater && GetLuaEnv()) updater->Bind(*luaEnv);
    }
    // Requires "GameMain" and calls GameMain.Start() (errors dropped).
    void StartGame() {
        LoadScript(gameMainScriptName);
        if (engine::LuaState* env = GetLuaEnv()) env->CallGlobalQuietly("GameMain.Start");
        HasGameStart = true;
    }

    std::unique_ptr<engine::LuaState> luaEnv;
    engine::Handle<LuaUpdater> luaUpdater;

private:
    void SubscribeSceneLoaded() {
        if (sceneLoadedToken_) return;
        engine::Handle<T> self(static_cast<T*>(this));
        sceneLoadedToken_ = engine::SceneManager::sceneLoaded().Add([self](engine::Scene scene, engine::LoadSceneMode) {
            T* manager = self.get();
            if (!manager || !manager->GetLuaEnv() || !HasGameStart) return;
            manager->GetLuaEnv()->CallGlobalQuietly("GameMain.OnLevelWasLoaded", scene.name());
        });
    }
    void UnsubscribeSceneLoaded() {
        if (!sceneLoadedToken_) return;
        engine::SceneManager::sceneLoaded().Remove(sceneLoadedToken_);
        sceneLoadedToken_ = {};
    }

    static void RegisterReset() {
        static bool registered = false;
        if (registered) return;
        registered = true;
        engine::Runtime::RegisterStaticReset([] {
            CurrentGameFolder.clear();
            HasGameStart = false;
        });
    }

    engine::EventToken sceneLoadedToken_{};
    int fullCollections_ = 0;
    int lastFullCollectionFrame_ = 0;
};
