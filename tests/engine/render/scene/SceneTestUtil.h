#pragma once
// A fresh runtime with a 64x64 screen, and builders for the usual scene
// parts: an orthographic camera where one world unit is one screen pixel
// (origin at the screen's centre), and solid-colour sprites.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/assets/Sprite.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/GameObject.h"
#include "engine/app/Screen.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/ScreenTarget.h"
#include "engine/render/SpriteRenderer.h"
#include "support/RuntimeTest.h"

namespace engine::scenetest {

class SceneFixture : public RuntimeTest {
protected:
    static constexpr int kSize = 64;

    void SetUp() override {
        RuntimeTest::SetUp();
        screen_.SetResolution(kSize, kSize, false);
        Screen::Install(&screen_);
    }
    void TearDown() override {
        RuntimeTest::TearDown();
        Screen::Install(nullptr);
    }

    // Looks down +z from z = -10; 1 unit = 1 pixel on the 64x64 screen.
    Camera* MakeCamera(const std::string& name = "Camera", Color background = Color::black()) {
        GameObject* go = GameObject::Create(name);
        go->transform()->set_position({0, 0, -10});
        auto* cam = go->AddComponent<Camera>();
        cam->set_orthographic(true);
        cam->set_orthographicSize(kSize / 2.0f);
        cam->set_clearFlags(CameraClearFlags::SolidColor);
        cam->set_backgroundColor(background);
        return cam;
    }

    static Texture2D* SolidTexture(int w, int h, Color c) {
        auto* tex = Asset::Create<Texture2D>(w, h, TextureFormat::RGBA32, false);
        std::vector<Color> px(static_cast<std::size_t>(w * h), c);
        tex->SetPixels(px);
        tex->set_filterMode(FilterMode::Point);
        tex->set_wrapMode(TextureWrapMode::Clamp);
        tex->Apply();
        return tex;
    }

    // A w x h pixel sprite (pixelsPerUnit 1, centred pivot) at `pos`.
    SpriteRenderer* MakeSprite(const std::string& name, int w, int h, Color c, Vector3 pos = {}) {
        GameObject* go = GameObject::Create(name);
        go->transform()->set_position(pos);
        auto* sr = go->AddComponent<SpriteRenderer>();
        Sprite* s = Sprite::Create(SolidTexture(w, h, c), Rect(0, 0, static_cast<float>(w), static_cast<float>(h)),
                                   {0.5f, 0.5f}, 1.0f);
        sr->set_sprite(s);
        return sr;
    }

    static Color32 Pixel(int x, int y) { return render::ScreenTarget().GetPixel(x, y); }

    ScreenState screen_;
};

inline bool SameRGB(Color32 a, Color32 b, int tolerance = 1) {
    auto near = [&](int x, int y) { return std::abs(x - y) <= tolerance; };
    return near(a.r, b.r) && near(a.g, b.g) && near(a.b, b.b);
}

inline std::string Describe(Color32 c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", " +
           std::to_string(c.a) + ")";
}

}  // namespace engine::scenetest
