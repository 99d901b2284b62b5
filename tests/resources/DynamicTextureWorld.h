#pragma once
// The texture cache over a real sub-game pack: pictures stored as ".bytes"
// text assets and a picture record, built with the pack tool and loaded
// through the sub-game's bundle manager, with a 64 x 64 screen for
// read-back through the CPU renderer.
#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/app/Screen.h"
#include "engine/core/GameObject.h"
#include "engine/image/ImageCodec.h"
#include "engine/render/Camera.h"
#include "engine/render/ScreenTarget.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "resources/DynamicAssetManager.h"
#include "resources/PackWorld.h"
#include "resources/ResourcesManager.h"

namespace dyntex {

using RGBA = std::array<std::uint8_t, 4>;
inline constexpr RGBA kRed{255, 0, 0, 255};
inline constexpr RGBA kGreen{0, 255, 0, 255};
inline constexpr RGBA kBlue{0, 0, 255, 255};
inline constexpr RGBA kWhite{255, 255, 255, 255};

// PNG bytes of a width x height picture whose left `split` columns are
// `left` and the others `right`.
inline std::string PngBytes(int width, int height, RGBA left, RGBA right, int split) {
    engine::ImageBuffer image;
    image.width = width;
    image.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const RGBA& c = x < split ? left : right;
            image.pixels.insert(image.pixels.end(), c.begin(), c.end());
        }
    const std::vector<std::uint8_t> png = engine::EncodePng(image);
    return std::string(png.begin(), png.end());
}
inline std::string PngBytes(int width, int height, RGBA color) { return PngBytes(width, height, color, color, width); }

inline const std::string kArt = "Assets/Game/Paint/Art/";
// 64 x 64: left half red, right half blue.
inline const std::string kHalves = kArt + "halves.png.bytes";
// 160 x 8 green: wide enough for the material targets to leave it alone.
inline const std::string kWide = kArt + "wide.png.bytes";
// 16 x 16 green: small enough to be asked for at every check.
inline const std::string kSmall = kArt + "small.png.bytes";
inline const std::string kTiny = kArt + "tiny.png.bytes";  // 2 x 2 white
inline const std::string kJunk = kArt + "junk.png.bytes";  // not a picture
inline const std::string kLarge = kArt + "large.png.bytes";  // 512 x 256 green: half a MiB
inline const std::string kBoard = kArt + "board.asset";  // the record of kHalves

class DynamicTextureWorld : public PackWorld {
protected:
    void SetUp() override {
        screen_.SetResolution(64, 64, false);
        engine::Screen::Install(&screen_);
        Ship(*MainPack(1));
        PackFixture paint("Paint", 1);
        paint.File(kHalves, PngBytes(64, 64, kRed, kBlue, 32))
            .File(kWide, PngBytes(160, 8, kGreen))
            .File(kSmall, PngBytes(16, 16, kGreen))
            .File(kTiny, PngBytes(2, 2, kWhite))
            .File(kJunk, "not a picture")
            .File(kLarge, PngBytes(512, 256, kGreen))
            .Json(kBoard, {{"type", "DynamicAssetData"},
                           {"fields",
                            {{"path", kHalves},
                             {"trimInfo", {{"originWidth", 100}, {"originHeight", 80}, {"trimRect", {10, 20, 64, 64}}}},
                             {"sprites",
                              {{{"name", "left"}, {"rect", {0, 0, 32, 64}}},
                               {{"name", "right"}, {"rect", {32, 0, 32, 64}}, {"pivot", {0, 1}}},
                               {{"name", "all"}, {"rect", {0, 0, 0, 0}}}}}}}})
            .Bundle("paint/art_ab", {kArt + "**"});
        Ship(paint);
        Start();
        AssetBundleBrowser::AssetBundlePacker::ResourcesManager::SetGameFolderName("Paint");
        ASSERT_TRUE(Sub("Paint")->IsReady()) << log().Dump();
        log().Clear();
    }
    void TearDown() override { engine::Screen::Install(nullptr); }

    static DynamicAssetManager* Manager() { return DynamicAssetManager::Instance(); }
    static int CountOf(const std::string& path, bool writable = false) {
        const auto* info = Manager()->FindTextureInfo(path, writable);
        return info ? info->count() : -1;
    }
    static engine::Texture2D* CachedTexture(const std::string& path, bool writable = false) {
        const auto* info = Manager()->FindTextureInfo(path, writable);
        return info ? info->texture.get() : nullptr;
    }

    // Looks down +z; one world unit is one screen pixel, origin at the centre.
    static engine::Camera* MakeCamera() {
        engine::GameObject* go = engine::GameObject::Create("Camera");
        go->transform()->set_position({0, 0, -10});
        auto* cam = go->AddComponent<engine::Camera>();
        cam->set_orthographic(true);
        cam->set_orthographicSize(32);
        cam->set_clearFlags(engine::CameraClearFlags::SolidColor);
        cam->set_backgroundColor(engine::Color::black());
        return cam;
    }
    // An overlay canvas, and an object on it stretched over the screen.
    static engine::GameObject* MakeUiObject(const std::string& name) {
        auto* canvas = engine::GameObject::CreateWithTransform<engine::RectTransform>("Canvas");
        canvas->AddComponent<engine::Canvas>();
        auto* go = engine::GameObject::CreateWithTransform<engine::RectTransform>(name);
        auto* rt = static_cast<engine::RectTransform*>(go->transform());
        rt->SetParent(canvas->transform(), false);
        rt->set_anchorMin({0, 0});
        rt->set_anchorMax({1, 1});
        rt->set_sizeDelta({0, 0});
        return go;
    }

    static engine::Color32 Pixel(int x, int y) { return engine::render::ScreenTarget().GetPixel(x, y); }
    static int CountPixels(const RGBA& c) {
        int n = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const engine::Color32 p = Pixel(x, y);
                n += p.r == c[0] && p.g == c[1] && p.b == c[2];
            }
        return n;
    }

    engine::ScreenState screen_;
};

}  // namespace dyntex
