/*
 * The Show and Switch calls pick a camera side and go through Restart, which replaces any running
 * CameraRoutine. That routine gets permission, drops the old feed, picks a device, then creates,
 * fits and plays a new feed. Fit sets the size of the scale; Update then sets rotation and the
 * signs of the scale every frame from what the feed reports, keeping the size. routine_ is cleared
 * at each exit of the routine, so Restart stops only one that is still running.
 */
#include "native/WebCamTextureController.h"

#include <cmath>
#include <string>
#include <vector>

#include "engine/app/Screen.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/device/WebCam.h"
#include "engine/log/Debug.h"
#include "engine/math/Quaternion.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"

VELOR_COMPONENT(WebCamTextureController)

using engine::Routine;
using engine::Vector3;
using engine::WebCamDevice;
using engine::WebCamModule;
using engine::WebCamTexture;
using Type = WebCamTextureController::E_CamDeviceType;

namespace {

// Sets the sign instead of flipping it, so repeating it every frame gives a stable result.
float WithSign(float magnitude, bool negative) { return negative ? -std::fabs(magnitude) : std::fabs(magnitude); }

}  // namespace

void WebCamTextureController::Start() { mOriginalScale = transform()->localScale(); }

void WebCamTextureController::ShowWebCamera(E_CamDeviceType camType) {
    mCamDeviceType = camType;
    Restart();
}

void WebCamTextureController::ShowWebCameraRearFacing() { ShowWebCamera(Type::eRear); }

void WebCamTextureController::SwitchWebCamera() {
    // Modulo 2 keeps to the two real sides: 0 goes to 1, and 1 back to 0.
    const int next = (static_cast<int>(mCamDeviceType) + 1) % 2;
    ShowWebCamera(static_cast<Type>(next));
}

// Only pauses: the feed stays on the image, and a routine still in progress is not stopped.
void WebCamTextureController::HideWebCamera() {
    if (WebCamTexture* feed = webcamTexture.get()) feed->Pause();
}

// The old routine is stopped first so that two never create feeds side by side. Clearing the log
// flag lets this attempt report a missing camera again.
void WebCamTextureController::Restart() {
    if (routine_) StopCoroutine(routine_);
    routine_ = nullptr;
    noDeviceLogged_ = false;
    routine_ = StartCoroutine(CameraRoutine());
}

void WebCamTextureController::DropFeed() {
    if (WebCamTexture* feed = webcamTexture.get()) {
        feed->Stop();
        // The image is cleared only if it still shows this feed; a texture set by someone else
        // stays.
        if (auto* raw = gameObject()->GetComponent<engine::RawImage>())
            if (raw->texture() == feed) raw->set_texture(nullptr);
        engine::Object::Destroy(feed);
    }
    webcamTexture = nullptr;
}

bool WebCamTextureController::FitScale(float w, float h, float sw, float sh, bool front, bool mirrored,
                                       Vector3& scale) {
    // Written as negated comparisons so that NaN is refused too.
    if (!(w > 0) || !(h > 0) || !(sw > 0) || !(sh > 0)) return false;
    // For a picture narrower in shape than the screen, h becomes the part of its height that fits
    // the screen's shape at full width. A 480 x 640 picture on a 1024 x 768 screen gives h = 360
    // and a scale of about 2.13, so it comes out 1024 wide and taller than 768. A 1280 x 720
    // picture keeps h = 720.
    if (w / sw < h / sh) h = w * sh / sw;
    const float d = kFitHeight / h;
    // These signs must agree with those Update sets, or the picture would flip after a fit.
    if (front && mirrored) scale = {-d, -d, d};
    else if (!front && mirrored) scale = {d, -d, d};
    else scale = {d, d, d};
    return true;
}

void WebCamTextureController::Fit() {
    auto* raw = gameObject()->GetComponent<engine::RawImage>();
    WebCamTexture* feed = webcamTexture.get();
    if (!raw || !feed) return;
    // Gives the rectangle the texture's own size, so it has to come before the size is read.
    raw->SetNativeSize();
    const engine::Vector2 size = raw->rectTransform()->rect().size();
    Vector3 scale;
    if (!FitScale(size.x, size.y, static_cast<float>(engine::Screen::width()),
                  static_cast<float>(engine::Screen::height()), mCamDeviceType == Type::eFrontFacing,
                  feed->videoVerticallyMirrored(), scale))
        return;  // nothing to fit yet
    transform()->set_localScale(scale);
    mOriginalScale = scale;
}

Routine WebCamTextureController::CameraRoutine() {
    WebCamModule& cams = WebCamModule::Get();
    std::string deviceName;
    while (true) {
        if (!cams.HasUserAuthorization()) {
            co_yield cams.RequestUserAuthorization();
            // A refusal ends the routine; the user is asked again only after another Restart.
            if (!cams.HasUserAuthorization()) {
                routine_ = nullptr;
                co_return;
            }
        }

        DropFeed();
        const std::vector<WebCamDevice> devices = WebCamTexture::devices();
        engine::Debug::Log("from quillon test: cameraDevicesCount      " + std::to_string(devices.size()));
        // A single camera is used whichever side was asked for.
        if (devices.size() == 1) {
            deviceName = devices.front().name;
            break;
        }
        if (!devices.empty()) {
            const bool wantFront = mCamDeviceType == Type::eFrontFacing;
            const WebCamDevice* chosen = nullptr;
            for (const WebCamDevice& d : devices) {
                engine::Debug::Log("from quillon test: Camera info: " + d.name + "  " +
                                   (d.isFrontFacing ? "True" : "False"));
                if (!chosen && d.isFrontFacing == wantFront) chosen = &d;
            }
            // With several cameras the first on the wanted side wins, or the first of all when
            // none matches.
            deviceName = (chosen ? *chosen : devices.front()).name;
            break;
        }
        // No camera: said once, then tried again now and then (a camera may
        // be plugged in or freed by another application), never every frame.
        if (!noDeviceLogged_) engine::Debug::Log("from quillon test: <color=red>没有找到可用的相机设备</color>");
        noDeviceLogged_ = true;
        co_yield engine::WaitForSecondsRealtime(kRetrySeconds);
    }
    noDeviceLogged_ = false;

    webcamTexture = engine::Asset::Create<WebCamTexture>(deviceName, engine::Screen::width(),
                                                         engine::Screen::height(), 40);
    if (auto* raw = gameObject()->GetComponent<engine::RawImage>()) raw->set_texture(webcamTexture.get());
    Fit();
    webcamTexture->Play();

    while (webcamTexture && webcamTexture->width() <= WebCamTexture::kIdleSize) co_yield nullptr;
    // The first fit used the size known before Play, so the fit is repeated once the width has
    // passed kIdleSize. If the feed is gone by then, Fit does nothing.
    Fit();
    routine_ = nullptr;
}

void WebCamTextureController::Update() {
    WebCamTexture* feed = webcamTexture.get();
    if (!feed) return;
    transform()->set_localRotation(
        engine::Quaternion::Euler({0, 0, -static_cast<float>(feed->videoRotationAngle())}));
    Vector3 s = transform()->localScale();
    const bool mirrored = feed->videoVerticallyMirrored();
    if (mCamDeviceType == Type::eFrontFacing) {
        s.x = WithSign(s.x, mirrored);
        s.y = WithSign(s.y, mirrored);
    } else {
        // The sign of x is left alone here, as a fit for the rear camera makes it positive.
        s.y = WithSign(s.y, mirrored);
    }
    transform()->set_localScale(s);
}

void WebCamTextureController::OnDestroy() { DropFeed(); }
