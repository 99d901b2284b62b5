/*
 * Renders the view of the camera on the same object into a texture owned by this component, using
 * a culling mask of its own. Awake and the size setters make the texture, and Snap borrows the
 * camera for one render.
 */
#include "native/CameraSnapshot.h"

#include <algorithm>
#include <string>

#include "engine/app/Screen.h"
#include "engine/core/FieldTable.h"
#include "engine/core/GameObject.h"
#include "engine/log/Debug.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"

VELOR_COMPONENT(CameraSnapshot)

void CameraSnapshot::Awake() {
    m_Camera = gameObject()->GetComponent<engine::Camera>();
    if (!m_Camera.get()) engine::Debug::LogWarning("This GameObject doesn't have Camera component!");
    if (renderTextureSizeFollowScreen) MakeTexture(engine::Screen::width(), engine::Screen::height());
    else MakeTexture(renderTextureWidth, renderTextureHeight);
}

void CameraSnapshot::MakeTexture(int width, int height) {
    // The old texture goes first, so a refused size leaves none and Snap returns false.
    if (renderTexture) engine::Object::Destroy(renderTexture.get());
    renderTexture = nullptr;
    if (width < 1 || height < 1 || width > engine::raster::Target::kMaxSize || height > engine::raster::Target::kMaxSize) {
        engine::Debug::LogError("CameraSnapshot: no render texture of " + std::to_string(width) + " x " +
                                std::to_string(height));
        return;
    }
    renderTexture = engine::Asset::Create<engine::RenderTexture>(width, height, 24);
}

void CameraSnapshot::SetRenderTextureSize(int width, int height) {
    renderTextureSizeFollowScreen = false;
    renderTextureWidth = width;
    renderTextureHeight = height;
    MakeTexture(width, height);
}

void CameraSnapshot::SetRenderTextureSizeFollowScreen() {
    renderTextureSizeFollowScreen = true;
    MakeTexture(engine::Screen::width(), engine::Screen::height());
}

bool CameraSnapshot::Snap() {
    engine::Camera* cam = m_Camera.get();
    if (!cam) return false;
    // The screen may have been resized since the last snap, so the texture is remade when either
    // side differs.
    if (renderTextureSizeFollowScreen &&
        (!renderTexture || renderTexture->width() != engine::Screen::width() ||
         renderTexture->height() != engine::Screen::height()))
        MakeTexture(engine::Screen::width(), engine::Screen::height());
    if (!renderTexture) return false;
    // Mask and target are saved and put back after Render, so the camera's regular drawing does
    // not end up in the snapshot texture.
    const int mask = cam->cullingMask();
    engine::Ref<engine::RenderTexture> target = cam->targetTexture();
    cam->set_cullingMask(cullingMask);
    cam->set_targetTexture(renderTexture);
    cam->Render();
    cam->set_cullingMask(mask);
    cam->set_targetTexture(target);
    return true;
}

void CameraSnapshot::OnDestroy() {
    if (renderTexture) engine::Object::Destroy(renderTexture.get());
    renderTexture = nullptr;
}
