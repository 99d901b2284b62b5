/*
 * Copies the screen target into a texture and, for files, encodes that texture as PNG and writes
 * it to disk. CaptureScreenshot checks the path first, so a refused path costs no capture, then
 * goes through CaptureScreenshotAsTexture. Each failure it detects is logged with the path and
 * returns false.
 */
#include "engine/render/ScreenCapture.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/app/Application.h"
#include "engine/log/Debug.h"
#include "engine/render/ScreenTarget.h"

namespace engine {

namespace fs = std::filesystem;

// The caller gets a new texture each time and has to destroy it, as CaptureScreenshot does.
Texture2D* ScreenCapture::CaptureScreenshotAsTexture(int superSize) {
    const int k = std::clamp(superSize, 1, 8);
    const raster::Target& screen = render::ScreenTarget();
    const int w = screen.width(), h = screen.height();
    auto* tex = Asset::Create<Texture2D>(std::min(w * k, Texture2D::kMaxSize), std::min(h * k, Texture2D::kMaxSize),
                                         TextureFormat::RGB24, false);
    const int tw = tex->width(), th = tex->height();
    std::vector<Color32> pixels(static_cast<std::size_t>(tw) * static_cast<std::size_t>(th));
    const auto src = screen.colors();
    for (int y = 0; y < th; ++y)
        for (int x = 0; x < tw; ++x) {
            // Dividing by k repeats each screen pixel k times both ways: with k = 2, texture
            // columns 4 and 5 both read screen column 2. The index stays inside the screen even
            // when kMaxSize cuts the texture short.
            Color32 c = src[static_cast<std::size_t>(y / k) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x / k)];
            c.a = 255;
            pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(tw) + static_cast<std::size_t>(x)] = c;
        }
    tex->SetPixels32(pixels);
    tex->Apply(false);
    tex->set_name("Screenshot");
    return tex;
}

bool ScreenCapture::CaptureScreenshot(const std::string& path, int superSize) {
    const auto refuse = [&](const std::string& why) {
        Debug::LogError("ScreenCapture.CaptureScreenshot: " + why + ": '" + path + "'");
        return false;
    };
    if (path.empty()) return refuse("empty path");
    fs::path file(path);
    // Compares whole path segments, so a name such as "a..b.png" passes.
    for (const auto& part : file)
        if (part == "..") return refuse("'..' is not allowed");
    if (!file.has_filename() || path.back() == '/') return refuse("not a file name");
    if (file.is_relative()) {
        const std::string base = Application::persistentDataPath();
        if (base.empty()) return refuse("no persistent data folder for a relative path");
        file = fs::path(base) / file;
    }
    std::error_code ec;
    if (fs::is_directory(file, ec)) return refuse("is a folder");

    Texture2D* tex = CaptureScreenshotAsTexture(superSize);
    const std::vector<std::uint8_t> png = tex->EncodeToPNG();
    // The PNG bytes stand on their own, so the texture can go before any of the later returns.
    Object::DestroyImmediate(tex);
    if (png.empty()) return refuse("encoding failed");

    if (file.has_parent_path()) {
        fs::create_directories(file.parent_path(), ec);
        // Tests ec rather than the result, because create_directories also returns false when the
        // folder already exists.
        if (ec) return refuse("cannot make the folder (" + ec.message() + ")");
    }
    fs::path tmp = file;
    // Keeps the temporary file in the same folder, so the rename stays on one file system; the
    // process id keeps two processes from sharing it.
    tmp += ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        // Closing flushes the buffer, so a late write error, such as a full disk, shows in the
        // test below.
        out.close();
        if (!out) {
            fs::remove(tmp, ec);
            return refuse("cannot write");
        }
    }
    fs::rename(tmp, file, ec);
    if (ec) {
        fs::remove(tmp, ec);
        return refuse("cannot rename into place");
    }
    return true;
}

}  // namespace engine
