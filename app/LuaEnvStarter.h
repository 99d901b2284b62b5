#pragma once
// Sits on the built-in template "LuaEnvStarter", which a Lua manager
// instantiates before its environment exists. Its creation step makes sure
// the binding layer holds the program's classes (they register themselves
// at start-up, so this only checks that some did); on its first frame it
// destroys its own object.
#include "engine/core/Component.h"

class LuaEnvStarter : public engine::Behaviour {
public:
    void Awake() override;
    void Update() override;

    // The bindings were found installed by a starter in this run.
    static bool Installed() { return installed; }

private:
    static inline bool installed = false;
};
