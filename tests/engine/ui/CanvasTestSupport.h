#pragma once
// A fresh runtime with a small screen and helpers to build canvases of
// coloured rectangles placed in screen pixels (bottom-left origin).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/app/Screen.h"
#include "engine/core/GameObject.h"
#include "engine/math/Color32.h"
#include "engine/render/ScreenTarget.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasModule.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "support/ScreenTest.h"

namespace engine::canvastest {

class CanvasFixture : public ScreenTest<160, 120> {
protected:
    static Canvas* MakeCanvas(const std::string& name = "Canvas", int sortingOrder = 0) {
        auto* c = GameObject::CreateWithTransform<RectTransform>(name)->AddComponent<Canvas>();
        c->set_sortingOrder(sortingOrder);
        return c;
    }
    // A UI object under `parent` whose rect is `r` in the parent rect's
    // coordinates from its bottom-left corner (screen pixels under an
    // unscaled overlay canvas).
    static RectTransform* MakeRect(Component* parent, const std::string& name, const Rect& r) {
        auto* rt = static_cast<RectTransform*>(GameObject::CreateWithTransform<RectTransform>(name)->transform());
        rt->SetParent(parent->transform(), false);
        rt->set_anchorMin({0, 0});
        rt->set_anchorMax({0, 0});
        rt->set_pivot({0, 0});
        rt->set_sizeDelta(r.size());
        rt->set_anchoredPosition(r.position());
        return rt;
    }
    template <typename G = Image>
    static G* MakeGraphic(Component* parent, const std::string& name, const Rect& r, Color color = Color::white()) {
        auto* g = MakeRect(parent, name, r)->gameObject()->AddComponent<G>();
        g->set_color(color);
        return g;
    }

    // Screen pixel, y up from the bottom row.
    static Color32 Pixel(int x, int y) { return render::ScreenTarget().GetPixel(x, y); }
    static CanvasModule::Stats Stats() { return CanvasModule::Get().stats(); }
};

inline bool Near(Color32 a, Color32 b, int tolerance = 2) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

inline std::string Str(Color32 c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", " +
           std::to_string(c.a) + ")";
}

}  // namespace engine::canvastest
