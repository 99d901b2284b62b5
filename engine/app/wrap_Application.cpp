/*
 * Registers the Application class with Lua as a table of static members, along with the enums its
 * properties use. Scripts reach the C++ static functions directly, with no state held here.
 */
#include "engine/app/Application.h"
#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"

namespace engine {

VELOR_LUA_BINDINGS(Application) {
    using namespace lua;
    using A = Application;
    // A property given one function has a getter only; runInBackground and targetFrameRate also
    // pass a setter and so can be assigned.
    Class<A>("Application")
        .StaticProperty("persistentDataPath", &A::persistentDataPath)
        .StaticProperty("temporaryCachePath", &A::temporaryCachePath)
        .StaticProperty("dataPath", &A::dataPath)
        .StaticProperty("streamingAssetsPath", &A::streamingAssetsPath)
        .StaticProperty("productName", &A::productName)
        .StaticProperty("companyName", &A::companyName)
        .StaticProperty("identifier", &A::identifier)
        .StaticProperty("version", &A::version)
        .StaticProperty("platform", &A::platform)
        .StaticProperty("isMobilePlatform", &A::isMobilePlatform)
        .StaticProperty("isEditor", &A::isEditor)
        .StaticProperty("isPlaying", &A::isPlaying)
        .StaticProperty("isFocused", &A::isFocused)
        .StaticProperty("runInBackground", &A::runInBackground, &A::set_runInBackground)
        .StaticProperty("targetFrameRate", &A::targetFrameRate, &A::set_targetFrameRate)
        .StaticProperty("systemLanguage", &A::systemLanguage)
        .StaticProperty("internetReachability", &A::internetReachability)
        .StaticProperty("quitRequested", &A::quitRequested)
        .Static("Quit", &A::Quit, Defaults(0))
        .Static("OpenURL", &A::OpenURL);

    using P = RuntimePlatform;
    // The enums are registered next to the class so that values such as platform can be compared
    // by name in scripts.
    Enum<P>();
    using N = NetworkReachability;
    Enum<N>();
    using L = SystemLanguage;
    Enum<L>();
}

}  // namespace engine
