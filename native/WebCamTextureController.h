#pragma once
// Shows the device camera on the raw image of its object: asks for the
// user's permission, picks the rear or the front camera, and keeps the
// picture upright, correctly mirrored and scaled so that its height fills
// 768 units.
//
// With no camera device it logs once and tries again every second (not
// every frame), and it asks for permission only while it has none. A feed
// whose size reads 0 is not fitted (no division by zero). Starting the
// camera again stops the routine and the feed that ran before; the feed is
// destroyed with the component.
#include <string>

#include "engine/core/Asset.h"
#include "engine/core/Component.h"
#include "engine/core/Coroutine.h"
#include "engine/core/EnumNames.h"
#include "engine/core/Object.h"
#include "engine/math/Vector3.h"

namespace engine {
class WebCamTexture;
class RawImage;
}  // namespace engine

class WebCamTextureController : public engine::Behaviour {
public:
    enum class E_CamDeviceType { eRear = 0, eFrontFacing = 1, eTypeCount = 2 };

    // Seconds between two attempts while there is no camera device.
    static constexpr float kRetrySeconds = 1.0f;
    // The height, in units, the picture is scaled to.
    static constexpr float kFitHeight = 768.0f;

    engine::Ref<engine::WebCamTexture> webcamTexture;
    E_CamDeviceType mCamDeviceType = E_CamDeviceType::eRear;
    engine::Vector3 mOriginalScale{0, 0, 0};

    void Start() override;
    void Update() override;
    void OnDestroy() override;

    void ShowWebCamera(E_CamDeviceType camType);
    void ShowWebCameraRearFacing();
    void SwitchWebCamera();
    void HideWebCamera();

    // The scale the fit gives a w x h picture on a sw x sh screen; false
    // when the picture has no size.
    static bool FitScale(float w, float h, float sw, float sh, bool front, bool mirrored, engine::Vector3& scale);

private:
    engine::Routine CameraRoutine();
    void Restart();
    void DropFeed();
    void Fit();

    engine::Coroutine* routine_ = nullptr;
    bool noDeviceLogged_ = false;
};

VELOR_ENUM_NAMES(WebCamTextureController::E_CamDeviceType, "WebCamTextureController.E_CamDeviceType",
                 {"eRear", WebCamTextureController::E_CamDeviceType::eRear},
                 {"eFrontFacing", WebCamTextureController::E_CamDeviceType::eFrontFacing},
                 {"eTypeCount", WebCamTextureController::E_CamDeviceType::eTypeCount})
