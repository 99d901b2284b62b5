// Screen capture, crops and watermarks of KQUtils on the CPU renderer,
// read back pixel by pixel, and the saving paths (temporary folder, album)
// over a scripted native side.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/KQApplication.h"
#include "engine/app/Screen.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/lua/LuaState.h"
#include "engine/render/Camera.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/device/DeviceModule.h"
#include "native/KQUtils.h"
#include "support/LuaScripts.h"
#include "support/RuntimeTest.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

struct Call {
    std::string method;
    int action;
    std::string param;
    friend bool operator==(const Call&, const Call&) = default;
};

std::vector<std::uint8_t> ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Near(Color a, Color b) {
    return std::abs(a.r - b.r) < 0.01f && std::abs(a.g - b.g) < 0.01f && std::abs(a.b - b.b) < 0.01f;
}

// A 64x48 screen, an orthographic main camera where one unit is one pixel
// (origin at the centre, black background), a red 16x16 sprite at the
// centre and a green 8x8 one on layer 8 at the lower-left corner; the
// application root drives the late-frame step.
class KQUtilsCaptureTest : public RuntimeTest {
protected:
    static constexpr int kW = 64;
    static constexpr int kH = 48;

    void SetUp() override {
        RuntimeTest::SetUp();
        screen.SetResolution(kW, kH, false);
        Screen::Install(&screen);
        root = GameObject::Create("Root")->AddComponent<KQApplication>();
        camera = MakeCamera();
        MakeSprite("Red", 16, 16, Color::red(), {0, 0, 0});
        green = MakeSprite("Green", 8, 8, Color::green(), {-kW / 2.0f + 4, -kH / 2.0f + 4, 0});
        green->set_layer(8);
        temp = rt().root() / "native-temp";
        album = rt().root() / "album";
        fs::create_directories(temp);
        fs::create_directories(album);
        KQUtils::SetNativeReply([this](const std::string&, const std::string&, int action,
                                       const std::string&) -> std::optional<std::string> {
            if (action == 40) return tempReply;
            if (action == 5) return noAlbum ? std::string() : album.string();
            return std::string();
        });
    }
    void TearDown() override {
        lua.reset();
        RuntimeTest::TearDown();
        Screen::Install(nullptr);
    }

    Camera* MakeCamera() {
        GameObject* go = GameObject::Create("Main Camera");
        go->set_tag("MainCamera");
        go->transform()->set_position({0, 0, -10});
        auto* cam = go->AddComponent<Camera>();
        cam->set_orthographic(true);
        cam->set_orthographicSize(kH / 2.0f);
        cam->set_clearFlags(CameraClearFlags::SolidColor);
        cam->set_backgroundColor(Color::black());
        return cam;
    }
    static Texture2D* Solid(int w, int h, Color c) {
        auto* tex = Asset::Create<Texture2D>(w, h, TextureFormat::RGBA32, false);
        std::vector<Color> px(static_cast<std::size_t>(w * h), c);
        tex->SetPixels(px);
        tex->set_filterMode(FilterMode::Point);
        tex->Apply();
        return tex;
    }
    GameObject* MakeSprite(const std::string& name, int w, int h, Color c, Vector3 pos) {
        GameObject* go = GameObject::Create(name);
        go->transform()->set_position(pos);
        auto* sr = go->AddComponent<SpriteRenderer>();
        sr->set_sprite(Sprite::Create(Solid(w, h, c), Rect(0, 0, static_cast<float>(w), static_cast<float>(h)),
                                      {0.5f, 0.5f}, 1.0f));
        return go;
    }
    // What the scene shows at pixel (x, y) of a kW x kH picture.
    static Color Expected(int x, int y, bool withGreen = true) {
        if (x >= 24 && x < 40 && y >= 16 && y < 32) return Color::red();
        if (withGreen && x < 8 && y < 8) return Color::green();
        return Color::black();
    }
    // Every pixel of the texture against `want(x, y)`; the first mismatch.
    template <typename F>
    static std::string Compare(const Texture2D* t, F want) {
        for (int y = 0; y < t->height(); ++y)
            for (int x = 0; x < t->width(); ++x)
                if (!Near(t->GetPixel(x, y), want(x, y)))
                    return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
        return "";
    }
    // Every call the native layer got, reply-type and void alike.
    static std::vector<Call> Calls() {
        std::vector<Call> out;
        for (const NativeCall& c : DeviceModule::Get().layer().calls()) out.push_back({c.method, c.action, c.param});
        return out;
    }
    static int CallsOf(int action) {
        int n = 0;
        for (const Call& c : Calls()) n += c.action == action;
        return n;
    }

    ScreenState screen;
    KQApplication* root = nullptr;
    Camera* camera = nullptr;
    GameObject* green = nullptr;
    fs::path temp, album;
    std::string tempReply;
    bool noAlbum = false;
    std::unique_ptr<LuaState> lua;
};

// The capture shows the scene exactly; a culling mask hides a layer for
// that capture only; a second capture of the same size reuses the texture.
TEST_F(KQUtilsCaptureTest, CaptureOfAKnownSceneMatchesPixelByPixel) {
    EXPECT_EQ(KQUtils::GetLastScreenshotTexture2D(), nullptr);
    Texture2D* shot = KQUtils::CaptureScreen(false, -1);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->width(), kW);
    EXPECT_EQ(shot->height(), kH);
    EXPECT_EQ(shot->format(), TextureFormat::RGB24);
    EXPECT_EQ(Compare(shot, [](int x, int y) { return Expected(x, y); }), "");
    EXPECT_EQ(KQUtils::GetLastScreenshotTexture2D(), shot);
    EXPECT_EQ(camera->targetTexture(), nullptr) << "the camera draws to the screen again";

    Texture2D* again = KQUtils::CaptureScreen(camera, false, ~(1 << 8));
    EXPECT_EQ(again, shot) << "same screen size: the same texture";
    EXPECT_EQ(Compare(again, [](int x, int y) { return Expected(x, y, false); }), "");
    EXPECT_EQ(camera->cullingMask(), -1) << "the camera's own mask comes back";

    camera->gameObject()->set_tag("Untagged");
    EXPECT_EQ(KQUtils::CaptureScreen(false, -1), nullptr);
    EXPECT_TRUE(log().Contains(LogType::Log, "KQUtils CaptureScreen: not found the mainCamera."));
}

// Render target and texture follow the screen size, so the copy always
// covers exactly the new picture.
TEST_F(KQUtilsCaptureTest, CaptureFollowsAScreenSizeChange) {
    Texture2D* first = KQUtils::CaptureScreen(true, -1);
    EXPECT_EQ(first->format(), TextureFormat::ARGB32);
    screen.SetResolution(32, 24, false);
    Texture2D* second = KQUtils::CaptureScreen(false, -1);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->width(), 32);
    EXPECT_EQ(second->height(), 24);
    EXPECT_EQ(KQUtils::s_lastCSRender->width(), 32);
    EXPECT_EQ(KQUtils::s_lastCSRender->height(), 24);
    // The camera keeps its orthographic size: on the 32x24 screen the red
    // square is 8 pixels wide, at the centre.
    EXPECT_TRUE(Near(second->GetPixel(16, 12), Color::red()));
    EXPECT_TRUE(Near(second->GetPixel(1, 12), Color::black()));
}

// Crops read the render target; a rectangle reaching outside is clipped,
// one wholly outside is refused and leaves the screenshot alone.
TEST_F(KQUtilsCaptureTest, CropsReadTheLastCapture) {
    EXPECT_EQ(KQUtils::ClipCaptureScreenTexture(0, 0, 4, 4, false), nullptr);
    EXPECT_TRUE(log().Contains(LogType::Error, "Please use CaptureScreen before call me!"));

    KQUtils::CaptureScreen(false, -1);
    struct Case {
        int x, y, w, h;
        int wantW, wantH;
    } cases[] = {
        {24, 16, 16, 16, 16, 16},  // the red square exactly
        {0, 0, 8, 8, 8, 8},        // the green one
        {56, 40, 16, 16, 8, 8},    // clipped at the top right
        {-4, -4, 8, 8, 4, 4},      // clipped at the bottom left
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        Texture2D* crop = KQUtils::ClipCaptureScreenTexture(c.x, c.y, c.w, c.h, true);
        ASSERT_NE(crop, nullptr);
        EXPECT_EQ(crop->width(), c.wantW);
        EXPECT_EQ(crop->height(), c.wantH);
        const int x0 = std::max(c.x, 0), y0 = std::max(c.y, 0);
        EXPECT_EQ(Compare(crop, [&](int x, int y) { return Expected(x0 + x, y0 + y); }), "");
        EXPECT_EQ(KQUtils::GetLastScreenshotTexture2D(), crop);
    }
    Texture2D* kept = KQUtils::GetLastScreenshotTexture2D();
    for (auto [x, y, w, h] : {std::tuple{100, 100, 5, 5}, {0, 0, 0, 5}, {0, 0, 5, -1}, {-20, 0, 10, 10}}) {
        EXPECT_EQ(KQUtils::ClipCaptureScreenTexture(x, y, w, h, false), nullptr);
    }
    EXPECT_EQ(KQUtils::GetLastScreenshotTexture2D(), kept);

    // After a crop, a capture of the same screen makes a full-size texture again.
    Texture2D* full = KQUtils::CaptureScreen(false, -1);
    EXPECT_EQ(full->width(), kW);
    EXPECT_EQ(full->height(), kH);
}

// The template shows for WaitTime, then one render at the given depth puts
// it into the screenshot; the camera gets its depth back and the template
// is hidden again.
TEST_F(KQUtilsCaptureTest, WatermarkRendersAfterItsWaitTime) {
    GameObject* mark = MakeSprite("Mark", 8, 8, Color::blue(), {kW / 2.0f - 4, kH / 2.0f - 4, 0});
    mark->SetActive(false);
    camera->set_depth(-1);
    KQUtils::CaptureScreen(false, -1);
    Texture2D* result = nullptr;
    int called = 0;
    KQUtils::AppendWatermarkTemplate(mark, [&](Texture2D* t) { result = t, ++called; }, 0.0f, 7);
    EXPECT_TRUE(mark->activeSelf());
    EXPECT_FLOAT_EQ(camera->depth(), 7.0f);
    EXPECT_FLOAT_EQ(KQUtils::s_watermarkInfo->UICameraDepth, -1.0f);
    Step();
    EXPECT_EQ(called, 0) << "a wait of 0 still lets one frame pass";
    Step();
    ASSERT_EQ(called, 1);
    EXPECT_EQ(result, KQUtils::GetLastScreenshotTexture2D());
    EXPECT_FALSE(mark->activeSelf());
    EXPECT_FLOAT_EQ(camera->depth(), -1.0f);
    EXPECT_EQ(Compare(result,
                      [](int x, int y) { return x >= kW - 8 && y >= kH - 8 ? Color::blue() : Expected(x, y); }),
              "");
    Step(3);
    EXPECT_EQ(called, 1);

    // With 0.11 s: the render comes in the late step after the one in which
    // the counted time passed 0.11 s (7 frames of 1/60 s count it down).
    KQUtils::AppendWatermarkTemplate(mark, [&](Texture2D*) { ++called; }, 0.11f, 7);
    Step(7);
    EXPECT_EQ(called, 1);
    Step();
    EXPECT_EQ(called, 2);
}

// After a crop the watermark still renders the whole screen into a
// full-size screenshot.
TEST_F(KQUtilsCaptureTest, WatermarkAfterACropMakesAFullSizePicture) {
    KQUtils::CaptureScreen(false, -1);
    KQUtils::ClipCaptureScreenTexture(24, 16, 16, 16, false);
    Texture2D* result = nullptr;
    KQUtils::AppendWatermarkTemplate(nullptr, [&](Texture2D* t) { result = t; }, 0.0f, 0);
    Step(2);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->width(), kW);
    EXPECT_EQ(result->height(), kH);
    EXPECT_EQ(Compare(result, [](int x, int y) { return Expected(x, y); }), "");
}

// A second watermark before the first render hides the first template,
// drops its callback and still gives the camera its own depth back.
TEST_F(KQUtilsCaptureTest, ReplacedWatermarkKeepsTheCamerasOwnDepth) {
    GameObject* one = MakeSprite("One", 2, 2, Color::blue(), {});
    GameObject* two = MakeSprite("Two", 2, 2, Color::blue(), {});
    one->SetActive(false);
    two->SetActive(false);
    camera->set_depth(3);
    KQUtils::CaptureScreen(false, -1);
    int first = 0, second = 0;
    KQUtils::AppendWatermarkTemplate(one, [&](Texture2D*) { ++first; }, 0.0f, 10);
    KQUtils::AppendWatermarkTemplate(two, [&](Texture2D*) { ++second; }, 0.0f, 20);
    EXPECT_FALSE(one->activeSelf());
    EXPECT_TRUE(two->activeSelf());
    EXPECT_FLOAT_EQ(camera->depth(), 20.0f);
    EXPECT_FLOAT_EQ(KQUtils::s_watermarkInfo->UICameraDepth, 3.0f);
    Step(2);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_FLOAT_EQ(camera->depth(), 3.0f);
}

// The template or the camera dying before the render (a scene load) drops
// the pending watermark: no callback, no dangling object, the depth back.
TEST_F(KQUtilsCaptureTest, ASceneLoadDropsThePendingWatermark) {
    GameObject* mark = MakeSprite("Mark", 2, 2, Color::blue(), {});
    camera->set_depth(2);
    KQUtils::CaptureScreen(false, -1);
    int called = 0;
    KQUtils::AppendWatermarkTemplate(mark, [&](Texture2D*) { ++called; }, 0.0f, 9);
    Object::DestroyImmediate(mark);
    Step(3);
    EXPECT_EQ(called, 0);
    EXPECT_FALSE(KQUtils::s_watermarkInfo->NeedAppendWatermark);
    EXPECT_FLOAT_EQ(camera->depth(), 2.0f);
    EXPECT_TRUE(log().Contains(LogType::Warning, "pending watermark was dropped"));

    GameObject* mark2 = MakeSprite("Mark2", 2, 2, Color::blue(), {});
    KQUtils::AppendWatermarkTemplate(mark2, [&](Texture2D*) { ++called; }, 0.0f, 9);
    Object::DestroyImmediate(camera->gameObject());
    Step(3);
    EXPECT_EQ(called, 0);

    // Without a capture the watermark is refused at once.
    KQUtils::ReleaseLastScreenshot();
    KQUtils::AppendWatermarkTemplate(mark2, [&](Texture2D*) { ++called; }, 0.0f, 9);
    EXPECT_TRUE(log().Contains(LogType::Error, "Please use CaptureScreen before call me!"));
    EXPECT_FALSE(KQUtils::s_watermarkInfo->NeedAppendWatermark);
    EXPECT_EQ(KQUtils::s_watermarkInfo->OnAppendWatermarkOver, nullptr);
}

TEST_F(KQUtilsCaptureTest, WatermarkTemplateLookups) {
    GameObject* tmpl = GameObject::Create("Template");
    GameObject* plain = GameObject::Create("Plain");
    plain->transform()->SetParent(tmpl->transform());
    GameObject* frame = GameObject::Create("Frame");
    frame->transform()->SetParent(plain->transform());
    GameObject* texture = GameObject::Create("Texture");
    texture->transform()->SetParent(frame->transform());
    texture->AddComponent<RawImage>();
    GameObject* pic = GameObject::Create("Pic");
    pic->transform()->SetParent(tmpl->transform());
    pic->AddComponent<Image>();

    EXPECT_EQ(KQUtils::GetWatermarkTemplateTexture(tmpl), pic) << "the first direct child with an image";
    EXPECT_EQ(KQUtils::GetWatermarkTemplateTexture(nullptr), nullptr);
    EXPECT_EQ(KQUtils::GetWatermarkTemplateTexture<RawImage>(tmpl), texture->GetComponent<RawImage>());
    EXPECT_EQ(KQUtils::GetWatermarkTemplateTexture<RawImage>(nullptr), nullptr);
    EXPECT_EQ(log().ErrorCount(), 0);
    EXPECT_EQ(KQUtils::GetWatermarkTemplateTexture<Image>(tmpl), nullptr);
    EXPECT_TRUE(log().Contains(LogType::Error, "Error Watermark Template!"));
}

// Saving: PNG of a camera capture; the source file's bytes for a picture
// loaded from a file; nothing (false) without a screenshot, after a release
// or after a load that failed.
TEST_F(KQUtilsCaptureTest, SavingTheLastScreenshot) {
    tempReply = temp.string();  // no final "/": one is added
    EXPECT_EQ(KQUtils::SaveLastScreenshot(false), std::nullopt);
    EXPECT_FALSE(fs::exists(temp / "screenshot.png"));

    KQUtils::CaptureScreen(false, -1);
    const auto saved = KQUtils::SaveLastScreenshot(false);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(*saved, temp.string() + "/screenshot.png");
    auto* decoded = Asset::Create<Texture2D>(1, 1);
    ASSERT_TRUE(decoded->LoadImage(ReadBytes(*saved)));
    EXPECT_EQ(Compare(decoded, [](int x, int y) { return Expected(x, y); }), "");

    // A JPEG loaded as the screenshot is saved as the very same bytes.
    const fs::path jpeg = rt().root() / "photo.jpg";
    {
        const auto bytes = KQUtils::GetLastScreenshotTexture2D()->EncodeToJPG(90);
        std::ofstream(jpeg, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }
    Texture2D* loaded = KQUtils::CaptureScreenFromFile(jpeg.string());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->width(), kW);
    EXPECT_EQ(KQUtils::s_lastCSRender.get(), nullptr);
    const fs::path copy = rt().root() / "copy.png";
    EXPECT_TRUE(KQUtils::SaveLastScreenshot(copy.string(), false));
    EXPECT_EQ(ReadBytes(copy), ReadBytes(jpeg));
    EXPECT_EQ(KQUtils::ClipCaptureScreenTexture(0, 0, 2, 2, false), nullptr) << "no render target after a file load";

    KQUtils::ReleaseLastScreenshot();
    EXPECT_EQ(KQUtils::GetLastScreenshotTexture2D(), nullptr);
    EXPECT_FALSE(KQUtils::SaveLastScreenshot((rt().root() / "after-release.png").string(), false));
    EXPECT_FALSE(fs::exists(rt().root() / "after-release.png"));

    EXPECT_EQ(KQUtils::CaptureScreenFromFile((rt().root() / "missing.png").string()), nullptr);
    EXPECT_TRUE(log().Contains(LogType::Error, "KQUtils CaptureScreenFromFile: cannot load"));
    EXPECT_FALSE(KQUtils::SaveLastScreenshot((rt().root() / "after-fail.png").string(), false));
    EXPECT_FALSE(fs::exists(rt().root() / "after-fail.png"));

    // A file that is not a picture fails the same way.
    std::ofstream(rt().root() / "junk.png") << "not a picture";
    EXPECT_EQ(KQUtils::CaptureScreenFromFile((rt().root() / "junk.png").string()), nullptr);
    EXPECT_FALSE(KQUtils::SaveLastScreenshot((rt().root() / "after-junk.png").string(), false));
}

// Album files are named by the local date stamp in the folder the native
// layer names; the native layer is told about each (17, then 34).
TEST_F(KQUtilsCaptureTest, AlbumFilesNamedByTheDateStamp) {
    using namespace std::chrono;
    rt().clock().SetUtc(sys_days{year{2025} / 3 / 9} + hours{22} + minutes{5} + seconds{7});
    rt().clock().SetUtcOffsetMinutes(120);  // local time is the next day
    KQUtils::CaptureScreen(false, -1);

    KQUtils::SaveLastScreenshotToSystemAlbum("MyGame");
    const fs::path png = album / "20250310000507.png";
    EXPECT_TRUE(fs::exists(png));
    const std::vector<Call> calls = Calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[calls.size() - 3], (Call{"android_callaction_retstring", 5, "MyGame"}));
    EXPECT_EQ(calls[calls.size() - 2], (Call{"android_callaction_void", 17, png.string()}));
    EXPECT_EQ(calls.back(), (Call{"android_callaction_void", 34, ""}));

    rt().clock().Advance(1.0);
    KQUtils::SaveTextureToSystemAlbum(Solid(4, 4, Color::red()), "MyGame");
    const fs::path second = album / "20250310000508.png";
    ASSERT_TRUE(fs::exists(second));
    auto* decoded = Asset::Create<Texture2D>(1, 1);
    ASSERT_TRUE(decoded->LoadImage(ReadBytes(second)));
    EXPECT_EQ(decoded->width(), 4);

    const fs::path gifFolder = rt().root() / "gifs";
    fs::create_directories(gifFolder);
    std::ofstream(gifFolder / "anim.gif", std::ios::binary) << "GIF89a-bytes";
    KQUtils::SaveGifToSystemAlbum((gifFolder / "anim.gif").string());
    EXPECT_EQ(ReadBytes(album / "20250310000508.gif"), ReadBytes(gifFolder / "anim.gif"));
    const std::vector<Call> later = Calls();
    ASSERT_GE(later.size(), 3u);
    EXPECT_EQ(later[later.size() - 3], (Call{"android_callaction_retstring", 5, "gifs"}));

    // Nothing to save: no file and no word to the native layer.
    KQUtils::ReleaseLastScreenshot();
    const int told = CallsOf(17);
    rt().clock().Advance(1.0);
    KQUtils::SaveLastScreenshotToSystemAlbum("MyGame");
    EXPECT_FALSE(fs::exists(album / "20250310000509.png"));
    EXPECT_EQ(CallsOf(17), told);

    // No album folder from the native layer: nothing lands in the working folder.
    noAlbum = true;
    KQUtils::CaptureScreen(false, -1);
    KQUtils::SaveLastScreenshotToSystemAlbum("MyGame");
    KQUtils::SaveTextureToSystemAlbum(Solid(2, 2, Color::red()), "MyGame");
    KQUtils::SaveGifToSystemAlbum((gifFolder / "anim.gif").string());
    EXPECT_FALSE(fs::exists("20250310000509.png"));
    EXPECT_FALSE(fs::exists("20250310000509.gif"));
    EXPECT_EQ(CallsOf(17), told);
    EXPECT_TRUE(log().Contains(LogType::Error, "names no album folder"));
}

TEST_F(KQUtilsCaptureTest, TemporaryFolderAndItsFiles) {
    const struct {
        const char* reply;
        const char* want;
    } cases[] = {{"", ""}, {"/tmp/x", "/tmp/x/"}, {"/tmp/x/", "/tmp/x/"}, {"rel", "rel/"}};
    for (const auto& c : cases) {
        tempReply = c.reply;
        EXPECT_EQ(KQUtils::GetTemporaryFolderPath(), c.want) << c.reply;
    }
    tempReply = temp.string() + "/";
    const std::string png = KQUtils::SaveTextureToTemporaryFolderPath(Solid(2, 3, Color::green()));
    EXPECT_EQ(png, (temp / "temptexture.png").string());
    EXPECT_TRUE(fs::exists(png));
    const std::string other = KQUtils::SaveTextureToDisk(Solid(2, 2, Color::blue()), (temp / "t.png").string());
    EXPECT_TRUE(fs::exists(other));
    std::ofstream(temp / "src.gif", std::ios::binary) << "GIF87a";
    EXPECT_EQ(KQUtils::SaveGifToTemporaryFolderPath((temp / "src.gif").string()), (temp / "tempgif.gif").string());
    EXPECT_EQ(ReadBytes(temp / "tempgif.gif"), ReadBytes(temp / "src.gif"));
    EXPECT_EQ(KQUtils::SaveGifToDisk((temp / "src.gif").string(), (temp / "copy.gif").string()),
              (temp / "copy.gif").string());
    // File-system errors reach the caller.
    EXPECT_ANY_THROW(KQUtils::SaveGifToDisk((temp / "none.gif").string(), (temp / "x.gif").string()));
    EXPECT_ANY_THROW(KQUtils::SaveTextureToDisk(Solid(2, 2, Color::blue()), (temp / "no/such/dir/t.png").string()));
}

TEST_F(KQUtilsCaptureTest, ScriptsCaptureCropAndSave) {
    tempReply = temp.string();
    lua = std::make_unique<LuaState>();
    luatest::Script(*lua, R"(
        local shot = KQUtils.CaptureScreen(false, -1)
        assert(shot.width == 64 and shot.height == 48)
        assert(KQUtils.s_lastCSTexture == shot)
        local crop = KQUtils.ClipCaptureScreenTexture(24, 16, 16, 16, false)
        assert(crop.width == 16)
        assert(KQUtils.GetLastScreenshotTexture2D() == crop)
        path = KQUtils.SaveLastScreenshot(false)
        assert(KQUtils.s_lastCSFromFileName == nil)
        local info = KQUtils.s_watermarkInfo
        assert(info.WaitTime == 1 and not info.NeedAppendWatermark)
        done = false
        KQUtils.CaptureScreen(false, -1)
        KQUtils.AppendWatermarkTemplate(nil, function(t) done = t.width == 64 end, 0, 1)
    )");
    Step(2);
    EXPECT_EQ(lua->GetGlobal("path").AsString().value_or(""), temp.string() + "/screenshot.png");
    luatest::Script(*lua, "assert(done)");
}

}  // namespace
