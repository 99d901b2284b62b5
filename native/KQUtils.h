#pragma once
// The main bridge to the phone's native layer: an integer action code and
// one text parameter sent to a static method of a native class, optionally
// answered by a text.
//
// On the desktop the native layer is a stand-in: a reply hook answers the
// reply-type calls (tests set it to script the native side); without one,
// every action answers "" except the package name, which answers the
// application's identifier.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/BetterList.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/Coroutine.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"
#include "native/PlistValue.h"

class KQUtils {
public:
    // The main native class and its reply-type method.
    static constexpr const char* kNativeClass = "kq.utils.VKLibraryAndroidVelor";
    static constexpr const char* kMethodRetString = "android_callaction_retstring";

    static constexpr int _ACTION_RETSTR_GET_ANDROID_PACKAGENAME = 73;
    static constexpr int _ACTION_RETSTR_GET_VESKO_CHANNEL_NAME = 126;

    // Sends the action to the main native class and returns its reply
    // unchanged ("" when the native layer gives none).
    static std::string CallAction_Retstr(int actiontype, const std::string& param);

    // The distribution channel name: asked once per run and kept; "unknown"
    // when the native layer answers "". An absent reply is not kept, so the
    // next call asks again.
    static std::string GetChannelName();
    // The application's package id, asked on every call.
    static std::string GetAppBundleID();

    static constexpr int _ACTION_VOID_CALLBACK_INTERSTITIAL_START = 119;
    static constexpr int _ACTION_VOID_CALLBACK_INTERSTITIAL_STOP = 120;
    static constexpr int _ACTION_VOID_CALLBACK_INTERSTITIAL_FAIL = 121;
    static constexpr int _ACTION_VOID_CALLBACK_BANNER_START = 153;
    static constexpr int _ACTION_VOID_CALLBACK_BANNER_STOP = 154;
    static constexpr int _ACTION_VOID_CALLBACK_MOREGAME_SHOW = 68;
    static constexpr int _ACTION_VOID_CALLBACK_MOREGAME_CLOSE = 69;
    static constexpr int _ACTION_VOID_CALLBACK_MOREGAME_SELECTED = 70;

    // One returning message of the native layer, "tag#$#value#$#action"
    // (empty numbers read 0); anything but three fields is ignored. Known
    // actions go to the dispatcher; the rest to the pending request
    // callback, when one is stored.
    static void Native_Callback(const std::string& param);
    // The dispatcher; true when it consumed the action.
    static bool HandleActionCallback(int tag, const std::string& value, int action);

    // The one pending request callback (tag, value).
    using OnActionCallbackDelegate = std::function<void(int callbackTag, const std::string& callbackValue)>;
    static void SetActionCallback(OnActionCallbackDelegate callback);

    // Raises OnMoreGameShow when isShow, else OnMoreGameHide.
    static void InvokeMoreGameEvent(bool isShow);

    // The application root's late-frame step (work left for the end of a
    // frame, such as a pending screenshot watermark).
    static void LateUpdate();

    // Events of the native ad layer, raised by the dispatcher.
    static inline engine::Event<> OnInterstitialStart;
    static inline engine::Event<> OnInterstitialStop;
    static inline engine::Event<> OnInterstitialFail;
    static inline engine::Event<> OnBannerShow;
    static inline engine::Event<> OnBannerHide;
    static inline engine::Event<> OnMoreGameShow;
    static inline engine::Event<> OnMoreGameHide;
    // What the last interstitial callback named as its source.
    static inline std::string interstitialSource;

    // The native layer's answer to (class, method, action, param); nullopt
    // for no answer at all.
    using NativeReply = std::function<std::optional<std::string>(
        const std::string& nativeClass, const std::string& method, int action, const std::string& param)>;
    // Replaces the desktop stand-in's answers; null restores them. Reset
    // with every runtime.
    static void SetNativeReply(NativeReply reply);
    // One synchronous reply-type call into the native layer.
    static std::optional<std::string> CallNativeReply(const std::string& nativeClass, const std::string& method,
                                                      int action, const std::string& param);

private:
    static inline OnActionCallbackDelegate sActionCallback;
    static NativeReply sNativeReply;
    static std::optional<std::string> sChannelName;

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
};
