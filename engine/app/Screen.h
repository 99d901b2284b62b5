/*
 * Records display settings as plain values; the setters change fields and call no window system.
 * The facade's getters and setters look up state() on each call, so a newly installed ScreenState
 * takes effect at the next one. Width and height change only through SetResolution, while the safe
 * area, once set, is independent of them.
 */
#pragma once
// The game's window or display surface. ScreenState holds it; the Screen
// facade reaches the installed one (or a process default of 1280x720).
#include "engine/core/EnumNames.h"
#include "engine/math/Rect.h"

namespace engine {

// Numbering starts at 1, so a zero-initialised value matches no enumerator.
enum class ScreenOrientation {
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 3,
    LandscapeRight = 4,
    AutoRotation = 5,
};
VELOR_ENUM_NAMES(ScreenOrientation, "ScreenOrientation", {"Portrait", ScreenOrientation::Portrait},
                 {"PortraitUpsideDown", ScreenOrientation::PortraitUpsideDown},
                 {"LandscapeLeft", ScreenOrientation::LandscapeLeft},
                 {"LandscapeRight", ScreenOrientation::LandscapeRight},
                 {"AutoRotation", ScreenOrientation::AutoRotation})

// Values for Screen::sleepTimeout besides a number of seconds.
struct SleepTimeout {
    // Both constants are negative, which keeps them apart from any real number of seconds.
    static constexpr int NeverSleep = -1;
    static constexpr int SystemSetting = -2;
};

struct Resolution {
    int width = 0;
    int height = 0;
    int refreshRate = 60;
    // Compares the refresh rate too: 1280x720 at 60 and at 120 are different resolutions.
    friend bool operator==(const Resolution&, const Resolution&) = default;
};

// The fields have no lock and are not atomic, so use from several threads needs synchronisation by
// the caller.
class ScreenState {
public:
    int width() const { return width_; }
    int height() const { return height_; }
    float dpi() const { return dpi_; }
    void set_dpi(float dpi) { dpi_ = dpi; }

    // The whole screen unless a safe area was set (a notch, say).
    Rect safeArea() const;
    // Stored as given, without clamping to the screen, and kept across later size changes until
    // ResetSafeArea.
    void set_safeArea(const Rect& area);
    // Clearing the flag is enough: safeArea() ignores the stored rectangle while it is false.
    void ResetSafeArea() { hasSafeArea_ = false; }

    ScreenOrientation orientation() const { return orientation_; }
    void set_orientation(ScreenOrientation o) { orientation_ = o; }
    int sleepTimeout() const { return sleepTimeout_; }
    void set_sleepTimeout(int t) { sleepTimeout_ = t; }
    bool fullScreen() const { return fullScreen_; }
    void set_fullScreen(bool full) { fullScreen_ = full; }

    // Non-positive sizes are ignored (the fullscreen flag still applies).
    void SetResolution(int width, int height, bool fullscreen);
    Resolution currentResolution() const { return {width_, height_, refreshRate_}; }
    // Zero or a negative rate leaves the previous one in place.
    void set_refreshRate(int hz) { refreshRate_ = hz > 0 ? hz : refreshRate_; }

private:
    int width_ = 1280;
    int height_ = 720;
    float dpi_ = 160.0f;
    bool hasSafeArea_ = false;
    // Meaningful only while hasSafeArea_ is true.
    Rect safeArea_;
    ScreenOrientation orientation_ = ScreenOrientation::LandscapeLeft;
    int sleepTimeout_ = SleepTimeout::SystemSetting;
    bool fullScreen_ = false;
    int refreshRate_ = 60;
};

class Screen {
public:
    // A held reference keeps pointing at the old object after Install, so fetch it again for each
    // use.
    static ScreenState& state();
    static void Install(ScreenState* screen);  // nullptr: back to the default

    static int width() { return state().width(); }
    static int height() { return state().height(); }
    static float dpi() { return state().dpi(); }
    static Rect safeArea() { return state().safeArea(); }
    static ScreenOrientation orientation() { return state().orientation(); }
    static void set_orientation(ScreenOrientation o) { state().set_orientation(o); }
    static int sleepTimeout() { return state().sleepTimeout(); }
    static void set_sleepTimeout(int t) { state().set_sleepTimeout(t); }
    static bool fullScreen() { return state().fullScreen(); }
    static void set_fullScreen(bool full) { state().set_fullScreen(full); }
    static void SetResolution(int width, int height, bool fullscreen) {
        state().SetResolution(width, height, fullscreen);
    }
    static Resolution currentResolution() { return state().currentResolution(); }
};

}  // namespace engine
