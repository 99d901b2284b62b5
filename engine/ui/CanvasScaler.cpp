/*
 * Turns the scaler's settings and the current screen or camera size into two values on the Canvas
 * beside it: scale factor and reference pixels per unit. Handle gathers the inputs and writes
 * both, while ComputeScaleFactor does the arithmetic without touching the canvas. Enabling
 * registers with CanvasModule and applies the values at once; disabling unregisters and resets
 * them. No result is stored here, so a changed setting shows at the next Handle.
 */
#include "engine/ui/CanvasScaler.h"

#include <cmath>

#include "engine/app/Screen.h"
#include "engine/core/FieldTable.h"
#include "engine/math/Mathf.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasModule.h"

namespace engine {

VELOR_COMPONENT(CanvasScaler)

void CanvasScaler::set_referenceResolution(Vector2 r) {
    // A zero side would divide by zero: keep it just above.
    constexpr float kMin = 0.00001f;
    // A NaN side fails the comparison too and becomes kMin.
    referenceResolution_ = {r.x > kMin ? r.x : kMin, r.y > kMin ? r.y : kMin};
}

void CanvasScaler::set_matchWidthOrHeight(float v) { matchWidthOrHeight_ = Mathf::Clamp01(v); }

namespace {

float DotsPerInch(CanvasScaler::Unit unit) {
    switch (unit) {
        case CanvasScaler::Unit::Centimeters: return 2.54f;
        case CanvasScaler::Unit::Millimeters: return 25.4f;
        case CanvasScaler::Unit::Inches: return 1.0f;
        case CanvasScaler::Unit::Points: return 72.0f;
        case CanvasScaler::Unit::Picas: return 6.0f;
    }
    return 1.0f;
}

}  // namespace

float CanvasScaler::ComputeScaleFactor(Vector2 screen, float dpi) const {
    switch (uiScaleMode_) {
        case ScaleMode::ConstantPixelSize: return scaleFactor_;
        case ScaleMode::ScaleWithScreenSize: {
            const float rw = screen.x / referenceResolution_.x, rh = screen.y / referenceResolution_.y;
            // Written as negated tests so NaN is caught along with zero and negative ratios, which
            // log2 can't take.
            if (!(rw > 0.0f) || !(rh > 0.0f)) return 1.0f;
            switch (screenMatchMode_) {
                case ScreenMatchMode::MatchWidthOrHeight: {
                    // With reference 800x600, screen 1600x600 and match 0.5, the logs are 1 and 0,
                    // their mix 0.5, and the factor 2^0.5, about 1.41.
                    const float mix = Mathf::Lerp(std::log2(rw), std::log2(rh), matchWidthOrHeight_);
                    return std::exp2(mix);
                }
                case ScreenMatchMode::Expand: return rw < rh ? rw : rh;
                case ScreenMatchMode::Shrink: return rw > rh ? rw : rh;
            }
            return 1.0f;
        }
        case ScaleMode::ConstantPhysicalSize: {
            const float screenDpi = dpi > 0.0f ? dpi : fallbackScreenDPI_;
            // At 96 dpi in Points this is 96 / 72, about 1.33 pixels per unit.
            return screenDpi / DotsPerInch(physicalUnit_);
        }
    }
    return 1.0f;
}

void CanvasScaler::Handle() {
    Canvas* canvas = GetComponent<Canvas>();
    // A nested canvas is left untouched.
    if (!canvas || !canvas->isRootCanvas()) return;
    if (canvas->renderMode() == RenderMode::WorldSpace) {
        canvas->set_scaleFactor(dynamicPixelsPerUnit_);
        canvas->set_referencePixelsPerUnit(referencePixelsPerUnit_);
        return;
    }
    Vector2 screen(static_cast<float>(Screen::width()), static_cast<float>(Screen::height()));
    // Without a world camera, a ScreenSpaceCamera canvas is sized by the screen.
    if (const Camera* cam = canvas->renderMode() == RenderMode::ScreenSpaceCamera ? canvas->worldCamera() : nullptr)
        screen = {static_cast<float>(cam->pixelWidth()), static_cast<float>(cam->pixelHeight())};
    canvas->set_scaleFactor(ComputeScaleFactor(screen, Screen::dpi()));
    // For example, 100 in Points with 96 dpi sprites becomes 100 * 72 / 96 = 75.
    float ppu = referencePixelsPerUnit_;
    // Physical sizes: sprites are authored at defaultSpriteDPI.
    if (uiScaleMode_ == ScaleMode::ConstantPhysicalSize) ppu = ppu * DotsPerInch(physicalUnit_) / defaultSpriteDPI_;
    canvas->set_referencePixelsPerUnit(ppu);
}

void CanvasScaler::OnEnable() {
    CanvasModule::Get().AddScaler(this);
    Handle();
}

void CanvasScaler::OnDisable() {
    // Find, unlike Get, copes with there being no current runtime.
    if (CanvasModule* m = CanvasModule::Find()) m->RemoveScaler(this);
    if (Canvas* canvas = GetComponent<Canvas>()) {
        // Fixed values, not those the canvas had before enabling, which aren't saved.
        canvas->set_scaleFactor(1.0f);
        canvas->set_referencePixelsPerUnit(100.0f);
    }
}

}  // namespace engine
