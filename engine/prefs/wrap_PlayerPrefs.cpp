#include "engine/prefs/PlayerPrefs.h"
#include "engine/lua/Binder.h"

namespace engine {

// Values are 32-bit ints and floats in the store: SetInt refuses an integer
// outside int32 ("out of range") rather than truncating it.
VELOR_LUA_BINDINGS(PlayerPrefs) {
    using namespace lua;
    using P = PlayerPrefs;
    Class<P>("PlayerPrefs")
        .Static("GetInt", &P::GetInt, Defaults(0))
        .Static("GetFloat", &P::GetFloat, Defaults(0.0f))
        .Static("GetString", &P::GetString, Defaults(std::string_view()))
        .Static("SetInt", &P::SetInt)
        .Static("SetFloat", &P::SetFloat)
        .Static("SetString", &P::SetString)
        .Static("HasKey", &P::HasKey)
        .Static("DeleteKey", &P::DeleteKey)
        .Static("DeleteAll", &P::DeleteAll)
        .Static("Save", &P::Save);
}

}  // namespace engine
