#pragma once
// The current language as a lower-case name ("english", "chinese"), worked
// out once, on first need.
#include <string>

class LocalizeUtil {
public:
    // On iOS the settings' Language becomes the device's language (any
    // Chinese is Chinese); on Android the channel's language; elsewhere it
    // stays as shipped. Then currentLanguage is its lower-case name.
    static void SetLanuage();
    static std::string GetLanguage();
    static bool IsChinese();

    // Empty until first worked out; reset with every runtime.
    static std::string currentLanguage;
};
