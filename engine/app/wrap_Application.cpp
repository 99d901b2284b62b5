#include "engine/app/Application.h"
#include "engine/lua/Binder.h"

namespace engine {

VELOR_LUA_BINDINGS(Application) {
    using namespace lua;
    using A = Application;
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
        .Static("Quit", &A::Quit, Defaults(0));

    using P = RuntimePlatform;
    Enum<P>("RuntimePlatform", {{"OSXEditor", P::OSXEditor},
                                {"OSXPlayer", P::OSXPlayer},
                                {"WindowsPlayer", P::WindowsPlayer},
                                {"WindowsEditor", P::WindowsEditor},
                                {"IPhonePlayer", P::IPhonePlayer},
                                {"Android", P::Android},
                                {"LinuxPlayer", P::LinuxPlayer},
                                {"LinuxEditor", P::LinuxEditor},
                                {"WebGLPlayer", P::WebGLPlayer}});
    using N = NetworkReachability;
    Enum<N>("NetworkReachability", {{"NotReachable", N::NotReachable},
                                    {"ReachableViaCarrierDataNetwork", N::ReachableViaCarrierDataNetwork},
                                    {"ReachableViaLocalAreaNetwork", N::ReachableViaLocalAreaNetwork}});
    using L = SystemLanguage;
    Enum<L>("SystemLanguage",
            {{"Afrikaans", L::Afrikaans},   {"Arabic", L::Arabic},
             {"Basque", L::Basque},         {"Belarusian", L::Belarusian},
             {"Bulgarian", L::Bulgarian},   {"Catalan", L::Catalan},
             {"Chinese", L::Chinese},       {"Czech", L::Czech},
             {"Danish", L::Danish},         {"Dutch", L::Dutch},
             {"English", L::English},       {"Estonian", L::Estonian},
             {"Faroese", L::Faroese},       {"Finnish", L::Finnish},
             {"French", L::French},         {"German", L::German},
             {"Greek", L::Greek},           {"Hebrew", L::Hebrew},
             {"Hungarian", L::Hungarian},   {"Icelandic", L::Icelandic},
             {"Indonesian", L::Indonesian}, {"Italian", L::Italian},
             {"Japanese", L::Japanese},     {"Korean", L::Korean},
             {"Latvian", L::Latvian},       {"Lithuanian", L::Lithuanian},
             {"Norwegian", L::Norwegian},   {"Polish", L::Polish},
             {"Portuguese", L::Portuguese}, {"Romanian", L::Romanian},
             {"Russian", L::Russian},       {"SerboCroatian", L::SerboCroatian},
             {"Slovak", L::Slovak},         {"Slovenian", L::Slovenian},
             {"Spanish", L::Spanish},       {"Swedish", L::Swedish},
             {"Thai", L::Thai},             {"Turkish", L::Turkish},
             {"Ukrainian", L::Ukrainian},   {"Vietnamese", L::Vietnamese},
             {"ChineseSimplified", L::ChineseSimplified},
             {"ChineseTraditional", L::ChineseTraditional},
             {"Unknown", L::Unknown}});
}

}  // namespace engine
