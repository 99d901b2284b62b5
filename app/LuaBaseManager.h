#pragma once
// The common part of the two Lua environments (the main application's and
// the current sub-game's): each is owned by a component singleton under
// "Boot" and created with it. Texts run through SafeDoString, whose errors
// are caught and logged (or dropped) there.
#include <memory>
#include <string>

#include "app/MonoSingleton.h"
#include "engine/lua/LuaState.h"

template <typename T>
class LuaBaseManager : public MonoSingleton<T> {
public:
    static constexpr const char* commonMainScriptName = "CommonMain";
    static constexpr const char* gameMainScriptName = "GameMain";

    // The environment, or null before it is created and after Dispose.
    engine::LuaState* GetLuaEnv() const { return luaEnv.get(); }

    // Runs the text as one chunk "chunk" in the environment's globals. An
    // error is logged at error level with its traceback when
    // isLoggingError, else dropped. Nothing happens without an environment.
    void SafeDoString(const std::string& scriptContent, bool isLoggingError) {
        if (!luaEnv || luaEnv->disposed()) return;
        luaEnv->DoString(scriptContent, "chunk", isLoggingError);
    }

    void Init() override { CreateEnv(); }
    void Dispose() override { luaEnv.reset(); }

    // The sub-game folder the environment was built for.
    static inline std::string CurrentGameFolder;
    // "GameMain.Start()" has run in the current environment.
    static inline bool HasGameStart = false;

protected:
    // A new environment; the entry modules have not run in it yet.
    void CreateEnv() {
        RegisterReset();
        luaEnv = std::make_unique<engine::LuaState>();
        HasGameStart = false;
    }

    std::unique_ptr<engine::LuaState> luaEnv;

private:
    static void RegisterReset() {
        static bool registered = false;
        if (registered) return;
        registered = true;
        engine::Runtime::RegisterStaticReset([] {
            CurrentGameFolder.clear();
            HasGameStart = false;
        });
    }
};
