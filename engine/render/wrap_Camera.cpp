/*
 * Exposes Camera to Lua as a Behaviour. Declared fields come in through Fields(), and the values
 * reached through accessor functions are listed one by one as properties. The conversions between
 * screen, viewport and world are bound straight to the Camera members, so changing one of those
 * signatures also changes what scripts have to pass.
 */
#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"
#include "engine/render/Camera.h"

VELOR_LUA_BINDINGS(Camera) {
    using namespace engine::lua;
    using engine::Camera;
    using engine::CameraClearFlags;
    namespace e = engine;

    // Registers the enum types with Lua, apart from the class that uses them.
    Enum<CameraClearFlags>();
    Enum<e::DepthTextureMode>();

    // An entry with one function has a getter only, as with pixelWidth, cameraToWorldMatrix and
    // main. The static properties belong to the class, not to one camera.
    Class<Camera>("Camera")
        .Base<e::Behaviour>()
        .Fields()
        .Property("aspect", &Camera::aspect, &Camera::set_aspect)
        .Property("pixelRect", &Camera::pixelRect, &Camera::set_pixelRect)
        .Property("pixelWidth", &Camera::pixelWidth)
        .Property("pixelHeight", &Camera::pixelHeight)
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
