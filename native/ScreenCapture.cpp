/*
 * Capture computes the rectangle's block with CanvasBlock, cuts it to a target sized in canvas
 * units, renders the main camera into that target with SelectedMask, and reads the block into a
 * new texture. The checks that can fail come before the camera is touched, so an early return
 * leaves it unchanged. After the render the camera's own mask and target must be put back, because
 * the same camera goes on being used.
 */
#include "native/ScreenCapture.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/app/Screen.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/FieldTable.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/log/Debug.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "toolkit/Extensions.h"

VELOR_COMPONENT(ScreenCapture)

using engine::Rect;
using engine::Vector2;
using engine::Vector3;

namespace {

// One layer's bit; 0 (with a warning) for a number that names no layer.
int LayerBit(int layer) {
    if (layer < 0 || layer > 31) {
        engine::Debug::LogWarning("ScreenCapture: " + std::to_string(layer) + " is not a layer (0..31); skipped");
        return 0;
    }
    // The shift is unsigned because layer 31 lands on the sign bit of an int. Layer 5 gives 32.
    return static_cast<int>(1u << static_cast<unsigned>(layer));
}

}  // namespace

void ScreenCapture::Start() {
    _rectTransform = gameObject()->GetComponent<engine::RectTransform>();
    if (!canvas.get()) canvas = GetComponentInParent<engine::Canvas>(true);
}

// Takes a layer number, not a bit mask. Duplicates do no harm, as the bits are OR-ed together, and
// the list counts only while CullMaskNumber is 0 or below -1.
void ScreenCapture::AddCullMask(int mask) { _cullMasks.push_back(mask); }

// Layer 0 can be chosen only through the list, since a CullMaskNumber of 0 falls through to it. A
// list of 0 and 5 gives 1 | 32 = 33.
int ScreenCapture::SelectedMask(int cameraMask) const {
    if (CullMaskNumber > 0) return LayerBit(CullMaskNumber);
    if (CullMaskNumber == -1) return cameraMask;
    int mask = 0;
    for (int layer : _cullMasks) mask |= LayerBit(layer);
    return mask;
}

// Looks again when Start found no canvas or has not run yet, and keeps the result for later
// captures.
engine::Canvas* ScreenCapture::FindCanvas() {
    if (!canvas.get()) canvas = GetComponentInParent<engine::Canvas>(true);
    return canvas.get();
}

Rect ScreenCapture::CanvasBlock() const {
    engine::Canvas* c = canvas.get();
    if (!c) c = GetComponentInParent<engine::Canvas>(true);
    auto* rect = gameObject()->GetComponent<engine::RectTransform>();
    auto* canvasRect = c ? c->gameObject()->GetComponent<engine::RectTransform>() : nullptr;
    if (!rect || !canvasRect) return {};
    // The bottom-left corner as the canvas sees it: right for a rectangle
    // at any depth below the canvas and for any pivot.
    Vector3 corners[4];
    rect->GetWorldCorners(corners);
    const Vector2 local = Extensions::ToVector2(canvasRect->InverseTransformPoint(corners[0]));
    const Rect canvasArea = canvasRect->rect();
    const Vector2 size = rect->rect().size();
    // Subtracting the canvas area's origin moves the zero point from the canvas pivot to its
    // bottom-left corner. With an area starting at (-400, -300), a corner at (-100, -50) becomes
    // (300, 250).
    return {local.x - canvasArea.x, local.y - canvasArea.y, size.x, size.y};
}

engine::Texture2D* ScreenCapture::Capture() {
    engine::Debug::Log("开始截屏");
    engine::Camera* camera = engine::Camera::main();
    _camera = camera;
    if (!camera) {
        engine::Debug::LogError("ScreenCapture: no main camera to capture with");
        return nullptr;
    }
    engine::Canvas* c = FindCanvas();
    if (!c || !gameObject()->GetComponent<engine::RectTransform>()) {
        engine::Debug::LogError("ScreenCapture: \"" + gameObject()->name() + "\" is not a rectangle inside a canvas");
        return nullptr;
    }
    // Dividing the screen by the scale factor makes one canvas unit one target pixel: 1920 pixels
    // at factor 1.5 give a target 1280 wide. A factor of 0 or less counts as 1.
    const float s = c->scaleFactor() > 0 ? c->scaleFactor() : 1.0f;
    const int targetW = std::max(1, static_cast<int>(static_cast<float>(engine::Screen::width()) / s));
    const int targetH = std::max(1, static_cast<int>(static_cast<float>(engine::Screen::height()) / s));

    // The block, truncated as the read is, then cut to the target.
    const Rect block = CanvasBlock();
    const int x0 = static_cast<int>(std::floor(block.x));
    const int y0 = static_cast<int>(std::floor(block.y));
    const int x1 = std::min(targetW, x0 + static_cast<int>(block.width));
    const int y1 = std::min(targetH, y0 + static_cast<int>(block.height));
    // The far edges were taken from the uncut origin, so cutting the near side shrinks the block
    // instead of shifting it: x -10.5 and width 100 give x0 = -11, x1 = 89 and a read of 89 pixels
    // from 0.
    const int x = std::max(0, x0), y = std::max(0, y0);
    if (x1 <= x || y1 <= y) {
        engine::Debug::LogError("ScreenCapture: the rectangle of \"" + gameObject()->name() +
                                "\" lies outside the screen; nothing captured");
        return nullptr;
    }

    const int cameraMask = camera->cullingMask();
    // Mask and target are saved before either is replaced, for the restore at the end.
    engine::Ref<engine::RenderTexture> previousTarget = camera->targetTexture();
    engine::RenderTexture* temp = engine::RenderTexture::GetTemporary(targetW, targetH, 0, engine::RenderTextureFormat::ARGB32);
    camera->set_cullingMask(SelectedMask(cameraMask));
    camera->set_targetTexture(temp);
    camera->Render();

    auto* texture = engine::Asset::Create<engine::Texture2D>(x1 - x, y1 - y, engine::TextureFormat::RGBA32, false);
    {
        // The read takes its pixels from the active target, so temp is active just for this block
        // and no longer when it is released.
        engine::render::ActiveTargetScope scope(temp);
        texture->ReadPixels(Rect(static_cast<float>(x), static_cast<float>(y), static_cast<float>(x1 - x),
                                 static_cast<float>(y1 - y)),
                            0, 0, false);
        texture->Apply();
    }
    // The camera lets go of temp before temp is released.
    camera->set_targetTexture(previousTarget);
    camera->set_cullingMask(cameraMask);
    engine::RenderTexture::ReleaseTemporary(temp);
    return texture;
}
