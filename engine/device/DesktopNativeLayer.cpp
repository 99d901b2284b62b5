/*
 * Stands in for the phone's native side on the desktop. Requests arrive as a class name and an
 * action number: OnRetString answers at once with text, while OnVoid and OnVoidCallback answer
 * later through Send, which takes a tag, a value, a code and a frame delay. The answers come from
 * the Config, filled by LoadConfigFile or LoadConfigText, and from state that earlier actions left
 * behind, such as banner visibility and the dialog click switches. Command lets a typed line
 * inject messages or change a reply while the program runs.
 */
#include "engine/device/DesktopNativeLayer.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>
#include <utility>

#include "engine/app/Application.h"
#include "engine/device/DeviceModule.h"
#include "engine/log/Debug.h"

namespace engine {

namespace {

using Json = nlohmann::json;

constexpr const char* kStateFile = "native-desktop-state.json";


// Accepts one plain folder name: "Trip" passes, while an empty name, "..", "a/b", "a\b" and a name
// with an embedded NUL do not.
bool IsSingleName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

// Reads `member` of `j` into `out` when present; a wrong type is logged.
template <typename T>
void Read(const Json& j, const char* member, T& out) {
    auto it = j.find(member);
    // A missing member leaves out as it was, which is how defaults and earlier settings survive.
    if (it == j.end()) return;
    try {
        // get builds the whole value before the assignment, so a wrong type throws first and out
        // keeps its old content. One bad entry in a map therefore drops the whole map, not just
        // that entry.
        out = it->get<T>();
    } catch (const Json::exception&) {
        Debug::LogWarning(std::string("desktop native configuration: \"") + member + "\" has the wrong type");
    }
}

}  // namespace

DesktopNativeLayer::DesktopNativeLayer() = default;
DesktopNativeLayer::DesktopNativeLayer(Config config) : config_(std::move(config)) {}

// Only reads the text; parsing and checking happen in LoadConfigText. An unreadable file leaves
// the configuration untouched.
bool DesktopNativeLayer::LoadConfigFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        Debug::LogWarning("desktop native configuration not readable: " + file.string());
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return LoadConfigText(text.str());
}

bool DesktopNativeLayer::LoadConfigText(const std::string& text) {
    // The false argument turns parse exceptions off, so malformed text comes back as a discarded
    // value and is caught by the test below.
    Json j = Json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        Debug::LogWarning("desktop native configuration is not a JSON object; the defaults stay");
        return false;
    }
    static const char* const kKnown[] = {
        "channel", "language", "versionName", "packageName", "storeName", "deviceType", "biDeviceType", "osName",
        "country", "nativeVersionAccepted", "adsReady", "adsRealSize", "consent", "moreGamesEnabled", "nativeAdInfo",
        "praiseParams", "permissionsGranted", "rewardAmount", "rewardClosedEarly", "adSource", "moreGamesSelect",
        "yesNoAnswer", "pickedPicture", "shareResult", "offerwallCredits", "callbackFrames", "openUrls", "albumRoot",
        "channelReplies", "replies"};
    // Unknown members are reported, but loading goes on. A new configuration member has to be
    // added both to kKnown and to the reads below, or it is either logged as unknown or never
    // applied.
    for (auto it = j.begin(); it != j.end(); ++it) {
        bool known = false;
        for (const char* k : kKnown) known = known || it.key() == k;
        if (!known) Debug::LogWarning("desktop native configuration: unknown member \"" + it.key() + "\"");
    }
    // The reads write straight into the live configuration, so loading a second text changes just
    // the members it names and keeps the rest.
    Config& c = config_;
    Read(j, "channel", c.channel);
    Read(j, "language", c.language);
    // versionName and packageName are optionals. Assigning them only when the member is present
    // leaves them unset otherwise, and OnRetString then answers with the application's own version
    // and identifier.
    if (j.contains("versionName")) {
        std::string v;
        Read(j, "versionName", v);
        c.versionName = v;
    }
    if (j.contains("packageName")) {
        std::string v;
        Read(j, "packageName", v);
        c.packageName = v;
    }
    Read(j, "storeName", c.storeName);
    Read(j, "deviceType", c.deviceType);
    Read(j, "biDeviceType", c.biDeviceType);
    Read(j, "osName", c.osName);
    Read(j, "country", c.country);
    Read(j, "nativeVersionAccepted", c.nativeVersionAccepted);
    Read(j, "adsReady", c.adsReady);
    Read(j, "adsRealSize", c.adsRealSize);
    Read(j, "consent", c.consent);
    Read(j, "moreGamesEnabled", c.moreGamesEnabled);
    Read(j, "nativeAdInfo", c.nativeAdInfo);
    // Accepts text or structured JSON. A string is taken as it stands; any other value is stored
    // as its JSON text, so an object can be written in the file without escaping its quotes.
    if (auto it = j.find("praiseParams"); it != j.end())
        c.praiseParams = it->is_string() ? it->get<std::string>() : it->dump();
    Read(j, "permissionsGranted", c.permissionsGranted);
    Read(j, "rewardAmount", c.rewardAmount);
    Read(j, "rewardClosedEarly", c.rewardClosedEarly);
    Read(j, "adSource", c.adSource);
    Read(j, "moreGamesSelect", c.moreGamesSelect);
    Read(j, "yesNoAnswer", c.yesNoAnswer);
    Read(j, "pickedPicture", c.pickedPicture);
    Read(j, "shareResult", c.shareResult);
    Read(j, "offerwallCredits", c.offerwallCredits);
    Read(j, "callbackFrames", c.callbackFrames);
    Read(j, "openUrls", c.openUrls);
    std::string album;
    Read(j, "albumRoot", album);
    // An empty or missing albumRoot keeps the current one; if that is unset too, AlbumFolder picks
    // its default.
    if (!album.empty()) c.albumRoot = album;
    Read(j, "channelReplies", c.channelReplies);
    Read(j, "replies", c.replies);
    // True means that the text was a JSON object. Members with a wrong type have been logged but
    // do not make the load fail.
    return true;
}

// ---- replies ---------------------------------------------------------------

std::string DesktopNativeLayer::TemporaryFolder() const {
    std::string folder = Application::temporaryCachePath();
    // Falls back to the system's temporary folder when the application gives no cache path, which
    // also ensures that back() below has a character to look at.
    if (folder.empty()) folder = std::filesystem::temp_directory_path().string();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // The result ends in a slash, so "/tmp/x" becomes "/tmp/x/" and a caller can append a file
    // name directly.
    if (folder.back() != '/') folder += '/';
    return folder;
}

// An empty name means the album root and is not logged; a refused name also gives the root, but
// with a warning. The path is returned even when the folder could not be made.
std::string DesktopNativeLayer::AlbumFolder(const std::string& name) const {
    std::filesystem::path root = config_.albumRoot;
    if (root.empty()) root = std::filesystem::path(Application::persistentDataPath()) / "Album";
    // The name comes from the caller: one plain folder name, else the root.
    std::filesystem::path folder = IsSingleName(name) ? root / name : root;
    if (!name.empty() && !IsSingleName(name))
        Debug::LogWarning("desktop native layer: album name refused, the album root is used: " + name);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) Debug::LogWarning("desktop native layer: album folder not made: " + folder.string() + ": " + ec.message());
    return folder.string();
}

// Looks in three places in turn: the value held in memory, the state file, and finally a newly
// generated id that is then saved. The same id therefore comes back on later calls and, once
// saved, on later runs.
std::string DesktopNativeLayer::VendorId() {
    if (vendorId_) return *vendorId_;
    const std::filesystem::path file = std::filesystem::path(Application::persistentDataPath()) / kStateFile;
    {
        std::ifstream in(file, std::ios::binary);
        if (in) {
            Json j = Json::parse(in, nullptr, false);
            // A damaged file parses to a discarded value, which is not an object, so it falls
            // through to a new id just like a missing file or an empty entry.
            if (j.is_object() && j.contains("vendorId") && j["vendorId"].is_string() &&
                !j["vendorId"].get<std::string>().empty())
                return *(vendorId_ = j["vendorId"].get<std::string>());
        }
    }
    // A new id in the form of a UUID (version 4).
    std::random_device rd;
    std::uniform_int_distribution<int> hex(0, 15);
    static const char* const kDigits = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 32; ++i) {
        // The hyphens go in before digits 8, 12, 16 and 20, giving groups of 8, 4, 4, 4 and 12
        // digits, 36 characters in all.
        if (i == 8 || i == 12 || i == 16 || i == 20) id += '-';
        int d = hex(rd);
        // Digit 12 is the UUID version and is fixed at 4. Digit 16 carries the variant: its top
        // two bits become 10 and the low two stay random, so a drawn 14 gives 8 | 2 = 10, written
        // as "a".
        if (i == 12) d = 4;
        if (i == 16) d = 8 | (d & 3);
        id += kDigits[d];
    }
    // Held in memory before the save is tried, so the id stays the same for this object's lifetime
    // even if the file cannot be written.
    vendorId_ = id;
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    // The id is written to a neighbouring file that then replaces the real one, so a write cut
    // short does not leave a partial state file under the final name. The inner block closes the
    // stream before the rename, which needs the content flushed.
    const std::filesystem::path tmp = file.string() + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << Json{{"vendorId", id}}.dump();
    }
    std::filesystem::rename(tmp, file, ec);
    if (ec) Debug::LogWarning("desktop native layer: state not saved: " + ec.message());
    return id;
}

// A configured reply for the action goes before the built-in answer, in channelReplies for the
// channel class and in replies for the main class. Every path returns a string, so the optional is
// never empty; unknown classes and actions give empty text.
std::optional<std::string> DesktopNativeLayer::OnRetString(const std::string& nativeClass, int action,
                                                           const std::string& param) {
    // The reply maps are keyed by the action number in decimal text, the same form in which the
    // JSON file and the reply command supply it.
    const std::string code = std::to_string(action);
    if (nativeClass == native::kChannelClass) {
        if (auto it = config_.channelReplies.find(code); it != config_.channelReplies.end()) return it->second;
        if (action == 1402) return config_.language;
        if ((action >= 1101 && action <= 1108)) return std::string("Y");
        if (action >= 1301 && action <= 1303) return std::string("N");
        if (action == 1501) return std::string("N");
        if (action == 1502) return std::string("0");
        return std::string();
    }
    if (nativeClass != native::kMainClass) return std::string();
    if (auto it = config_.replies.find(code); it != config_.replies.end()) return it->second;
    const NetworkReachability reach = Application::internetReachability();
    const auto yn = [](bool b) { return std::string(b ? "Y" : "N"); };
    switch (action) {
        case 5: return AlbumFolder(param);
        case 40: return TemporaryFolder();
        case 18: return config_.versionName.value_or(Application::version());
        case 73: return config_.packageName.value_or(Application::identifier());
        case 78: return config_.storeName;
        case 33: return config_.deviceType;
        case 107: return config_.biDeviceType;
        case 106: return config_.osName;
        case 134: return config_.country;
        case 126: return config_.channel;
        case 105: return std::string();  // no advertising id on the desktop
        case 112: return VendorId();
        // Action 64 answers Y for any kind of connection, action 104 only for a local network. On
        // a mobile carrier connection they would answer Y and N.
        case 64: return yn(reach != NetworkReachability::NotReachable);
        case 104: return yn(reach == NetworkReachability::ReachableViaLocalAreaNetwork);
        case 36:
        // Reports what actions 12 and 13 last set in OnVoid, so show and hide requests are visible
        // to later queries.
        case 57: return yn(bannerVisible_);
        case 52:
        case 93:
        // These three actions answer with 1 or 0, unlike the Y or N used by the other yes-no
        // actions here.
        case 118: return std::string(config_.adsReady ? "1" : "0");
        case 79: return config_.moreGamesEnabled;
        case 102: return config_.adsRealSize;
        case 138: return config_.consent;
        case 3006: return config_.nativeAdInfo;
        case 136: return config_.nativeVersionAccepted ? std::string("Y") : std::string("N");
        case 148: return config_.praiseParams;
        case 6000: return yn(config_.permissionsGranted);
        default: return std::string();
    }
}

// ---- actions ---------------------------------------------------------------

void DesktopNativeLayer::PlayInterstitial() {
    const int f = config_.callbackFrames;
    // When ads are not ready, code 121 is the only answer. Otherwise 119 is sent first and 120 one
    // frame later, so the two arrive in order and not within the same frame.
    if (!config_.adsReady) {
        Send(0, "", 121, f);
        return;
    }
    Send(0, config_.adSource, 119, f);
    Send(0, config_.adSource, 120, f + 1);
}

// Plays the whole dialog as a timed sequence. With callbackFrames at 2, code 68 goes out with a
// delay of 2, the optional clicks 74 and 84 with 3, and the closing 70 or 69 with 4. clickCallback
// controls only code 74; code 84 depends on the switch set by action 83.
void DesktopNativeLayer::ShowMoreGames(bool clickCallback) {
    const int f = config_.callbackFrames;
    Send(0, "", 68, f);
    if (clickCallback) Send(0, "", 74, f + 1);
    if (moreGameDialogClicks_) Send(0, "", 84, f + 1);
    Send(0, "", config_.moreGamesSelect ? 70 : 69, f + 2);
}

// Requests that expect no direct return value. The ad class knows action 2000 alone; the main
// class goes through the switch. Answers are sent with the configured delay rather than from
// inside the call.
void DesktopNativeLayer::OnVoid(const std::string& nativeClass, int action, const std::string& param) {
    const int f = config_.callbackFrames;
    if (nativeClass == native::kAdClass) {
        if (action == 2000) PlayInterstitial();
        return;
    }
    if (nativeClass != native::kMainClass) return;
    switch (action) {
        case 1: {
            // Recorded before the openUrls test, so the list holds each requested address, with
            // its suffix intact, even when nothing is opened.
            urls_.push_back(param);
            if (!config_.openUrls) break;
            // "|||1" asks for an in-application page; the desktop has none.
            std::string url = param;
            // Cuts the four marker characters off the end: "page|||1" has 8 characters and becomes
            // "page". The size test keeps the subtraction from wrapping around on shorter text.
            if (url.size() >= 4 && url.compare(url.size() - 4, 4, "|||1") == 0) url.resize(url.size() - 4);
            if (!LaunchUrlWithoutShell(url)) Debug::LogWarning("desktop native layer: address not opened: " + url);
            break;
        }
        case 51:
            // Without ready ads the request ends here and no code is sent, unlike an interstitial,
            // which reports 121.
            if (!config_.adsReady) break;
            Send(0, config_.adSource, 54, f);
            // Code 53 carries the reward amount in the tag position. Closing early leaves out only
            // this message; 54 and 55 are still sent with the same delays, so a script sees the ad
            // open and close without a reward.
            if (!config_.rewardClosedEarly) Send(config_.rewardAmount, config_.adSource, 53, f + 1);
            Send(0, config_.adSource, 55, f + 2);
            break;
        case 42:
        case 31: PlayInterstitial(); break;
        case 12:
            bannerVisible_ = true;
            Send(0, "", 153, f);
            break;
        case 13:
            bannerVisible_ = false;
            Send(0, "", 154, f);
            break;
        case 139: Send(0, "", 141, f); break;
        case 140: Send(0, "", 142, f); break;
        case 19: {
            const auto fields = native::SplitFields(param, ",");
            // Only the eighth comma-separated field matters here. The size test comes first, so a
            // shorter parameter counts as no click callback.
            ShowMoreGames(fields.size() >= 8 && fields[7] == "1");
            break;
        }
        case 25: ShowMoreGames(false); break;
        // Actions 83 and 86 only store a switch. The first is read by ShowMoreGames, the second by
        // the rate actions below, so they must come before the request they are meant to affect.
        case 83: moreGameDialogClicks_ = param == "1"; break;
        case 86: rateClicks_ = param == "1"; break;
        case 22:
        case 23:
        case 124:
            if (rateClicks_) Send(0, "", 87, f);
            break;
        case 8: Send(config_.shareResult ? 1 : 0, config_.shareResult ? "shared" : "cancelled", 999, f); break;
        case 6001: Send(0, config_.permissionsGranted ? "Y" : "N", 6002, f); break;
        case 92: Send(config_.offerwallCredits, "", 91, f); break;
        case 3005: Send(0, config_.nativeAdInfo, 3005, f); break;
        case 144: Send(0, "", 144, f); break;
        case 49: notifications_.clear(); break;
        case 50: {
            // The parameter is text|waitSeconds|clearAll|sound, and missing trailing fields keep
            // the Notification's defaults. "Hi|60|1|ding" gives the text Hi, a wait of 60,
            // clearAll set and the sound ding.
            const auto fields = native::SplitFields(param, "|");
            Notification n;
            if (!fields.empty()) n.text = fields[0];
            if (fields.size() > 1) n.waitSeconds = fields[1];
            if (fields.size() > 2) n.clearAll = fields[2] == "1";
            if (fields.size() > 3) n.sound = fields[3];
            // Clearing has to come before the push, or the new notification would be removed with
            // the old ones. With clearAll set, the list ends up holding just this entry.
            if (n.clearAll) notifications_.clear();
            notifications_.push_back(std::move(n));
            break;
        }
        default: break;  // recorded only
    }
}

// Copies the configured picture into the temporary folder and answers with the copy's path, so the
// original file is not handed out. An empty result means that no picture is configured or that the
// copy failed.
std::string DesktopNativeLayer::PickPicture() const {
    if (config_.pickedPicture.empty()) return std::string();
    const std::filesystem::path from = config_.pickedPicture;
    // The copy has a fixed name plus the original extension: photo.png becomes picked.png. A later
    // pick with the same extension overwrites it.
    const std::filesystem::path to = std::filesystem::path(TemporaryFolder()) / ("picked" + from.extension().string());
    std::error_code ec;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
        Debug::LogWarning("desktop native layer: picture not copied: " + from.string() + ": " + ec.message());
        return std::string();
    }
    return to.string();
}

// Requests that carry a tag. The tag is sent back unchanged with the answer, so the caller can
// match the two; the action number doubles as the answer's code.
void DesktopNativeLayer::OnVoidCallback(const std::string& nativeClass, int action, int tag, const std::string&) {
    if (nativeClass != native::kMainClass) return;
    const int f = config_.callbackFrames;
    switch (action) {
        case 3: Send(tag, config_.yesNoAnswer, 3, f); break;
        case 30: Send(tag, PickPicture(), 30, f); break;
        default: break;  // 7 (an OK box) and the rest: no answer
    }
}

void DesktopNativeLayer::SendLifecycle(bool enterBackground) {
    // The trailing comma is part of the message text. The delay is a fixed 1, independent of
    // callbackFrames.
    Send(0, enterBackground ? "ApplicationDidEnterBackground," : "ApplicationWillEnterForeground,", 56, 1);
}

void DesktopNativeLayer::SendConfirmedQuit() { Send(0, "", 16, 1); }

// Runs one typed command and returns whether it was carried out. A known verb with a missing or
// malformed number does not return early; it drops to the warning at the end like an unknown verb.
bool DesktopNativeLayer::Command(const std::string& line) {
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    // The rest of the line after one separating space, as it stands.
    const auto rest = [&in]() {
        std::string text;
        std::getline(in, text);
        if (!text.empty() && text.front() == ' ') text.erase(text.begin());
        return text;
    };
    // The whole text must be a decimal int. "12x" fails because parsing stops before the end, and
    // a number too large for int fails through the error code. A leading minus is accepted, a plus
    // sign is not.
    const auto number = [](const std::string& s, int& out) {
        const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out, 10);
        return !s.empty() && ec == std::errc() && ptr == s.data() + s.size();
    };
    if (verb == "send") {
        std::string tagText, codeText;
        in >> tagText >> codeText;
        int tag = 0, code = 0;
        if (number(tagText, tag) && number(codeText, code)) {
            // "send 3 30 a b" sends tag 3, code 30 and the value "a b". rest() has to run after
            // the tag and code were read from the stream, since it takes whatever is left.
            Send(tag, rest(), code, 1);
            return true;
        }
    } else if (verb == "raw") {
        SendRaw(rest(), 1);
        return true;
    } else if (verb == "reply") {
        std::string codeText;
        in >> codeText;
        int code = 0;
        if (number(codeText, code)) {
            // Going through int and back normalizes the key: "007" is stored as "7", the form
            // OnRetString looks up. The new reply takes effect from the next main class query, and
            // leaving out the text makes that answer empty.
            config_.replies[std::to_string(code)] = rest();
            return true;
        }
    } else if (verb == "background" || verb == "foreground") {
        SendLifecycle(verb == "background");
        return true;
    } else if (verb == "quit") {
        SendConfirmedQuit();
        return true;
    }
    Debug::LogWarning("desktop native layer: unknown command (send TAG CODE [VALUE], raw TEXT, reply CODE [TEXT], "
                      "background, foreground, quit): " + line);
    return false;
}

}  // namespace engine
