#pragma once
// Pictures of the screen target as last drawn (the frame before, when asked
// during Update). The screen has no transparency as shown, so captures are
// opaque RGB.
#include <string>

#include "engine/assets/Texture2D.h"

namespace engine {

class ScreenCapture {
public:
    // A new RGB24 texture with the screen's pixels; superSize > 1 scales it
    // up by whole pixels (at most 8).
    static Texture2D* CaptureScreenshotAsTexture(int superSize = 1);
    // Writes a PNG. A relative path is under Application::persistentDataPath
    // (as on a phone); ".." segments, an empty name or a folder are refused
    // with an error log. Written to a temporary file renamed into place.
    static bool CaptureScreenshot(const std::string& path, int superSize = 1);
};

}  // namespace engine
