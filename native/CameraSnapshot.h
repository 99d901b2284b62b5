#pragma once
// Renders the camera on its object into a render texture of its own, once
// per Snap, with a layer selection of its own. The component owns the
// texture: it is destroyed with the component and replaced on every size
// change. While the size follows the screen, a Snap after a screen resize
// first remakes the texture at the new size. Without a camera on the object
// the component warns once at creation, and Snap renders nothing.
#include "engine/core/Asset.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class Camera;
class RenderTexture;
}  // namespace engine

class CameraSnapshot : public engine::Behaviour {
public:
    template <typename Fields>
    static void DeclareFields(Fields& f) {
        f.Add("cullingMask", &CameraSnapshot::cullingMask);
        f.Add("renderTextureSizeFollowScreen", &CameraSnapshot::renderTextureSizeFollowScreen);
        f.Add("renderTextureWidth", &CameraSnapshot::renderTextureWidth);
        f.Add("renderTextureHeight", &CameraSnapshot::renderTextureHeight);
    }

    int cullingMask = -1;  // a layer mask: every layer unless set
    bool renderTextureSizeFollowScreen = true;
    int renderTextureWidth = 256;
    int renderTextureHeight = 256;
    engine::Ref<engine::RenderTexture> renderTexture;

    void Awake() override;
    void OnDestroy() override;

    // Renders once into renderTexture; false when it cannot (no camera).
    bool Snap();
    // A new texture of that size with a 24-bit depth buffer; stops following
    // the screen. Sizes below 1 are refused with an error.
    void SetRenderTextureSize(int width, int height);
    void SetRenderTextureSizeFollowScreen();

    engine::Camera* camera() const { return m_Camera.get(); }

private:
    void MakeTexture(int width, int height);

    engine::Handle<engine::Camera> m_Camera;
};
