// A 1280x720 overlay canvas of 500 images (32..64 px, one sprite, nested
// four levels deep: 5 panels x 5 rows x 4 groups x 5 images) through the
// whole render loop: (a) every image's mesh dirtied each frame, (b) nothing
// changed. Anchors: the same 500 quads in one render::Draw call, and 500
// SpriteRenderers of the same sizes under an orthographic camera.
//
// Raycasts: the same canvas with every 50th image a Text, hit by the event
// system's RaycastAll at a round of points, with or without every graphic
// rebuilt first (the canvas update, no drawing). Anchor: a plain loop
// testing the same 500 rects against the same points.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/app/Screen.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/host/TestRuntime.h"
#include "engine/render/Camera.h"
#include "engine/render/Draw.h"
#include "engine/render/RenderLoop.h"
#include "engine/render/ScreenTarget.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/events/EventSystem.h"

using namespace engine;

namespace {

constexpr int kWidth = 1280, kHeight = 720, kImages = 500;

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

// The same rectangles for every benchmark: screen pixels, bottom-left.
std::vector<Rect> Placements() {
    std::vector<Rect> out;
    std::uint32_t seed = 4242;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    for (int i = 0; i < kImages; ++i) {
        const float size = 32.0f + 32.0f * next();
        out.emplace_back(next() * (kWidth - size), next() * (kHeight - size), size, size);
    }
    return out;
}

class Setup {
public:
    Setup() {
        screen_.SetResolution(kWidth, kHeight, false);
        Screen::Install(&screen_);
        rt_ = std::make_unique<TestRuntime>();
        sprite_ = Sprite::Create(PatternTexture(64), Rect(0, 0, 64, 64), {0.5f, 0.5f}, 1.0f);
    }
    ~Setup() {
        rt_.reset();
        Screen::Install(nullptr);
    }
    Sprite* sprite() const { return sprite_; }

private:
    ScreenState screen_;
    std::unique_ptr<TestRuntime> rt_;
    Sprite* sprite_ = nullptr;
};

RectTransform* UIObject(const std::string& name, Transform* parent) {
    auto* rt = static_cast<RectTransform*>(GameObject::CreateWithTransform<RectTransform>(name)->transform());
    rt->SetParent(parent, false);
    // Containers cover the whole screen from its bottom-left corner.
    rt->set_anchorMin({0, 0});
    rt->set_anchorMax({1, 1});
    rt->set_pivot({0, 0});
    rt->set_sizeDelta({0, 0});
    return rt;
}

// Builds the canvas; answers its images in hierarchy order. With
// textEvery n > 0, every n-th graphic is a Text instead (not answered).
std::vector<Image*> BuildCanvas(Sprite* sprite, int textEvery = 0) {
    auto* canvas = GameObject::CreateWithTransform<RectTransform>("Canvas")->AddComponent<Canvas>();
    const std::vector<Rect> rects = Placements();
    std::vector<Image*> images;
    std::size_t next = 0;
    for (int p = 0; p < 5; ++p) {
        RectTransform* panel = UIObject("Panel", canvas->transform());
        for (int r = 0; r < 5; ++r) {
            RectTransform* row = UIObject("Row", panel);
            for (int g = 0; g < 4; ++g) {
                RectTransform* group = UIObject("Group", row);
                for (int i = 0; i < 5; ++i) {
                    const Rect& rect = rects[next++];
                    RectTransform* t = UIObject("Image", group);
                    t->set_anchorMax({0, 0});
                    t->set_sizeDelta(rect.size());
                    t->set_anchoredPosition(rect.position());
                    if (textEvery > 0 && next % static_cast<std::size_t>(textEvery) == 0) {
                        auto* text = t->gameObject()->AddComponent<Text>();
                        text->set_text("Score 1200");
                        text->set_fontSize(14);
                        continue;
                    }
                    auto* image = t->gameObject()->AddComponent<Image>();
                    image->set_sprite(sprite);
                    image->set_color(Color(1, 1, 1, 0.8f));
                    images.push_back(image);
                }
            }
        }
    }
    return images;
}

// A colour that differs from the last frame's: every image's mesh is
// rebuilt at the next canvas update.
void DirtyAll(const std::vector<Image*>& images, int& frame) {
    const Color c(1, 1, 1, (frame++ & 1) ? 0.8f : 0.81f);
    for (Image* image : images) image->set_color(c);
}

// range(0): 1 = every mesh dirtied each frame, 0 = nothing changes.
void BM_CanvasFrame(benchmark::State& state) {
    const bool dirty = state.range(0) != 0;
    Setup setup;
    std::vector<Image*> images = BuildCanvas(setup.sprite());
    RenderLoop::RenderFrame();
    int frame = 0;
    for (auto _ : state) {
        if (dirty) DirtyAll(images, frame);
        RenderLoop::RenderFrame();
    }
}
BENCHMARK(BM_CanvasFrame)->ArgName("dirty")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The anchor: the same quads, already in screen space, in one draw.
void BM_RawDraw500Quads(benchmark::State& state) {
    Setup setup;
    std::vector<render::MeshVertex> vertices;
    std::vector<std::uint32_t> indices;
    for (const Rect& r : Placements()) {
        const auto base = static_cast<std::uint32_t>(vertices.size());
        const Vector2 corners[4] = {{r.xMin(), r.yMin()}, {r.xMin(), r.yMax()}, {r.xMax(), r.yMax()}, {r.xMax(), r.yMin()}};
        const Vector2 uvs[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        for (int i = 0; i < 4; ++i) {
            render::MeshVertex v;
            v.position = {corners[i].x, corners[i].y, 0};
            v.uv = uvs[i];
            v.color = Color(1, 1, 1, 0.8f);
            vertices.push_back(v);
        }
        indices.insert(indices.end(), {base, base + 1, base + 2, base + 2, base + 3, base});
    }
    auto* material = Asset::Create<Material>(Ref<Shader>(Shader::Find("UI/Default")), "Raw");
    material->SetTexture("_MainTex", Ref<Texture2D>(setup.sprite()->texture()));
    render::ViewState view;
    view.target = &render::ScreenTarget();
    view.projection = Matrix4x4::Ortho(0, kWidth, 0, kHeight, -100000, 100000);
    for (auto _ : state) {
        render::ScreenTarget().Clear(raster::ClearFlags::All, Color::black());
        render::Draw(vertices, indices, Matrix4x4::identity(), *material, view);
        benchmark::DoNotOptimize(render::ScreenTarget().colors().data());
    }
}
BENCHMARK(BM_RawDraw500Quads)->Unit(benchmark::kMillisecond);

// The other anchor: 500 sprite renderers of the same sizes and places.
void BM_SpriteRenderers500(benchmark::State& state) {
    Setup setup;
    GameObject* camGo = GameObject::Create("Camera");
    camGo->transform()->set_position({kWidth / 2.0f, kHeight / 2.0f, -10});
    auto* cam = camGo->AddComponent<Camera>();
    cam->set_orthographic(true);
    cam->set_orthographicSize(kHeight / 2.0f);  // one unit per pixel
    cam->set_clearFlags(CameraClearFlags::SolidColor);
    for (const Rect& r : Placements()) {
        GameObject* go = GameObject::Create("Sprite");
        go->transform()->set_position({r.center().x, r.center().y, 0});
        go->transform()->set_localScale({r.width / 64.0f, r.height / 64.0f, 1});
        auto* sr = go->AddComponent<SpriteRenderer>();
        sr->set_sprite(setup.sprite());
        sr->set_color(Color(1, 1, 1, 0.8f));
    }
    RenderLoop::RenderFrame();
    for (auto _ : state) RenderLoop::RenderFrame();
}
BENCHMARK(BM_SpriteRenderers500)->Unit(benchmark::kMillisecond);

// A round of 64 points over the screen, the same for Velor and the anchor.
std::vector<Vector2> RaycastPoints() {
    std::vector<Vector2> out;
    for (int i = 0; i < 64; ++i)
        out.emplace_back(static_cast<float>((i * 397) % kWidth), static_cast<float>((i * 211) % kHeight));
    return out;
}

// range(0): 1 = every graphic rebuilt (colour changed, canvas updated)
// before each raycast, 0 = the raycast alone.
void BM_CanvasRaycast(benchmark::State& state) {
    const bool rebuild = state.range(0) != 0;
    Setup setup;
    auto* system = GameObject::Create("EventSystem")->AddComponent<EventSystem>();
    std::vector<Image*> images = BuildCanvas(setup.sprite(), 50);
    images.front()->canvas()->gameObject()->AddComponent<GraphicRaycaster>();
    Canvas::ForceUpdateCanvases();
    const std::vector<Vector2> points = RaycastPoints();
    PointerEventData data(system);
    std::vector<RaycastResult> results;
    std::size_t hits = 0;
    for (const Vector2& p : points) {
        data.set_position(p);
        system->RaycastAll(data, results);
        hits += results.size();
    }
    if (hits == 0) state.SkipWithError("the round of points hits nothing");
    std::size_t next = 0;
    int frame = 0;
    for (auto _ : state) {
        if (rebuild) {
            DirtyAll(images, frame);
            Canvas::ForceUpdateCanvases();
        }
        data.set_position(points[next++ % points.size()]);
        system->RaycastAll(data, results);
        hits += results.size();
    }
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_CanvasRaycast)->ArgName("rebuild")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The anchor: the 500 rects against the same points, the hits collected.
void BM_Anchor_RawRectTest500(benchmark::State& state) {
    const std::vector<Rect> rects = Placements();
    const std::vector<Vector2> points = RaycastPoints();
    std::vector<int> results;
    std::size_t next = 0, hits = 0;
    for (auto _ : state) {
        const Vector2 p = points[next++ % points.size()];
        results.clear();
        for (int i = 0; i < static_cast<int>(rects.size()); ++i)
            if (rects[static_cast<std::size_t>(i)].Contains(p)) results.push_back(i);
        hits += results.size();
        benchmark::DoNotOptimize(results.data());
    }
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_Anchor_RawRectTest500)->Unit(benchmark::kMicrosecond);

}  // namespace
