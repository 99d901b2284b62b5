#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"
#include "engine/render/Camera.h"

namespace engine {
namespace {
RenderTexture* TargetOf(const Camera& c) { return c.targetTexture(); }
void SetTargetOf(Camera& c, RenderTexture* t) { c.set_targetTexture(t); }
int ClearFlagsOf(const Camera& c) { return static_cast<int>(c.clearFlags()); }
void SetClearFlagsOf(Camera& c, int f) {
    if (f < 1 || f > 4) throw std::invalid_argument("Camera.clearFlags: " + std::to_string(f) + " is not a CameraClearFlags");
    c.set_clearFlags(static_cast<CameraClearFlags>(f));
}
}  // namespace
}  // namespace engine

VELOR_LUA_BINDINGS(Camera) {
    using namespace engine::lua;
    using engine::Camera;
    using engine::CameraClearFlags;
    namespace e = engine;

    Enum<CameraClearFlags>();
    Enum<e::DepthTextureMode>();

    Class<Camera>("Camera")
        .Base<e::Behaviour>()
        .Property("orthographic", &Camera::orthographic, &Camera::set_orthographic)
        .Property("orthographicSize", &Camera::orthographicSize, &Camera::set_orthographicSize)
        .Property("fieldOfView", &Camera::fieldOfView, &Camera::set_fieldOfView)
        .Property("aspect", &Camera::aspect, &Camera::set_aspect)
        .Property("nearClipPlane", &Camera::nearClipPlane, &Camera::set_nearClipPlane)
        .Property("farClipPlane", &Camera::farClipPlane, &Camera::set_farClipPlane)
        .Property("rect", &Camera::rect, &Camera::set_rect)
        .Property("pixelRect", &Camera::pixelRect, &Camera::set_pixelRect)
        .Property("pixelWidth", &Camera::pixelWidth)
        .Property("pixelHeight", &Camera::pixelHeight)
        .Property("depth", &Camera::depth, &Camera::set_depth)
        .Property("clearFlags", &e::ClearFlagsOf, &e::SetClearFlagsOf)
        .Property("backgroundColor", &Camera::backgroundColor, &Camera::set_backgroundColor)
        .Property("cullingMask", &Camera::cullingMask, &Camera::set_cullingMask)
        .Property("targetTexture", &e::TargetOf, &e::SetTargetOf)
        .Property("depthTextureMode", &Camera::depthTextureMode, &Camera::set_depthTextureMode)
        .Property("worldToCameraMatrix", &Camera::worldToCameraMatrix, &Camera::set_worldToCameraMatrix)
        .Property("projectionMatrix", &Camera::projectionMatrix, &Camera::set_projectionMatrix)
        .Property("cameraToWorldMatrix", &Camera::cameraToWorldMatrix)
        .Method("ResetAspect", &Camera::ResetAspect)
        .Method("ResetProjectionMatrix", &Camera::ResetProjectionMatrix)
        .Method("ResetWorldToCameraMatrix", &Camera::ResetWorldToCameraMatrix)
        .Method("WorldToScreenPoint", &Camera::WorldToScreenPoint)
        .Method("WorldToViewportPoint", &Camera::WorldToViewportPoint)
        .Method("ScreenToWorldPoint", &Camera::ScreenToWorldPoint)
        .Method("ViewportToWorldPoint", &Camera::ViewportToWorldPoint)
        .Method("ScreenToViewportPoint", &Camera::ScreenToViewportPoint)
        .Method("ViewportToScreenPoint", &Camera::ViewportToScreenPoint)
        .Method("ScreenPointToRay", &Camera::ScreenPointToRay)
        .Method("ViewportPointToRay", &Camera::ViewportPointToRay)
        .Method("Render", &Camera::Render)
        .StaticProperty("main", &Camera::main)
        .StaticProperty("allCameras", &Camera::allCameras)
        .StaticProperty("allCamerasCount", &Camera::allCamerasCount)
        .StaticProperty("current", &Camera::current);
}
