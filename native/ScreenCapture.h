#pragma once
// Copies the screen area under a UI rectangle into a new texture: the main
// camera is rendered once, with a chosen layer selection, into a temporary
// target of the canvas's size, and the rectangle's pixels are read from it.
//
// Layers (CullMaskNumber): above 0, that one layer; -1, the camera's own
// mask; any other value, the layers listed in _cullMasks (none when the
// list is empty). Numbers outside 0..31 name no layer: they are skipped
// with a warning instead of shifting by 32 or more.
//
// The rectangle is placed by where it is inside its canvas, whatever lies
// between (nested rectangles, pivots); the read is cut to the target, and
// a rectangle wholly outside it (or without a canvas, or without a main
// camera) captures nothing: null, with an error. The caller owns the
// returned texture.
//
// Scripts reach it as ScreenCapture.Component (the name ScreenCapture is
// the engine's screenshot class) or by go:GetComponent("ScreenCapture").
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Rect.h"

namespace engine {
class Camera;
class Canvas;
class RectTransform;
class Texture2D;
}  // namespace engine

class ScreenCapture : public engine::Behaviour {
public:
    template <typename Fields>
    static void DeclareFields(Fields& f) {
        f.Add("canvas", &ScreenCapture::canvas);
        f.Add("CullMaskNumber", &ScreenCapture::CullMaskNumber);
        f.Add("_cullMasks", &ScreenCapture::_cullMasks);
    }

    engine::Handle<engine::Canvas> canvas;
    int CullMaskNumber = 5;
    std::vector<int> _cullMasks;

    void Start() override;

    engine::Texture2D* Capture();
    void AddCullMask(int mask);

    // The culling mask a capture renders with, given the camera's own.
    int SelectedMask(int cameraMask) const;
    // The rectangle's block in canvas units from the canvas's bottom-left
    // corner (before it is cut to the target); empty without a canvas.
    engine::Rect CanvasBlock() const;

private:
    engine::Canvas* FindCanvas();

    engine::Handle<engine::RectTransform> _rectTransform;
    engine::Handle<engine::Camera> _camera;
};
