#pragma once
// Sets the scale factor of the canvas on its object once a frame, before
// layout and drawing (and when enabled): a fixed factor, a factor that fits a
// reference resolution into the screen, or one that keeps physical sizes.
//
// ScaleWithScreenSize with MatchWidthOrHeight mixes the width and height
// ratios logarithmically: factor = 2^lerp(log2(w/rw), log2(h/rh), match),
// so 0 matches width, 1 height, and 0.5 gives a screen twice as wide and
// half as high the reference factor. Expand takes the smaller ratio (the
// whole reference fits), Shrink the larger (the reference covers the screen).
// A world-space canvas takes dynamicPixelsPerUnit as its factor.
#include "engine/core/Component.h"
#include "engine/core/EnumNames.h"
#include "engine/math/Vector2.h"

namespace engine {

class Canvas;

class CanvasScaler : public Behaviour {
public:
    enum class ScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1, ConstantPhysicalSize = 2 };
    enum class ScreenMatchMode { MatchWidthOrHeight = 0, Expand = 1, Shrink = 2 };
    enum class Unit { Centimeters = 0, Millimeters = 1, Inches = 2, Points = 3, Picas = 4 };
    friend VELOR_ENUM_NAMES(ScaleMode, "CanvasScaler.ScaleMode", {"ConstantPixelSize", ScaleMode::ConstantPixelSize},
                            {"ScaleWithScreenSize", ScaleMode::ScaleWithScreenSize},
                            {"ConstantPhysicalSize", ScaleMode::ConstantPhysicalSize})
    friend VELOR_ENUM_NAMES(ScreenMatchMode, "CanvasScaler.ScreenMatchMode",
                            {"MatchWidthOrHeight", ScreenMatchMode::MatchWidthOrHeight},
                            {"Expand", ScreenMatchMode::Expand}, {"Shrink", ScreenMatchMode::Shrink})
    friend VELOR_ENUM_NAMES(Unit, "CanvasScaler.Unit", {"Centimeters", Unit::Centimeters},
                            {"Millimeters", Unit::Millimeters}, {"Inches", Unit::Inches}, {"Points", Unit::Points},
                            {"Picas", Unit::Picas})

    ScaleMode uiScaleMode() const { return uiScaleMode_; }
    void set_uiScaleMode(ScaleMode m) { uiScaleMode_ = m; }
    // ConstantPixelSize
    float scaleFactor() const { return scaleFactor_; }
    void set_scaleFactor(float f) { scaleFactor_ = f > 0.01f ? f : 0.01f; }
    float referencePixelsPerUnit() const { return referencePixelsPerUnit_; }
    void set_referencePixelsPerUnit(float v) { referencePixelsPerUnit_ = v; }
    // ScaleWithScreenSize
    Vector2 referenceResolution() const { return referenceResolution_; }
    void set_referenceResolution(Vector2 r);
    ScreenMatchMode screenMatchMode() const { return screenMatchMode_; }
    void set_screenMatchMode(ScreenMatchMode m) { screenMatchMode_ = m; }
    // 0 = width, 1 = height; clamped to 0..1.
    float matchWidthOrHeight() const { return matchWidthOrHeight_; }
    void set_matchWidthOrHeight(float v);
    // ConstantPhysicalSize: the screen's dpi (fallbackScreenDPI when it
    // answers 0) over the unit's dots per inch.
    Unit physicalUnit() const { return physicalUnit_; }
    void set_physicalUnit(Unit u) { physicalUnit_ = u; }
    float fallbackScreenDPI() const { return fallbackScreenDPI_; }
    void set_fallbackScreenDPI(float v) { fallbackScreenDPI_ = v; }
    float defaultSpriteDPI() const { return defaultSpriteDPI_; }
    void set_defaultSpriteDPI(float v) { defaultSpriteDPI_ = v > 1.0f ? v : 1.0f; }
    // WorldSpace
    float dynamicPixelsPerUnit() const { return dynamicPixelsPerUnit_; }
    void set_dynamicPixelsPerUnit(float v) { dynamicPixelsPerUnit_ = v; }

    // The factor for a screen of that size (and dpi, for physical sizes);
    // what Handle gives the canvas.
    float ComputeScaleFactor(Vector2 screenSize, float dpi) const;
    // Sets the canvas's scale factor and reference pixels per unit now.
    void Handle();

    void OnEnable() override;
    void OnDisable() override;

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        f.Add("uiScaleMode", &CanvasScaler::uiScaleMode_, &CanvasScaler::set_uiScaleMode);
        f.Add("scaleFactor", &CanvasScaler::scaleFactor_, &CanvasScaler::set_scaleFactor);
        f.Add("referencePixelsPerUnit", &CanvasScaler::referencePixelsPerUnit_,
              &CanvasScaler::set_referencePixelsPerUnit);
        f.Add("referenceResolution", &CanvasScaler::referenceResolution_, &CanvasScaler::set_referenceResolution);
        f.Add("screenMatchMode", &CanvasScaler::screenMatchMode_, &CanvasScaler::set_screenMatchMode);
        f.Add("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight_, &CanvasScaler::set_matchWidthOrHeight);
        f.Add("physicalUnit", &CanvasScaler::physicalUnit_, &CanvasScaler::set_physicalUnit);
        f.Add("fallbackScreenDPI", &CanvasScaler::fallbackScreenDPI_, &CanvasScaler::set_fallbackScreenDPI);
        f.Add("defaultSpriteDPI", &CanvasScaler::defaultSpriteDPI_, &CanvasScaler::set_defaultSpriteDPI);
        f.Add("dynamicPixelsPerUnit", &CanvasScaler::dynamicPixelsPerUnit_, &CanvasScaler::set_dynamicPixelsPerUnit);
    }

private:
    ScaleMode uiScaleMode_ = ScaleMode::ConstantPixelSize;
    float scaleFactor_ = 1.0f;
    float referencePixelsPerUnit_ = 100.0f;
    Vector2 referenceResolution_{800.0f, 600.0f};
    ScreenMatchMode screenMatchMode_ = ScreenMatchMode::MatchWidthOrHeight;
    float matchWidthOrHeight_ = 0.0f;
    Unit physicalUnit_ = Unit::Points;
    float fallbackScreenDPI_ = 96.0f;
    float defaultSpriteDPI_ = 96.0f;
    float dynamicPixelsPerUnit_ = 1.0f;
};

}  // namespace engine
