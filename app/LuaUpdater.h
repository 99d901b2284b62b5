#pragma once
// Calls an environment's per-frame globals: Update(deltaTime,
// unscaledDeltaTime), LateUpdate() and FixedUpdate(fixedDeltaTime). The
// functions are read once, by Bind, right after "CommonMain" ran: a global
// defined later is not seen until the next Bind. An error in one of them
// is logged with its prefix ("luaUpdate err : "...) and the message and
// traceback; the next frame calls it again.
#include "engine/core/Component.h"
#include "engine/lua/LuaState.h"

class LuaUpdater : public engine::Behaviour {
public:
    // Reads the three globals from the environment's global table.
    void Bind(engine::LuaState& env);
    // Drops all three functions.
    void Forget();

    bool bound() const { return !luaUpdate.empty() || !luaLateUpdate.empty() || !luaFixedUpdate.empty(); }

    void Update() override;
    void LateUpdate() override;
    void FixedUpdate() override;
    void OnDestroy() override { Forget(); }

    engine::LuaFunction luaUpdate;
    engine::LuaFunction luaLateUpdate;
    engine::LuaFunction luaFixedUpdate;
};
