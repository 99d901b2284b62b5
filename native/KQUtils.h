#pragma once
// The main bridge to the phone's native layer: an integer action code and
// one text parameter sent to a static method of a native class, optionally
// answered by a text, and one text message coming back
// ("tag#$#value#$#code") that the dispatcher turns into events, sound
// changes and application-root notifications.
//
// The native classes are reached through the runtime's device layer
// (engine/device): on the desktop its stand-in answers; tests install a
// fake there. Built on the bridge: the ads, more-games and rewarded-video
// operations, and the device, dialog, sharing, rating and notification
// operations, all static.
//
// Protocol rules kept as the native side expects them:
//   - one pending request callback: every CallAction_Void_Callback replaces
//     it (with an empty one too), nothing matches answers to requests, and
//     it stays stored after a delivery;
//   - Md5 hashes the text's UTF-16 units with anything outside ASCII read
//     as "?" (the peers that check the signatures compute it so).
// Guarded beyond the protocol:
//   - messages that quit the application (16) or broadcast a named message
//     to every object (56) are obeyed only when the device layer delivered
//     them; the same text passed in by a script or another subsystem is
//     refused with a warning;
//   - a reward granted (53) is written to the preferences until its video
//     closes (55), so a reward is not lost when the application dies in
//     between: Start puts it back in the unlocked map.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/BetterList.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/Coroutine.h"
#include "engine/core/Delegate.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/math/Vector2.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"
#include "native/KQUtilsSceneTypes.h"
#include "native/PlistValue.h"

class KQUtils {
public:
    KQUtils() = default;
    // One instance made on first use; instances carry no state.
    static std::shared_ptr<KQUtils> SharedInstance();

    // ==== The bridge ======================================================

    // The main native class and its three methods.
    static constexpr const char* kNativeClass = "kq.utils.VKLibraryAndroidVelor";
    static constexpr const char* kMethodVoid = "android_callaction_void";
    static constexpr const char* kMethodRetString = "android_callaction_retstring";
    static constexpr const char* kMethodVoidCallback = "android_callaction_void_callback";

    // The returning message's field separator, and the reply words.
    static inline const std::vector<std::string> ACTION_MESSAGE_SEPARATOR{"#$#"};
    static constexpr const char* ACTION_RESULT_YES = "Y";
    static constexpr const char* ACTION_RESULT_NO = "N";
    static constexpr const char* ACTION_RESULT_OK = "O";

    // Set by Start; scripts may read and write it.
    static inline bool s_started = false;

    // Sends to "android_callaction_void", then logs at information level
    // "android_callaction_void: " + code + ", param:" + param.
    static void CallAction_Void(int actiontype, const std::string& param);
    // Sends the action to the main native class and returns its reply
    // unchanged ("" when the native layer gives none).
    static std::string CallAction_Retstr(int actiontype, const std::string& param);
    // Stores the callback as the one pending request callback (an empty one
    // too), then sends to "android_callaction_void_callback".
    static void CallAction_Void_Callback(int actiontype, int callbackTag, const std::string& param,
                                         std::function<void(int, const std::string&)> callbackDelegate);

    // The distribution channel name: asked once per run and kept; "unknown"
    // when the native layer answers "". An absent reply is not kept, so the
    // next call asks again.
    static std::string GetChannelName();
    // The application's package id, asked on every call.
    static std::string GetAppBundleID();

    // One returning message, "tag#$#value#$#action" (empty numbers read 0);
    // anything but three fields is ignored. 56 broadcasts; known actions go
    // to the dispatcher; the rest to the pending request callback.
    static void Native_Callback(const std::string& param);
    // The dispatcher; true when it consumed the action. `fromNative` tells
    // whether the device layer delivered the message (16 is obeyed only
    // then).
    static bool HandleActionCallback(int tag, const std::string& value, int action, bool fromNative = false);

    // The one pending request callback (tag, value).
    using OnActionCallbackDelegate = std::function<void(int callbackTag, const std::string& callbackValue)>;
    static void SetActionCallback(OnActionCallbackDelegate callback);

    // Sends the named message (with one argument, or none) to every active
    // object of the loaded scenes; objects without such a receiver are
    // skipped.
    static void Broadcast(const std::string& funcName, const std::string& param);
    static void Broadcast(const std::string& funcName);

    // Start-up: the started flag, the first-run flags, the native version.
    static void Start();
    // Sends 136 with the version; a "Y" reply sets (and saves) the
    // preference "IsNewVeskoAndroidNativeVersion".
    static void SetVeskoNativeAndroidVersion(int version);
    static bool IsFirstRunAfterInstall();
    static bool IsUseNewAndroidAdRule();

    // MD5 of the text's characters with everything outside ASCII as "?"
    // (one "?" per UTF-16 unit), 32 upper-case hexadecimal digits.
    static std::string Md5(const std::string& input);

    // Zero-terminated copies in memory of their own, for native code; not
    // reachable from scripts.
    static char* CreateAnsi(const std::string& text);
    static void ReleaseAnsi(char* pointer);
    static std::string AnsiToStr(const char* pointer);

    // Raises OnMoreGameShow when isShow, else OnMoreGameHide.
    static void InvokeMoreGameEvent(bool isShow);

    // The application root's late-frame step (work left for the end of a
    // frame, such as a pending screenshot watermark).
    static void LateUpdate();

    // ==== Action codes of the main native class ============================

    // Dialogs, links and system user interface.
    static constexpr int ACTION_VOID_OPENURL = 1;
    static constexpr int ACTION_VOID_SENDMAIL = 2;
    static constexpr int ACTION_VOID_CALLBACK_DIALOG_YESNO = 3;
    static constexpr int ACTION_VOID_CALLBACK_DIALOG_OK = 7;
    static constexpr int ACTION_VOID_CONFIRM_QUIT = 16;
    static constexpr int ACTION_VOID_AWARD_SHOW_DIALOG = 29;
    static constexpr int _ACTION_VOID_FORPARENTS_SHOW_DIALOG = 63;
    static constexpr int _ACTION_VOID_UI_IMPACT_FEEDBACK = 133;
    // Photos, sharing, album and folders.
    static constexpr int ACTION_RETSTR_GET_ALBUM_PATH = 5;
    static constexpr int ACTION_VOID_UPLOAD_PHOTO_FACEBOOK = 8;
    static constexpr int ACTION_VOID_RESCAN_MEDIA_FILE = 17;
    static constexpr int _ACTION_VOID_CALLBACK_ARCAMERA = 30;
    static constexpr int ACTION_IOS_SAVEPHOTO_TO_ALBUM = 34;
    static constexpr int ACTION_RETSTR_TEMPORARY_PATH = 40;
    static constexpr int ACTION_VOID_CALLBACK_SHARE_RESULT = 999;
    // Ads.
    static constexpr int _ACTION_VOID_SHOW_ADS = 12;
    static constexpr int _ACTION_VOID_HIDE_ADS = 13;
    static constexpr int ACTION_VOID_CHARTBOOST = 31;
    static constexpr int _ACTION_RETSTR_ADS_VISIBLE = 36;
    static constexpr int _ACTION_VOID_PREPARE_ADS_FULLSCREEN = 41;
    static constexpr int _ACTION_VOID_SHOW_ADS_FULLSCREEN = 42;
    static constexpr int _ACTION_RETSTR_ADS_REALLY_VISIBLE = 57;
    static constexpr int _ACTION_VOID_CALLBACK_CB_SHOWPARENTCONTROL = 81;
    static constexpr int _ACTION_VOID_CB_PARENTCONTROL_RESULT = 82;
    static constexpr int _ACTION_VOID_CALLBACK_PAUSE_SOUND = 94;
    static constexpr int _ACTION_VOID_CALLBACK_RESUME_SOUND = 95;
    static constexpr int _ACTION_RETSTR_GET_ADS_REAL_SIZE = 102;
    static constexpr int ACTION_RETSTR_INTERSTITIAL_READY = 118;
    static constexpr int _ACTION_VOID_CALLBACK_INTERSTITIAL_START = 119;
    static constexpr int _ACTION_VOID_CALLBACK_INTERSTITIAL_STOP = 120;
    static constexpr int _ACTION_VOID_CALLBACK_INTERSTITIAL_FAIL = 121;
    static constexpr int _ACTION_VOID_CALLBACK_ADS_CLICK = 122;
    static constexpr int _ACTION_VOID_SHOW_FEEDLIST = 139;
    static constexpr int _ACTION_VOID_HIDE_FEEDLIST = 140;
    static constexpr int _ACTION_VOID_CALLBACK_FEEDLIST_SHOW = 141;
    static constexpr int _ACTION_VOID_CALLBACK_FEEDLIST_HIDE = 142;
    static constexpr int _ACTION_VOID_USE_REPLACEMENT_INTERSTITIAL = 143;
    static constexpr int _ACTION_VOID_CALLBACK_BANNER_START = 153;
    static constexpr int _ACTION_VOID_CALLBACK_BANNER_STOP = 154;
    static constexpr int ACTION_VOID_REPORT_NATIVE_AD_CLICK = 3004;
    static constexpr int ACTION_VOID_CALLBACK_GET_NATIVE_AD_INFO = 3005;
    static constexpr int ACTION_RETSTR_GET_NATIVE_AD_INFO = 3006;
    static constexpr int ACTION_VOID_REPORT_NATIVE_AD_SHOW = 3007;
    // Rewarded video and offerwall.
    static constexpr int ACTION_VOID_ADCOLONY_PLAY_VIDEO = 51;
    static constexpr int ACTION_RETSTR_ADCOLONY_IS_READY = 52;
    static constexpr int _ACTION_VOID_CALLBACK_ADCOLONY_REWARD = 53;
    static constexpr int _ACTION_VOID_CALLBACK_ADCOLONY_VIDEO_START = 54;
    static constexpr int _ACTION_VOID_CALLBACK_ADCOLONY_VIDEO_STOP = 55;
    static constexpr int _ACTION_VOID_CALLBACK_OFFERWALL = 91;
    static constexpr int _ACTION_VOID_SHOW_OFFERWALL = 92;
    static constexpr int _ACTION_RETSTR_IS_OFFERWALL_READY = 93;
    static constexpr int _ACTION_VOID_CHECK_OFFERWALL_REWARD = 96;
    // More games and promotion.
    static constexpr int _ACTION_VOID_MOREGAME_SHOW_BUTTON = 19;
    static constexpr int _ACTION_VOID_MOREGAME_HIDE_BUTTON = 20;
    static constexpr int _ACTION_VOID_MOREGAME_UPDATE = 21;
    static constexpr int _ACTION_VOID_MOREGAME_SHOW_DIALOG = 25;
    static constexpr int _ACTION_VOID_CALLBACK_MOREGAME_SHOW = 68;
    static constexpr int _ACTION_VOID_CALLBACK_MOREGAME_CLOSE = 69;
    static constexpr int _ACTION_VOID_CALLBACK_MOREGAME_SELECTED = 70;
    static constexpr int _ACTION_VOID_CALLBACK_MOREGAME_BUTTON_CLICKED = 74;
    static constexpr int _ACTION_RETSTR_GET_MOREGAME_ENABLED = 79;
    static constexpr int _ACTION_VOID_MOREGAME_DIALOG_SET_CLICK_CALLBACK = 83;
    static constexpr int _ACTION_VOID_CALLBACK_MOREGAME_DIALOG_CLICKED = 84;
    static constexpr int _ACTION_VOID_MOREGAME_DIALOG_CLICK_CONTINUE = 85;
    static constexpr int _ACTION_VOID_CALLBACK_MOREGAME_DATA_READY = 144;
    static constexpr int _ACTION_VOID_MOREGAME_BUTTON_SHOW = 145;
    static constexpr int _ACTION_VOID_MOREGAME_BUTTON_CLICK = 146;
    static constexpr int ACTION_VOID_TO_MINIGAME = 3003;
    // Rating.
    static constexpr int _ACTION_VOID_RATE_CHECK_ONSTARTUP = 22;
    static constexpr int _ACTION_VOID_RATE_PROMPT = 23;
    static constexpr int _ACTION_VOID_RATE_SET_CLICK_CALLBACK = 86;
    static constexpr int _ACTION_VOID_CALLBACK_RATE_CLICKED = 87;
    static constexpr int _ACTION_VOID_RATE_DO_RATING = 88;
    static constexpr int _ACTION_VOID_FIRST_TIME_RATE = 124;
    static constexpr int _ACTION_GET_PRAISE_REWARD_PARAMS = 148;
    // Device, application and channel queries.
    static constexpr int ACTION_RETSTR_GET_THISAPP_VERSION_NAME = 18;
    static constexpr int ACTION_RETSTR_GET_DEVICE_TYPE = 33;
    static constexpr int _ACTION_RETSTR_CHECK_NETWORK_AVAILABLE = 64;
    static constexpr int _ACTION_RETSTR_GET_ANDROID_PACKAGENAME = 73;
    static constexpr int _ACTION_RETSTR_GET_PLATFORM_STORE_NAME = 78;
    static constexpr int _ACTION_RETSTR_CHECK_WIFI_AVAILABLE = 104;
    static constexpr int ACTION_RETSTR_GET_IDFA_ORIGINAL = 105;
    static constexpr int _ACTION_RETSTR_GET_DEVICE_OS_FULLNAME = 106;
    static constexpr int _ACTION_RETSTR_GET_BEACONBI_STYLE_DEVICE = 107;
    static constexpr int ACTION_RETSTR_GET_IDFV_ORIGINAL = 112;
    static constexpr int _ACTION_RETSTR_GET_VESKO_CHANNEL_NAME = 126;
    static constexpr int _ACTION_RETSTR_LOCALE_COUNTRY_CODE = 134;
    static constexpr int _ACTION_RETSTR_VESKO_ANDROID_NATIVE_VERSION = 136;
    // Notifications, game services, analytics, consent and permissions.
    static constexpr int ACTION_VOID_UMENG = 43;
    static constexpr int _ACTION_VOID_LOCAL_NOTIFI_CLEARALL = 49;
    static constexpr int _ACTION_VOID_LOCAL_NOTIFI_ADD = 50;
    static constexpr int _ACTION_BACK_WITH_NOTIFICATION = 56;
    static constexpr int _ACTION_VOID_GAMECENTER_LOGIN = 58;
    static constexpr int _ACTION_VOID_GAMECENTER_SHOW_LEADERBOARD = 59;
    static constexpr int _ACTION_VOID_GAMECENTER_SHOW_ACHIEVEMENT = 60;
    static constexpr int _ACTION_VOID_GAMECENTER_SUBMIT_SCORE = 61;
    static constexpr int _ACTION_VOID_GAMECENTER_SUBMIT_ACHIEVEMENT = 62;
    static constexpr int _ACTION_VOID_SHOW_HUAWEI_SIGNIN_BUTTON = 115;
    static constexpr int _ACTION_VOID_HIDE_HUAWEI_SIGNIN_BUTTON = 116;
    static constexpr int ACTION_VOID_REGISTER_NOFITIFCATION = 123;
    static constexpr int _ACTION_VOID_CALLBACK_SHOW_GDPR_DIALOG = 131;
    static constexpr int _ACTION_VOID_GDPR_AD_STATUS = 132;
    static constexpr int _ACTION_RETSTR_GDPR_CONSENT = 138;
    static constexpr int _ACTION_RETSTR_HAS_PERMISSION = 6000;
    static constexpr int _ACTION_VOID_REQUEST_PERMISSION = 6001;
    static constexpr int _ACTION_VOID_CALLBACK_REQUEST_PERMISSION = 6002;
    static constexpr int _ACTION_VOID_SET_MAX_USERID = 7031;
    // Declared for the native layer and for scripts; the program neither
    // sends nor handles them.
    static constexpr int ACTION_VOID_SHOWINFO = 4;
    static constexpr int ACTION_VOID_RESCAN_ALBUM = 6;
    static constexpr int ACTION_VOID_DIALOG_SHOW_WAITING = 9;
    static constexpr int ACTION_VOID_DIALOG_HIDE_WAITING = 10;
    static constexpr int ACTION_VOID_GAME_INIT_COMPLETE = 14;
    static constexpr int _ACTION_VOID_REMOVE_UNUSED_TEXTURES = 15;
    static constexpr int _ACTION_VOID_MOREGAME_SET_FOLDER = 24;
    static constexpr int ACTION_RETSTR_GET_DEVICE_MODEL = 26;
    static constexpr int ACTION_VOID_CALLBACK_DIALOG_3BUTTONS = 27;
    static constexpr int _ACTION_RETSTR_GET_ASSETS_FOLDER_FILES = 28;
    static constexpr int _ACTION_RETSTR_BACK_PRESSED = 32;
    static constexpr int ACTION_RETSTR_GET_DEVICE_ORIENTATION = 38;
    static constexpr int ACTION_RETSTR_IOS_CACHE_PATH = 44;
    static constexpr int ACTION_VOID_CALLBACK_TALKING_START_RECORD = 45;
    static constexpr int ACTION_VOID_TALKING_STOP_RECORD = 46;
    static constexpr int ACTION_VOID_CALLBACK_TALKING_START_PLAY = 47;
    static constexpr int ACTION_VOID_TALKING_STOP_PLAYING = 48;
    static constexpr int ACTION_RETSTR_GET_IFA = 65;
    static constexpr int ACTION_RETSTR_GET_MAC = 66;
    static constexpr int ACTION_RETSTR_GET_UDID = 67;
    static constexpr int ACTION_VOID_IOS_SHARE_PHOTO = 71;
    static constexpr int ACTION_RETSTR_GET_DEVICE_OS_VERSION = 72;
    static constexpr int _ACTION_RETSTR_SYSTEM_UPTIME = 80;
    static constexpr int _ACTION_RETSTR_GET_TIME_ZONE = 111;
    static constexpr int _ACTION_RETSTR_GET_SYSTEM_LANGUAGE = 113;
    static constexpr int _ACTION_RETSTR_GET_LOCALIZED_STR = 114;
    static constexpr int ACTION_VOID_VIBRATE = 117;
    static constexpr int ACTION_VOID_IOS_RICH_SHARE_PHOTO = 125;
    static constexpr int _ACTION_VOID_VESKO_CROSS_INTERSTITIAL = 135;
    static constexpr int _ACTION_RETSTR_GET_ALL_PREFS_KEY = 147;
    static constexpr int _ACTION_VOID_COPY_TXT = 150;
    static constexpr int _ACTION_RETSTR_REVIEW_STATUS = 151;
    static constexpr int ACTION_VOID_INIT_H5 = 200;
    static constexpr int ACTION_VOID_CALLBACK_IS_SHORTCUT_INSTALLED = 3001;
    static constexpr int ACTION_VOID_INSTALL_SHORTCUT = 3002;
    static constexpr int _ACTION_VOID_START_BANNER = 7010;
    static constexpr int _ACTION_VOID_SHOW_FLOATER_ADS = 7021;
    static constexpr int _ACTION_VOID_HIDE_FLOATER_ADS = 7022;
    // Replies of 38.
    static constexpr const char* DEVICE_ORIENTATION_UNKNOWN = "0";
    static constexpr const char* DEVICE_ORIENTATION_FACEUP = "1";
    static constexpr const char* DEVICE_ORIENTATION_FACEDOWN = "2";
    static constexpr const char* DEVICE_ORIENTATION_LandscapeLeft = "3";
    static constexpr const char* DEVICE_ORIENTATION_LandscapeRight = "4";
    static constexpr const char* DEVICE_ORIENTATION_Portrait = "5";
    static constexpr const char* DEVICE_ORIENTATION_PortraitUpsideDown = "6";

    // ==== Events the dispatcher raises =====================================

    using RewardVideoCallbackDelegate = engine::Delegate<void(const std::string& getFreeLockKey, int rewarded)>;
    using MoreGameButtonClickedCallbackDelegate = engine::Delegate<void()>;
    using MoreGameDialogClickedCallbackDelegate = engine::Delegate<void()>;
    using RateClickedCallbackDelegate = engine::Delegate<void()>;
    using ChartboostParentControlCallbackDelegate = engine::Delegate<void()>;
    using OfferwallCallbackDelegate = engine::Delegate<void(int credits)>;
    using ShareResultCallbackDelegate = engine::Delegate<void(bool result, const std::string& msg)>;

    static inline RewardVideoCallbackDelegate OnGetFreeRewardVideoCallback;
    static inline RewardVideoCallbackDelegate OnGetFreeRewardVideoStart;
    static inline RewardVideoCallbackDelegate OnGetFreeRewardVideoClose;
    static inline engine::Event<> OnInterstitialStart;
    static inline engine::Event<> OnInterstitialStop;
    static inline engine::Event<> OnInterstitialFail;
    static inline engine::Event<> OnFeedListShow;
    static inline engine::Event<> OnFeedListHide;
    static inline engine::Event<> OnBannerShow;
    static inline engine::Event<> OnBannerHide;
    static inline engine::Event<> OnShowGDPRDialog;
    static inline engine::Event<int> OnAdsClick;
    static inline engine::Event<> OnMoreGameShow;
    static inline engine::Event<> OnMoreGameHide;
    static inline MoreGameButtonClickedCallbackDelegate OnMoreGameButtonClickedCallback;
    static inline MoreGameDialogClickedCallbackDelegate OnMoreGameDialogClickedCallback;
    static inline RateClickedCallbackDelegate OnRateClickedCallback;
    static inline ChartboostParentControlCallbackDelegate OnChartboostParentControlCallback;
    static inline OfferwallCallbackDelegate OnOfferwallCallback;
    static inline ShareResultCallbackDelegate OnShareResultCallback;
    static inline engine::Event<bool> OnRequestCameraPermissionCallback;

    // What the last callbacks named as their source (122; 119, 120; 53-55).
    static inline std::string adClickSource;
    static inline std::string interstitialSource;
    static inline std::string rewardedVideoSource;

    // ==== Ads, more games and rewarded video ===============================

    static constexpr char ADSIZE_BANNER = '1';
    static constexpr char ADSIZE_IAB_MRECT = '2';
    static constexpr char ADSIZE_IAB_BANNER = '3';
    static constexpr char ADSIZE_IAB_LEADERBOARD = '4';
    static constexpr char ADSIZE_BANNER_AUTO = '5';
    static constexpr int ADPOS_X_LEFT = -1;
    static constexpr int ADPOS_X_CENTER = -2;
    static constexpr int ADPOS_Y_TOP = -1;
    static constexpr int ADPOS_Y_BOTTOM = -2;
    static constexpr int ADWH_AUTO = 0;
    static constexpr int ADWH_FULLSCREEN = -1;
    static constexpr int MOREGAME_BUTTON_POS_X_RIGHT = -1;
    static constexpr int MOREGAME_BUTTON_POS_Y_BOTTOM = -1;
    static constexpr char MOREGAME_TEXT_HIDE = '0';
    static constexpr char MOREGAME_TEXT_COLOR_WHITE = '1';
    static constexpr char MOREGAME_TEXT_COLOR_BLACK = '2';

    enum class ChartboostLocation { Default = 0, Startup = 1, HomeScreen = 2, LevelComplete = 3 };
    enum class GDPRConsentStatus { SDK_NOT_INITIALIZED = 0, HAS_USER_CONSENT = 1, NO_USER_CONSENT = 2 };

    static void ShowAds(const std::string& adsId, char adSize, int x, int y);
    static void HideAds();
    static bool IsAdsVisible();
    static bool IsAdsReallyVisible();
    // Width and height of the banner of that size; (0, 0) when the reply
    // has no comma after its first character.
    static engine::Vector2 GetAdsRealSize(char adSize);
    static void PrepareAdsFullScreen(const std::string& interstitialId);
    static void ShowAdsFullScreen();
    static bool IsInterstitialReady();
    static void ShowChartboost(ChartboostLocation location);
    // Throttled to one call in 3 s; the first accepted call ever clears the
    // preference "isFirstPlay". Sends nothing.
    static void ShowChartboostOnPlayButton();
    static void ChartboostParentControlPass(bool didPass);
    static void ShowFeedList(float x, float y, float width, float height);
    static void HideFeedList();
    static std::string GetNativeAdInfo();
    static void TryGetNativeAdInfo();
    static void NavigateToMiniGame(const std::string& packageId);
    static void ReportNativeAdClick(const std::string& nativeAdId);
    static void ReportNativeAdShow(const std::string& nativeAdId);
    static void SetUseReplacementInterstitial(bool enabled);
    static void setGDPRAdsConsent(bool consent);
    // "00", "01": not initialised; "10": no consent; any other: consent.
    static GDPRConsentStatus GetGDPRAdsConsent();

    static void ShowMoreGameButton(int x, int y, int w, int h, const std::string& thisAppId, const std::string& defUrl,
                                   char textColor, bool clickCallback);
    static void HideMoreGameButton();
    static void UpdateMoreGameData(const std::string& thisAppId);
    static void ShowMoreGameDialog(const std::string& thisAppId, const std::string& defUrl);
    // False only for the reply "0".
    static bool IsMoreGameEnabled();
    static void RequestMoreGameData();
    static void SetMoreGameDialogClickCallbackEnabled(bool enabled);
    static void MoreGameDialogClickContinue();
    static void ReportMoreGameShow(const std::string& param);
    static void ReportMoreGameClick(const std::string& param);
    // Starts the cross-promotion service.
    static void InitPromote();
    static void ShowMoreGame() {}
    static void HideMoreGame() {}
    static void ShowPromoteInter() {}

    // The reward marks the lock key of the video played last.
    static void PlayGetFreeRewardVideo(const std::string& getFreeLockKey, bool removeThisGetFreeUnlocked);
    static bool IsGetFreeRewardVideoReady(bool unused, const std::string& getFreeLockKey);
    static bool IsGetFreeUnlocked(const std::string& getFreeLockKey);
    static void SetGetFreeUnlocked(const std::string& getFreeLockKey, bool value);
    static void ClearGetFreeUnlocked();
    static std::string GetLastRewardVideoLockKey();
    static void ShowOfferwall();
    static bool IsOfferwallReady();
    static void CheckOfferwallRewardOnStartup();
    static int GetOnOfferwallCallbackInvokeListCount();

    // ==== Device, dialogs, sharing, rating, notifications ==================

    enum class ReviewStatus { Uninitialized = -1, NotInReview = 0, InReview = 1 };

    // Fields are sent as they are, except that a field's own separator
    // characters are replaced ("|" by "｜", "," by "，"; in addresses by
    // their %-escapes), so that no text shifts the fields the native layer
    // reads. Each replacement is logged as a warning.
    static void OpenURL(const std::string& url, bool openInApp);
    static void SendEMail(const std::string& toAddress, const std::string& subject, const std::string& content,
                          const std::string& attachment);
    static void SendEMail(const std::string& allInOne);
    static void ShowMessageBox(const std::string& titleAndMessage);
    static void ShowMessageBox(const std::string& title, const std::string& message);
    static void ShowMessageBoxYesNo(const std::string& titleAndMessage, int callbackTag,
                                    OnActionCallbackDelegate callback);
    static void ShowMessageBoxYesNo(const std::string& title, const std::string& message, int callbackTag,
                                    OnActionCallbackDelegate callback);
    static void ShowAwardDialog(const std::string& thisAppId, const std::string& url);
    static void ShowForParentDialog(const std::string& thisAppId, const std::string& url);
    static void FacebookUploadPhoto(const std::string& photoFileName, const std::string& description,
                                    const std::string& facebookId);
    static void SharePhoto(const std::string& photoFileName, const std::string& description,
                           const std::string& facebookId);
    static void RichSharePhoto(const std::string& photoFileName, const std::string& description,
                               const std::string& URL, const std::string& hashTag);
    static void ShowARCamera(int callbackTag, const std::string& topFileName, bool topTouchAble, bool topFullscreen,
                             bool bgTouchAble, bool bgFullscreen, OnActionCallbackDelegate callback, bool cameraFrame,
                             const std::string& otherParams);
    static void PlayUIImpactFeedback(int type);

    static void CheckRatingOnStartup(const std::string& title, const std::string& msg, const std::string& rateUrl,
                                     bool bnewVersionRateAgain);
    static void PromptForRating(const std::string& title, const std::string& msg, const std::string& rateUrl,
                                bool bnewVersionRateAgain);
    static void CallRating(bool prompt, const std::string& title, const std::string& msg, const std::string& rateUrl,
                           bool bnewVersionRateAgain);
    static void FirstTimeRating(const std::string& title, const std::string& msg, const std::string& rateUrl);
    static void SetRateClickCallbackEnabled(bool enabled);
    static void RateDoRating(const std::string& rateUrl);

    // Asked once; the first reply (even "") is kept, an absent one is not.
    static std::string GetDeviceType();
    static std::string GetPlatformStoreName();
    static std::string GetThisAppVerName();
    static std::string GetBeaconBIStyleDeviceType();
    static std::string GetDeviceOSFullname();
    static std::string GetLocaleCountryCode();
    // The vendor id (112). The advertising id is never asked for: this is
    // a children's application.
    static std::string GetDeviceUID();
    static bool IsNetworkAvailable();
    static bool IsWifiNetworkAvailable();
    static bool CheckPermission(const std::string& permission);
    static void RequestCameraPermission();
    static bool IsAuditPackage() { return false; }
    static ReviewStatus IsInReviewStatus() { return ReviewStatus::NotInReview; }
    static bool IsIPhone() { return false; }
    static bool IsIPad() { return false; }
    static bool IsIPhone5() { return false; }
    static bool IsIosLowPerformanceDevice() { return false; }
    static bool IsIosLowPerformanceDeviceIPad2() { return false; }
    static bool IsIosLowPerformanceDeviceIPad2Mini1() { return false; }
    static bool IsIosRetina() { return false; }
    static bool HasIDFA() { return false; }
    static float getIOSDisplayScaleTimes() { return 1.0f; }
    static float GetDeviceOSVersion() { return 0.0f; }

    static void RegisterNotification();
    static void ClearAllLocalNotifications();
    static void AddLocalNotification(const std::string& notifiText, float waitSecond, bool clearAllNotifi,
                                     const std::string& soundFileName);
    // Seven notifications over the next week from the runtime's clock, each
    // wait measured to the target's local wall time (daylight-saving
    // changes in between included).
    static void AddCommonLocalNotifications(const std::string& morrowMsg, const std::string& day357Msg,
                                            const std::string& day468Msg);
    // One of the "|||"-separated parts, chosen at random.
    static std::string getRandomString(const std::string& str);
    static void GameCenterLogin();
    static void GameCenterShowLeaderBoard();
    static void GameCenterShowAchievement();
    static void GameCenterSubmitScore(std::int64_t score, const std::string& category);
    static void GameCenterSubmitAchievement(float percent, const std::string& achievement);
    static void UmengEvent(const std::string& eventId, const std::vector<std::string>& values);
    static void ShowHuaweiSignInButton();
    static void HideHuaweiSignInButton();
    static void setMaxUserID(const std::string& userID);

    // The waits of the seven-notification schedule, in seconds, for a local
    // wall time `now` (the offset of local time from UTC at any instant
    // given by `utcOffsetMinutesAt`).
    static std::vector<long long> CommonNotificationWaits(
        std::chrono::system_clock::time_point nowUtc,
        const std::function<int(std::chrono::system_clock::time_point)>& utcOffsetMinutesAt);

    // One synchronous reply-type call into the native layer; nullopt for no
    // answer at all.
    static std::optional<std::string> CallNativeReply(const std::string& nativeClass, const std::string& method,
                                                      int action, const std::string& param);

    // The native layer's answer to (class, method, action, param); nullopt
    // for no answer at all.
    using NativeReply = std::function<std::optional<std::string>(
        const std::string& nativeClass, const std::string& method, int action, const std::string& param)>;
    // Shorthand for tests: installs a fake native layer answering every
    // reply-type call with `reply` (engine::FakeNativeLayer is the full
    // one); null puts a fresh desktop stand-in back. What was cached from
    // the old layer's answers is not kept.
    static void SetNativeReply(NativeReply reply);

    // Resets the run's state (a new runtime).
    static void ResetStatics();

private:
    static void DropStaleCaches();

    static inline OnActionCallbackDelegate last_callback_delegate;
    static inline std::optional<std::string> sChannelName;
    static inline std::optional<std::string> s_deviceType;
    static inline std::optional<std::string> s_storeName;
    static inline std::map<std::string, bool> s_getFreeUnlockedMap;
    static inline std::string s_lastWatchGetFreeLockKey;
    static inline std::shared_ptr<KQUtils> s_instance;

    // ---- Screen capture, watermark, album, folder and text-file helpers (KQUtilsCapture.cpp) ----
public:
    // The screen photograph lives in one shared render target and texture
    // that every capture reuses (sized to the screen; both follow a change
    // of screen size). Crops and file loads replace the texture. Cropping or
    // watermarking needs a camera capture first.
    using EventAppendWatermarkOver = std::function<void(engine::Texture2D* resultTexture)>;
    // The pending watermark. The template and the camera are checked
    // handles: when either dies before the render (a scene load), the
    // watermark is dropped and its callback never called.
    struct AppendWatermarkInfo {
        bool NeedAppendWatermark = false;
        float WaitTime = 1;  // seconds of scaled frame time before the render
        engine::Handle<engine::GameObject> CurWatermarkTemp;
        float UICameraDepth = 0;  // the main camera's depth before the watermark
        EventAppendWatermarkOver OnAppendWatermarkOver;
        // The camera whose depth was changed (restored by the render, or by
        // a later AppendWatermarkTemplate that replaces this one).
        engine::Handle<engine::Camera> DepthCamera;
        bool HadTemplate = false;
    };
    // The text encodings of the text readers; a byte-order mark in the
    // text wins over the one asked for.
    enum class TextEncoding { UTF8 = 0, Unicode = 1, BigEndianUnicode = 2, UTF32 = 3, ASCII = 4 };

    static inline engine::Ref<engine::RenderTexture> s_lastCSRender;
    static inline engine::Ref<engine::Texture2D> s_lastCSTexture;
    static inline std::optional<std::string> s_lastCSFromFileName;
    static inline std::shared_ptr<AppendWatermarkInfo> s_watermarkInfo = std::make_shared<AppendWatermarkInfo>();
    static inline std::vector<std::string> s_filePaths;

    // Screen capture. A culling mask of -1 keeps the camera's own.
    static engine::Texture2D* CaptureScreen(bool isTransparent, int cullingMask);
    static engine::Texture2D* CaptureScreen(engine::Camera* camera, bool isTransparent, int cullingMask);
    // The rectangle (pixels from the lower-left corner of the last capture)
    // is clipped to the capture; none (and an error) when nothing is left.
    static engine::Texture2D* ClipCaptureScreenTexture(int x, int y, int w, int h, bool isTransparent);
    // Loads a picture file (or an address) as the screenshot; none when it
    // cannot be read within 3 seconds (logged).
    static engine::Texture2D* CaptureScreenFromFile(const std::string& fullPath);
    static engine::Texture2D* GetLastScreenshotTexture2D();
    static void ReleaseLastScreenshot();

    // Watermark: shows the template, renders the main camera at the given
    // depth after waitTime seconds (one frame at least), hides the template
    // and calls back with the screenshot texture.
    static void AppendWatermarkTemplate(engine::GameObject* watermarkTemplate, EventAppendWatermarkOver callback,
                                        float waitTime, int cameraDepth);
    static void LateUpdateAppendWatermark();
    // The first direct child with an image or raw-image component.
    static engine::GameObject* GetWatermarkTemplateTexture(engine::GameObject* watermarkTemplate);
    // The T on the template's descendant named "Texture" ("Error Watermark
    // Template!" when there is none).
    template <typename T>
    static T* GetWatermarkTemplateTexture(engine::GameObject* watermarkTemplate) {
        engine::GameObject* texture = FindWatermarkTextureObject(watermarkTemplate);
        T* found = texture ? texture->GetComponent<T>() : nullptr;
        if (watermarkTemplate && !found) LogWatermarkTemplateError();
        return found;
    }

    // Saving. A screenshot loaded from a file is saved by copying that file;
    // false / none when there is no screenshot (none captured, released, or
    // a failed load). File-system errors are thrown.
    static bool SaveLastScreenshot(const std::string& toFileNameFullPath, bool isTransparent);
    static std::optional<std::string> SaveLastScreenshot(bool isTransparent);
    static std::string SaveTextureToTemporaryFolderPath(engine::Texture2D* texture);
    static std::string SaveTextureToDisk(engine::Texture2D* texture, const std::string& fileNameFullPath);
    static std::string SaveGifToTemporaryFolderPath(const std::string& path);
    static std::string SaveGifToDisk(const std::string& path, const std::string& fileNameFullPath);
    // Into the album folder the native layer names, as "yyyyMMddHHmmss"
    // (local time) plus ".png" / ".gif", then tells the native layer; when
    // it names no album folder, nothing is written (an error is logged).
    static void SaveTextureToSystemAlbum(engine::Texture2D* texture, const std::string& folderName);
    static void SaveGifToSystemAlbum(const std::string& path);
    static void SaveLastScreenshotToSystemAlbum(const std::string& folderName);

    // Folders and file names. The folder is relative to the persistent data
    // folder: absolute paths and ".." segments are refused (ArgumentError).
    static std::string GetWritableFolderPath(const std::string& folder);
    static std::string GetCachesFolderPath(const std::string& folder);
    static std::string GetTemporaryFolderPath();
    static std::string CreateFileName(const std::string& path, int no, const std::string& suffix, int minDigits);
    static VKFramework::BetterList<std::string> CreateFileList(const std::string& path, int count,
                                                              const std::string& suffix, int startNo, int minDigits);

    // Text files. Addresses ("://") are read through the web loader; a read
    // that fails or times out (10 s) is logged and answers "".
    static std::string ReadFileAllText(const std::string& fullPath);
    static std::string ReadFileAllText(const std::string& fullPath, TextEncoding encoding);
    static engine::Routine ReadFileAllText(const std::string& fullPath, std::function<void(const std::string&)> onFinished);
    static engine::Routine ReadFileAllText(const std::string& fullPath, TextEncoding encoding,
                                           std::function<void(const std::string&)> onFinished);
    static std::string ReadStreamingAssetsFileAllText(const std::string& path);
    static engine::Routine ReadStreamingAssetsFileAllText(const std::string& path,
                                                          std::function<void(const std::string&)> onFinished);
    // Property lists (XML or binary) of the read-only data folder; null when
    // the file does not parse; PlistCastError when the root is of the other kind.
    static std::shared_ptr<PlistDict> ReadStreamingAssetsPlist(const std::string& path);
    static std::shared_ptr<PlistArray> ReadStreamingAssetsPlistArray(const std::string& path);
    static PlistValue ReadDictObjectByKeys(const PlistValue& o, const std::vector<std::string>& keys);
    static std::optional<std::string> ReadDictStringByKeys(const PlistValue& o, const std::vector<std::string>& keys);
    static float ReadDictFloatByKeys(const PlistValue& o, const std::vector<std::string>& keys);
    static int ReadDictIntByKeys(const PlistValue& o, const std::vector<std::string>& keys);

    // Folder trees. Links to folders are not followed.
    static std::vector<std::string>& QueryAllFilePaths(const std::string& rootDir, bool needMeta,
                                                       const std::optional<std::vector<std::string>>& excludeDir);
    static void RecursionDirToFilePaths(const std::string& rootDir, bool needMeta,
                                        const std::optional<std::vector<std::string>>& excludeDir);
    static bool IsDirTestPassed(const std::string& dir, const std::optional<std::vector<std::string>>& excludeDir);
    // Free space of the storage holding the persistent data folder, in MiB
    // (whole mebibytes, rounded down; at most INT_MAX).
    static int CheckAvailableSpace();

    // Statics of one run (the runtime's reset).
    static void ResetCaptureStatics();

private:
    static engine::GameObject* FindWatermarkTextureObject(engine::GameObject* watermarkTemplate);
    static void LogWatermarkTemplateError();

    // ---- scene graph, hit tests, geometry and render helpers ----------
    // (definitions in KQUtilsScene.cpp and KQUtilsGeometry.cpp; Lua in
    // wrap_KQUtilsScene.cpp). Main thread only.
public:
    // Child lookup by exact (case-sensitive) name. The parent itself is
    // never an answer; a null parent answers null.
    // One level: the first direct child in child order.
    static engine::GameObject* FindGameObjectByName(engine::GameObject* parent, const std::string& name);
    // The whole subtree: every level's direct children are compared before
    // the search goes down, and it goes down depth-first in child order.
    static engine::GameObject* FindGameObjectByNameInAllChildren(engine::GameObject* parent, const std::string& name);
    template <typename T>
    static T* FindComponent(engine::GameObject* go, const std::string& name) {
        engine::GameObject* found = FindGameObjectByNameInAllChildren(go, name);
        return found ? found->GetComponent<T>() : nullptr;
    }

    // Copies of built-in resource templates (Resources, path without
    // extension). A path that names no template logs an error and creates
    // nothing; so does a null parent for the overloads that take one.
    static engine::GameObject* InstantiatePrefab(const std::string& path);
    // Under parent, keeping the template's own local pose.
    static engine::GameObject* InstantiatePrefab(const std::string& path, engine::GameObject* parent);
    // Under parent, at a world position and rotation.
    static engine::GameObject* InstantiatePrefab(const std::string& path, const engine::Vector3& pos,
                                                 const engine::Quaternion& rotation, engine::GameObject* parent);
    // Puts child under parent (the scene root for null) with its local
    // position, rotation and scale reset; with layerFollowParent the child
    // object (not its descendants) takes parent's layer. Answers child.
    static engine::GameObject* AddChild(engine::GameObject* parent, engine::GameObject* child, bool layerFollowParent);

    // Hit tests through the 3D physics ray casts (default raycast layers,
    // endless ray). A hit belongs to go when its collider's object is go.
    // hitInfo is cleared first. Without rayCastAll the nearest hit decides
    // (something in front of go makes the answer false; hitInfo still holds
    // that nearest hit); with it, the nearest hit on go, if any, counts.
    // A null camera answers false.
    static bool IsScreenPointHitGameObject(const engine::Vector3& screenPt, engine::GameObject* go,
                                           engine::Camera* camera, engine::RaycastHit& hitInfo, bool rayCastAll);
    static bool IsScreenPointHitGameObject(const engine::Vector3& screenPt, engine::GameObject* go,
                                           engine::Camera* camera);
    static bool IsScreenPointHitGameObject(const engine::Vector3& screenPt, engine::GameObject* go,
                                           engine::Camera* camera, bool rayCastAll);
    // These two use the main camera.
    static bool IsScreenPointHitGameObject(const engine::Vector3& screenPt, engine::GameObject* go, bool rayCastAll);
    static bool IsScreenPointHitGameObject(const engine::Vector3& screenPt, engine::GameObject* go,
                                           engine::RaycastHit& hitInfo, bool rayCastAll);
    // The same along the ray from the camera's position towards worldPoint.
    static bool IsWorldPointHitGameObject(const engine::Vector3& worldPoint, engine::GameObject* go,
                                          engine::Camera* camera, engine::RaycastHit& hitInfo, bool rayCastAll);
    static bool IsWorldPointHitGameObject(const engine::Vector3& worldPoint, engine::GameObject* go,
                                          engine::Camera* camera);
    static bool IsWorldPointHitGameObject(const engine::Vector3& worldPoint, engine::GameObject* go,
                                          engine::Camera* camera, bool rayCastAll);
    static bool IsWorldPointHitGameObject(const engine::Vector3& worldPoint, engine::GameObject* go, bool rayCastAll);
    static bool IsWorldPointHitGameObject(const engine::Vector3& worldPoint, engine::GameObject* go,
                                          engine::RaycastHit& hitInfo, bool rayCastAll);
    // The nearest hit under a screen point, up to distance, on layerMask's
    // layers (the first of equal distances wins). A null camera means the
    // main camera; with neither, false.
    static bool ScreenPointRaycastClosestPoint(const engine::Vector3& screenPt, engine::RaycastHit& hitInfo,
                                               int layerMask, float distance, engine::Camera* camera);

    // The object's world position in screen pixels of the main camera, z 0.
    // The camera argument is the fallback when there is no main camera;
    // with neither (or no object) the answer is zero.
    static engine::Vector3 QueryPositionInScreen(engine::GameObject* go, engine::Camera* camera);
    static float QueryDistanceInScreen(engine::GameObject* start, engine::GameObject* end);
    // Density-independent units (160 per inch) and pixels, by the screen's
    // reported density; a density of 0 leaves values unchanged.
    static float Dp2Pixel(float dp);
    static engine::Vector2 Dp2Pixel(const engine::Vector2& dp);
    static engine::Vector3 Dp2Pixel(const engine::Vector3& dp);
    static float Pixel2Dp(float pixel);
    static engine::Vector2 Pixel2Dp(const engine::Vector2& pixel);
    static engine::Vector3 Pixel2Dp(const engine::Vector3& pixel);

    // Vector texts. Numbers are decimal with a full stop, white space around
    // them allowed; a part that does not read gives 0.
    // The native size form "(320,50)": (0, 0) without a comma after the
    // first character.
    static engine::Vector2 ParsePositionString(const std::string& str);
    // The engine's form "(1.5, 2)" / "(1, 2, 3)": after each comma one
    // character (the space) is skipped. A text too short for the commas it
    // needs logs a warning and reads as zero.
    static engine::Vector2 ParseVector2String(const std::string& str);
    static engine::Vector3 ParseVector3String(const std::string& str);

    // The runtime clock's local date and time, "yyyyMMddHHmmss" / "yyyyMMdd".
    static std::string GetSystemYMDHMS();
    static std::string GetSystemYMD();
    // Uniform in 0..count-1 from the engine's generator; 0 when count <= 0.
    static int RandomInt(int count);
    // Per-key click throttle on real time since start-up: true (and the
    // time kept) for a key's first call and whenever more than t seconds
    // have passed since the last accepted one; refusals keep the old time.
    static bool CanClick(const std::string& key, float t);
    static bool CanClick(float t);  // key "_default_"

    // ---- 2D geometry --------------------------------------------------
    using Vector2Node = KQUtilsVector2Node;
    // The point of the segment nearest to point (retPoint) and its distance
    // (d); true when the perpendicular foot lies on the segment, false when
    // the nearer end point is the answer.
    static bool ClosestPointOnLine(const engine::Vector2& linePt1, const engine::Vector2& linePt2,
                                   const engine::Vector2& point, engine::Vector2& retPoint, float& d);
    // Signed angle in degrees from `from` to `to` (counter-clockwise
    // positive; parallel and opposite vectors give -0 and -180). The 3D
    // form uses the x and z components.
    static float CalcIncludedAngle(const engine::Vector2& from, const engine::Vector2& to);
    static float CalcIncludedAngle(const engine::Vector3& from, const engine::Vector3& to);
    // Even-odd rule; an empty polygon holds nothing.
    static bool IsPointInPoly(const engine::Vector2& testPoint, const std::vector<engine::Vector2>& poly);
    // 0 on the line through start and end; the sign tells the side.
    static float IsPointOnLine(const engine::Vector2& p, const engine::Vector2& start, const engine::Vector2& end);
    // Intersection of the infinite lines p1-p2 and p3-p4; parallel lines
    // give non-finite coordinates.
    static engine::Vector2 CalcLineIntersection(const engine::Vector2& p1, const engine::Vector2& p2,
                                                const engine::Vector2& p3, const engine::Vector2& p4);
    // Drops ring points whose triangle with their neighbours has less than
    // `optimization` twice-area; empty input, empty output.
    static void OptimizePolygon(const std::vector<engine::Vector2>& inpoints, std::vector<engine::Vector2>& outpoints,
                                float optimization = 1.0f);
    // World box of the object and its active descendants (meshes, or the
    // object's position as a point); empty at the origin when go is inactive.
    static engine::Bounds CalcGamaObjectBoundsInWorld(engine::GameObject* go);

    // ---- math -----------------------------------------------------------
    // Elastic clamp: an overshoot is compressed to at most
    // |bufferFactor| * range, reached at an overshoot of range * damping.
    static float Clamp(float value, float min, float max, float bufferFactor, float damping = 2.0f);
    // Table sine and cosine by whole degrees (fractions dropped). NaN reads
    // as 0 degrees, angles beyond the int range as its ends.
    static float HighPerformanceSin(float angle);
    static float HighPerformanceCos(float angle);
    // One-step approximate square root. 0 gives 0, a negative number 0,
    // infinity infinity, NaN NaN.
    static float Sqrt(float number);
    static engine::Color Hue2RGB(int hue, float alpha = 1.0f);
    static float RGB2Hue(const engine::Color& color);
    // sin of each whole degree 0..359, rounded to 5 decimals.
    static const std::array<float, 360> s_sin_values;

    // ---- layers, shaders and colliders over a hierarchy ---------------
    // Mask of the named layers; a name that is no layer logs a warning and
    // adds nothing.
    static int CalcLayer(const std::vector<std::string>& layers);
    // Moves the object of every renderer in go's active tree to the layer;
    // an unknown name logs a warning and changes nothing.
    static void SetAllRenderersLayer(engine::GameObject* go, const std::string& layerName);
    // Each object of the tree (active or not) whose renderer has a material
    // gets the shader on that renderer's own copy of it, made once per
    // renderer and reused by later calls; shared materials stay as they are.
    static void SetShader(engine::GameObject* go, engine::Shader* shader);
    // Merges the mesh colliders of target's active descendants into one new
    // mesh collider on target (meshes in target's local space) and destroys
    // them (with the rigid bodies on their objects when destroyRigidbody).
    // Colliders without a mesh are left alone, and target keeps its own
    // components. Answers the new collider.
    static engine::MeshCollider* CombineMeshCollidersToTarget(engine::GameObject* target, bool destroyRigidbody = true);

private:
    static std::unordered_map<std::string, float> s_canClickLastTimeMap;
    static const bool s_canClickResetRegistered;
};
