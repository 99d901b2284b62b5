#pragma once
// The immediate-mode GUI's per-runtime state and its pass.
//
// While some live component takes part in OnGUI, the module keeps a render
// overlay pass (order kOverlayOrder, after the canvases) that sends every
// OnGUI component a Layout event, then one event per pointer change of the
// frame (from the input state), its key events (KeyUp and KeyDown per key
// released or pressed, then a KeyDown per character typed) and the queued
// events, then Repaint, which draws into the screen. Without OnGUI components there is no pass, so
// runtimes without GUI pay nothing.
//
// State kept from frame to frame: the hot and keyboard controls, scroll
// views' drags and pending positions, the last pointer position, the
// default skin and each component's layout.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Module.h"
#include "engine/core/Runtime.h"
#include "engine/input/Input.h"
#include "engine/math/Color.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Rect.h"
#include "engine/render/Draw.h"
#include "engine/ui/imgui/GUIEvent.h"
#include "engine/ui/imgui/GUILayoutCache.h"
#include "engine/ui/imgui/GUISkin.h"

namespace engine {

class Component;

namespace imgui {

// A group the controls are placed in (BeginGroup, areas, scroll view
// content): its origin and its visible part, in top-level GUI space.
enum class GroupKind { Group, Area, ScrollView };
struct ClipGroup {
    GroupKind kind = GroupKind::Group;
    Vector2 origin;
    Rect clip;
};

// What a scroll view keeps between events: a drag of its content and a
// position changed after its Begin (wheel, bars), handed out next time.
struct ScrollState {
    bool pressed = false;   // the pointer went down inside the view
    bool dragging = false;  // and has moved far enough to scroll it
    Vector2 pressAt;        // in the view's group
    Vector2 scrollAtPress;
    bool pending = false;
    Vector2 position;
    int thumbGrab = 0;      // 1 vertical, 2 horizontal thumb held
    float grabOffset = 0;
    std::uint64_t lastPass = 0;
};

// The scroll view being built (between Begin and End).
struct OpenScroll {
    int id = 0;
    Rect view;       // the visible part, in the parent group
    Vector2 scroll;
    Vector2 maxScroll;
};

}  // namespace imgui

class GUIModule final : public Module {
public:
    static constexpr int kOverlayOrder = 1000;
    // Pointer travel (GUI pixels) after which a press inside a scroll view
    // drags its content instead of pressing the control under it.
    static constexpr float kDragThreshold = 6.0f;
    // Pixels a wheel notch scrolls.
    static constexpr float kWheelStep = 20.0f;
    // Presses this close in time (unscaled seconds) and space count as one
    // multiple click.
    static constexpr double kMultiClickSeconds = 0.3;
    static constexpr float kMultiClickDistance = 4.0f;

    static GUIModule& Get() { return Runtime::Get().module<GUIModule>(); }
    static GUIModule* Find() {
        Runtime* rt = Runtime::Current();
        return rt ? rt->findModule<GUIModule>() : nullptr;
    }

    GUIModule();
    void Start(Runtime& runtime) override;
    void Stop(Runtime& runtime) override;
    void OnFrameStage(FrameStage stage) override;

    // Events the input state does not carry (a front end's keys, tests),
    // sent after the pointer events of the next pass. The mouse position is
    // in screen GUI space (top left origin, y down).
    void QueueEvent(const GUIEvent& event);
    // Whether the overlay pass is installed.
    bool passInstalled() const { return passToken_ != 0; }

    // ---- for GUI, GUILayout and styles (engine/ui/imgui) -----------------
    bool inPass() const { return inPass_; }
    // The event being handled; throws std::logic_error outside the pass.
    GUIEvent& event();
    const std::shared_ptr<GUIEvent>& currentEvent() const { return current_; }
    EventType eventType() { return event().type(); }

    const std::shared_ptr<GUISkin>& defaultSkin();
    const std::shared_ptr<GUIStyle>& noneStyle();
    const std::shared_ptr<GUISkin>& skin() { return skin_ ? skin_ : defaultSkin(); }
    void set_skin(const std::shared_ptr<GUISkin>& s) { skin_ = s; }
    // The skin's font, else the default font.
    Font* skinFont();
    // A style argument, or the current skin's style picked by `which`.
    template <typename F>
    std::shared_ptr<GUIStyle> StyleOr(const std::shared_ptr<GUIStyle>& style, F which) {
        return style ? style : (skin().get()->*which)();
    }

    // GUI state of the running OnGUI call.
    bool enabled = true;
    Color color = Color::white();
    Color backgroundColor = Color::white();
    Color contentColor = Color::white();
    bool changed = false;
    const Matrix4x4& matrix() const { return matrix_; }
    void set_matrix(const Matrix4x4& m);

    int hotControl = 0;
    int hotCell = -1;  // the pressed part of the hot button or selection grid
    int keyboardControl = 0;
    int NextControlID();

    // Groups: `rect` in the current group; the content's origin is the
    // rect's corner moved by `contentOffset`.
    void PushGroup(const Rect& rect, imgui::GroupKind kind, Vector2 contentOffset = {});
    // False (nothing popped) when the innermost group is not of `kind`.
    bool PopGroup(imgui::GroupKind kind);
    // The current group's origin (top-level GUI space) and its clip in its
    // own space.
    Vector2 groupOrigin() const;
    // The screen's size in GUI space (through the inverse of the matrix).
    Vector2 screenSizeInGUI() const;
    Rect localClip() const;
    // The pointer over `r` (current group) and inside the visible part.
    bool MouseOver(const Rect& r);

    // Scroll views.
    imgui::ScrollState& scrollState(int id);
    std::vector<imgui::OpenScroll>& scrolls() { return scrolls_; }

    // The running component's layout.
    imgui::LayoutCache& layout() { return *layout_; }
    // Logs a GUI usage error at most once a frame.
    void UsageError(std::string_view message);

    // Drawing during Repaint, in the current group's space: a texture over
    // `r` (sliced by `border` in texture pixels; uv across the texture or
    // `uv`), and text laid out in `r` (clipped to `r` when asked).
    void DrawTexture(const Rect& r, Texture* texture, const Color& tint, const RectOffset& border = {},
                     const Rect& uv = Rect(0, 0, 1, 1));
    void DrawText(const Rect& r, std::string_view text, const TextGenerationSettings& settings, bool clip);
    // The tint of backgrounds and of content under the current colours.
    Color BackgroundTint() const;
    Color ContentTint() const;

private:
    struct PendingEvent {
        GUIEvent event;
        Vector2 screenPosition;
    };

    void RunPass();
    void CollectEvents(std::vector<PendingEvent>& out);
    static void CollectKeyEvents(const InputState& in, Vector2 pointer, std::vector<PendingEvent>& out);
    static EventModifiers HeldModifiers(const InputState& in);
    void Send(const PendingEvent& e);
    void RunComponent(Component& c);
    void ResetCallState();
    // Applies the matrix and the group to the event's pointer.
    void RefreshPointer();
    // The view for drawing: screen pixels, top-down, clipped to the group
    // (and to `within`, in the group's space, when given).
    render::ViewState DrawView(const Rect* within = nullptr) const;
    Matrix4x4 GroupMatrix() const;
    void Prune();

    Runtime* runtime_ = nullptr;
    EventToken passToken_ = 0;
    std::uint64_t pass_ = 0;
    std::uint64_t errorPass_ = 0;

    std::shared_ptr<GUIEvent> current_;
    bool inPass_ = false;
    Vector2 rawPointer_;  // the event's pointer, screen GUI space
    Vector2 rawDelta_;

    std::shared_ptr<GUISkin> defaultSkin_;
    std::shared_ptr<GUISkin> skin_;
    std::shared_ptr<GUIStyle> none_;
    Matrix4x4 matrix_ = Matrix4x4::identity();
    Matrix4x4 inverse_ = Matrix4x4::identity();

    std::uint32_t idBase_ = 0;
    int idCounter_ = 0;
    std::vector<imgui::ClipGroup> groups_;
    std::vector<imgui::OpenScroll> scrolls_;
    std::unordered_map<int, imgui::ScrollState> scrollStates_;
    std::unordered_map<std::int32_t, imgui::LayoutCache> layouts_;
    imgui::LayoutCache* layout_ = nullptr;
    imgui::LayoutCache spareLayout_;  // outside the pass

    // The pointer as the last pass left it.
    Vector2 lastPointer_;
    bool lastHeld_[InputState::kMouseButtons] = {};
    bool pointerKnown_ = false;
    double lastClickTime_ = -1;
    Vector2 lastClickAt_;
    int clickCount_ = 0;
    std::vector<PendingEvent> queued_;
};

}  // namespace engine
