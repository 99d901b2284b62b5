// Screen capture, watermark, album saving, folders and file names, text
// files, property lists and folder walks of KQUtils.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "engine/app/Application.h"
#include "engine/app/Screen.h"
#include "engine/core/Errors.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/log/Debug.h"
#include "engine/net/WebRequest.h"
#include "engine/time/Clock.h"
#include "engine/time/Time.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "native/KQUtils.h"

namespace fs = std::filesystem;
using engine::Camera;
using engine::GameObject;
using engine::RenderTexture;
using engine::Texture2D;

namespace {

constexpr const char* kCaptureFirst = "Please use CaptureScreen before call me!";

// The comma expression exists only for its side effect: registration runs while the globals are
// built, and the lambda puts off the call to ResetCaptureStatics until the runtime performs a
// static reset.
const bool kResetRegistered = (engine::Runtime::RegisterStaticReset([] { KQUtils::ResetCaptureStatics(); }), true);

// Writes the bytes to a temporary file beside `path` and renames it into
// place, so a reader never sees half a file. Throws on failure.
void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // Without this check an empty path would write a stray file called ".tmp" in the working
    // folder.
    if (path.empty()) throw engine::ArgumentError("KQUtils: empty file path");
    const fs::path target(path);
    // The temporary file stays in the target's own folder, so the final rename does not have to
    // cross file systems. Saving "a.png" goes through "a.png.tmp".
    const fs::path tmp = target.string() + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) throw fs::filesystem_error("KQUtils: cannot write", tmp, std::error_code(errno, std::generic_category()));
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffer, and a full disk may show up only then, so the stream is
        // tested after the close and not after the write.
        out.close();
        if (!out) {
            // The clean-up uses the overload that does not throw, so a failed removal cannot hide
            // the write error reported next.
            std::error_code ignored;
            fs::remove(tmp, ignored);
            throw fs::filesystem_error("KQUtils: cannot write", tmp, std::make_error_code(std::errc::io_error));
        }
    }
    // An existing target is replaced in one step; until then the old file stays complete. A failed
    // rename throws to the caller.
    fs::rename(tmp, target);
}

std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw fs::filesystem_error("KQUtils: cannot read", fs::path(path), std::make_error_code(std::errc::no_such_file_or_directory));
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The source is read to its end before the target is touched, so copying a file onto itself keeps
// its content.
void CopyFileBytes(const std::string& from, const std::string& to) { WriteFileBytes(to, ReadFileBytes(from)); }

// `what` is the public method's name and serves only the error text. Callers encode while building
// the arguments of WriteFileBytes, so a missing or unencodable texture throws before any file is
// opened and the old file survives.
std::vector<std::uint8_t> EncodePng(Texture2D* texture, const char* what) {
    if (!texture) throw engine::ArgumentError(std::string("KQUtils.") + what + ": no texture");
    std::vector<std::uint8_t> png = texture->EncodeToPNG();
    if (png.empty()) throw engine::ArgumentError(std::string("KQUtils.") + what + ": the texture cannot be encoded");
    return png;
}

// The platform's path combination: a rooted second part wins; otherwise
// joined with one "/".
std::string CombinePath(const std::string& a, const std::string& b) {
    // Worked cases: "/a" with "b" and "/a/" with "b" both give "/a/b", while "/a" with "/b" gives
    // "/b". An empty first part returns the second unchanged.
    if (a.empty() || (!b.empty() && b.front() == '/')) return b;
    if (a.back() == '/') return a + b;
    return a + "/" + b;
}

// Local date and time as "yyyyMMddHHmmss", from the runtime's clock.
std::string DateStamp() {
    const engine::DateTime now = engine::LocalNow(engine::Runtime::Get().clock());
    return engine::FormatDateTime(now, "%Y%m%d%H%M%S");
}

// The album folder the native layer names for `folderName`; nullopt (with
// an error) when it names none, so that nothing lands in the working folder.
std::optional<std::string> AlbumFolder(const std::string& folderName) {
    std::string album = KQUtils::CallAction_Retstr(KQUtils::ACTION_RETSTR_GET_ALBUM_PATH, folderName);
    if (album.empty()) {
        engine::Debug::LogError("KQUtils: the native layer names no album folder for \"" + folderName + "\"");
        return std::nullopt;
    }
    return album;
}

// Clears the shared reference as well as destroying the object, so the next capture finds no
// texture and makes a new one. Pointers handed out earlier are dead after this call.
void DestroyTexture() {
    if (Texture2D* t = KQUtils::s_lastCSTexture.get()) engine::Object::Destroy(t);
    KQUtils::s_lastCSTexture = nullptr;
}

// Captures keep ARGB32 for transparency, crops RGBA32; RGB24 otherwise.
Texture2D* NewScreenshotTexture(int w, int h, bool isTransparent,
                                engine::TextureFormat alphaFormat = engine::TextureFormat::ARGB32) {
    auto* t = engine::Asset::Create<Texture2D>(w, h, isTransparent ? alphaFormat : engine::TextureFormat::RGB24, false);
    t->set_wrapMode(engine::TextureWrapMode::Clamp);
    // The shared reference is overwritten without destroying what it held, so callers must first
    // run DestroyTexture or know that there is no texture.
    KQUtils::s_lastCSTexture = t;
    return t;
}

// Renders the camera once into the shared render target.
void RenderInto(Camera* camera, RenderTexture* target) {
    // The camera's own target is remembered and put back after the render, so that the camera goes
    // on drawing where it did before.
    engine::Ref<RenderTexture> previous = camera->targetTexture();
    camera->set_targetTexture(target);
    camera->Render();
    camera->set_targetTexture(previous);
}

// Copies a block of the render target into the texture at (0, 0).
void CopyFromTarget(RenderTexture* target, Texture2D* texture, int x, int y, int w, int h) {
    // ReadPixels is not told which target to read; it depends on the one this scope makes active,
    // so the scope has to stay open around the call.
    engine::render::ActiveTargetScope scope(target);
    texture->ReadPixels(engine::Rect(static_cast<float>(x), static_cast<float>(y), static_cast<float>(w),
                                     static_cast<float>(h)),
                        0, 0, false);
    texture->Apply();
}

// Cancels the request only: the callback is dropped without being called. The template and the
// borrowed camera depth are not touched here, so callers deal with them separately.
void ClearWatermark(KQUtils::AppendWatermarkInfo& info) {
    info.WaitTime = 0;
    info.NeedAppendWatermark = false;
    info.OnAppendWatermarkOver = nullptr;
}

// Gives the camera of a pending watermark its own depth back.
void RestoreDepth(KQUtils::AppendWatermarkInfo& info) {
    // DepthCamera also marks that a depth is on loan. Once it is reset, a second call does nothing
    // and cannot overwrite a depth set in the meantime. A camera that is already gone needs
    // nothing restored.
    if (Camera* c = info.DepthCamera.get()) c->set_depth(info.UICameraDepth);
    info.DepthCamera.Reset();
}

// Whole bytes read through the web loader within `seconds`; the error
// text when it failed or timed out.
struct WebRead {
    std::vector<std::uint8_t> bytes;
    std::string error;
    bool ok = false;
};

WebRead ReadAddress(const std::string& url, int seconds) {
    WebRead r;
    auto req = engine::WebRequest::Get(url);
    req->set_timeout(seconds);
    req->SendWebRequest();
    // Blocks the calling thread until the request ends, which is why the timeout is set before
    // sending.
    req->WaitForCompletion();
    if (req->result() == engine::WebRequestResult::Success) {
        // The bytes are taken out before Dispose, because the handler belongs to the request.
        r.bytes = req->downloadHandler()->data();
        r.ok = true;
    } else {
        r.error = req->error().empty() ? std::string("not done") : req->error();
    }
    req->Dispose();
    return r;
}

// ---- text decoding ----

void AppendUtf8(std::string& out, char32_t c) {
    // Lone surrogates and values above U+10FFFF have no valid UTF-8 form, so they become the
    // replacement character U+FFFD. The decoders rely on this and pass on whatever they find.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // Three-byte form, for example U+20AC: the top four bits give E2, the middle six give 82
        // and the low six give AC.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string DecodeUtf16(const std::uint8_t* p, std::size_t n, bool bigEndian) {
    std::string out;
    // Reads two bytes starting at i, so the caller has to make sure that i + 1 is still inside the
    // buffer.
    auto unit = [&](std::size_t i) -> char32_t {
        return bigEndian ? static_cast<char32_t>((p[i] << 8) | p[i + 1]) : static_cast<char32_t>(p[i] | (p[i + 1] << 8));
    };
    for (std::size_t i = 0; i + 1 < n; i += 2) {
        char32_t c = unit(i);
        // A high surrogate is joined only if both bytes of the next unit exist and form a low
        // surrogate. Otherwise it goes on alone, becomes U+FFFD, and the next unit is decoded in
        // its own right.
        if (c >= 0xD800 && c <= 0xDBFF && i + 3 < n) {
            const char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // For example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra
                // step of i skips the low half, which would otherwise be decoded a second time.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        AppendUtf8(out, c);
    }
    // An odd byte left at the end cannot form a unit and shows up as one replacement character.
    if (n % 2) AppendUtf8(out, 0xFFFD);
    return out;
}

std::string DecodeUtf32(const std::uint8_t* p, std::size_t n, bool bigEndian) {
    std::string out;
    // Only whole groups of four bytes are decoded; one to three bytes left over at the end add
    // nothing to the text.
    for (std::size_t i = 0; i + 3 < n; i += 4) {
        const char32_t c = bigEndian ? static_cast<char32_t>((p[i] << 24) | (p[i + 1] << 16) | (p[i + 2] << 8) | p[i + 3])
                                     : static_cast<char32_t>(p[i] | (p[i + 1] << 8) | (p[i + 2] << 16) | (p[i + 3] << 24));
        AppendUtf8(out, c);
    }
    return out;
}

// The bytes as UTF-8 text: a byte-order mark decides, else the encoding.
std::string DecodeText(const std::vector<std::uint8_t>& bytes, KQUtils::TextEncoding encoding) {
    using E = KQUtils::TextEncoding;
    const std::uint8_t* p = bytes.data();
    const std::size_t n = bytes.size();
    // The four-byte marks must be tested before the two-byte ones: FF FE 00 00 also begins with FF
    // FE and would otherwise be taken for little-endian UTF-16. The mark itself is cut off in each
    // case.
    if (n >= 4 && p[0] == 0xFF && p[1] == 0xFE && p[2] == 0 && p[3] == 0) return DecodeUtf32(p + 4, n - 4, false);
    if (n >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 0xFE && p[3] == 0xFF) return DecodeUtf32(p + 4, n - 4, true);
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) return std::string(bytes.begin() + 3, bytes.end());
    if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) return DecodeUtf16(p + 2, n - 2, false);
    if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF) return DecodeUtf16(p + 2, n - 2, true);
    switch (encoding) {
        case E::Unicode: return DecodeUtf16(p, n, false);
        case E::BigEndianUnicode: return DecodeUtf16(p, n, true);
        case E::UTF32: return DecodeUtf32(p, n, false);
        // Works byte by byte, so a character stored as two bytes above 7F turns into two question
        // marks.
        case E::ASCII: {
            std::string out(bytes.begin(), bytes.end());
            for (char& c : out)
                if (static_cast<unsigned char>(c) > 0x7F) c = '?';
            return out;
        }
        // The bytes pass through without validation, so malformed sequences reach the caller
        // unchanged. An unknown encoding value is treated the same way.
        case E::UTF8:
        default: return std::string(bytes.begin(), bytes.end());
    }
}

bool IsAddress(const std::string& path) { return path.find("://") != std::string::npos; }

std::string StreamingPath(const std::string& path) {
    return CombinePath(engine::Application::streamingAssetsPath(), path);
}

// The bytes of a file of the read-only data folder (an address on some
// platforms); empty with a log line when it cannot be read.
std::optional<std::vector<std::uint8_t>> ReadStreamingBytes(const std::string& path) {
    // A rooted path replaces the streaming folder altogether, as CombinePath lets a rooted second
    // part win.
    const std::string full = StreamingPath(path);
    if (IsAddress(full)) {
        WebRead r = ReadAddress(full, 10);
        if (!r.ok) {
            engine::Debug::LogError("KQUtils: cannot read " + full + ": " + r.error);
            return std::nullopt;
        }
        // A member of a local is not moved implicitly on return, so without std::move the whole
        // buffer would be copied.
        return std::move(r.bytes);
    }
    std::error_code ec;
    if (!fs::is_regular_file(full, ec)) {
        engine::Debug::LogError("File not exist at: " + full);
        return std::nullopt;
    }
    return ReadFileBytes(full);
}

// Step of a dictionary walk.
const PlistValue* Walk(const PlistValue& o, const std::vector<std::string>& keys, PlistValue& none) {
    // The result points into the caller's tree or at the caller's `none`, so it is valid only
    // while both live. With no keys the start value itself comes back.
    const PlistValue* at = &o;
    for (const std::string& key : keys) {
        // A value that is present but none is an error if another key follows it; as the last
        // value of the path it is simply returned.
        if (at->IsNone()) throw engine::MissingReferenceError("ReadDictObjectByKeys: the value before \"" + key + "\" is none");
        const PlistDict* d = at->AsDict();
        if (!d)
            throw PlistCastError(std::string("ReadDictObjectByKeys: a ") + at->KindName() + " is not a dictionary (key \"" +
                                 key + "\")");
        auto it = d->find(key);
        // A missing key ends the walk at once, at whatever depth. With keys "a", "b" and no "a",
        // the result is none and "b" is not looked up.
        if (it == d->end()) return &none;
        at = &it->second;
    }
    return at;
}

}  // namespace

// Drops the references without destroying the engine objects, unlike ReleaseLastScreenshot. The
// watermark state is replaced by a fresh object and not by null, because the watermark methods
// dereference it unchecked; a pending callback is forgotten.
void KQUtils::ResetCaptureStatics() {
    s_lastCSRender = nullptr;
    s_lastCSTexture = nullptr;
    s_lastCSFromFileName.reset();
    s_watermarkInfo = std::make_shared<AppendWatermarkInfo>();
    s_filePaths.clear();
}

// ------------------------------------------------------------ capture

Texture2D* KQUtils::CaptureScreen(bool isTransparent, int cullingMask) {
    Camera* camera = Camera::main();
    if (!camera) {
        engine::Debug::Log("KQUtils CaptureScreen: not found the mainCamera.");
        return nullptr;
    }
    return CaptureScreen(camera, isTransparent, cullingMask);
}

Texture2D* KQUtils::CaptureScreen(Camera* camera, bool isTransparent, int cullingMask) {
    if (!camera) throw engine::ArgumentError("KQUtils.CaptureScreen: no camera");
    // The picture now comes from a camera, so SaveLastScreenshot must encode the texture and not
    // copy the file of an earlier load.
    s_lastCSFromFileName.reset();
    const int oldMask = camera->cullingMask();
    // -1 stands for "keep the camera's own mask"; any other value is set for this one render and
    // undone before returning.
    const bool maskChanged = cullingMask != -1;
    if (maskChanged) camera->set_cullingMask(cullingMask);

    const int w = engine::Screen::width(), h = engine::Screen::height();
    // The render target follows the screen's size, like the texture, so the
    // copy below always covers exactly the picture.
    RenderTexture* target = s_lastCSRender.get();
    if (!target) {
        target = engine::Asset::Create<RenderTexture>(w, h, 24, engine::RenderTextureFormat::ARGB32);
        s_lastCSRender = target;
    } else if (target->width() != w || target->height() != h) {
        target->Resize(w, h);
    }
    // A texture left at another size by a crop or a resized screen is destroyed here. One that
    // still fits is reused, so the pointer returned may be the same as last time, with new
    // content.
    if (Texture2D* t = s_lastCSTexture.get(); t && (t->width() != w || t->height() != h)) DestroyTexture();
    Texture2D* texture = s_lastCSTexture.get();
    if (!texture) texture = NewScreenshotTexture(w, h, isTransparent);

    RenderInto(camera, target);
    CopyFromTarget(target, texture, 0, 0, w, h);
    if (maskChanged) camera->set_cullingMask(oldMask);
    return texture;
}

// Cuts from the render target and not from the last texture, so repeated crops are all measured
// against the full capture. A picture loaded by CaptureScreenFromFile has no render target and
// cannot be cropped this way.
Texture2D* KQUtils::ClipCaptureScreenTexture(int x, int y, int w, int h, bool isTransparent) {
    RenderTexture* target = s_lastCSRender.get();
    if (!target || !s_lastCSTexture) {
        engine::Debug::LogError(kCaptureFirst);
        return nullptr;
    }
    // Only the part of the rectangle inside the capture is copied.
    const long long x0 = std::max<long long>(x, 0), y0 = std::max<long long>(y, 0);
    const long long x1 = std::min<long long>(static_cast<long long>(x) + w, target->width());
    const long long y1 = std::min<long long>(static_cast<long long>(y) + h, target->height());
    if (w <= 0 || h <= 0 || x1 <= x0 || y1 <= y0) {
        engine::Debug::LogError("KQUtils ClipCaptureScreenTexture: the rectangle (" + std::to_string(x) + ", " +
                                std::to_string(y) + ", " + std::to_string(w) + ", " + std::to_string(h) +
                                ") lies outside the capture");
        return nullptr;
    }
    const int cw = static_cast<int>(x1 - x0), ch = static_cast<int>(y1 - y0);
    // The old texture goes only after the rectangle has been accepted, so a refused crop leaves
    // the last screenshot in place.
    DestroyTexture();
    Texture2D* texture = NewScreenshotTexture(cw, ch, isTransparent, engine::TextureFormat::RGBA32);
    CopyFromTarget(target, texture, static_cast<int>(x0), static_cast<int>(y0), cw, ch);
    return texture;
}

Texture2D* KQUtils::CaptureScreenFromFile(const std::string& fullPath) {
    // Releasing the render target along with the texture keeps a rule that others rely on: while a
    // render target exists, no file name is set. Cropping and watermarking need the target, so a
    // picture with a file name is still exactly the file's content.
    ReleaseLastScreenshot();
    s_lastCSFromFileName = fullPath;
    const std::string url = IsAddress(fullPath) ? fullPath : "file://" + fullPath;
    auto req = engine::WebRequest::Get(url);
    req->set_downloadHandler(std::make_shared<engine::DownloadHandlerTexture>(true));
    req->set_timeout(3);
    req->SendWebRequest();
    req->WaitForCompletion();
    engine::Ref<Texture2D> loaded;
    // Success of the request does not ensure a picture: the content can still be null, and both
    // cases end in the error branch below.
    if (req->result() == engine::WebRequestResult::Success) loaded = engine::DownloadHandlerTexture::GetContent(*req);
    if (!loaded) {
        engine::Debug::LogError("KQUtils CaptureScreenFromFile: cannot load " + fullPath + ": " +
                                (req->error().empty() ? std::string("no picture") : req->error()));
        req->Dispose();
        return nullptr;
    }
    // From here the loaded texture is the shared screenshot and is destroyed by DestroyTexture
    // like a captured one.
    s_lastCSTexture = loaded;
    req->Dispose();
    return loaded.get();
}

// The pointer is borrowed and may be null. It dies with the next crop, file load or release, so
// callers should fetch it again and not keep it.
Texture2D* KQUtils::GetLastScreenshotTexture2D() { return s_lastCSTexture.get(); }

// Leaves the remembered file name as it is; SaveLastScreenshot looks at the texture first, so the
// name has no effect once the picture is gone.
void KQUtils::ReleaseLastScreenshot() {
    if (RenderTexture* r = s_lastCSRender.get()) {
        r->Release();
        engine::Object::Destroy(r);
    }
    s_lastCSRender = nullptr;
    DestroyTexture();
}

// ------------------------------------------------------------ watermark

void KQUtils::AppendWatermarkTemplate(GameObject* watermarkTemplate, EventAppendWatermarkOver callback, float waitTime,
                                      int cameraDepth) {
    // This method only prepares the request; LateUpdateAppendWatermark renders it later. A request
    // that is still pending is replaced, its template hidden and its callback never called. If the
    // checks below fail, the new callback is dropped as well.
    AppendWatermarkInfo& info = *s_watermarkInfo;
    if (GameObject* shown = info.CurWatermarkTemp.get()) shown->SetActive(false);
    info.CurWatermarkTemp.Reset();
    info.HadTemplate = false;
    // A watermark replaced before its render gives the camera its depth
    // back first, so the depth stored below is the camera's own.
    RestoreDepth(info);
    if (!s_lastCSRender || !s_lastCSTexture) {
        engine::Debug::LogError(kCaptureFirst);
        ClearWatermark(info);
        return;
    }
    Camera* camera = Camera::main();
    if (!camera) {
        engine::Debug::LogError("KQUtils AppendWatermarkTemplate: not found the mainCamera.");
        ClearWatermark(info);
        return;
    }
    info.OnAppendWatermarkOver = std::move(callback);
    info.CurWatermarkTemp.Reset(watermarkTemplate);
    // An empty CurWatermarkTemp can mean that no template was given or that it was destroyed
    // since. This flag tells the two apart, so that only the second drops the request.
    info.HadTemplate = watermarkTemplate != nullptr;
    info.WaitTime = waitTime;
    info.NeedAppendWatermark = true;
    // The depth has to be read before the new one is set. It is kept until RestoreDepth runs,
    // after the render or when the request is dropped or replaced.
    info.UICameraDepth = camera->depth();
    info.DepthCamera.Reset(camera);
    camera->set_depth(static_cast<float>(cameraDepth));
    if (watermarkTemplate) watermarkTemplate->SetActive(true);
}

// Must run once a frame while a watermark is pending, since each call takes one frame's time off
// the wait. It does nothing when no request is waiting.
void KQUtils::LateUpdateAppendWatermark() {
    AppendWatermarkInfo& info = *s_watermarkInfo;
    if (!info.NeedAppendWatermark) return;
    Camera* camera = info.DepthCamera.get();
    RenderTexture* target = s_lastCSRender.get();
    if ((info.HadTemplate && !info.CurWatermarkTemp) || !camera || !target) {
        // The template or the camera went with a scene load, or the capture
        // was released: nothing is left to render.
        engine::Debug::LogWarning("KQUtils: the pending watermark was dropped (its template, camera or capture is gone)");
        RestoreDepth(info);
        info.CurWatermarkTemp.Reset();
        info.HadTemplate = false;
        ClearWatermark(info);
        return;
    }
    // The test includes zero, so even a wait of 0 skips one call: with a frame of 0.02 s the first
    // call leaves -0.02 and returns, and the second renders.
    if (info.WaitTime >= 0) {
        info.WaitTime -= engine::Time::deltaTime();
        return;
    }
    // Cleared before rendering so that the request runs once and a later call cannot repeat it.
    info.NeedAppendWatermark = false;
    RenderInto(camera, target);
    RestoreDepth(info);
    // The render covers the whole target: a texture left smaller by a crop
    // (or gone) is made again at the target's size.
    Texture2D* texture = s_lastCSTexture.get();
    if (!texture || texture->width() != target->width() || texture->height() != target->height()) {
        // Decided before DestroyTexture, while the old format can still be read. An RGBA32 crop
        // therefore gets an ARGB32 replacement, an RGB24 one stays opaque, and a missing texture
        // counts as opaque.
        const bool alpha = texture && texture->format() != engine::TextureFormat::RGB24;
        DestroyTexture();
        texture = NewScreenshotTexture(target->width(), target->height(), alpha);
    }
    CopyFromTarget(target, texture, 0, 0, target->width(), target->height());
    if (GameObject* shown = info.CurWatermarkTemp.get()) shown->SetActive(false);
    // The callback is moved out first because it may itself call AppendWatermarkTemplate; clearing
    // the field afterwards would wipe the new request's callback. Nothing touches `info` after the
    // call.
    EventAppendWatermarkOver done = std::move(info.OnAppendWatermarkOver);
    info.OnAppendWatermarkOver = nullptr;
    if (done) done(texture);
}

GameObject* KQUtils::GetWatermarkTemplateTexture(GameObject* watermarkTemplate) {
    if (!watermarkTemplate) return nullptr;
    engine::Transform* t = watermarkTemplate->transform();
    // Looks at direct children only and returns the first with an Image or RawImage, or null if
    // there is none.
    for (int i = 0; i < t->childCount(); ++i) {
        GameObject* child = t->GetChild(i)->gameObject();
        if (child->GetComponent<engine::Image>() || child->GetComponent<engine::RawImage>()) return child;
    }
    return nullptr;
}

GameObject* KQUtils::FindWatermarkTextureObject(GameObject* watermarkTemplate) {
    if (!watermarkTemplate) return nullptr;
    // Each level's direct children first, then depth-first in child order.
    std::function<GameObject*(engine::Transform*)> find = [&](engine::Transform* t) -> GameObject* {
        for (int i = 0; i < t->childCount(); ++i)
            if (t->GetChild(i)->gameObject()->name() == "Texture") return t->GetChild(i)->gameObject();
        for (int i = 0; i < t->childCount(); ++i)
            if (GameObject* g = find(t->GetChild(i))) return g;
        return nullptr;
    };
    return find(watermarkTemplate->transform());
}

void KQUtils::LogWatermarkTemplateError() { engine::Debug::LogError("Error Watermark Template!"); }

// ------------------------------------------------------------ saving

bool KQUtils::SaveLastScreenshot(const std::string& toFileNameFullPath, bool /*isTransparent*/) {
    // No screenshot (none yet, released, or a load that failed): nothing is
    // saved, whatever file the last load named.
    Texture2D* texture = s_lastCSTexture.get();
    if (!texture) return false;
    // A picture loaded from a file is copied byte for byte, which avoids encoding it again and
    // keeps its original format whatever the new name's extension.
    if (s_lastCSFromFileName) {
        CopyFileBytes(*s_lastCSFromFileName, toFileNameFullPath);
        return true;
    }
    WriteFileBytes(toFileNameFullPath, EncodePng(texture, "SaveLastScreenshot"));
    return true;
}

std::optional<std::string> KQUtils::SaveLastScreenshot(bool isTransparent) {
    // The file name is fixed, so each call replaces the picture saved by the one before; callers
    // that want to keep it must copy it.
    const std::string path = GetTemporaryFolderPath() + "screenshot.png";
    if (!SaveLastScreenshot(path, isTransparent)) return std::nullopt;
    return path;
}

std::string KQUtils::SaveTextureToTemporaryFolderPath(Texture2D* texture) {
    return SaveTextureToDisk(texture, GetTemporaryFolderPath() + "temptexture.png");
}

std::string KQUtils::SaveTextureToDisk(Texture2D* texture, const std::string& fileNameFullPath) {
    WriteFileBytes(fileNameFullPath, EncodePng(texture, "SaveTextureToDisk"));
    return fileNameFullPath;
}

std::string KQUtils::SaveGifToTemporaryFolderPath(const std::string& path) {
    return SaveGifToDisk(path, GetTemporaryFolderPath() + "tempgif.gif");
}

std::string KQUtils::SaveGifToDisk(const std::string& path, const std::string& fileNameFullPath) {
    // The bytes are copied without being decoded, so an animation keeps all its frames and the
    // content is not checked to be a GIF.
    CopyFileBytes(path, fileNameFullPath);
    return fileNameFullPath;
}

void KQUtils::SaveTextureToSystemAlbum(Texture2D* texture, const std::string& folderName) {
    const auto album = AlbumFolder(folderName);
    if (!album) return;
    const std::string full = CombinePath(*album, DateStamp() + ".png");
    WriteFileBytes(full, EncodePng(texture, "SaveTextureToSystemAlbum"));
    // The native layer is told only once the file is completely in place; if encoding or writing
    // throws, neither action is sent.
    KQUtils::CallAction_Void(KQUtils::ACTION_VOID_RESCAN_MEDIA_FILE, full);
    KQUtils::CallAction_Void(KQUtils::ACTION_IOS_SAVEPHOTO_TO_ALBUM, "");
}

void KQUtils::SaveGifToSystemAlbum(const std::string& path) {
    // The album takes the name of the folder holding the file, so "/data/Fun/a.gif" goes to the
    // album for "Fun".
    const std::string folder = fs::path(path).parent_path().filename().string();
    const auto album = AlbumFolder(folder);
    if (!album) return;
    const std::string full = CombinePath(*album, DateStamp() + ".gif");
    CopyFileBytes(path, full);
    KQUtils::CallAction_Void(KQUtils::ACTION_VOID_RESCAN_MEDIA_FILE, full);
    KQUtils::CallAction_Void(KQUtils::ACTION_IOS_SAVEPHOTO_TO_ALBUM, "");
}

void KQUtils::SaveLastScreenshotToSystemAlbum(const std::string& folderName) {
    const auto album = AlbumFolder(folderName);
    if (!album) return;
    const std::string full = CombinePath(*album, DateStamp() + ".png");
    // Without a screenshot nothing was written, so the native layer must not be told about a file.
    if (!SaveLastScreenshot(full, false)) return;
    KQUtils::CallAction_Void(KQUtils::ACTION_VOID_RESCAN_MEDIA_FILE, full);
    KQUtils::CallAction_Void(KQUtils::ACTION_IOS_SAVEPHOTO_TO_ALBUM, "");
}

// ------------------------------------------------------------ folders and names

std::string KQUtils::GetWritableFolderPath(const std::string& folder) {
    const fs::path rel(folder);
    // Backslashes are refused because the platform may not treat them as separators, and "..\x"
    // would then slip past the check of the parts below.
    if (rel.is_absolute() || folder.find('\\') != std::string::npos)
        throw engine::ArgumentError("GetWritableFolderPath: not a folder inside the data folder: " + folder);
    // Whole parts are compared, so "a..b" is accepted, while "a/../b" is refused even though it
    // would end up inside the data folder.
    for (const fs::path& part : rel)
        if (part == "..")
            throw engine::ArgumentError("GetWritableFolderPath: not a folder inside the data folder: " + folder);
    // An empty folder name gives the data folder itself. Trailing slashes are then stripped, so
    // the result never ends in "/" unless it is the root, and callers have to add the separator
    // themselves.
    std::string path = engine::Application::persistentDataPath() + "/" + folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // Succeeds quietly when the folders already exist and throws when they cannot be made.
    fs::create_directories(path);
    return path;
}

std::string KQUtils::GetCachesFolderPath(const std::string& folder) { return GetWritableFolderPath(folder); }

std::string KQUtils::GetTemporaryFolderPath() {
    std::string reply = CallAction_Retstr(KQUtils::ACTION_RETSTR_TEMPORARY_PATH, "");
    // Callers append a file name directly, so the slash has to be there. An empty reply stays
    // empty, as adding a slash would turn it into the root folder.
    if (!reply.empty() && reply.back() != '/') reply += '/';
    return reply;
}

std::string KQUtils::CreateFileName(const std::string& path, int no, const std::string& suffix, int minDigits) {
    // Widened before negating, because the smallest int has no positive counterpart in 32 bits.
    std::string digits = std::to_string(no < 0 ? -static_cast<long long>(no) : static_cast<long long>(no));
    // The sign does not count towards minDigits: -7 with 3 digits gives "-007", and 1234 with 3
    // stays as it is. Comparing as int lets a negative minDigits mean no padding and not a huge
    // size.
    if (static_cast<int>(digits.size()) < minDigits) digits.insert(0, static_cast<std::size_t>(minDigits) - digits.size(), '0');
    return path + (no < 0 ? "-" : "") + digits + suffix;
}

VKFramework::BetterList<std::string> KQUtils::CreateFileList(const std::string& path, int count, const std::string& suffix,
                                                             int startNo, int minDigits) {
    VKFramework::BetterList<std::string> list;
    // `count` is the last number and is included: start 2 with count 3 gives the names for 2 and
    // 3, and a start above count gives an empty list. The 64-bit counter lets the loop end even
    // when count is the largest int.
    for (long long i = startNo; i <= count; ++i) list.Add(CreateFileName(path, static_cast<int>(i), suffix, minDigits));
    return list;
}

// ------------------------------------------------------------ text files

std::string KQUtils::ReadFileAllText(const std::string& fullPath) { return ReadFileAllText(fullPath, TextEncoding::UTF8); }

// A missing file or a failed download gives an empty string and a log line, so the caller cannot
// tell it from an empty file by the result. A file that exists but cannot be opened throws from
// ReadFileBytes.
std::string KQUtils::ReadFileAllText(const std::string& fullPath, TextEncoding encoding) {
    if (IsAddress(fullPath)) {
        WebRead r = ReadAddress(fullPath, 10);
        if (!r.ok) {
            engine::Debug::LogError("KQUtils ReadFileAllText: cannot read " + fullPath + ": " + r.error);
            return "";
        }
        return DecodeText(r.bytes, encoding);
    }
    std::error_code ec;
    if (!fs::is_regular_file(fullPath, ec)) {
        engine::Debug::LogError("File not exist at: " + fullPath);
        return "";
    }
    return DecodeText(ReadFileBytes(fullPath), encoding);
}

engine::Routine KQUtils::ReadFileAllText(const std::string& fullPath, std::function<void(const std::string&)> onFinished) {
    return ReadFileAllText(fullPath, TextEncoding::UTF8, std::move(onFinished));
}

namespace {

// The parameters are taken by value because the coroutine outlives the call that creates it; a
// reference to the caller's string could dangle by the time it resumes. On failure the routine
// logs and ends without calling onFinished.
engine::Routine ReadTextRoutine(std::string fullPath, KQUtils::TextEncoding encoding,
                                std::function<void(const std::string&)> onFinished) {
    if (IsAddress(fullPath)) {
        auto req = engine::WebRequest::Get(fullPath);
        // The routine hands over the pending operation and must not be resumed before it is done,
        // as the result is read straight afterwards. Unlike ReadAddress, this does not block the
        // thread.
        co_yield std::static_pointer_cast<engine::AsyncOperation>(req->SendWebRequest());
        if (req->result() != engine::WebRequestResult::Success) {
            engine::Debug::LogError("KQUtils ReadFileAllText: cannot read " + fullPath + ": " + req->error());
            req->Dispose();
            co_return;
        }
        // Decoded into a string of its own so that the request can be disposed before the callback
        // runs, however long that takes.
        const std::string text = DecodeText(req->downloadHandler()->data(), encoding);
        req->Dispose();
        if (onFinished) onFinished(text);
        co_return;
    }
    std::error_code ec;
    if (!fs::is_regular_file(fullPath, ec)) {
        engine::Debug::LogError("File not exist at: " + fullPath);
        co_return;
    }
    // One step is given up before reading, so the callback does not run in the routine's first
    // step. If the file disappears meanwhile, ReadFileBytes throws.
    co_yield nullptr;
    const std::string text = DecodeText(ReadFileBytes(fullPath), encoding);
    if (onFinished) onFinished(text);
}

}  // namespace

engine::Routine KQUtils::ReadFileAllText(const std::string& fullPath, TextEncoding encoding,
                                         std::function<void(const std::string&)> onFinished) {
    return ReadTextRoutine(fullPath, encoding, std::move(onFinished));
}

std::string KQUtils::ReadStreamingAssetsFileAllText(const std::string& path) {
    return ReadFileAllText(StreamingPath(path));
}

engine::Routine KQUtils::ReadStreamingAssetsFileAllText(const std::string& path,
                                                        std::function<void(const std::string&)> onFinished) {
    return ReadFileAllText(StreamingPath(path), std::move(onFinished));
}

// ------------------------------------------------------------ property lists

std::shared_ptr<PlistDict> KQUtils::ReadStreamingAssetsPlist(const std::string& path) {
    // The file's bytes go to the reader as they are: a binary list is not
    // text and would not survive a round trip through a text encoding.
    const auto bytes = ReadStreamingBytes(path);
    // Null stands for an unreadable file as well as for a list without a root value; a root of the
    // wrong kind throws instead.
    if (!bytes) return nullptr;
    PlistValue root = ParsePlist(*bytes);
    if (root.IsNone()) return nullptr;
    auto* d = std::get_if<std::shared_ptr<PlistDict>>(&root.v);
    if (!d) throw PlistCastError(std::string("ReadStreamingAssetsPlist: the root of ") + path + " is a " + root.KindName() +
                                 ", not a dictionary");
    // Returns a shared pointer, so the dictionary lives on after the local root value is gone.
    return *d;
}

std::shared_ptr<PlistArray> KQUtils::ReadStreamingAssetsPlistArray(const std::string& path) {
    const auto bytes = ReadStreamingBytes(path);
    if (!bytes) return nullptr;
    PlistValue root = ParsePlist(*bytes);
    if (root.IsNone()) return nullptr;
    auto* a = std::get_if<std::shared_ptr<PlistArray>>(&root.v);
    if (!a) throw PlistCastError(std::string("ReadStreamingAssetsPlistArray: the root of ") + path + " is a " +
                                 root.KindName() + ", not an array");
    return *a;
}

PlistValue KQUtils::ReadDictObjectByKeys(const PlistValue& o, const std::vector<std::string>& keys) {
    // Walk may return a pointer to this local, so the value is copied on return and the pointer
    // does not leave the method.
    PlistValue none;
    return *Walk(o, keys, none);
}

std::optional<std::string> KQUtils::ReadDictStringByKeys(const PlistValue& o, const std::vector<std::string>& keys) {
    PlistValue none;
    const PlistValue* v = Walk(o, keys, none);
    // A missing value is an ordinary answer here, unlike in the float and int readers, which have
    // no value to spare for it and throw.
    if (v->IsNone()) return std::nullopt;
    if (auto* s = std::get_if<std::string>(&v->v)) return *s;
    throw PlistCastError(std::string("ReadDictStringByKeys: a ") + v->KindName() + " is not a string");
}

float KQUtils::ReadDictFloatByKeys(const PlistValue& o, const std::vector<std::string>& keys) {
    PlistValue none;
    const PlistValue* v = Walk(o, keys, none);
    // Only a real is accepted: an integer 3 in the list throws a cast error and is not converted.
    if (auto* d = std::get_if<double>(&v->v)) return static_cast<float>(*d);
    if (v->IsNone()) throw engine::MissingReferenceError("ReadDictFloatByKeys: no value at that path");
    throw PlistCastError(std::string("ReadDictFloatByKeys: a ") + v->KindName() + " is not a real");
}

int KQUtils::ReadDictIntByKeys(const PlistValue& o, const std::vector<std::string>& keys) {
    PlistValue none;
    const PlistValue* v = Walk(o, keys, none);
    if (auto* i = std::get_if<std::int64_t>(&v->v)) {
        // Checked before the cast, which would otherwise change the value silently: 2147483648 is
        // refused and 2147483647 passes.
        if (*i < INT32_MIN || *i > INT32_MAX)
            throw PlistCastError("ReadDictIntByKeys: " + std::to_string(*i) + " is not a 32-bit integer");
        return static_cast<int>(*i);
    }
    if (v->IsNone()) throw engine::MissingReferenceError("ReadDictIntByKeys: no value at that path");
    throw PlistCastError(std::string("ReadDictIntByKeys: a ") + v->KindName() + " is not an integer");
}

// ------------------------------------------------------------ folder trees

std::vector<std::string>& KQUtils::QueryAllFilePaths(const std::string& rootDir, bool needMeta,
                                                     const std::optional<std::vector<std::string>>& excludeDir) {
    // The result refers to one shared list that the next call clears and refills, so callers must
    // copy it to keep it.
    s_filePaths.clear();
    RecursionDirToFilePaths(rootDir, needMeta, excludeDir);
    return s_filePaths;
}

void KQUtils::RecursionDirToFilePaths(const std::string& rootDir, bool needMeta,
                                      const std::optional<std::vector<std::string>>& excludeDir) {
    std::error_code ec;
    // A missing or excluded folder adds nothing and raises no error. As the test is repeated at
    // each level, excluding a folder cuts off everything below it; the starting folder is tested
    // too.
    if (!fs::is_directory(rootDir, ec) || !IsDirTestPassed(rootDir, excludeDir)) return;
    // Subfolders are collected and walked after the loop, so a folder's own files come before
    // those further down, and its directory handle is closed before the recursion goes deeper.
    std::vector<std::string> folders;
    for (const fs::directory_entry& e : fs::directory_iterator(rootDir, ec)) {
        std::error_code kindEc;
        // Looks at the entry itself and not at what a link points to, so a linked folder does not
        // count as a folder here.
        const fs::file_status own = e.symlink_status(kindEc);
        if (fs::is_directory(own)) {
            folders.push_back(CombinePath(rootDir, e.path().filename().string()));
            continue;
        }
        // A link to a folder is neither a file nor a folder to walk: a link
        // back up the tree would never end.
        if (fs::is_symlink(own) && fs::is_directory(e.status(kindEc))) continue;
        const std::string file = CombinePath(rootDir, e.path().filename().string());
        // With needMeta the ".meta" files are listed except those that belong to a folder:
        // "a.png.meta" is kept, while "b.meta" is skipped when "b" is a folder.
        if (needMeta) {
            std::string bare = file;
            for (std::size_t at; (at = bare.find(".meta")) != std::string::npos;) bare.erase(at, 5);
            std::error_code dirEc;
            if (fs::is_directory(bare, dirEc)) continue;
        } else if (file.size() >= 5 && file.compare(file.size() - 5, 5, ".meta") == 0) {
            continue;
        }
        s_filePaths.push_back(file);
    }
    for (const std::string& folder : folders) RecursionDirToFilePaths(folder, needMeta, excludeDir);
}

bool KQUtils::IsDirTestPassed(const std::string& dir, const std::optional<std::vector<std::string>>& excludeDir) {
    // Entries are compared as plain text endings: "Temp" excludes "/a/Temp" and also "/a/MyTemp",
    // while "/Temp" matches only the whole name. An empty entry matches every folder.
    if (!excludeDir) return true;
    for (const std::string& suffix : *excludeDir)
        if (dir.size() >= suffix.size() && dir.compare(dir.size() - suffix.size(), suffix.size(), suffix) == 0)
            return false;
    return true;
}

int KQUtils::CheckAvailableSpace() {
    std::error_code ec;
    const fs::space_info info = fs::space(engine::Application::persistentDataPath(), ec);
    if (ec) {
        engine::Debug::LogError("KQUtils CheckAvailableSpace: " + ec.message());
        // Zero also stands for a failed query, so callers see it as no space left.
        return 0;
    }
    // Rounds down to whole mebibytes: 1572864 free bytes, which is 1.5 MiB, give 1.
    const std::uintmax_t mib = info.available / (1024u * 1024u);
    // Capped because a very large volume would not fit an int and could come out negative.
    return mib > static_cast<std::uintmax_t>(INT_MAX) ? INT_MAX : static_cast<int>(mib);
}
