#pragma once
// The desktop stand-in for the phone's native layer, installed by default.
// It answers every action of the protocol sensibly (replies from its
// configuration, real folders where a path is expected) and plays the
// native side's messages back asynchronously: a rewarded video as 54, 53,
// 55; an interstitial as 119, 120 (121 when not ready); banner, feed list,
// more games, rating, dialogs, the photo picker, sharing, permissions...
//
// Configuration: a JSON object (docs/formats.md, "Desktop native
// configuration"); every member is optional. Unknown members are logged.
// Children's defaults: no ad consent ("10") and more games off ("0")
// unless configured.
//
// It never hands a parameter to a shell. Action 1 (open an address) only
// records the address unless "openUrls" is true; then only http and https
// addresses are opened, through Application's launcher (no shell).
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/device/NativeLayer.h"

namespace engine {

class DesktopNativeLayer : public NativeLayer {
public:
    struct Config {
        std::string channel;            // 126 ("" reads as "unknown" to the program)
        std::string language;           // 1402: "" (the system decides), "chinese", "english"
        std::optional<std::string> versionName;  // 18 (default: the application's version)
        std::optional<std::string> packageName;  // 73 (default: the application's identifier)
        std::string storeName = "desktop";       // 78
        std::string deviceType = "desktop";      // 33
        std::string biDeviceType = "desktop";    // 107
        std::string osName = "Linux";            // 106
        std::string country = "US";              // 134
        bool nativeVersionAccepted = true;       // 136
        bool adsReady = true;                    // 52, 93, 118 and what 51, 42, 31, 2000 do
        std::string adsRealSize = "(320,50)";    // 102
        std::string consent = "10";              // 138: no consent unless configured
        std::string moreGamesEnabled = "0";      // 79: off unless configured
        std::string nativeAdInfo;                // 3006, and the value of 3005
        std::string praiseParams = R"({"ifButtShow":true,"buttCloseCountdown":3})";  // 148
        bool permissionsGranted = true;          // 6000, and 6002's value
        int rewardAmount = 1;                    // 53's tag
        bool rewardClosedEarly = false;          // 51 plays without 53
        std::string adSource = "desktop";        // value of 119/120 and 53/54/55
        bool moreGamesSelect = false;            // 70 (selected) instead of 69 (closed)
        std::string yesNoAnswer = "Y";           // value of 3
        std::string pickedPicture;               // 30: copied into the temporary folder; "" cancels
        bool shareResult = true;                 // 999's tag 1 or 0
        int offerwallCredits = 0;                // 91's tag
        int callbackFrames = 2;                  // frames between a request and its first message
        bool openUrls = false;                   // action 1 opens http/https addresses
        std::filesystem::path albumRoot;         // 5 (default: <persistent data>/Album)
        std::map<std::string, std::string> channelReplies;  // channel class, by code
        std::map<std::string, std::string> replies;         // main class overrides, by code
    };

    DesktopNativeLayer();
    explicit DesktopNativeLayer(Config config);

    // Reads a configuration file over the defaults; false (logged) when it
    // cannot be read or is not a JSON object.
    bool LoadConfigFile(const std::filesystem::path& file);
    // The same from a text; unknown members are logged, wrong types too.
    bool LoadConfigText(const std::string& json);

    Config& config() { return config_; }

    // The scheduled local notifications (49 clears, 50 adds).
    struct Notification {
        std::string text;
        std::string waitSeconds;
        bool clearAll = false;
        std::string sound;
    };
    const std::vector<Notification>& notifications() const { return notifications_; }
    // The addresses action 1 was asked to open.
    const std::vector<std::string>& openedUrls() const { return urls_; }
    bool bannerVisible() const { return bannerVisible_; }

    // The window's lifecycle as the phone reports it (code 56).
    void SendLifecycle(bool enterBackground);
    // The phone's back-button quit, confirmed (code 16).
    void SendConfirmedQuit();

    // One command of a manual session (`velor run --native-stdin`), main
    // thread:
    //   send TAG CODE [VALUE]   a message back ("TAG#$#VALUE#$#CODE")
    //   raw TEXT                a message back as it stands
    //   reply CODE [TEXT]       the main class's reply to CODE from now on
    //   background | foreground | quit
    // False (and a log line saying why) for anything else.
    bool Command(const std::string& line);

protected:
    void OnVoid(const std::string& nativeClass, int action, const std::string& param) override;
    std::optional<std::string> OnRetString(const std::string& nativeClass, int action,
                                           const std::string& param) override;
    void OnVoidCallback(const std::string& nativeClass, int action, int tag, const std::string& param) override;

private:
    std::string TemporaryFolder() const;
    std::string AlbumFolder(const std::string& name) const;
    std::string VendorId();
    std::string PickPicture() const;
    void PlayInterstitial();
    void ShowMoreGames(bool clickCallback);

    Config config_;
    std::vector<Notification> notifications_;
    std::vector<std::string> urls_;
    std::optional<std::string> vendorId_;
    bool bannerVisible_ = false;
    bool moreGameDialogClicks_ = false;  // 83
    bool rateClicks_ = false;            // 86
};

}  // namespace engine
