/*
 * Feeds generated camera pictures to textures and answers permission requests after a countdown. A
 * feed registers itself with the current runtime's module when constructed; the module keeps a raw
 * pointer, so the destroy hook and the destructor both take the feed out again. At each input
 * stage the module raises its frame counter, settles the requests that fall due, then steps its
 * feeds with that counter, which is how a feed later knows whether its picture is from this frame.
 * Without a current runtime a feed can still be made, but it stays unregistered and is never
 * stepped.
 */
#include "engine/device/WebCam.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "engine/core/Runtime.h"
#include "engine/math/Color.h"

namespace engine {

// Above the device layer; the feeds step at the input stage, before scripts.
VELOR_MODULE(WebCamModule, 160);

namespace {

WebCamModule* CurrentModule() {
    Runtime* rt = Runtime::Current();
    return rt ? rt->findModule<WebCamModule>() : nullptr;
}

}  // namespace

// ---- WebCamTexture ----------------------------------------------------------

WebCamTexture::WebCamTexture() : WebCamTexture(std::string(), 640, 480, 30) {}

WebCamTexture::WebCamTexture(std::string deviceName, int requestedWidth, int requestedHeight, int requestedFPS)
    : Texture2D(kIdleSize, kIdleSize, TextureFormat::RGBA32, false),
      deviceName_(std::move(deviceName)),
      requestedWidth_(requestedWidth),
      requestedHeight_(requestedHeight),
      requestedFPS_(static_cast<float>(requestedFPS)) {
    set_wrapMode(TextureWrapMode::Clamp);
    if (WebCamModule* m = CurrentModule()) m->Register(this);
}

WebCamTexture::~WebCamTexture() {
    // The flag is already false if the destroy hook or the module's own shutdown came first, so
    // the list is not searched twice.
    if (registered_)
        if (WebCamModule* m = CurrentModule()) m->Unregister(this);
}

void WebCamTexture::OnDestroyAsset() {
    playing_ = false;
    if (registered_)
        if (WebCamModule* m = CurrentModule()) m->Unregister(this);
    Texture2D::OnDestroyAsset();
}

std::vector<WebCamDevice> WebCamTexture::devices() {
    WebCamModule* m = CurrentModule();
    return m ? m->standIn().devices : std::vector<WebCamDevice>{};
}

void WebCamTexture::Play() {
    // Calling Play on a running feed must not restart its wait for the first picture; after Pause
    // the count does start again from zero.
    if (playing_) return;
    playing_ = true;
    framesPlayed_ = 0;
}

void WebCamTexture::Pause() { playing_ = false; }

void WebCamTexture::Stop() {
    playing_ = false;
    framesPlayed_ = 0;
}

bool WebCamTexture::didUpdateThisFrame() const {
    WebCamModule* m = CurrentModule();
    // The stored frame starts at -1 and the module counts up from 0, so a feed without a picture
    // never matches.
    return m && lastUpdateFrame_ == m->frame();
}

void WebCamTexture::Step(int runtimeFrame) {
    if (!playing_) return;
    WebCamModule* m = CurrentModule();
    if (!m) return;
    ++framesPlayed_;
    const WebCamModule::StandIn& s = m->standIn();
    if (!m->FindDevice(deviceName_)) return;  // no such camera: no frame ever
    // With framesBeforeFirst at 2, the first step brings the count to 1 and returns here, and the
    // second step delivers.
    if (framesPlayed_ < std::max(1, s.framesBeforeFirst)) return;

    int w = s.frameWidth > 0 ? s.frameWidth : requestedWidth_;
    int h = s.frameHeight > 0 ? s.frameHeight : requestedHeight_;
    // One side out of range replaces both, so 8 x 480 becomes 640 x 480. A side of exactly 16 is
    // refused too, which keeps a delivered picture distinguishable from the idle size.
    if (w <= kIdleSize || h <= kIdleSize || w > kMaxSize || h > kMaxSize) {
        w = 640;
        h = 480;
    }
    if (width() != w || height() != h) Reinitialize(w, h);
    rotationAngle_ = s.rotationAngle;
    verticallyMirrored_ = s.verticallyMirrored;

    // A diagonal colour ramp that moves one texel a frame: each frame
    // differs from the last, and every row and column can be told apart.
    std::vector<Color32> px(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int t = x + y + frameCount_;
            // At 640 wide, red runs from 0 at x = 0 to 255 at x = 639, and green does the same
            // over the height. Blue wraps at 256: a sum of 300 gives 44.
            px[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] =
                Color32(static_cast<std::uint8_t>(x * 255 / std::max(1, w - 1)),
                        static_cast<std::uint8_t>(y * 255 / std::max(1, h - 1)), static_cast<std::uint8_t>(t & 255),
                        255);
        }
    }
    SetPixels32(px);
    Apply(false);
    ++frameCount_;
    lastUpdateFrame_ = runtimeFrame;
}

// ---- WebCamModule -------------------------------------------------------------

WebCamModule::WebCamModule() { UseStage(FrameStage::Input); }

WebCamModule::~WebCamModule() {
    // Feeds can outlive the module, and a cleared flag keeps their destructors from unregistering
    // with whichever module is current by then.
    for (WebCamTexture* f : feeds_) f->registered_ = false;
}

void WebCamModule::Start(Runtime&) {}

void WebCamModule::Stop(Runtime&) {
    for (WebCamTexture* f : feeds_) {
        f->registered_ = false;
        f->playing_ = false;
    }
    feeds_.clear();
    pending_.clear();
}

WebCamModule& WebCamModule::Get() { return Runtime::Get().module<WebCamModule>(); }

std::shared_ptr<AsyncOperation> WebCamModule::RequestUserAuthorization() {
    ++requests_;
    auto op = std::make_shared<AsyncOperation>();
    pending_.push_back({op, std::max(1, standIn_.permissionFrames), standIn_.permissionGranted});
    return op;
}

int WebCamModule::feedsPlaying() const {
    return static_cast<int>(std::count_if(feeds_.begin(), feeds_.end(), [](const WebCamTexture* f) {
        return f->isPlaying();
    }));
}

void WebCamModule::Register(WebCamTexture* feed) {
    feeds_.push_back(feed);
    feed->registered_ = true;
    ++feedsCreated_;
}

void WebCamModule::Unregister(WebCamTexture* feed) {
    feeds_.erase(std::remove(feeds_.begin(), feeds_.end(), feed), feeds_.end());
    feed->registered_ = false;
}

const WebCamDevice* WebCamModule::FindDevice(const std::string& name) const {
    if (standIn_.devices.empty()) return nullptr;
    if (name.empty()) return &standIn_.devices.front();
    for (const WebCamDevice& d : standIn_.devices)
        if (d.name == name) return &d;
    return nullptr;
}

void WebCamModule::OnFrameStage(FrameStage stage) {
    if (stage != FrameStage::Input) return;
    ++frame_;
    // Answers fall due; completing may run handlers that ask again, so
    // the list is taken first.
    std::vector<Pending> due;
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (--it->frames <= 0) {
            due.push_back(std::move(*it));
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
    for (Pending& p : due) {
        // Set before completing, so a handler run by Complete already reads the new answer.
        granted_ = p.answer;
        p.op->SetProgress(1);
        p.op->Complete();
    }
    const std::vector<WebCamTexture*> feeds = feeds_;  // a step never adds or drops feeds, but be safe
    for (WebCamTexture* f : feeds)
        if (std::find(feeds_.begin(), feeds_.end(), f) != feeds_.end()) f->Step(frame_);
}

}  // namespace engine
