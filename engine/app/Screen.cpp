/*
 * Works out the safe area, applies resolution changes and picks the ScreenState, installed or
 * default, that the Screen facade talks to.
 */
#include "engine/app/Screen.h"

#include <atomic>

namespace engine {

namespace {
// Not owned; the installed object must outlive its use here.
std::atomic<ScreenState*> g_installed{nullptr};

ScreenState& DefaultScreen() {
    static ScreenState screen;
    return screen;
}
}  // namespace

Rect ScreenState::safeArea() const {
    if (hasSafeArea_) return safeArea_;
    // Computed from the current size, so it follows SetResolution until an area is set.
    return Rect(0.0f, 0.0f, static_cast<float>(width_), static_cast<float>(height_));
}

void ScreenState::set_safeArea(const Rect& area) {
    safeArea_ = area;
    hasSafeArea_ = true;
}

void ScreenState::SetResolution(int width, int height, bool fullscreen) {
    if (width > 0 && height > 0) {
        width_ = width;
        height_ = height;
    }
    fullScreen_ = fullscreen;
}

ScreenState& Screen::state() {
    ScreenState* s = g_installed.load(std::memory_order_acquire);
    return s ? *s : DefaultScreen();
}

void Screen::Install(ScreenState* screen) { g_installed.store(screen, std::memory_order_release); }

}  // namespace engine
