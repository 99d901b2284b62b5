/*
 * Runs the immediate-mode GUI: while a component takes part in OnGUI, an overlay pass turns the
 * frame's input into events and calls the components once per event. Each pass sends Layout first,
 * then the input and queued events, then Repaint. Layout records and sizes a component's layout
 * cache, and the later events replay it, so OnGUI must make the same layout calls in the same
 * order each time. The matrix and the group stack hold the state of the current call: they map the
 * screen pointer into local coordinates on the way in, and place and clip textures and text on the
 * way out.
 */
#include "engine/ui/imgui/GUIModule.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/app/Screen.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/log/Debug.h"
#include "engine/render/BuiltinShaders.h"
#include "engine/render/RenderLoop.h"
#include "engine/render/ScreenTarget.h"
#include "engine/render/text/TextRenderer.h"
#include "engine/render/text/Utf8.h"

namespace engine {

// After input, rendering and the assets it draws with.
VELOR_MODULE(GUIModule, 420);

using imgui::ClipGroup;
using imgui::GroupKind;

namespace {

// What "no group" clips to: far beyond any screen, well inside float range.
constexpr float kOpen = 1.0e7f;
const Rect kNoClip(-kOpen, -kOpen, 2 * kOpen, 2 * kOpen);

// Accepts null because the component may have been destroyed by its own OnGUI before a message
// about it is built.
std::string NameOf(const Component* c) {
    if (!c) return "(destroyed)";
    return c->gameObject() ? c->gameObject()->name() : c->name();
}

// Rects that don't meet give zero size, never a negative one: spans 0 to 10 and 20 to 30 give x0 =
// 20 and x1 = 10, so the width is clamped to 0.
Rect Intersect(const Rect& a, const Rect& b) {
    const float x0 = std::max(a.xMin(), b.xMin()), y0 = std::max(a.yMin(), b.yMin());
    const float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
    return Rect(x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0));
}

}  // namespace

const std::shared_ptr<GUIEvent>& GUIEvent::current() {
    static const std::shared_ptr<GUIEvent> none;  // a constant: outside the pass there is no event
    GUIModule* m = GUIModule::Find();
    return m && m->inPass() ? m->currentEvent() : none;
}

// layout_ points at the spare cache whenever no component is running, so it is never null.
GUIModule::GUIModule() : current_(std::make_shared<GUIEvent>()) {
    UseStage(FrameStage::PostUpdate);
    layout_ = &spareLayout_;
}

void GUIModule::Start(Runtime& runtime) { runtime_ = &runtime; }

void GUIModule::Stop(Runtime&) {
    if (passToken_) RenderLoop::RemoveOverlayPass(passToken_);
    passToken_ = 0;
    // The skins' textures and the contents' images go before the assets do.
    defaultSkin_.reset();
    skin_.reset();
    none_.reset();
    layouts_.clear();
    spareLayout_ = {};
    layout_ = &spareLayout_;
    queued_.clear();
}

// Installs the pass while some component takes part in OnGUI, and removes
// it (leaving the screen idle) when the last one goes.
void GUIModule::OnFrameStage(FrameStage) {
    const bool wanted = runtime_->hasOnGUI();
    if (wanted && !passToken_) {
        passToken_ = RenderLoop::AddOverlayPass([this] { RunPass(); }, kOverlayOrder);
    } else if (!wanted && passToken_) {
        RenderLoop::RemoveOverlayPass(passToken_);
        passToken_ = 0;
        // Control IDs and layouts belong to components that no longer take part, so they are
        // dropped with the pass.
        layouts_.clear();
        scrollStates_.clear();
        hotControl = 0;
    }
}

// The position is stored a second time as the screen position, because Send derives the local
// pointer from that copy. The event waits until the next pass collects it.
void GUIModule::QueueEvent(const GUIEvent& event) { queued_.push_back({event, event.mousePosition()}); }

// The guard behind the GUI calls: whatever goes through here, such as MouseOver, throws outside
// the pass.
GUIEvent& GUIModule::event() {
    if (!inPass_) throw std::logic_error("GUI functions can only be called from OnGUI");
    return *current_;
}

const std::shared_ptr<GUISkin>& GUIModule::defaultSkin() {
    if (!defaultSkin_) defaultSkin_ = GUISkin::CreateDefault();
    return defaultSkin_;
}

const std::shared_ptr<GUIStyle>& GUIModule::noneStyle() {
    if (!none_) none_ = GUIStyle::MakeNone();
    return none_;
}

Font* GUIModule::skinFont() {
    Font* f = skin()->font();
    return f ? f : TextRenderer::DefaultFont();
}

// ---- the pass ---------------------------------------------------------------------

void GUIModule::RunPass() {
    // The pass is only removed at the frame stage, so it can still run once after the last
    // component has gone.
    if (!runtime_->hasOnGUI()) return;
    ++pass_;
    std::vector<PendingEvent> events;
    CollectEvents(events);
    // Layout and Repaint tell the modifiers too, so a control drawn
    // differently while Shift is held lays out the same way it draws.
    const EventModifiers modifiers = HeldModifiers(Input::state());
    GUIEvent layout(EventType::Layout), repaint(EventType::Repaint);
    layout.set_modifiers(modifiers);
    repaint.set_modifiers(modifiers);
    // CollectEvents has already moved lastPointer_ to this frame's position, so Layout and Repaint
    // see the same pointer as the input events.
    Send({layout, lastPointer_});
    for (const PendingEvent& e : events) Send(e);
    Send({repaint, lastPointer_});
    Prune();
}

// The frame's pointer changes as GUI events, in the order they happened
// within the frame as far as the input state tells: the move (a drag while
// a button was held), releases, then presses.
void GUIModule::CollectEvents(std::vector<PendingEvent>& out) {
    const InputState& in = Input::state();
    const Vector3 mouse = in.mousePosition();
    // Input counts y up from the bottom, the GUI down from the top: on a screen 1080 high, a mouse
    // y of 1000 becomes 80.
    const Vector2 p(mouse.x, static_cast<float>(Screen::height()) - mouse.y);
    // The first pass has no earlier position to compare with, so it adopts the current one and
    // reports no move.
    if (!pointerKnown_) {
        lastPointer_ = p;
        pointerKnown_ = true;
    }
    if (p != lastPointer_) {
        GUIEvent e(EventType::MouseMove);
        for (int b = 0; b < InputState::kMouseButtons; ++b) {
            // A button let go in this frame still counts as held for the move, so the last stretch
            // before a release arrives as a drag. With several buttons held, the lowest index is
            // reported.
            if (lastHeld_[b] && (in.GetMouseButton(b) || in.GetMouseButtonUp(b))) {
                e = GUIEvent(EventType::MouseDrag);
                e.set_button(b);
                break;
            }
        }
        e.set_delta(p - lastPointer_);
        out.push_back({e, p});
    }
    for (int b = 0; b < InputState::kMouseButtons; ++b) {
        if (!in.GetMouseButtonUp(b)) continue;
        GUIEvent e(EventType::MouseUp);
        e.set_button(b);
        out.push_back({e, p});
    }
    for (int b = 0; b < InputState::kMouseButtons; ++b) {
        if (!in.GetMouseButtonDown(b)) continue;
        const double now = runtime_->time().unscaledTime;
        // Each press is compared with the one just before it, not with the first of the series, so
        // quick presses in one place count 1, 2, 3 and so on. A negative lastClickTime_ means
        // there is no earlier press.
        const bool again = lastClickTime_ >= 0 && now - lastClickTime_ <= kMultiClickSeconds &&
                           Vector2::Distance(p, lastClickAt_) <= kMultiClickDistance;
        clickCount_ = again ? clickCount_ + 1 : 1;
        lastClickTime_ = now;
        lastClickAt_ = p;
        GUIEvent e(EventType::MouseDown);
        e.set_button(b);
        e.set_clickCount(clickCount_);
        out.push_back({e, p});
    }
    if (const Vector2 wheel = in.mouseScrollDelta(); wheel != Vector2()) {
        // The wheel turned away from the user scrolls towards the top.
        GUIEvent e(EventType::ScrollWheel);
        e.set_delta({wheel.x, -wheel.y});
        out.push_back({e, p});
    }
    CollectKeyEvents(in, p, out);
    const EventModifiers modifiers = HeldModifiers(in);
    // Done before the queued events are appended, so those keep the modifiers they were queued
    // with.
    for (PendingEvent& e : out) e.event.set_modifiers(modifiers);
    for (PendingEvent& q : queued_) out.push_back(std::move(q));
    queued_.clear();
    lastPointer_ = p;
    // Saved last, since the drag test above needs the previous frame's buttons. Send runs
    // afterwards and so reads these as the buttons held now.
    for (int b = 0; b < InputState::kMouseButtons; ++b) lastHeld_[b] = in.GetMouseButton(b);
}

// After the pointer's: releases, presses (each in the order the input
// state first saw the key), then the characters typed, one event each.
void GUIModule::CollectKeyEvents(const InputState& in, Vector2 pointer, std::vector<PendingEvent>& out) {
    // Releases go first, so a key that went up and down again within one frame ends as pressed.
    for (const bool down : {false, true}) {
        for (const int code : in.activeKeyCodes()) {
            const auto key = static_cast<KeyCode>(code);
            if (!(down ? in.GetKeyDown(key) : in.GetKeyUp(key))) continue;
            GUIEvent e(down ? EventType::KeyDown : EventType::KeyUp);
            e.set_keyCode(key);
            out.push_back({e, pointer});
        }
    }
    if (in.inputString().empty()) return;
    // These events carry a character rather than a key code, so typing one letter can give two
    // KeyDown events: one for the key, then one for the text.
    for (const char32_t c : render::DecodeUtf8(in.inputString())) {
        GUIEvent e(EventType::KeyDown);
        e.set_character(c);
        out.push_back({e, pointer});
    }
}

EventModifiers GUIModule::HeldModifiers(const InputState& in) {
    const auto held = [&in](KeyCode a, KeyCode b) { return in.GetKey(a) || in.GetKey(b); };
    EventModifiers m = EventModifiers::None;
    if (held(KeyCode::LeftShift, KeyCode::RightShift)) m = m | EventModifiers::Shift;
    if (held(KeyCode::LeftControl, KeyCode::RightControl)) m = m | EventModifiers::Control;
    if (held(KeyCode::LeftAlt, KeyCode::RightAlt) || in.GetKey(KeyCode::AltGr)) m = m | EventModifiers::Alt;
    if (held(KeyCode::LeftCommand, KeyCode::RightCommand)) m = m | EventModifiers::Command;
    return m;
}

// Components share one GUIEvent object, overwritten for each event, so what one component changes
// in it can be seen by those after it.
void GUIModule::Send(const PendingEvent& e) {
    *current_ = e.event;
    current_->Start(e.event.rawType());
    // Kept in screen space and untouched during the event: RefreshPointer starts from these values
    // every time, so repeated group and matrix changes don't add up errors.
    rawPointer_ = e.screenPosition;
    rawDelta_ = e.event.delta();
    inPass_ = true;
    runtime_->ForEachOnGUI([this](Component& c) { RunComponent(c); });
    inPass_ = false;
    // A release nobody claimed still frees the pointer.
    if (e.event.rawType() == EventType::MouseUp) {
        // lastHeld_ already describes this frame, so the hot control is kept while another button
        // is still down.
        bool held = false;
        for (bool h : lastHeld_) held = held || h;
        if (!held) hotControl = 0;
    }
}

void GUIModule::RunComponent(Component& c) {
    // The call may destroy its own component.
    const Handle<Component> self(&c);
    imgui::LayoutCache& cache = layouts_[c.GetInstanceID()];
    cache.lastPass = pass_;
    layout_ = &cache;
    const bool layoutEvent = current_->rawType() == EventType::Layout;
    if (layoutEvent) cache.BeginRecording();
    else cache.BeginReplay();
    ResetCallState();
    // Multiplying by an odd number modulo 2^32 keeps the bases of different instance IDs distinct
    // while spreading neighbouring ones apart.
    idBase_ = static_cast<std::uint32_t>(c.GetInstanceID()) * 2654435761u;
    // Must follow the reset: the pointer is then computed with the identity matrix and no groups,
    // not with what the previous component set.
    RefreshPointer();

    bool threw = false;
    try {
        c.OnGUI();
    } catch (const std::exception& ex) {
        // An exception ends only this component's call; the others still get the event. It also
        // silences the usage errors below, since leaving early naturally skips End calls.
        Debug::LogException(ex, self.get());
        threw = true;
    } catch (...) {
        Debug::LogException(std::current_exception(), self.get());
        threw = true;
    }
    // Close what the call left open, so the next component and the next
    // frame start clean.
    const int unclosed = cache.CloseAll();
    if (!threw && (unclosed > 0 || !groups_.empty() || !scrolls_.empty()))
        UsageError("GUI: OnGUI of '" + NameOf(self.get()) + "' left a Begin call without its End");
    if (!threw && !layoutEvent && cache.broken())
        UsageError("GUILayout: OnGUI of '" + NameOf(self.get()) +
                   "' called other layout controls than in its Layout event");
    groups_.clear();
    scrolls_.clear();
    // Sizes can only be worked out once OnGUI has returned and all entries are known. The other
    // events of this pass read the result.
    if (layoutEvent) cache.Compute();
    layout_ = &spareLayout_;
    ResetCallState();
}

void GUIModule::ResetCallState() {
    enabled = true;
    color = backgroundColor = contentColor = Color::white();
    changed = false;
    skin_.reset();
    matrix_ = inverse_ = Matrix4x4::identity();
    groups_.clear();
    scrolls_.clear();
    // Counting from zero in every call gives the nth control the same ID in Layout, the input
    // events and Repaint.
    idCounter_ = 0;
}

void GUIModule::Prune() {
    // A layout is dropped as soon as its component misses a pass, but a scroll state survives one
    // miss: in pass 10, a lastPass of 9 stays and 8 goes.
    std::erase_if(layouts_, [this](const auto& kv) { return kv.second.lastPass != pass_; });
    std::erase_if(scrollStates_, [this](const auto& kv) { return kv.second.lastPass + 1 < pass_; });
}

void GUIModule::UsageError(std::string_view message) {
    // One message per pass at most, whichever component caused it, so a lasting mistake logs once
    // a frame instead of once per event.
    if (errorPass_ == pass_) return;
    errorPass_ = pass_;
    Debug::LogError(std::string(message));
}

// ---- state of the call ------------------------------------------------------------

void GUIModule::set_matrix(const Matrix4x4& m) {
    // Replaces the matrix rather than multiplying onto it. The inverse is cached because each
    // pointer refresh needs it.
    matrix_ = m;
    inverse_ = m.inverse();
    if (inPass_) RefreshPointer();
}

// The ID depends on the component and on how many IDs it has asked for so far, so conditional
// calls shift the IDs after them. Masking keeps it non-negative, and 0 is avoided because
// hotControl uses it for none.
int GUIModule::NextControlID() {
    const std::uint32_t n = static_cast<std::uint32_t>(++idCounter_) * 0x9E3779B9u;
    const int id = static_cast<int>((idBase_ ^ n) & 0x7fffffffu);
    return id == 0 ? 1 : id;
}

// Undoes the matrix, then the group origin: with a scale of 2 and an origin of (30, 10), screen
// point (200, 100) becomes (100, 50) and then (70, 40). The delta ignores translation, and a wheel
// delta is left alone because it is no distance on screen.
void GUIModule::RefreshPointer() {
    const Vector3 p = inverse_.MultiplyPoint(Vector3(rawPointer_.x, rawPointer_.y, 0.0f));
    current_->set_mousePosition(Vector2(p.x, p.y) - groupOrigin());
    if (!current_->isScrollWheel()) {
        const Vector3 d = inverse_.MultiplyVector(Vector3(rawDelta_.x, rawDelta_.y, 0.0f));
        current_->set_delta({d.x, d.y});
    }
}

// The rect is relative to the parent group. The offset moves the content but not the clip: under a
// parent origin of (100, 50), rect position (10, 20) with offset (0, -30) clips from (110, 70) but
// puts the origin at (110, 40).
void GUIModule::PushGroup(const Rect& rect, GroupKind kind, Vector2 contentOffset) {
    const Vector2 parentOrigin = groupOrigin();
    const Rect parentClip = groups_.empty() ? kNoClip : groups_.back().clip;
    const Rect onTop(parentOrigin + rect.position(), rect.size());
    groups_.push_back({kind, onTop.position() + contentOffset, Intersect(parentClip, onTop)});
    RefreshPointer();
}

// Only the innermost group can be popped. On an empty stack or another kind nothing changes, and
// the caller learns of it from the result.
bool GUIModule::PopGroup(GroupKind kind) {
    if (groups_.empty() || groups_.back().kind != kind) return false;
    groups_.pop_back();
    RefreshPointer();
    return true;
}

Vector2 GUIModule::screenSizeInGUI() const {
    const float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
    float x0 = kOpen, y0 = kOpen, x1 = -kOpen, y1 = -kOpen;
    // All four corners are needed because a rotated matrix can put the extremes on any of them.
    // With a plain scale of 2, a 1920 by 1080 screen measures 960 by 540.
    for (const Vector2 corner : {Vector2(0, 0), Vector2(w, h), Vector2(0, h), Vector2(w, 0)}) {
        const Vector3 p = inverse_.MultiplyPoint(Vector3(corner.x, corner.y, 0.0f));
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    return {x1 - x0, y1 - y0};
}

Vector2 GUIModule::groupOrigin() const { return groups_.empty() ? Vector2() : groups_.back().origin; }

Rect GUIModule::localClip() const {
    if (groups_.empty()) return kNoClip;
    const ClipGroup& g = groups_.back();
    // Clips are stored in the coordinates outside all groups, so the origin is taken off: a clip
    // at (110, 70) with origin (110, 40) starts at (0, 30) locally.
    return Rect(g.clip.position() - g.origin, g.clip.size());
}

bool GUIModule::MouseOver(const Rect& r) {
    const Vector2 p = event().mousePosition();
    // The clip test keeps a control that is scrolled or cut out of view from reacting where it
    // isn't visible.
    return r.Contains(p) && localClip().Contains(p);
}

imgui::ScrollState& GUIModule::scrollState(int id) {
    imgui::ScrollState& s = scrollStates_[id];
    // Looking a state up is what keeps it alive through Prune.
    s.lastPass = pass_;
    return s;
}

// ---- drawing ------------------------------------------------------------------------

Color GUIModule::BackgroundTint() const {
    Color c = color * backgroundColor;
    if (!enabled) c.a *= 0.5f;
    return c;
}

Color GUIModule::ContentTint() const {
    Color c = color * contentColor;
    if (!enabled) c.a *= 0.5f;
    return c;
}

Matrix4x4 GUIModule::GroupMatrix() const {
    const Vector2 o = groupOrigin();
    // The translation applies first, so vertices are given in group coordinates and the user's
    // matrix acts on the whole group.
    return matrix_ * Matrix4x4::Translate({o.x, o.y, 0.0f});
}

render::ViewState GUIModule::DrawView(const Rect* within) const {
    raster::Target& target = render::CurrentTarget();
    const float w = static_cast<float>(target.width()), h = static_cast<float>(target.height());
    render::ViewState view;
    view.target = &target;
    // Top-down pixels; z = 0 lies just behind the near plane, so the GUI
    // passes any depth the cameras left.
    view.projection = Matrix4x4::Ortho(0.0f, w, h, 0.0f, -0.001f, 1000.0f);
    // The projection flips y, which reverses the winding of the triangles.
    view.invertCulling = true;
    if (!groups_.empty() || within) {
        // The clip's corners through the matrix; scissors are target
        // pixels with y up.
        Rect c = groups_.empty() ? kNoClip : groups_.back().clip;
        // The extra rect is in group coordinates, while the stored clip is not, so the origin is
        // added before they are intersected.
        if (within) c = Intersect(c, Rect(within->position() + groupOrigin(), within->size()));
        float x0 = kOpen, y0 = kOpen, x1 = -kOpen, y1 = -kOpen;
        for (const Vector2 corner : {c.min(), c.max(), Vector2(c.xMin(), c.yMax()), Vector2(c.xMax(), c.yMin())}) {
            const Vector3 p = matrix_.MultiplyPoint(Vector3(corner.x, corner.y, 0.0f));
            x0 = std::min(x0, p.x);
            y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x);
            y1 = std::max(y1, p.y);
        }
        const Rect onScreen = Intersect(Rect(x0, y0, x1 - x0, y1 - y0), Rect(0, 0, w, h));
        // Flips y through the bottom edge: in a target 600 high, a clip from y 100 to 300 gets a
        // scissor starting at 600 - 300 = 300.
        view.scissor = Rect(onScreen.x, h - onScreen.yMax(), onScreen.width, onScreen.height);
    }
    return view;
}

void GUIModule::DrawTexture(const Rect& r, Texture* texture, const Color& tint, const RectOffset& border,
                            const Rect& uv) {
    if (r.width <= 0 || r.height <= 0) return;
    // Without a texture, the white one lets the tint through as a solid fill.
    if (!texture) texture = Texture2D::whiteTexture();
    const float tw = static_cast<float>(std::max(1, texture->width()));
    const float th = static_cast<float>(std::max(1, texture->height()));
    // Borders shrink together when the rect is smaller than both.
    float bl = static_cast<float>(border.left), br = static_cast<float>(border.right);
    float bt = static_cast<float>(border.top), bb = static_cast<float>(border.bottom);
    if (bl + br > r.width) {
        // Borders of 10 and 30 in a rect 20 wide scale by 0.5 to 5 and 15, which leaves a middle
        // column of zero width instead of crossed edges.
        const float s = r.width / (bl + br);
        bl *= s;
        br *= s;
    }
    if (bt + bb > r.height) {
        const float s = r.height / (bt + bb);
        bt *= s;
        bb *= s;
    }
    const float xs[4] = {r.xMin(), r.xMin() + bl, r.xMax() - br, r.xMax()};
    const float ys[4] = {r.yMin(), r.yMin() + bt, r.yMax() - bb, r.yMax()};
    // Textures keep their bottom row first: the top of the rect samples v max.
    const float us[4] = {uv.xMin(), uv.xMin() + static_cast<float>(border.left) / tw * uv.width,
                         uv.xMax() - static_cast<float>(border.right) / tw * uv.width, uv.xMax()};
    // The texture coordinates use the unscaled borders, so a shrunken corner still shows its whole
    // source area.
    const float vs[4] = {uv.yMax(), uv.yMax() - static_cast<float>(border.top) / th * uv.height,
                         uv.yMin() + static_cast<float>(border.bottom) / th * uv.height, uv.yMin()};
    render::MeshVertex verts[16];
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            render::MeshVertex& v = verts[j * 4 + i];
            v.position = {xs[i], ys[j], 0.0f};
            v.uv = {us[i], vs[j]};
            v.color = tint;
        }
    std::uint32_t indices[54];
    int n = 0;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            // a is the cell's top left vertex, a + 1 the one to its right and a + 4 the one below.
            // The middle cell has a = 5 and gives triangles 5, 6, 10 and 5, 10, 9.
            const std::uint32_t a = static_cast<std::uint32_t>(j * 4 + i);
            const std::uint32_t quad[6] = {a, a + 1, a + 5, a, a + 5, a + 4};
            for (std::uint32_t q : quad) indices[n++] = q;
        }
    Material* material = render::BuiltinMaterial("GUI", "Hidden/DrawTexture");
    material->set_mainTexture(texture);
    render::Draw(verts, indices, GroupMatrix(), *material, DrawView());
}

void GUIModule::DrawText(const Rect& r, std::string_view text, const TextGenerationSettings& settings, bool clip) {
    if (text.empty()) return;
    TextGenerationSettings s = settings;
    s.generationExtents = r.size();
    s.pivot = {0.0f, 0.0f};
    // Glyphs at the size they show on screen, so a scaled panel stays sharp.
    const float scale = std::sqrt(matrix_.m01 * matrix_.m01 + matrix_.m11 * matrix_.m11 + matrix_.m21 * matrix_.m21);
    // A collapsed or non-finite matrix keeps the caller's scale factor.
    if (scale > 0.01f && std::isfinite(scale)) s.scaleFactor = scale;
    // The generator's y runs up from the rect's bottom edge.
    const Matrix4x4 model =
        GroupMatrix() * Matrix4x4::Translate({r.x, r.yMax(), 0.0f}) * Matrix4x4::Scale({1.0f, -1.0f, 1.0f});
    TextRenderer::Draw(text, s, model, DrawView(clip ? &r : nullptr));
}

}  // namespace engine
