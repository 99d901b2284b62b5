#include "app/SettingReader.h"
#include "engine/lua/Binder.h"

VELOR_LUA_BINDINGS(SettingReader) {
    using namespace engine::lua;
    // Scripts only make readers; the settings themselves are read in C++.
    Class<SettingReader>("SettingReader").Constructor<>();
}
