// A whole frame of overlapping, alpha-blended, filtered sprites gives the
// same screen bytes whatever number of threads the rasteriser draws on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/RenderLoop.h"
#include "engine/render/raster/Rasterizer.h"
#include "engine/render/raster/WorkerPool.h"
#include "tests/engine/render/scene/SceneTestUtil.h"

namespace engine {
namespace {

using scenetest::SceneFixture;

class SceneThreadsTest : public SceneFixture {
protected:
    void TearDown() override {
        raster::SetThreadCount(0);
        SceneFixture::TearDown();
    }
};

TEST_F(SceneThreadsTest, FrameIsTheSameOnOneThreadAndOnMany) {
    constexpr int kWidth = 240, kHeight = 180;
    screen_.SetResolution(kWidth, kHeight, false);
    Camera* cam = MakeCamera("Camera", Color(0.2f, 0.3f, 0.4f, 1.0f));
    cam->set_orthographicSize(kHeight / 2.0f);

    // A 13x11 gradient, bilinear and repeated, so sampling weighs texels
    // differently at every pixel.
    auto* tex = Asset::Create<Texture2D>(13, 11, TextureFormat::RGBA32, false);
    std::vector<Color32> px(13 * 11);
    for (std::size_t i = 0; i < px.size(); ++i)
        px[i] = Color32(static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(i * 11),
                        static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(90 + i));
    tex->SetPixels32(px);
    tex->set_filterMode(FilterMode::Bilinear);
    tex->Apply();
    Sprite* sprite = Sprite::Create(tex, Rect(0, 0, 13, 11), {0.5f, 0.5f}, 1.0f);

    // Sprites from a few pixels (drawn inline) to most of the screen (split
    // into bands), overlapping so blending order shows.
    std::uint32_t seed = 99;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    for (int i = 0; i < 60; ++i) {
        GameObject* go = GameObject::Create("S" + std::to_string(i));
        const float size = 3.0f + next() * 160.0f;
        go->transform()->set_position({(next() - 0.5f) * kWidth, (next() - 0.5f) * kHeight, 0});
        go->transform()->set_localScale({size / 13.0f, size / 11.0f * (0.5f + next()), 1});
        auto* sr = go->AddComponent<SpriteRenderer>();
        sr->set_sprite(sprite);
        sr->set_sortingOrder(i % 7);
        sr->set_color(Color(0.5f + next() * 0.5f, 1.0f, 0.5f + next() * 0.5f, 0.3f + next() * 0.7f));
    }

    std::vector<std::vector<Color32>> frames;
    for (int threads : {1, 2, 5, raster::WorkerPool::kMaxThreads, 0}) {
        raster::SetThreadCount(threads);
        RenderLoop::RenderFrame();
        const raster::Target& screen = render::ScreenTarget();
        ASSERT_EQ(screen.width(), kWidth);
        frames.emplace_back(screen.colors().begin(), screen.colors().end());
    }
    for (std::size_t i = 1; i < frames.size(); ++i) EXPECT_TRUE(frames[i] == frames[0]) << "run " << i;
    // The sprites cover much of the background, with many distinct colours.
    const Color32 background(Color(0.2f, 0.3f, 0.4f, 1.0f));
    const auto covered = std::count_if(frames[0].begin(), frames[0].end(), [&](Color32 c) { return c != background; });
    EXPECT_GT(covered, kWidth * kHeight / 2);
}

}  // namespace
}  // namespace engine
