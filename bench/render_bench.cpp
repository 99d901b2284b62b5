// A whole 1280x720 frame through the render loop: 200 alpha-blended sprites
// of 64..128 px under an orthographic camera, plus 50 more quads standing in
// for a canvas of 50 images drawn over it; on the rasteriser's default
// thread count and on one core.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/assets/Sprite.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/GameObject.h"
#include "engine/app/Screen.h"
#include "engine/core/Transform.h"
#include "engine/host/TestRuntime.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/RenderLoop.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/raster/Rasterizer.h"

using namespace engine;

namespace {

constexpr int kWidth = 1280, kHeight = 720;

Texture2D* PatternTexture(int size) {
    auto* tex = Asset::Create<Texture2D>(size, size, TextureFormat::RGBA32, false);
    std::vector<Color32> px(static_cast<std::size_t>(size * size));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            px[static_cast<std::size_t>(y * size + x)] =
                Color32(static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 4), 128,
                        static_cast<std::uint8_t>(128 + ((x ^ y) & 127)));
    tex->SetPixels32(px);
    tex->Apply();
    return tex;
}

// range(0): sprite size scale in percent (100: 64..128 px; 5: 3..6 px, which
// leaves the per-object cost of the scene layer); range(1): sprite count;
// range(2): rasteriser threads (0: the default, one per CPU the process may
// use, up to 16).
void BM_SpriteFrame(benchmark::State& state) {
    const float scale = static_cast<float>(state.range(0)) / 100.0f;
    const int count = static_cast<int>(state.range(1));
    raster::SetThreadCount(static_cast<int>(state.range(2)));
    ScreenState screen;
    screen.SetResolution(kWidth, kHeight, false);
    Screen::Install(&screen);
    {
        TestRuntime rt;
        GameObject* camGo = GameObject::Create("Camera");
        camGo->transform()->set_position({0, 0, -10});
        auto* cam = camGo->AddComponent<Camera>();
        cam->set_orthographic(true);
        cam->set_orthographicSize(kHeight / 2.0f);  // one unit per pixel
        cam->set_clearFlags(CameraClearFlags::SolidColor);

        Texture2D* tex = PatternTexture(64);
        Sprite* sprite = Sprite::Create(tex, Rect(0, 0, 64, 64), {0.5f, 0.5f}, 1.0f);
        std::uint32_t seed = 12345;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
        };
        auto add = [&](int i, float size, float z, int order) {
            std::string name = "S";
            name += std::to_string(i);
            GameObject* go = GameObject::Create(name);
            go->transform()->set_position({(next() - 0.5f) * (kWidth - size), (next() - 0.5f) * (kHeight - size), z});
            go->transform()->set_localScale({size / 64.0f, size / 64.0f, 1});
            auto* sr = go->AddComponent<SpriteRenderer>();
            sr->set_sprite(sprite);
            sr->set_sortingOrder(order);
            sr->set_color(Color(1, 1, 1, 0.8f));
        };
        const int scene = count * 4 / 5;
        for (int i = 0; i < scene; ++i) add(i, (64.0f + 64.0f * next()) * scale, next() * 5.0f, 0);
        // The canvas stand-in: image quads sorted above the scene.
        for (int i = scene; i < count; ++i) add(i, (64.0f + 64.0f * next()) * scale, 0.0f, 100);
        RenderLoop::RenderFrame();  // first frame makes the targets
        for (auto _ : state) RenderLoop::RenderFrame();
    }
    Screen::Install(nullptr);
    state.counters["threads"] = raster::ThreadCount();
    raster::SetThreadCount(0);
}
BENCHMARK(BM_SpriteFrame)
    ->ArgNames({"sizePercent", "sprites", "threads"})
    ->Args({100, 250, 0})  // the target frame: 200 sprites + 50 canvas quads
    ->Args({100, 250, 1})  // the same on one core
    ->Args({25, 250, 0})   // small sprites, 16..32 px
    ->Args({25, 250, 1})
    ->Args({5, 250, 0})    // the same objects, almost no pixels
    ->Args({100, 0, 0})    // clearing the screen alone
    ->Unit(benchmark::kMillisecond);

// A painting brush: a 64x64 texture (bilinear, clamped) stamped 100 times
// at sub-pixel positions into a 1024x1024 render texture, one
// Graphics::DrawTexture (default alpha-blended material, 70% tint) each.
// range(0): rasteriser threads (0: the default).
void BM_BrushStampDrawTexture(benchmark::State& state) {
    raster::SetThreadCount(static_cast<int>(state.range(0)));
    {
        TestRuntime rt;
        constexpr int kCanvas = 1024, kBrush = 64, kStamps = 100;
        auto* canvas = Asset::Create<RenderTexture>(kCanvas, kCanvas);
        Texture2D* brush = PatternTexture(kBrush);
        brush->set_wrapMode(TextureWrapMode::Clamp);
        auto* material = Asset::Create<Material>(Shader::Find("Hidden/DrawTexture"), "Brush");
        material->SetColor("_Color", Color(0.2f, 0.4f, 0.9f, 0.7f));
        std::vector<Rect> stamps;
        std::uint32_t seed = 777;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
        };
        for (int i = 0; i < kStamps; ++i)
            stamps.emplace_back(next() * (kCanvas - kBrush), next() * (kCanvas - kBrush), kBrush, kBrush);
        const render::ActiveTargetScope active(canvas);
        for (auto _ : state) {
            for (const Rect& r : stamps) Graphics::DrawTexture(r, brush, material);
            benchmark::DoNotOptimize(canvas->target().colors().data());
        }
        const double pixels = static_cast<double>(kBrush) * kBrush * kStamps;
        state.counters["Mpixel/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    }
    state.counters["threads"] = raster::ThreadCount();
    raster::SetThreadCount(0);
}
BENCHMARK(BM_BrushStampDrawTexture)->ArgName("threads")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
