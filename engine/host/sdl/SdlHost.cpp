/*
 * Shows the engine's picture in an SDL window and feeds the window's events to the input layer.
 * Start opens video, window and renderer into one Window object; Pump and Present use it
 * unchecked, so they may run only between a successful Start and Stop. Pump feeds the script,
 * paces the loop, then drains SDL's event queue, turning its top-down coordinates into the
 * engine's bottom-up ones. Present flips the picture the other way. Stop releases everything and
 * can be called repeatedly.
 */
#include "engine/host/sdl/SdlHost.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <thread>

#include "engine/app/Application.h"
#include "engine/app/Screen.h"
#include "engine/core/Runtime.h"
#include "engine/host/sdl/SdlAudio.h"
#include "engine/input/Input.h"
#include "engine/log/Debug.h"
#include "engine/time/Clock.h"
#include "engine/time/Time.h"

namespace engine {

namespace {

// Ties SDL's start and shutdown to a scope. Both hints are set before SDL_Init; the first keeps
// SDL from catching SIGINT and SIGTERM and turning them into quit events.
struct SdlVideo {
    bool ok = false;
    SdlVideo() {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // Touches arrive as touches; the input layer makes its own mouse.
        SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
        ok = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
    }
    ~SdlVideo() {
        if (ok) SDL_Quit();
    }
};

// A variable that is set but empty counts as missing.
bool HasDisplayVariable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* v = std::getenv(name); v != nullptr && *v != '\0') return true;
    return false;
}

// SDL numbers the middle button 2 and the right one 3, while the input layer has right as 1 and
// middle as 2. Other buttons give -1, which Pump skips.
int MouseButton(Uint8 sdlButton) {
    switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return -1;
    }
}

// SDL's key codes are the character for the printable ASCII keys (as
// ours are); the others are mapped one by one. Keypad keys go by scancode,
// so Num Lock does not turn them into arrows.
KeyCode MapKey(const SDL_Keysym& k) {
    switch (k.scancode) {
    case SDL_SCANCODE_KP_0: return KeyCode::Keypad0;
    case SDL_SCANCODE_KP_1: return KeyCode::Keypad1;
    case SDL_SCANCODE_KP_2: return KeyCode::Keypad2;
    case SDL_SCANCODE_KP_3: return KeyCode::Keypad3;
    case SDL_SCANCODE_KP_4: return KeyCode::Keypad4;
    case SDL_SCANCODE_KP_5: return KeyCode::Keypad5;
    case SDL_SCANCODE_KP_6: return KeyCode::Keypad6;
    case SDL_SCANCODE_KP_7: return KeyCode::Keypad7;
    case SDL_SCANCODE_KP_8: return KeyCode::Keypad8;
    case SDL_SCANCODE_KP_9: return KeyCode::Keypad9;
    case SDL_SCANCODE_KP_PERIOD: return KeyCode::KeypadPeriod;
    case SDL_SCANCODE_KP_DIVIDE: return KeyCode::KeypadDivide;
    case SDL_SCANCODE_KP_MULTIPLY: return KeyCode::KeypadMultiply;
    case SDL_SCANCODE_KP_MINUS: return KeyCode::KeypadMinus;
    case SDL_SCANCODE_KP_PLUS: return KeyCode::KeypadPlus;
    case SDL_SCANCODE_KP_ENTER: return KeyCode::KeypadEnter;
    case SDL_SCANCODE_KP_EQUALS: return KeyCode::KeypadEquals;
    default: break;
    }
    const SDL_Keycode sym = k.sym;
    // SDL gives keys without a character codes far above 127, so this range cannot catch them, and
    // 0 is its unknown key. The letter a arrives as 97 and is cast directly; the lookup keeps a
    // character with no KeyCode of its own from becoming a value outside the enum.
    if (sym > 0 && sym < 128) {
        const KeyCode key = static_cast<KeyCode>(sym);
        return EnumNamesOf<KeyCode>().Contains(sym) ? key : KeyCode::None;
    }
    switch (sym) {
    case SDLK_UP: return KeyCode::UpArrow;
    case SDLK_DOWN: return KeyCode::DownArrow;
    case SDLK_RIGHT: return KeyCode::RightArrow;
    case SDLK_LEFT: return KeyCode::LeftArrow;
    case SDLK_INSERT: return KeyCode::Insert;
    case SDLK_HOME: return KeyCode::Home;
    case SDLK_END: return KeyCode::End;
    case SDLK_PAGEUP: return KeyCode::PageUp;
    case SDLK_PAGEDOWN: return KeyCode::PageDown;
    case SDLK_F1: return KeyCode::F1;
    case SDLK_F2: return KeyCode::F2;
    case SDLK_F3: return KeyCode::F3;
    case SDLK_F4: return KeyCode::F4;
    case SDLK_F5: return KeyCode::F5;
    case SDLK_F6: return KeyCode::F6;
    case SDLK_F7: return KeyCode::F7;
    case SDLK_F8: return KeyCode::F8;
    case SDLK_F9: return KeyCode::F9;
    case SDLK_F10: return KeyCode::F10;
    case SDLK_F11: return KeyCode::F11;
    case SDLK_F12: return KeyCode::F12;
    case SDLK_NUMLOCKCLEAR: return KeyCode::Numlock;
    case SDLK_CAPSLOCK: return KeyCode::CapsLock;
    case SDLK_SCROLLLOCK: return KeyCode::ScrollLock;
    case SDLK_RSHIFT: return KeyCode::RightShift;
    case SDLK_LSHIFT: return KeyCode::LeftShift;
    case SDLK_RCTRL: return KeyCode::RightControl;
    case SDLK_LCTRL: return KeyCode::LeftControl;
    case SDLK_RALT: return KeyCode::RightAlt;
    case SDLK_LALT: return KeyCode::LeftAlt;
    case SDLK_RGUI: return KeyCode::RightCommand;
    case SDLK_LGUI: return KeyCode::LeftCommand;
    case SDLK_MODE: return KeyCode::AltGr;
    case SDLK_PRINTSCREEN: return KeyCode::Print;
    case SDLK_PAUSE: return KeyCode::Pause;
    case SDLK_CLEAR: return KeyCode::Clear;
    case SDLK_MENU:
    case SDLK_APPLICATION: return KeyCode::Menu;
    default: return KeyCode::None;
    }
}

// Shows the bottom-up target top-down, as the window wants it.
class Presenter {
public:
    // Falls back to software rendering when no accelerated renderer can be made. Whether vsync is
    // on is read back from the renderer instead of taken from the request, because Pump must pace
    // the loop itself when it is off.
    Presenter(SDL_Window* window, bool vsync) {
        renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | (vsync ? SDL_RENDERER_PRESENTVSYNC : 0));
        if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        if (renderer_ != nullptr) {
            SDL_RendererInfo info{};
            SDL_GetRendererInfo(renderer_, &info);
            vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
        }
    }
    // The texture goes first: destroying a renderer also frees its textures, and the pointer would
    // then be stale.
    ~Presenter() {
        if (texture_ != nullptr) SDL_DestroyTexture(texture_);
        if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    }
    bool ok() const { return renderer_ != nullptr; }
    bool vsync() const { return vsync_; }

    void Show(const raster::Target& target) {
        const int w = target.width(), h = target.height();
        // The texture is reused until the target's size changes. If creating it fails, the null
        // pointer makes the next call try again.
        if (texture_ == nullptr || w != width_ || h != height_) {
            if (texture_ != nullptr) SDL_DestroyTexture(texture_);
            texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, w, h);
            width_ = w;
            height_ = h;
            if (texture_ == nullptr) return;
        }
        void* pixels = nullptr;
        int pitch = 0;
        // On failure this frame is skipped and nothing new is presented.
        if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return;
        const auto colors = target.colors();
        // Pixels are copied as raw bytes, so Color32 must be laid out as red, green, blue, alpha
        // in memory to match the texture format.
        const std::size_t rowBytes = static_cast<std::size_t>(w) * sizeof(Color32);
        for (int y = 0; y < h; ++y) {
            // With a height of 720, window row 0 comes from target row 719 and row 719 from row 0.
            // Rows are copied one by one because the texture's pitch may be wider than a row of
            // pixels.
            const Color32* src = colors.data() + static_cast<std::size_t>(h - 1 - y) * static_cast<std::size_t>(w);
            std::memcpy(static_cast<std::uint8_t*>(pixels) + static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch),
                        src, rowBytes);
        }
        SDL_UnlockTexture(texture_);
        SDL_RenderClear(renderer_);
        // Null rectangles stretch the whole picture over the whole window, so a target of another
        // size still fills it.
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);
    }

private:
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int width_ = 0, height_ = 0;
    bool vsync_ = false;
};

using FrameClock = std::chrono::steady_clock;

}  // namespace

// What lives while the window is open. The video system shuts down last.
struct SdlHost::Window {
    // Stands first because members are destroyed in reverse order, after the destructor's body has
    // released the renderer and the window.
    SdlVideo video;
    SDL_Window* window = nullptr;
    std::unique_ptr<Presenter> presenter;
    // Holds only fingers that are down: FingerId adds an entry and Pump erases it when the finger
    // lifts.
    std::map<SDL_FingerID, int> fingerIds;
    // `start` is the base for the limit in seconds, `nextFrame` the moment the next frame may
    // begin when the loop paces itself.
    FrameClock::time_point start, nextFrame;

    ~Window() {
        // The renderer draws into the window, so it has to go before the window does.
        presenter.reset();
        if (window != nullptr) SDL_DestroyWindow(window);
    }

    int FingerId(SDL_FingerID id) {
        auto it = fingerIds.find(id);
        if (it != fingerIds.end()) return it->second;
        // The smallest id no finger down uses, as phones number them.
        int next = 0;
        // With ids 0 and 2 in use this gives 1; with none in use it gives 0.
        while (std::any_of(fingerIds.begin(), fingerIds.end(), [next](const auto& f) { return f.second == next; }))
            ++next;
        fingerIds[id] = next;
        return next;
    }
};

bool SdlHost::DisplayAvailable() {
    if (!HasDisplayVariable()) return false;
    // Starts the video system just for this question and shuts it down again on return.
    SdlVideo video;
    return video.ok && SDL_GetNumVideoDisplays() > 0;
}

SdlHost::SdlHost(HostOptions options) : Host(std::move(options)) {}

SdlHost::~SdlHost() { Stop(); }

std::shared_ptr<Clock> SdlHost::clock() const { return std::make_shared<SystemClock>(); }

bool SdlHost::Start(Runtime&) {
    const HostOptions& o = options();
    // Each failure below reads SDL_GetError before the reset, since shutting SDL down could
    // replace the message. The reset then frees whatever had been opened so far, leaving window_
    // null as before Start.
    window_ = std::make_unique<Window>();
    if (!window_->video.ok) {
        Debug::LogError(std::string("window: cannot start the video system: ") + SDL_GetError());
        window_.reset();
        return false;
    }
    window_->window = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width, o.height,
                                       SDL_WINDOW_RESIZABLE);
    if (window_->window == nullptr) {
        Debug::LogError(std::string("window: cannot open a window: ") + SDL_GetError());
        window_.reset();
        return false;
    }
    window_->presenter = std::make_unique<Presenter>(window_->window, o.vsync);
    if (!window_->presenter->ok()) {
        Debug::LogError(std::string("window: no renderer: ") + SDL_GetError());
        window_.reset();
        return false;
    }
    Screen::SetResolution(o.width, o.height, false);
    // Typed text arrives as SDL_TEXTINPUT from now on.
    SDL_StartTextInput();
    input_ = InputScriptPlayer(o.input);
    window_->start = window_->nextFrame = FrameClock::now();
    return true;
}

bool SdlHost::Pump(Runtime& runtime, int framesRun) {
    const HostOptions& o = options();
    Window& win = *window_;
    // Before the first frame there is nothing to pace and no frame time to feed the script with.
    if (framesRun > 0) {
        // Script events due by the last frame's time land in the next one.
        input_.Feed(Input::state(), Time::unscaledTime());
        // Worked out before the pause but acted on after it, so the last frame also stays up for
        // its full interval.
        const bool done =
            (o.frames > 0 && framesRun >= o.frames) ||
            (o.seconds > 0 && std::chrono::duration<double>(FrameClock::now() - win.start).count() >= o.seconds);
        // Without vsync (or with a slower target rate) the loop paces itself.
        const int fps = Application::targetFrameRate();
        if (!win.presenter->vsync() || fps > 0) {
            const double interval = 1.0 / (fps > 0 ? fps : 60);
            // Adding to the previous deadline, not to the current time, keeps small oversleeps
            // from adding up. When the loop is already late, the deadline moves to now, so a long
            // stall is not followed by a burst of frames without pauses.
            win.nextFrame += std::chrono::duration_cast<FrameClock::duration>(std::chrono::duration<double>(interval));
            const auto now = FrameClock::now();
            if (win.nextFrame > now) std::this_thread::sleep_until(win.nextFrame);
            else win.nextFrame = now;
        }
        if (done) return false;
    }
    // Needed to flip y and to scale touches. A size change in the queue updates both, so the
    // events after it use the new size.
    int w = 0, h = 0;
    SDL_GetWindowSize(win.window, &w, &h);
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) {
        switch (e.type) {
        case SDL_QUIT:
            Application::Quit();
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
            case SDL_WINDOWEVENT_FOCUS_GAINED: runtime.SetFocused(true); break;
            case SDL_WINDOWEVENT_FOCUS_LOST: runtime.SetFocused(false); break;
            case SDL_WINDOWEVENT_MINIMIZED: runtime.SetPaused(true); break;
            case SDL_WINDOWEVENT_RESTORED: runtime.SetPaused(false); break;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                // An empty size is ignored and the last usable resolution stays.
                if (e.window.data1 > 0 && e.window.data2 > 0) {
                    w = e.window.data1;
                    h = e.window.data2;
                    Screen::SetResolution(w, h, false);
                }
                break;
            default: break;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // Skips mouse events that SDL makes out of touches, so one finger is not counted
            // twice.
            if (e.button.which == SDL_TOUCH_MOUSEID) break;
            const int button = MouseButton(e.button.button);
            if (button < 0) break;
            PointerEvent p;
            p.kind = e.type == SDL_MOUSEBUTTONDOWN ? PointerEvent::Kind::Down : PointerEvent::Kind::Up;
            p.id = button;
            // SDL counts y from the top: in a window 720 high, 0 becomes 719 and 719 becomes 0.
            p.position = {static_cast<float>(e.button.x), static_cast<float>(h - 1 - e.button.y)};
            Input::state().Push(p);
            break;
        }
        case SDL_MOUSEMOTION: {
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;
            PointerEvent p;
            p.kind = PointerEvent::Kind::Move;
            p.position = {static_cast<float>(e.motion.x), static_cast<float>(h - 1 - e.motion.y)};
            Input::state().Push(p);
            break;
        }
        case SDL_MOUSEWHEEL: {
            if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
            // SDL marks the wheel as flipped when the system has inverted its values, and the sign
            // undoes that. The precise values keep the fractions that touchpads send.
            const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            Input::state().Push(ScrollEvent{{e.wheel.preciseX * flip, e.wheel.preciseY * flip}});
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const KeyCode key = MapKey(e.key.keysym);
            // Keys the engine has no code for are dropped here; text they produce still comes in
            // through SDL_TEXTINPUT.
            if (key == KeyCode::None) break;
            Input::state().Push(KeyEvent{key, e.type == SDL_KEYDOWN, e.key.repeat != 0});
            break;
        }
        case SDL_TEXTINPUT:
            Input::state().PushText(e.text.text);
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            PointerEvent p;
            p.touch = true;
            p.kind = e.type == SDL_FINGERDOWN   ? PointerEvent::Kind::Down
                     : e.type == SDL_FINGERUP ? PointerEvent::Kind::Up
                                              : PointerEvent::Kind::Move;
            // The id is looked up before the entry is erased, so the up event carries the same id
            // as its down, and the next finger can take that number again.
            p.id = win.FingerId(e.tfinger.fingerId);
            if (e.type == SDL_FINGERUP) win.fingerIds.erase(e.tfinger.fingerId);
            // Finger positions are fractions of the window from the top left. With a height of
            // 720, y = 0 gives 719 and y = 0.5 gives 359.
            p.position = {e.tfinger.x * static_cast<float>(w), (1.0f - e.tfinger.y) * static_cast<float>(h) - 1.0f};
            Input::state().Push(p);
            break;
        }
        default:
            break;
        }
    }
    // Asked only after the queue is empty, so events that follow a quit event are still delivered.
    return !runtime.quitRequested();
}

std::unique_ptr<AudioSink> SdlHost::OpenAudio() { return OpenSdlAudio(); }

void SdlHost::Present(const raster::Target& screen) { window_->presenter->Show(screen); }

void SdlHost::Stop() {
    // Text input is ended while the video system is still up; without a window there is nothing to
    // end, which makes a second call or one after a failed Start do nothing.
    if (window_) SDL_StopTextInput();
    window_.reset();
}

}  // namespace engine
